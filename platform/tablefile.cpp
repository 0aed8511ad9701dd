#include "tablefile.h"

#include "errors.h"
#include "filter.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace brelo {

namespace {

struct Statement
{
    sqlite3_stmt *stmt = nullptr;
    Statement() = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement() { sqlite3_finalize(stmt); }
};

// The table's columns in their declared order; N, the last, is the primary key.
struct ColumnLayout
{
    FieldId field;
    const char *type;
};
constexpr ColumnLayout kColumns[] = {{FieldId::Operation, "TEXT"}, {FieldId::Annee, "REAL"},
                                     {FieldId::Mois, "REAL"},      {FieldId::Valeur, "REAL"},
                                     {FieldId::Flag, "INTEGER"},   {FieldId::N, "INTEGER"}};

// The fixed statements of a table of one flag field. Values are always bound: ?1 to ?5 are
// Operation, Annee, Mois, Valeur and the flag, ?6 is N.
struct Sql
{
    QByteArray create, select, insert, update, holds;
};

Sql buildSql(FlagField flag)
{
    const QByteArray f = fieldName(FieldId::Flag, flag).toUtf8();
    Sql sql;
    sql.create = "CREATE TABLE operations (";
    for (const ColumnLayout &c : kColumns) {
        if (c.field != FieldId::Operation)
            sql.create += ", ";
        sql.create += fieldName(c.field, flag).toUtf8() + ' ' + c.type;
        if (c.field == FieldId::N)
            sql.create += " PRIMARY KEY AUTOINCREMENT";
    }
    sql.create += ") STRICT";
    sql.select = "SELECT Operation, Annee, Mois, Valeur, " + f + ", N FROM operations ORDER BY N";
    sql.insert = "INSERT INTO operations (Operation, Annee, Mois, Valeur, " + f + ") VALUES (?1, ?2, ?3, ?4, ?5)";
    sql.update = "UPDATE operations SET Operation = ?1, Annee = ?2, Mois = ?3, Valeur = ?4, " + f + " = ?5 WHERE N = ?6";
    // Asked of the file after a failed write: is record ?6 there with these values.
    sql.holds = "SELECT count(*) FROM operations WHERE Operation IS ?1 AND Annee IS ?2 AND Mois IS ?3 "
                "AND Valeur IS ?4 AND " + f + " IS ?5 AND N = ?6";
    return sql;
}

const Sql &sqlFor(FlagField flag)
{
    static const Sql sql[2] = {buildSql(FlagField::Comptabilise), buildSql(FlagField::Effectue)};
    return sql[flag == FlagField::Comptabilise ? 0 : 1];
}

// The schema text reduced to what SQLite reads of it: keywords and names in one case,
// identifier quotes dropped, blanks only between words. String literals stay as they are.
QString reducedSql(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    const auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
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
            for (++i; i < sql.size(); ++i) {
                if (sql.at(i) == u'\'') {
                    if (i + 1 < sql.size() && sql.at(i + 1) == u'\'')
                        ++i;
                    else
                        break;
                }
            }
            if (pendingBlank && !out.isEmpty())
                out += u' ';
            pendingBlank = false;
            out += sql.mid(start, i - start + 1);
            continue;
        }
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
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        // 2 and 3: generated columns, which table_info does not list.
        if (generated.isEmpty() && sqlite3_column_int(s, 1) >= 2)
            generated = shownName(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE)
        return {};
    rc = SQLITE_OK;
    if (!generated.isEmpty())
        return unexpected(QStringLiteral("colonne calculée '%1'").arg(generated));
    struct Clause
    {
        const char *word;
        const char *named;
    };
    static constexpr Clause clauses[] = {
        {"check", "contrainte CHECK"},         {"unique", "contrainte UNIQUE"},
        {"references", "clé étrangère"},       {"foreign", "clé étrangère"},
        {"default", "valeur par défaut"},      {"not null", "contrainte NOT NULL"},
        {"collate", "ordre de tri particulier"}, {"generated", "colonne calculée"},
        {"without rowid", "table sans numéros de ligne"},
    };
    for (const Clause &c : clauses) {
        const QString word = QString::fromLatin1(c.word);
        for (qsizetype at = reduced.indexOf(word); at >= 0; at = reduced.indexOf(word, at + 1)) {
            const bool startsWord = at == 0 || !(reduced.at(at - 1).isLetterOrNumber() || reduced.at(at - 1) == u'_');
            const qsizetype end = at + word.size();
            const bool endsWord = end >= reduced.size() || !(reduced.at(end).isLetterOrNumber() || reduced.at(end) == u'_');
            if (startsWord && endsWord)
                return unexpected(QString::fromUtf8(c.named));
        }
    }
    return QStringLiteral("structure de table inattendue");
}

// Empty when the file's schema is the table `operations` as expectedCreateSql makes it
// (blanks, case and identifier quotes aside) and SQLite's own `sqlite_sequence`, and nothing
// else; otherwise the cause that names what was found. An SQLite error is returned in rc.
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
    while (found.isEmpty() && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
        const auto *sql = reinterpret_cast<const char *>(sqlite3_column_text(s, 2));
        if (type == u"table" && name.compare(u"operations", Qt::CaseInsensitive) == 0) {
            tableSql = QString::fromUtf8(sql ? sql : "");
            continue;
        }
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
    sqlite3_finalize(s);
    if (!found.isEmpty()) {
        rc = SQLITE_OK;
        return found;
    }
    if (rc != SQLITE_DONE)
        return {};
    rc = SQLITE_OK;
    const QString reduced = reducedSql(tableSql);
    if (reduced == expected)
        return {};
    return differenceIn(db, reduced, rc);
}

const char kDeleteSql[] = "DELETE FROM operations WHERE N = ?1";
const char kExistsSql[] = "SELECT count(*) FROM operations WHERE N = ?1";

QString numbersExhausted()
{
    return QStringLiteral("la table a atteint le plus grand numéro d'enregistrement possible (%1)")
        .arg(std::numeric_limits<std::int32_t>::max());
}

QString uncertainFailure()
{
    return QStringLiteral("après une erreur du disque, la table ne sait pas si sa dernière modification "
                          "a été enregistrée ; quittez Brelo Money et relancez-le pour la relire");
}

} // namespace

QString sqliteCause(int code, sqlite3 *db)
{
    switch (code) {
    // The file was removed or renamed while open: SQLite then calls it read-only.
    case SQLITE_READONLY_DBMOVED: return QStringLiteral("fichier déplacé ou supprimé");
    // SQLite may not create the journal beside the file.
    case SQLITE_READONLY_DIRECTORY: return QStringLiteral("dossier protégé en écriture");
    case SQLITE_IOERR_NOMEM: return QStringLiteral("mémoire insuffisante");
    default: break;
    }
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
    return QString::fromUtf8(sqlite3_errstr(code));
}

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
        int now = -1;
        const int rc = sqlite3_db_config(db, s.option, s.value, &now);
        if (rc != SQLITE_OK)
            return rc;
        if (now != s.value)
            return SQLITE_MISUSE;
    }
    return SQLITE_OK;
}

TableFile::TableFile(QString componentName, QString fileName, FlagField flag)
    : m_componentName(std::move(componentName)), m_fileName(std::move(fileName)), m_flag(flag)
{
}

TableFile::~TableFile()
{
    close();
}

AppError TableFile::tableError(const QString &text) const
{
    return AppError(m_componentName + QStringLiteral(": ") + text);
}

QString TableFile::lastError(int rc, bool fromSeam) const
{
    return sqliteCause(rc, fromSeam ? nullptr : m_db);
}

void TableFile::create(const QString &fileName, FlagField flag)
{
    const auto failure = [&](const QString &cause) {
        return AppError(QStringLiteral("Impossible de créer la table '%1' : %2").arg(fileName, cause));
    };
    const auto systemCause = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    const QFileInfo info(fileName);
    if (info.exists() || info.isSymLink())
        throw failure(QStringLiteral("le fichier existe déjà"));

    // The table is made whole under a name of its own in the same folder, then linked into
    // place: a power cut while it is being written leaves no half-made file under the
    // table's name, which no start could open and this tool never replaces. The names stay
    // relative to the working folder, as given (a folder's name need not be UTF-8).
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const QString prefix = fileName.left(slash + 1) + u'.' + fileName.mid(slash + 1) + u'.';
    const QByteArray path = QFile::encodeName(fileName);
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : QFile::encodeName(fileName.left(slash));
    QByteArray temporary;
    {
        QFile file;
        for (int attempt = 0; attempt < 100; ++attempt) {
            // NewOnly: a name that someone else holds is never taken over.
            file.setFileName(prefix + QString::number(QRandomGenerator::global()->generate64() % 2176782336u, 36));
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !file.exists())
                break;
        }
        if (!file.isOpen())
            throw failure(file.errorString());
        temporary = QFile::encodeName(file.fileName());
    }
    const auto discard = [&] {
        ::unlink(temporary.constData());
        ::unlink((temporary + "-journal").constData());
    };

    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(temporary.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, sqlFor(flag).create.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = sqliteCause(rc, db);
        sqlite3_close_v2(db);
        discard();
        throw failure(text);
    }
    sqlite3_close_v2(db);
    // SQLite synced the file at its commit; once more now that it is closed, before its
    // name can be seen.
    const int fd = ::open(temporary.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        discard();
        throw failure(systemCause(error));
    }
    ::close(fd);

    // link() refuses a name that exists, also one that appeared meanwhile: an existing
    // table is never touched. A file system without hard links (FAT) may still rename
    // without replacing.
    bool linked = ::link(temporary.constData(), path.constData()) == 0;
    bool moved = false;
    if (!linked && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS))
        moved = ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, path.constData(), RENAME_NOREPLACE) == 0;
    if (!linked && !moved) {
        const int error = errno;
        discard();
        throw failure(error == EEXIST ? QStringLiteral("le fichier existe déjà") : systemCause(error));
    }
    if (linked)
        ::unlink(temporary.constData());
    // The table's name lasts only once its folder is synced. As SQLite does for its
    // journals, a folder that cannot be opened or synced at all (some file systems) is
    // taken as it is; a disk that fails the sync is not.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        const int synced = ::fsync(dir);
        const int error = errno;
        ::close(dir);
        if (synced != 0 && error != EINVAL && error != EOPNOTSUPP) {
            ::unlink(path.constData()); // ours: linked above
            throw failure(systemCause(error));
        }
    }
}

namespace {

// One opening of a table file, in its steps: the connection, held by the opening until it
// is handed over, and the error that names the file and the cause.
class Opening
{
public:
    Opening(const QString &fileName, FlagField flag) : m_fileName(fileName), m_flag(flag) {}
    ~Opening()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
    }
    Opening(const Opening &) = delete;
    Opening &operator=(const Opening &) = delete;

    AppError failure(const QString &cause) const
    {
        // A name relative to the working folder is opened as it is, never through a decoded
        // and encoded again absolute path (a folder's name need not be UTF-8); only the
        // message shows it whole.
        const QFileInfo named(m_fileName);
        const QString shown = named.isRelative() ? named.absoluteFilePath() : m_fileName;
        return AppError(QStringLiteral("Impossible d'ouvrir la table '%1' : %2").arg(shown, cause));
    }

    // Opens the file read-write and takes it for good.
    void connect()
    {
        const QByteArray path = QFile::encodeName(m_fileName);
        // No SQLITE_OPEN_CREATE: a table that vanished must not come back empty.
        const int rc = sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK)
            throw failure(causeOf(rc));
        sqlite3_extended_result_codes(m_db, 1);
        // The file's own triggers and views never run on this connection, whatever it holds.
        const int hardened = hardenConnection(m_db);
        if (hardened != SQLITE_OK)
            throw failure(causeOf(hardened));
        // SQLite falls back to read-only without a word when the file is write-protected.
        if (sqlite3_db_readonly(m_db, "main") != 0)
            throw failure(QStringLiteral("fichier protégé en écriture"));
        // Every read is served from memory: while loading, SQLite's own page cache only needs
        // to hold the pages being scanned, not the whole file.
        exec("PRAGMA locking_mode=EXCLUSIVE");
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA cache_size=-256");
        // Taking the exclusive lock now, for good: another program gets a clear error at its
        // start instead of writing behind our back. Nothing is written by this transaction.
        exec("BEGIN EXCLUSIVE");
    }

    // The file holds the table `operations` of our layout, and every page of it is sound.
    void checkLayout(qint64 fileBytes)
    {
        const auto layoutFailure = [&] { return failure(QStringLiteral("structure de table inattendue")); };
        {
            Statement s;
            query(s, "SELECT type, sql FROM sqlite_schema WHERE name = 'operations'");
            if (!step(s)) {
                throw failure(fileBytes == 0 ? QStringLiteral("fichier vide")
                                             : QStringLiteral("le fichier ne contient pas de table d'opérations"));
            }
            if (columnText(s, 0) != QStringLiteral("table")
                || !columnText(s, 1).contains(QStringLiteral("AUTOINCREMENT"), Qt::CaseInsensitive))
                throw layoutFailure();
        }
        {
            // Anything else the file carries (a trigger, a view, an index, a constraint,
            // another table, a generated column) could change what a write does or what a
            // read finds.
            int code = SQLITE_OK;
            const QString unexpected = unexpectedSchema(m_db, sqlFor(m_flag).create.constData(), code);
            if (code != SQLITE_OK)
                throw failure(causeOf(code));
            if (!unexpected.isEmpty())
                throw failure(unexpected);
        }
        {
            Statement s;
            query(s, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('operations') ORDER BY cid");
            std::size_t count = 0;
            while (step(s)) {
                if (count >= std::size(kColumns))
                    throw layoutFailure();
                const ColumnLayout &c = kColumns[count++];
                if (columnText(s, 0).compare(fieldName(c.field, m_flag), Qt::CaseInsensitive) != 0
                    || columnText(s, 1).compare(QLatin1String(c.type), Qt::CaseInsensitive) != 0
                    || sqlite3_column_int(s.stmt, 2) != 0
                    || sqlite3_column_int(s.stmt, 3) != (c.field == FieldId::N ? 1 : 0))
                    throw layoutFailure();
            }
            if (count != std::size(kColumns))
                throw layoutFailure();
        }
        {
            // STRICT guarantees that number columns hold numbers only.
            Statement s;
            query(s, "SELECT strict FROM pragma_table_list WHERE schema = 'main' AND name = 'operations'");
            if (!step(s) || sqlite3_column_int(s.stmt, 0) != 1)
                throw layoutFailure();
        }
        {
            // A damaged page can pass a count and a scan; quick_check looks at every page.
            Statement s;
            query(s, "PRAGMA quick_check");
            if (!step(s) || columnText(s, 0) != QStringLiteral("ok"))
                throw failure(QStringLiteral("fichier endommagé"));
        }
    }

    // Reads every record into store, in table order.
    void load(RecordStore &store, qint64 fileBytes)
    {
        std::size_t expectedRecords = 0;
        {
            Statement s;
            query(s, "SELECT max(N) FROM operations");
            if (step(s)) {
                const sqlite3_int64 maxN = sqlite3_column_int64(s.stmt, 0);
                // Reserving costs no memory until used; the bound keeps a sparse N from asking much.
                expectedRecords = std::size_t(std::clamp<sqlite3_int64>(maxN, 0, fileBytes / 16 + 16));
            }
        }
        // Headroom: the first append does not copy them all.
        store.reserve(expectedRecords + expectedRecords / 8 + 64, std::size_t(std::max<qint64>(fileBytes, 0)));
        Statement s;
        query(s, sqlFor(m_flag).select.constData());
        sqlite3_stmt *const st = s.stmt;
        // An empty field reads as 0; asking for the type only then saves most calls.
        const auto isNull = [st](int column, bool zero) { return zero && sqlite3_column_type(st, column) == SQLITE_NULL; };
        for (;;) {
            const int code = sqlite3_step(st);
            if (code == SQLITE_DONE)
                break;
            if (code != SQLITE_ROW)
                throw failure(causeOf(code));
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            const std::size_t bytes = text ? std::size_t(sqlite3_column_bytes(st, 0)) : 0;
            std::optional<double> annee, mois, valeur;
            std::optional<bool> flag;
            const double a = sqlite3_column_double(st, 1);
            if (!isNull(1, a == 0))
                annee = a;
            const double m = sqlite3_column_double(st, 2);
            if (!isNull(2, m == 0))
                mois = m;
            const double v = sqlite3_column_double(st, 3);
            if (!isNull(3, v == 0))
                valeur = v;
            const sqlite3_int64 f = sqlite3_column_int64(st, 4);
            if (!isNull(4, f == 0))
                flag = f != 0;
            const sqlite3_int64 n = sqlite3_column_int64(st, 5);
            if (n < 1 || n > std::numeric_limits<std::int32_t>::max())
                throw failure(QStringLiteral("numéro d'enregistrement hors limites"));
            // sqlite3 stores 9e999 as an infinity; no sum, total or copy can use it.
            if (!std::isfinite(a) || !std::isfinite(m) || !std::isfinite(v)) {
                const char *const field = !std::isfinite(a) ? "Annee" : !std::isfinite(m) ? "Mois" : "Valeur";
                throw failure(QStringLiteral("valeur infinie dans le champ '%1' de l'enregistrement numéro %2")
                                  .arg(QLatin1String(field))
                                  .arg(n));
            }
            // A record keeps its label's length in 16 bits: a longer label would be cut, and a
            // later rewrite would store the cut one.
            if (bytes > kMaxLabelBytes)
                throw failure(QStringLiteral("libellé trop long dans l'enregistrement numéro %1").arg(n));
            if (!store.hasRoomFor(bytes))
                throw failure(QStringLiteral("libellés trop longs pour la mémoire de la table"));
            if (store.full())
                throw failure(QStringLiteral("trop d'enregistrements"));
            store.load(text ? text : "", bytes, annee, mois, valeur, flag, std::int32_t(n));
        }
    }

    // The number the next record gets is above both the records' and the one SQLite keeps.
    std::int64_t highestNumber(std::int64_t lastN)
    {
        Statement s;
        query(s, "SELECT seq FROM sqlite_sequence WHERE name = 'operations'");
        return step(s) ? std::max<std::int64_t>(lastN, sqlite3_column_int64(s.stmt, 0)) : lastN;
    }

    // With the file writable and its folder not, SQLite opens the table and then fails at
    // every save: each write creates its journal beside the file.
    void requireWritableFolder() const
    {
        const QByteArray native = QFile::encodeName(m_fileName);
        const qsizetype slash = native.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
        if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
            throw failure(QStringLiteral("dossier protégé en écriture"));
    }

    // Ends the reading and hands the connection over.
    sqlite3 *finish()
    {
        exec("COMMIT");
        sqlite3_db_release_memory(m_db);
        // From now on the cache holds what writes touch; a batch of appends must not spill its
        // dirty pages to the file (each spill syncs the journal) before it commits.
        exec("PRAGMA cache_size=-8192");
        return std::exchange(m_db, nullptr);
    }

private:
    QString causeOf(int code) const { return sqliteCause(code, m_db); }
    void exec(const char *sql)
    {
        const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
        if (code != SQLITE_OK)
            throw failure(causeOf(code));
    }
    void query(Statement &s, const char *sql)
    {
        const int code = sqlite3_prepare_v2(m_db, sql, -1, &s.stmt, nullptr);
        if (code != SQLITE_OK)
            throw failure(causeOf(code));
    }
    bool step(Statement &s)
    {
        const int code = sqlite3_step(s.stmt);
        if (code != SQLITE_ROW && code != SQLITE_DONE)
            throw failure(causeOf(code));
        return code == SQLITE_ROW;
    }
    static QString columnText(Statement &s, int column)
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s.stmt, column));
        return QString::fromUtf8(text ? text : "");
    }

    const QString &m_fileName;
    FlagField m_flag;
    sqlite3 *m_db = nullptr;
};

} // namespace

void TableFile::open(RecordStore &store)
{
    Opening opening(m_fileName, m_flag);
    // Only stat() the file before SQLite has it: opening it through another handle would
    // drop SQLite's locks when that handle closes.
    const QFileInfo info(m_fileName);
    if (!info.exists())
        throw opening.failure(QStringLiteral("fichier introuvable"));
    if (!info.isFile())
        throw opening.failure(QStringLiteral("ce n'est pas un fichier"));
    const qint64 fileBytes = info.size();

    opening.connect();
    opening.checkLayout(fileBytes);
    store.clear();
    try {
        opening.load(store, fileBytes);
        m_highestN = opening.highestNumber(store.lastN());
        opening.requireWritableFolder();
        m_db = opening.finish();
    } catch (...) {
        store.clear();
        throw;
    }
}

void TableFile::close()
{
    if (!m_db)
        return;
    // Closing with an open transaction rolls it back.
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_inBatch = false;
    m_batchLost = false;
}

void TableFile::prepare(sqlite3_stmt *&stmt, const char *sql, const QString &what)
{
    const int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        throw tableError(what + lastError(rc, false));
}

void TableFile::bindValues(sqlite3_stmt *stmt, const RecordValues &values, const QByteArray &utf8)
{
    if (utf8.isEmpty())
        sqlite3_bind_null(stmt, 1);
    else
        sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    const std::optional<double> numbers[3] = {values.annee, values.mois, values.valeur};
    for (int i = 0; i < 3; ++i) {
        if (numbers[i])
            sqlite3_bind_double(stmt, 2 + i, *numbers[i]);
        else
            sqlite3_bind_null(stmt, 2 + i);
    }
    if (values.flag)
        sqlite3_bind_int(stmt, 5, *values.flag ? 1 : 0);
    else
        sqlite3_bind_null(stmt, 5);
}

// Steps a write statement (or a COMMIT); failNextWrite() stands in for the disk here.
// On failure the database is brought back to a clean state and the error raised: a
// single write is rolled back whole; inside a batch SQLite has already undone the failed
// statement, unless it dropped the whole transaction (an I/O error), which loses the batch.
//
// SQLite can report an error after the commit took effect (the sync that follows the
// commit point, in any journal mode). So a write that ends a transaction is not taken as
// refused on SQLite's word alone: once no transaction is open, the file is asked whether
// it holds the change, and if it does the write is accepted as any other, with no message,
// so that the screen shows what the file holds and a second try cannot store it twice.
// Asking only reads, but SQLite, holding the file exclusively, syncs the leftover journal
// before it reads again; so while the disk goes on failing the file cannot answer. Then
// the error stands, the state stays as before, and the question is kept to be asked
// again before the next write (answerAgain), so that a second try cannot store a new
// record or a copy a second time.
void TableFile::stepWrite(sqlite3_stmt *stmt, const QString &what, const Write *write)
{
    if (m_unanswered && answerAgain(write))
        return;
    int rc;
    bool fromSeam = false;
    if (m_failNext != 0) {
        rc = m_failNext;
        m_failNext = 0;
        fromSeam = true;
        const int primary = rc & 0xff;
        if ((primary == SQLITE_IOERR || primary == SQLITE_NOMEM) && !sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        rc = sqlite3_step(stmt);
    }
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        return;
    const QString text = lastError(rc, fromSeam);
    if (stmt)
        sqlite3_reset(stmt);
    if (!write) {
        if (m_inBatch && sqlite3_get_autocommit(m_db))
            m_batchLost = true;
        throw tableError(what + text);
    }
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    Write asked = *write;
    if (asked.change == Change::Insert) {
        // Only a number beyond every stored one can be this insert's (the table's numbers
        // rise and this process alone writes the file); otherwise the statement never ran.
        asked.n = sqlite3_last_insert_rowid(m_db);
        asked.telling = asked.n > write->n;
    }
    const InFile found = !sqlite3_get_autocommit(m_db) ? InFile::Unknown
                         : asked.telling                 ? holds(asked)
                                                         : InFile::No;
    if (found == InFile::Yes)
        return;
    // A batch without a record leaves nothing to ask.
    if (found == InFile::Unknown && (asked.change != Change::Commit || asked.values))
        m_unanswered = std::move(asked);
    throw tableError(what + text);
}

// The question a failed write left open, asked again before the next write. When the
// file now says the change is not there, writing goes on as usual. When it is there and
// the next write is the same change (the user's second try), that write is accepted
// without writing it again. Otherwise (a different write, or the disk still failing)
// nothing is written: memory no longer matches the file, and only a new start reads it.
bool TableFile::answerAgain(const Write *next)
{
    const Write &q = *m_unanswered;
    const InFile found = holds(q);
    if (found == InFile::No) {
        m_unanswered.reset();
        return false;
    }
    bool sameChange = false;
    if (found == InFile::Yes && next && next->change == q.change) {
        switch (q.change) {
        case Change::Insert: sameChange = next->values == q.values; break;
        case Change::Rewrite: sameChange = next->n == q.n && next->values == q.values; break;
        case Change::Delete: sameChange = next->n == q.n; break;
        case Change::Commit: break;
        }
    }
    if (!sameChange)
        throw tableError(msg::saveFailure() + uncertainFailure());
    // An insert's number is still the one SQLite gave it: nothing was inserted since.
    m_unanswered.reset();
    return true;
}

TableFile::InFile TableFile::holds(const Write &write)
{
    const int count = countInFile(write.n, write.values ? &*write.values : nullptr);
    return count < 0 ? InFile::Unknown : count == (write.values ? 1 : 0) ? InFile::Yes : InFile::No;
}

// How many records numbered n the file holds (with the given values, when given); -1
// when the file cannot tell.
int TableFile::countInFile(std::int64_t n, const RecordValues *values)
{
    Statement s;
    const char *sql = values ? sqlFor(m_flag).holds.constData() : kExistsSql;
    if (sqlite3_prepare_v2(m_db, sql, -1, &s.stmt, nullptr) != SQLITE_OK)
        return -1;
    if (values)
        bindValues(s.stmt, *values, values->label.toUtf8());
    sqlite3_bind_int64(s.stmt, values ? 6 : 1, n);
    return sqlite3_step(s.stmt) == SQLITE_ROW ? sqlite3_column_int(s.stmt, 0) : -1;
}

void TableFile::prepareWrite(sqlite3_stmt *&stmt, const char *sql, const QString &what)
{
    if (m_nextWriteSql.isEmpty()) {
        prepare(stmt, sql, what);
        return;
    }
    const QByteArray replaced = std::exchange(m_nextWriteSql, QByteArray());
    prepare(stmt, replaced.constData(), what);
}

// Why the statement just stepped did not make the one change it stands for, or empty when it
// did: an insert adds one record numbered above every number the table has given (and within
// the 32 bits of N), a rewrite or a delete changes the one record it names. Whatever the file
// holds, a write that did something else is not taken for the change.
QString TableFile::wrongWrite(Change change) const
{
    const sqlite3_int64 changed = sqlite3_changes64(m_db);
    switch (change) {
    case Change::Insert: {
        const sqlite3_int64 n = sqlite3_last_insert_rowid(m_db);
        if (changed == 0)
            return QStringLiteral("le nouvel enregistrement n'a pas été ajouté au fichier");
        if (changed != 1)
            return QStringLiteral("l'écriture aurait ajouté %1 enregistrements au lieu d'un").arg(changed);
        if (n <= m_highestN)
            return QStringLiteral("le nouvel enregistrement aurait reçu le numéro %1, qui n'est pas plus grand que "
                                  "ceux de la table").arg(n);
        if (n > std::numeric_limits<std::int32_t>::max())
            return numbersExhausted();
        return {};
    }
    case Change::Rewrite:
        if (changed == 0)
            return QStringLiteral("l'enregistrement à modifier n'a pas été trouvé dans le fichier");
        if (changed != 1)
            return QStringLiteral("l'écriture aurait modifié %1 enregistrements au lieu d'un").arg(changed);
        return {};
    case Change::Delete:
        if (changed == 0)
            return QStringLiteral("l'enregistrement à supprimer n'a pas été trouvé dans le fichier");
        if (changed != 1)
            return QStringLiteral("l'écriture aurait supprimé %1 enregistrements au lieu d'un").arg(changed);
        return {};
    case Change::Commit: return {};
    }
    return {};
}

void TableFile::rollBackIfOpen()
{
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// One insert, rewrite or delete, checked before it counts (wrongWrite): outside a batch the
// statement runs in a transaction of its own, committed only once the check passed; inside
// one, a wrong write loses the whole batch, which cannot drop one statement alone. Either
// way a refused write leaves the file as it was.
void TableFile::writeChecked(sqlite3_stmt *stmt, const QString &what, const Write &write)
{
    if (m_inBatch) {
        stepWrite(stmt, what, nullptr);
        const QString wrong = wrongWrite(write.change);
        if (!wrong.isEmpty()) {
            rollBackIfOpen();
            m_batchLost = true;
            throw tableError(what + wrong);
        }
        return;
    }
    if (m_unanswered && answerAgain(&write))
        return;
    Statement commit;
    prepare(commit.stmt, "COMMIT", what);
    const int begun = sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
    if (begun != SQLITE_OK)
        throw tableError(what + sqliteCause(begun, m_db));
    try {
        stepWrite(stmt, what, nullptr);
    } catch (const AppError &) {
        rollBackIfOpen();
        throw;
    }
    const QString wrong = wrongWrite(write.change);
    if (!wrong.isEmpty()) {
        rollBackIfOpen();
        throw tableError(what + wrong);
    }
    stepWrite(commit.stmt, what, &write);
}

std::int64_t TableFile::insert(const RecordValues &values, const QByteArray &utf8, std::int64_t lastN)
{
    // SQLite would go on past 32 bits; the table's numbers would not.
    if (m_highestN >= std::numeric_limits<std::int32_t>::max())
        throw tableError(msg::saveFailure() + numbersExhausted());
    Statement replaced;
    if (!m_nextWriteSql.isEmpty())
        prepareWrite(replaced.stmt, nullptr, msg::saveFailure());
    if (!m_insert)
        prepare(m_insert, sqlFor(m_flag).insert.constData(), msg::saveFailure());
    sqlite3_stmt *const stmt = replaced.stmt ? replaced.stmt : m_insert;
    // Reset however the step ends: a kept statement must not stay in the middle of a
    // failed step.
    struct ResetAfter
    {
        sqlite3_stmt *statement;
        ~ResetAfter() { sqlite3_reset(statement); }
    } resetAfter{stmt};
    bindValues(stmt, values, utf8);
    writeChecked(stmt, msg::saveFailure(), Write{Change::Insert, lastN, values});
    const std::int64_t n = sqlite3_last_insert_rowid(m_db);
    m_highestN = std::max(m_highestN, n);
    return n;
}

void TableFile::rewrite(std::int64_t n, const RecordValues &values, const QByteArray &utf8, const RecordValues &before)
{
    Statement s;
    prepareWrite(s.stmt, sqlFor(m_flag).update.constData(), msg::saveFailure());
    bindValues(s.stmt, values, utf8);
    sqlite3_bind_int64(s.stmt, 6, n);
    // A record rewritten with the values it already held tells nothing, and a second try
    // cannot harm it: the error stands.
    writeChecked(s.stmt, msg::saveFailure(), Write{Change::Rewrite, n, values, values != before});
}

void TableFile::erase(std::int64_t n)
{
    Statement s;
    prepareWrite(s.stmt, kDeleteSql, msg::deleteFailure());
    sqlite3_bind_int64(s.stmt, 1, n);
    writeChecked(s.stmt, msg::deleteFailure(), Write{Change::Delete, n, std::nullopt});
}

void TableFile::begin()
{
    if (m_inBatch)
        throw tableError(msg::saveFailure() + QStringLiteral("une transaction est déjà en cours"));
    if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw tableError(msg::saveFailure() + sqliteCause(sqlite3_extended_errcode(m_db), m_db));
    m_inBatch = true;
    m_batchLost = false;
    m_batchHighestN = m_highestN;
}

void TableFile::requireLiveBatch() const
{
    if (m_inBatch && m_batchLost)
        throw tableError(msg::saveFailure() + QStringLiteral("la transaction en cours a été annulée"));
}

void TableFile::commit(const std::optional<StoredRecord> &firstAppended)
{
    if (!m_inBatch)
        return;
    try {
        requireLiveBatch();
        Statement s;
        prepare(s.stmt, "COMMIT", msg::saveFailure());
        // One transaction: its first appended record stands for all of them. (Batches are
        // made of appends; one without any leaves the error standing.)
        const Write write = firstAppended ? Write{Change::Commit, firstAppended->n, firstAppended->values}
                                          : Write{Change::Commit, 0, std::nullopt, false};
        stepWrite(s.stmt, msg::saveFailure(), &write);
    } catch (const AppError &) {
        rollback();
        throw;
    }
    endBatch();
}

void TableFile::rollback()
{
    if (!m_inBatch)
        return;
    rollBackIfOpen();
    m_highestN = m_batchHighestN;
    endBatch();
}

void TableFile::endBatch()
{
    m_inBatch = false;
    m_batchLost = false;
}

} // namespace brelo
