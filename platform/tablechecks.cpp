/*
 * Tells whether an open SQLite connection holds the one expected table, and words the causes that
 * messages show. unexpectedSchema walks the schema rows, stops at the first foreign object, then
 * compares the table's text with the expected text, both passed through reducedSql. Only a
 * mismatch reaches differenceIn, which looks for a cause it can name. sqliteCause and
 * hardenConnection work independently of that check. Nothing is kept between calls: all of them
 * use the caller's connection and leave it open.
 */
#include "tablechecks.h"

#include <sqlite3.h>

namespace brelo {

QString sqliteCause(int code, sqlite3 *db)
{
    // The whole code is tried first because the mask below would lose the detail:
    // SQLITE_IOERR_NOMEM is 3082, and 3082 & 0xff is 10, plain SQLITE_IOERR, which would blame the
    // disk for a lack of memory.
    switch (code) {
    // The file was removed or renamed while open: SQLite then calls it read-only.
    case SQLITE_READONLY_DBMOVED: return QStringLiteral("fichier déplacé ou supprimé");
    // SQLite may not create the journal beside the file.
    case SQLITE_READONLY_DIRECTORY: return QStringLiteral("dossier protégé en écriture");
    case SQLITE_IOERR_NOMEM: return QStringLiteral("mémoire insuffisante");
    default: break;
    }
    // The low byte of an extended code is its primary code, so extended codes without a case above
    // share their family's text.
    switch (code & 0xff) {
    case SQLITE_FULL: return QStringLiteral("disque plein");
    case SQLITE_IOERR: return QStringLiteral("erreur d'entrée-sortie");
    case SQLITE_READONLY: return QStringLiteral("fichier protégé en écriture");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("fichier utilisé par un autre programme");
    case SQLITE_NOTADB: return QStringLiteral("ce n'est pas un fichier de base de données");
    case SQLITE_CORRUPT: return QStringLiteral("fichier endommagé");
    case SQLITE_CANTOPEN: return QStringLiteral("fichier inaccessible");
    case SQLITE_NOMEM: return QStringLiteral("mémoire insuffisante");
    case SQLITE_PERM:
    case SQLITE_AUTH: return QStringLiteral("accès refusé");
    case SQLITE_NOLFS: return QStringLiteral("fichier trop grand pour le système");
    case SQLITE_TOOBIG: return QStringLiteral("donnée trop grande");
    case SQLITE_CONSTRAINT: return QStringLiteral("contrainte non respectée");
    case SQLITE_PROTOCOL: return QStringLiteral("erreur de verrouillage du fichier");
    case SQLITE_INTERRUPT: return QStringLiteral("opération interrompue");
    default: break;
    }
    // The connection's message names what went wrong more closely than the code's text,
    // when it is about this code.
    if (db && sqlite3_extended_errcode(db) == code)
        return QString::fromUtf8(sqlite3_errmsg(db));
    // Also the way out for a null db, or when the connection's latest error is another code.
    return QString::fromUtf8(sqlite3_errstr(code));
}

// Stops at the first setting that fails, leaving the earlier ones applied, so a caller must give
// up the connection on any result but SQLITE_OK.
int hardenConnection(sqlite3 *db)
{
    struct Setting
    {
        int option;
        int value;
    };
    static constexpr Setting settings[] = {
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},  {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
        {SQLITE_DBCONFIG_DEFENSIVE, 1},       {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
    };
    for (const Setting &s : settings) {
        // Neither 0 nor 1, so a call that left it unwritten cannot pass for the value asked.
        int now = -1;
        const int rc = sqlite3_db_config(db, s.option, s.value, &now);
        if (rc != SQLITE_OK)
            return rc;
        // SQLite reports the value now in force; a call that succeeds without changing the setting
        // still counts as a failure.
        if (now != s.value)
            return SQLITE_MISUSE;
    }
    return SQLITE_OK;
}

namespace {

// The schema text reduced to what SQLite reads of it: keywords and names in one case,
// identifier quotes dropped, blanks only between words. String literals stay as they are.
QString reducedSql(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    const auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    // A run of blanks is only remembered, and written once the next kept character shows whether
    // it separates two words. Thus `CREATE  TABLE "Operations" ( N` becomes `create table
    // operations(n`, and trailing blanks vanish.
    bool pendingBlank = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            pendingBlank = true;
            continue;
        }
        if (c == u'\'') {
            // A literal: kept whole, its case and blanks too.
            const qsizetype start = i;
            // A doubled quote is an escaped one and does not end the literal: 'l''an' is copied as
            // one piece.
            for (++i; i < sql.size(); ++i) {
                if (sql.at(i) == u'\'') {
                    if (i + 1 < sql.size() && sql.at(i + 1) == u'\'')
                        ++i;
                    else
                        break;
                }
            }
            // Before a literal the blank stays even after punctuation, unlike before a word.
            if (pendingBlank && !out.isEmpty())
                out += u' ';
            pendingBlank = false;
            // When the literal is never closed, i ends at sql.size() and mid() cuts the length to
            // what is left.
            out += sql.mid(start, i - start + 1);
            continue;
        }
        // pendingBlank is left as it is, so a blank before an opening quote still separates the
        // words around it.
        if (c == u'"' || c == u'`' || c == u'[' || c == u']')
            continue;
        if (pendingBlank && !out.isEmpty() && isWordChar(c) && isWordChar(out.back()))
            out += u' ';
        pendingBlank = false;
        out += c.toLower();
    }
    return out;
}

// A name from the file as a message can show it: on one line, and not endless.
QString shownName(const unsigned char *name)
{
    QString text = name ? QString::fromUtf8(reinterpret_cast<const char *>(name)) : QString();
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    // Counted in UTF-16 units; with the ellipsis the result has at most 61.
    if (text.size() > 60)
        text = text.left(60) + QStringLiteral("…");
    return text;
}

QString unexpected(const QString &what)
{
    return QStringLiteral("structure de table inattendue : ") + what;
}

// What makes the table's own text differ from the expected one, as far as it can be named.
QString differenceIn(sqlite3 *db, const QString &reduced, int &rc)
{
    sqlite3_stmt *s = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT name, hidden FROM pragma_table_xinfo('operations') ORDER BY cid", -1, &s, nullptr);
    if (rc != SQLITE_OK)
        return {};
    QString generated;
    // Runs to the end even once a name is found, so that rc finishes as SQLITE_DONE unless reading
    // failed.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        // 2 and 3: generated columns, which table_info does not list.
        if (generated.isEmpty() && sqlite3_column_int(s, 1) >= 2)
            generated = shownName(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE)
        return {};
    // SQLITE_DONE is not zero, and the caller takes anything but SQLITE_OK for an error.
    rc = SQLITE_OK;
    if (!generated.isEmpty())
        return unexpected(QStringLiteral("colonne calculée '%1'").arg(generated));
    struct Clause
    {
        const char *word;
        const char *named;
    };
    // The order decides the message when several clauses are present: the first entry found wins,
    // wherever it stands in the text. Entries of two words match because reducedSql leaves exactly
    // one blank between words.
    static constexpr Clause clauses[] = {
        {"check", "contrainte CHECK"},         {"unique", "contrainte UNIQUE"},
        {"references", "clé étrangère"},       {"foreign", "clé étrangère"},
        {"default", "valeur par défaut"},      {"not null", "contrainte NOT NULL"},
        {"collate", "ordre de tri particulier"}, {"generated", "colonne calculée"},
        {"without rowid", "table sans numéros de ligne"},
    };
    for (const Clause &c : clauses) {
        const QString word = QString::fromLatin1(c.word);
        // A hit inside a longer name does not end the search: in "checked" the next character is a
        // letter, so it resumes one position further.
        for (qsizetype at = reduced.indexOf(word); at >= 0; at = reduced.indexOf(word, at + 1)) {
            const bool startsWord = at == 0 || !(reduced.at(at - 1).isLetterOrNumber() || reduced.at(at - 1) == u'_');
            const qsizetype end = at + word.size();
            const bool endsWord = end >= reduced.size() || !(reduced.at(end).isLetterOrNumber() || reduced.at(end) == u'_');
            if (startsWord && endsWord)
                return unexpected(QString::fromUtf8(c.named));
        }
    }
    // No clause explains the difference, as with a missing column or another column type.
    return QStringLiteral("structure de table inattendue");
}

} // namespace

// An empty result means a match only when rc is SQLITE_OK, so rc has to be looked at first.
QString unexpectedSchema(sqlite3 *db, const char *expectedCreateSql, int &rc)
{
    rc = SQLITE_OK;
    sqlite3_stmt *s = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_schema ORDER BY rowid", -1, &s, nullptr);
    if (rc != SQLITE_OK)
        return {};
    const QString expected = reducedSql(QString::fromUtf8(expectedCreateSql));
    QString found;
    QString tableSql;
    // found is tested before stepping, so a foreign object ends the loop with rc still SQLITE_ROW.
    while (found.isEmpty() && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
        const auto *sql = reinterpret_cast<const char *>(sqlite3_column_text(s, 2));
        if (type == u"table" && name.compare(u"operations", Qt::CaseInsensitive) == 0) {
            tableSql = QString::fromUtf8(sql ? sql : "");
            continue;
        }
        // SQLite creates this table itself for AUTOINCREMENT.
        if (type == u"table" && name == u"sqlite_sequence")
            continue;
        const QString shown = shownName(sqlite3_column_text(s, 1));
        if (type == u"trigger")
            found = unexpected(QStringLiteral("déclencheur '%1'").arg(shown));
        else if (type == u"view")
            found = unexpected(QStringLiteral("vue '%1'").arg(shown));
        else if (type == u"index" && !sql)
            found = unexpected(QStringLiteral("contrainte UNIQUE")); // SQLite's own index behind it
        else if (type == u"index")
            found = unexpected(QStringLiteral("index '%1'").arg(shown));
        else if (type == u"table")
            found = unexpected(QStringLiteral("table '%1'").arg(shown));
        else
            found = unexpected(QStringLiteral("objet '%1'").arg(shown));
    }
    // Releases the statement on every path; rc keeps the code of the last step.
    sqlite3_finalize(s);
    if (!found.isEmpty()) {
        rc = SQLITE_OK;
        return found;
    }
    if (rc != SQLITE_DONE)
        return {};
    rc = SQLITE_OK;
    // Without an `operations` row tableSql is empty, which cannot equal the expected text and so
    // counts as a difference.
    const QString reduced = reducedSql(tableSql);
    if (reduced == expected)
        return {};
    return differenceIn(db, reduced, rc);
}

} // namespace brelo
