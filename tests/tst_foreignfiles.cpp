// Table files changed by other tools between two runs (the sqlite3 shell, a database
// browser, a script), built here with the SQLite library: a file carrying anything beyond
// its one table of the expected layout, or an infinity in a number field, or a label longer
// than a record keeps, or lying in a folder that cannot be written, ends the start-up with
// the file and the folder as they were; the others open, and after a save, a rewrite and a
// delete through the register window the file holds exactly what the grid shows. Every
// write is checked: one that changes no row or two rows is refused, and the screen and the
// file keep what they held. A working folder whose name is not UTF-8 opens.

#include "appfixture.h"
#include "fixtures.h"
#include "halfcases.h"
#include "programdriver.h"
#include "recorder.h"

#include "errors.h"
#include "numbers.h"
#include "registerwindow.h"
#include "startup.h"
#include "table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace brelo;
using namespace brelo::test;

namespace {

const QList<Row> &startRows()
{
    static const QList<Row> rows{row(QStringLiteral("Salaire"), 2005.0, 3.0, 1500.25, true),
                                 row(QStringLiteral("Prime"), 2005.0, 3.0, 200.0, false),
                                 row(QStringLiteral("Loyer"), 2005.0, 4.0, -700.0, QVariant())};
    return rows;
}

QString flagOf(const QString &file)
{
    return file.startsWith(QLatin1String("entre")) ? QStringLiteral("Comptabilise") : QStringLiteral("Effectue");
}

// Runs SQL on a table file as another tool would; FLAG stands for the file's flag field.
bool runSql(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr) == SQLITE_OK;
    char *error = nullptr;
    const QByteArray text = QString(sql).replace(QLatin1String("FLAG"), flagOf(QFileInfo(path).fileName())).toUtf8();
    if (ok && sqlite3_exec(db, text.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        qWarning("%s: %s", text.constData(), error);
        sqlite3_free(error);
        ok = false;
    }
    sqlite3_close(db);
    return ok;
}

// The layout the table tool writes, with a change put in by the tool that rebuilt it.
QString rebuilt(const QString &operation, const QString &annee, const QString &mois, const QString &valeur,
                const QString &extraColumn = {})
{
    return QStringLiteral("DROP TABLE operations; CREATE TABLE operations (Operation TEXT%1, Annee REAL%2, Mois REAL%3, "
                          "Valeur REAL%4, FLAG INTEGER, N INTEGER PRIMARY KEY AUTOINCREMENT%5) STRICT;")
        .arg(operation, annee, mois, valeur, extraColumn);
}

struct Foreign
{
    QString file;
    QString sql;   // run on the file holding startRows()
    QString cause; // of the start-up error; empty when the file opens
};

QString unexpected(const QString &what)
{
    return QStringLiteral("structure de table inattendue : ") + what;
}

// With the full stop the error box puts behind it.
QString infinity(const char *field, int n)
{
    return QStringLiteral("valeur infinie dans le champ '%1' de l'enregistrement numéro %2.").arg(QLatin1String(field)).arg(n);
}

// With the full stop the error box puts behind it.
QString longLabel(int n)
{
    return QStringLiteral("libellé trop long dans l'enregistrement numéro %1.").arg(n);
}

// The error box's text; the cause as the box ends it, with or without a full stop.
QString startupError(const QString &path, const QString &cause)
{
    return QStringLiteral("Impossible d'ouvrir la table '%1' : %2").arg(path, cause);
}

const QString kEntre = QStringLiteral("entreregul.db");
const QString kSorties = QStringLiteral("sortiesiregul.db");

QString numbersExhausted()
{
    return QStringLiteral("la table a atteint le plus grand numéro d'enregistrement possible (2147483647)");
}

QString saveRefusal(const QString &component, const QString &cause)
{
    return component + QStringLiteral(": Impossible d'enregistrer les modifications : ") + cause;
}

// The grid's rows as the file's records would be shown.
QList<QStringList> shownAs(const QList<Row> &rows)
{
    QList<QStringList> out;
    const auto number = [](const QVariant &v) { return v.isNull() ? QString() : generalNumberText(v.toDouble(), QLocale()); };
    for (const Row &r : rows) {
        out << QStringList{r.operation.isNull() ? QString() : r.operation.toString(), number(r.annee), number(r.mois),
                           number(r.valeur),
                           r.flag.isNull() ? QString() : r.flag.toBool() ? QStringLiteral("Vrai") : QStringLiteral("Faux")};
    }
    return out;
}

// One register half as the user drives it.
struct Driver
{
    QWidget *window;
    Half half;
    BoxRecorder &boxes;

    const HalfNames &n() const { return names(half); }
    [[nodiscard]] bool click(const char *name) const { return AppFixture::click(window, name); }
    [[nodiscard]] bool type(const char *name, const QString &text) const
    {
        QLineEdit *box = reachableBox(window, name);
        if (!box)
            return false;
        typeKeys(box, text);
        return box->text() == text;
    }
    QList<QStringList> grid() const
    {
        return gridCells(window->findChild<QTableView *>(QString::fromLatin1(n().grid)));
    }
    [[nodiscard]] bool prepareNewRecord() const
    {
        return click(n().nouveau) && type(n().operation, QStringLiteral("Nouvelle")) && type(n().annee, QStringLiteral("2006"))
            && type(n().mois, QStringLiteral("1")) && type(n().valeur, QStringLiteral("12,5")) && type(n().flag, QStringLiteral("Vrai"));
    }
    [[nodiscard]] bool prepareRewrite() const
    {
        return click(n().first) && click(n().next) && click(n().modifier) && type(n().operation, QStringLiteral("Réécrite"))
            && type(n().valeur, QStringLiteral("250,5"));
    }
    [[nodiscard]] bool prepareDelete() const { return click(n().first) && click(n().modifier); }
    [[nodiscard]] bool save() const { return click(n().valider); }
    [[nodiscard]] bool remove() const
    {
        boxes.answerNext(BoxAnswer::Ok);
        return click(n().supprimer);
    }
    [[nodiscard]] bool prepareCopy() const
    {
        return click(n().copyButton) && type(n().sourceMonth, QStringLiteral("3")) && type(n().destMonth, QStringLiteral("5"));
    }
    [[nodiscard]] bool copy() const { return click(n().copyValider); }
};

QString deleteQuestion()
{
    return QStringLiteral("Etes-vous sûr de vouloir supprimer cette l'enregistrement de cette opération ?");
}

// A save, a rewrite and a delete through the half's panel; a save refused with the given
// cause is given up ("Annuler"). Checks the boxes the user sees.
void saveRewriteDelete(const Driver &d, const QString &component, const QString &saveCause)
{
    QVERIFY(d.prepareNewRecord());
    QVERIFY(d.save());
    if (saveCause.isEmpty()) {
        QCOMPARE(d.boxes.texts(), QStringList());
    } else {
        QCOMPARE(d.boxes.texts(), QStringList{saveRefusal(component, saveCause)});
        QVERIFY(d.click(d.n().annuler));
    }
    d.boxes.clear();
    QVERIFY(d.prepareRewrite());
    QVERIFY(d.save());
    QCOMPARE(d.boxes.texts(), QStringList());
    QVERIFY(d.prepareDelete());
    QVERIFY(d.remove());
    QCOMPARE(d.boxes.texts(), QStringList{deleteQuestion()});
    d.boxes.clear();
}

} // namespace

Q_DECLARE_METATYPE(Foreign)

class tst_foreignfiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    void refusedOrWritten_data()
    {
        QTest::addColumn<Foreign>("foreign");
        const auto add = [](const char *tag, const QString &file, const QString &sql, const QString &cause) {
            QTest::newRow(tag) << Foreign{file, sql, cause};
        };
        // Each kind of trigger: once run, each of them made a save lose records or store
        // other values than the screen showed.
        add("trigger after insert", kEntre,
            QStringLiteral("CREATE TRIGGER vider AFTER INSERT ON operations BEGIN DELETE FROM operations; END;"),
            unexpected(QStringLiteral("déclencheur 'vider'")));
        add("trigger before insert", kEntre,
            QStringLiteral("CREATE TRIGGER ignorer BEFORE INSERT ON operations BEGIN SELECT RAISE(IGNORE); END;"),
            unexpected(QStringLiteral("déclencheur 'ignorer'")));
        add("trigger after update", kSorties,
            QStringLiteral("CREATE TRIGGER centupler AFTER UPDATE ON operations BEGIN "
                           "UPDATE operations SET Valeur = new.Valeur * 100 WHERE N = new.N; END;"),
            unexpected(QStringLiteral("déclencheur 'centupler'")));
        add("trigger before update", kEntre,
            QStringLiteral("CREATE TRIGGER figer BEFORE UPDATE ON operations BEGIN SELECT RAISE(IGNORE); END;"),
            unexpected(QStringLiteral("déclencheur 'figer'")));
        add("trigger after delete", kEntre,
            QStringLiteral("CREATE TRIGGER purger AFTER DELETE ON operations BEGIN DELETE FROM operations; END;"),
            unexpected(QStringLiteral("déclencheur 'purger'")));
        add("trigger before delete", kSorties,
            QStringLiteral("CREATE TRIGGER garder BEFORE DELETE ON operations BEGIN SELECT RAISE(IGNORE); END;"),
            unexpected(QStringLiteral("déclencheur 'garder'")));
        add("view", kEntre, QStringLiteral("CREATE VIEW mars AS SELECT * FROM operations WHERE Mois = 3;"),
            unexpected(QStringLiteral("vue 'mars'")));
        add("extra table", kEntre, QStringLiteral("CREATE TABLE notes (texte TEXT);"),
            unexpected(QStringLiteral("table 'notes'")));
        add("index", kSorties, QStringLiteral("CREATE INDEX par_mois ON operations (Annee, Mois);"),
            unexpected(QStringLiteral("index 'par_mois'")));
        add("statistics", kEntre, QStringLiteral("ANALYZE;"), unexpected(QStringLiteral("table 'sqlite_stat1'")));
        add("unique", kEntre, rebuilt(QStringLiteral(" UNIQUE"), {}, {}, {}), unexpected(QStringLiteral("contrainte UNIQUE.")));
        add("check", kSorties, rebuilt({}, {}, {}, QStringLiteral(" CHECK (Valeur < 1000000)")),
            unexpected(QStringLiteral("contrainte CHECK.")));
        add("generated column", kEntre,
            rebuilt({}, {}, {}, {}, QStringLiteral(", Centimes REAL GENERATED ALWAYS AS (Valeur * 100) VIRTUAL")),
            unexpected(QStringLiteral("colonne calculée 'Centimes'")));
        add("generated column among the others", kEntre,
            rebuilt({}, {}, {}, QStringLiteral(", Centimes REAL AS (Valeur * 100) STORED")),
            unexpected(QStringLiteral("colonne calculée 'Centimes'")));
        add("default value", kEntre, rebuilt({}, {}, QStringLiteral(" DEFAULT 1"), {}),
            unexpected(QStringLiteral("valeur par défaut.")));
        for (const char *field : {"Annee", "Mois", "Valeur"}) {
            for (const char *sign : {"", "-"}) {
                const QByteArray tag = QByteArray(sign[0] ? "-Inf in " : "+Inf in ") + field;
                add(tag.constData(), field[0] == 'M' ? kSorties : kEntre,
                    QStringLiteral("UPDATE operations SET %1 = %2 9e999 WHERE N = 2;").arg(QLatin1String(field), QLatin1String(sign)),
                    infinity(field, 2));
            }
        }
        // A record keeps at most 65535 label bytes: loading a longer label cut it, and a
        // rewrite then stored the cut one.
        add("label of 65536 bytes", kEntre,
            QStringLiteral("UPDATE operations SET Operation = substr(replace(hex(zeroblob(40000)), '0', 'é'), 1, 32768) "
                           "WHERE N = 2;"),
            longLabel(2));
        add("label of 200000 bytes", kSorties,
            QStringLiteral("UPDATE operations SET Operation = replace(hex(zeroblob(100000)), '0', 'x') WHERE N = 3;"),
            longLabel(3));
        // These open: the number they reach refuses a new record, and the rest goes on.
        add("N at 2^31-1", kEntre,
            QStringLiteral("INSERT INTO operations (Operation, Annee, Mois, Valeur, FLAG, N) "
                           "VALUES ('Dernier', 2005, 4, 10, 1, 2147483647);"),
            {});
        add("sqlite_sequence at 2^31-1", kSorties,
            QStringLiteral("UPDATE sqlite_sequence SET seq = 2147483647 WHERE name = 'operations';"), {});
        add("sqlite_sequence at 2^31-2", kEntre,
            QStringLiteral("UPDATE sqlite_sequence SET seq = 2147483646 WHERE name = 'operations';"), {});
        add("the same layout written by hand", kEntre,
            QStringLiteral("DROP TABLE operations; create table \"operations\" (\n  \"Operation\" text,\n  [Annee] real,"
                           "  `Mois`   REAL ,Valeur REAL, FLAG integer,\n  N integer primary key autoincrement\n) strict;"),
            {});
    }

    // In the program's own start-up: either the start-up error box, with the file and the
    // folder as they were, or the register window working on the file.
    void refusedOrWritten()
    {
        QFETCH(Foreign, foreign);
        AppFixture app;
        app.insert(foreign.file, startRows());
        const QString path = app.path(foreign.file);
        QVERIFY(runSql(path, foreign.sql));
        if (foreign.sql.startsWith(QLatin1String("DROP")))
            insertRows(path, startRows());
        const auto bytesBefore = tableBytes(app.folder());
        const QStringList entriesBefore = folderEntries(app.folder());

        if (!foreign.cause.isEmpty()) {
            BoxRecorder boxes;
            QVERIFY(!startWindows(app.folder()));
            QCOMPARE(boxes.texts(), QStringList{startupError(path, foreign.cause)});
            QCOMPARE(boxes.last().caption, QStringLiteral("Erreur d'application"));
            QVERIFY(tableBytes(app.folder()) == bytesBefore);
            QCOMPARE(folderEntries(app.folder()), entriesBefore);
            return;
        }

        const bool incomes = foreign.file == kEntre;
        const Which which = incomes ? Which::Form2 : Which::Form3;
        const Half half = incomes ? Half::Incomes : Half::Outgoings;
        QVERIFY(app.start());
        QVERIFY(openRegister(app, which));
        const Driver d{registerWindow(app, which), half, app.boxes()};
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const bool full = tag.contains(QLatin1String("2^31-1"));
        saveRewriteDelete(d, componentName(half), full ? numbersExhausted() : QString());
        if (tag.contains(QLatin1String("2^31-2"))) {
            // The last number there is went to the record saved; the next one has none.
            QVERIFY(d.prepareNewRecord());
            QVERIFY(d.save());
            QCOMPARE(app.boxes().texts(), QStringList{saveRefusal(componentName(half), numbersExhausted())});
            QVERIFY(d.click(d.n().annuler));
            app.boxes().clear();
        }
        const bool lastNumbered = tag.startsWith(u'N');
        if (lastNumbered) {
            // The record numbered 2147483647 is rewritten like any other.
            QVERIFY(d.click(d.n().last) && d.click(d.n().modifier) && d.type(d.n().operation, QStringLiteral("Dernier réécrit"))
                    && d.save());
            QCOMPARE(app.boxes().texts(), QStringList());
        }
        const QList<QStringList> shown = d.grid();
        app.stop();
        const QList<Row> stored = readRows(path);
        COMPARE_GRID(shown, shownAs(stored));
        QList<Row> expected = startRows();
        expected[1] = row(QStringLiteral("Réécrite"), 2005.0, 3.0, 250.5, false);
        expected.removeAt(0);
        if (lastNumbered)
            expected << row(QStringLiteral("Dernier réécrit"), 2005.0, 4.0, 10.0, true);
        if (!full)
            expected << row(QStringLiteral("Nouvelle"), 2006.0, 1.0, 12.5, true);
        COMPARE_ROWS(stored, expected);
        if (lastNumbered || tag.contains(QLatin1String("2^31-2")))
            QCOMPARE(stored.last().n, qint64(2147483647));
        // And the program opens it again.
        Table again(QStringLiteral("Table1"), path, incomes ? FlagField::Comptabilise : FlagField::Effectue);
        again.open();
        QCOMPARE(again.recordCount(), stored.size());
    }

    // The longest label a record keeps opens whole, and a rewrite of its record stores it whole.
    void longestLabelKeptWhole()
    {
        QTemporaryDir dir;
        createTables(dir.path());
        const QString path = QDir(dir.path()).filePath(kEntre);
        insertRows(path, startRows());
        const QString longest = QStringLiteral("x") + QString(32767, QChar(0xe9));
        QCOMPARE(longest.toUtf8().size(), 65535);
        QVERIFY(runSql(path, QStringLiteral("UPDATE operations SET Operation = '%1' WHERE N = 2;").arg(longest)));
        {
            Table table(QStringLiteral("Table1"), path, FlagField::Comptabilise);
            table.open();
            table.editRecordNumbered(2);
            QCOMPARE(table.fieldText(QStringLiteral("Operation")), longest);
            table.setFieldText(QStringLiteral("Valeur"), QStringLiteral("250,5"));
            table.post();
        }
        QList<Row> expected = startRows();
        expected[1] = row(longest, 2005.0, 3.0, 250.5, false);
        COMPARE_ROWS(readRows(path), expected);
    }

    // A month-to-month copy that would number a record beyond 2147483647 copies nothing: the
    // copy is all or none, also when its first record still got the last number there is.
    void copyPastTheLastNumber_data()
    {
        QTest::addColumn<qint64>("sequence");
        QTest::newRow("at 2^31-1") << qint64(2147483647);
        QTest::newRow("at 2^31-2") << qint64(2147483646);
    }
    void copyPastTheLastNumber()
    {
        QFETCH(qint64, sequence);
        AppFixture app;
        app.insert(kEntre, startRows());
        const QString path = app.path(kEntre);
        QVERIFY(runSql(path, QStringLiteral("UPDATE sqlite_sequence SET seq = %1 WHERE name = 'operations';").arg(sequence)));
        QVERIFY(app.start());
        QVERIFY(openRegister(app, Which::Form2));
        const Driver d{registerWindow(app, Which::Form2), Half::Incomes, app.boxes()};
        QVERIFY(d.prepareCopy());
        QVERIFY(d.copy());
        QCOMPARE(app.boxes().texts(), QStringList{saveRefusal(QStringLiteral("Table1"), numbersExhausted())});
        app.boxes().clear();
        QVERIFY(d.click(copyCancelName(Place{Which::Form2, Half::Incomes})));
        QVERIFY(d.click(d.n().unfilter));
        const QList<QStringList> shown = d.grid();
        app.stop();
        const QList<Row> stored = readRows(path);
        COMPARE_ROWS(stored, startRows());
        COMPARE_GRID(shown, shownAs(stored));
    }

    // The program itself on a few of them: exit status 1, one box, nothing changed.
    void programRefuses_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("cause");
        QTest::newRow("trigger") << QStringLiteral("CREATE TRIGGER vider AFTER INSERT ON operations BEGIN DELETE FROM operations; END;")
                                 << unexpected(QStringLiteral("déclencheur 'vider'"));
        QTest::newRow("view") << QStringLiteral("CREATE VIEW tout AS SELECT * FROM operations;") << unexpected(QStringLiteral("vue 'tout'"));
        QTest::newRow("+Inf") << QStringLiteral("UPDATE operations SET Valeur = 9e999 WHERE N = 3;") << infinity("Valeur", 3);
    }
    void programRefuses()
    {
        QFETCH(QString, sql);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        createTables(dir.path());
        const QString path = QDir(dir.path()).filePath(kSorties);
        insertRows(path, startRows());
        QVERIFY(runSql(path, sql));
        const auto bytesBefore = tableBytes(dir.path());
        const QStringList entriesBefore = folderEntries(dir.path());

        QString text;
        QVERIFY(endsAtStartUp(dir.path(), &text));
        const QString shownPath = QDir(QFileInfo(dir.path()).canonicalFilePath()).filePath(kSorties);
        QCOMPARE(text, startupError(shownPath, cause));
        QVERIFY(tableBytes(dir.path()) == bytesBefore);
        QCOMPARE(folderEntries(dir.path()), entriesBefore);
    }

    // The files writable, their folder not: every save would fail, so the program does not
    // start. Run as another user, since root writes whatever the permissions say.
    void folderThatCannotBeWritten()
    {
        if (::geteuid() != 0)
            QSKIP("run as root, which may hand the files to another user");
        constexpr uid_t nobody = 65534;
        QTemporaryDir dir;
        QTemporaryDir runtime;
        createTables(dir.path());
        for (const QString &file : tableFiles()) {
            const QByteArray path = QFile::encodeName(QDir(dir.path()).filePath(file));
            QCOMPARE(::chown(path.constData(), nobody, nobody), 0);
            QCOMPARE(::chmod(path.constData(), 0644), 0);
        }
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0); // root's
        QCOMPARE(::chown(QFile::encodeName(runtime.path()).constData(), nobody, nobody), 0);
        QCOMPARE(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
        const auto bytesBefore = tableBytes(dir.path());
        const QStringList entriesBefore = folderEntries(dir.path());

        const test::OtherUserRun program = test::runAsOtherUser(nobody, dir.path(), runtime.path());
        if (!program.ran)
            QSKIP(qPrintable(program.why));
        QCOMPARE(program.exitCode, 1);
        const QString path = QDir(QFileInfo(dir.path()).canonicalFilePath()).filePath(kEntre);
        QCOMPARE(program.boxLines, QStringList{QStringLiteral("box\tErreur d'application\terror\t-\t\t")
                                               + startupError(path, QStringLiteral("dossier protégé en écriture."))});
        QVERIFY(tableBytes(dir.path()) == bytesBefore);
        QCOMPARE(folderEntries(dir.path()), entriesBefore);
    }

    // A working folder named in another encoding than UTF-8 ("données" in Latin-1): the
    // program opens its tables there, and a save, a rewrite and a delete reach them.
    void folderNameNotUtf8()
    {
        QTemporaryDir dir;
        const QString link = nonUtf8Folder(dir.path());
        QVERIFY(!link.isEmpty());
        createTables(link);
        insertRows(QDir(link).filePath(kEntre), startRows());

        {
            // The real program: it starts, and ends on "Quitter".
            DrivenProgram program(link);
            QVERIFY2(program.waitReady(), qPrintable(program.boxes().value(0).join(u'|')));
            program.send(QStringLiteral("click Form1 Button2"));
            QCOMPARE(program.waitExit(), 0);
            QCOMPARE(program.boxes().size(), 0);
        }

        // In this process, from the same working folder as the program.
        const QString previous = QDir::currentPath();
        QCOMPARE(::chdir(QFile::encodeName(link).constData()), 0);
        BoxRecorder boxes;
        std::unique_ptr<Windows> windows = startWindows(QString());
        QVERIFY(windows);
        RegisterWindow *form2 = windows->Form2.get();
        QVERIFY(AppFixture::showAndWait(form2));
        const Driver d{form2, Half::Incomes, boxes};
        saveRewriteDelete(d, QStringLiteral("Table1"), {});
        const QList<QStringList> shown = d.grid();
        windows.reset();
        const QList<Row> stored = readRows(kEntre); // relative: the folder's own name
        QVERIFY(QDir::setCurrent(previous));
        COMPARE_GRID(shown, shownAs(stored));
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored.last().operation.toString(), QStringLiteral("Nouvelle"));
        QVERIFY(removeNonUtf8Folder(dir.path()));
    }

    // A write that the file makes into something else than the one change asked (as a
    // tool's change to the file could) is refused: rolled back, the screen as before, and
    // the same command done once the file behaves.
    void everyWriteChecked_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("cause");
        const QString insert = QStringLiteral("INSERT INTO operations (Operation, Annee, Mois, Valeur, FLAG) ");
        QTest::newRow("save adds no record") << "save" << insert + QStringLiteral("SELECT ?1, ?2, ?3, ?4, ?5 WHERE 0")
                                             << "le nouvel enregistrement n'a pas été ajouté au fichier.";
        QTest::newRow("save adds two records")
            << "save" << insert + QStringLiteral("VALUES (?1, ?2, ?3, ?4, ?5), (?1, ?2, ?3, ?4, ?5)")
            << "l'écriture aurait ajouté 2 enregistrements au lieu d'un.";
        QTest::newRow("save numbers below the others")
            << "save"
            << QStringLiteral("INSERT INTO operations (Operation, Annee, Mois, Valeur, FLAG, N) VALUES (?1, ?2, ?3, ?4, ?5, 0)")
            << "le nouvel enregistrement aurait reçu le numéro 0, qui n'est pas plus grand que ceux de la table.";
        const QString update = QStringLiteral("UPDATE operations SET Operation = ?1, Annee = ?2, Mois = ?3, Valeur = ?4, FLAG = ?5 ");
        QTest::newRow("rewrite changes no record") << "rewrite" << update + QStringLiteral("WHERE N = ?6 + 1000")
                                                   << "l'enregistrement à modifier n'a pas été trouvé dans le fichier.";
        QTest::newRow("rewrite changes two records") << "rewrite" << update + QStringLiteral("WHERE N >= ?6")
                                                     << "l'écriture aurait modifié 2 enregistrements au lieu d'un.";
        QTest::newRow("delete removes no record") << "delete" << QStringLiteral("DELETE FROM operations WHERE N = ?1 + 1000")
                                                  << "l'enregistrement à supprimer n'a pas été trouvé dans le fichier.";
        QTest::newRow("delete removes two records") << "delete" << QStringLiteral("DELETE FROM operations WHERE N <= ?1 + 1")
                                                    << "l'écriture aurait supprimé 2 enregistrements au lieu d'un.";
        QTest::newRow("copy adds two records")
            << "copy" << insert + QStringLiteral("VALUES (?1, ?2, ?3, ?4, ?5), (?1, ?2, ?3, ?4, ?5)")
            << "l'écriture aurait ajouté 2 enregistrements au lieu d'un.";
    }
    void everyWriteChecked()
    {
        QFETCH(QString, command);
        QFETCH(QString, sql);
        QFETCH(QString, cause);
        for (const Place &place : {Place{Which::Form2, Half::Incomes}, Place{Which::Form3, Half::Outgoings}}) {
            AppFixture app;
            app.insert(tableFile(place), startRows());
            QVERIFY(app.start());
            QVERIFY(openRegister(app, place.window));
            RegisterWindow *window = registerWindow(app, place.window);
            const Driver d{window, place.half, app.boxes()};
            Table &table = window->half(place.half).table();
            const bool isDelete = command == u"delete";
            const auto prepare = [&] {
                return command == u"save" ? d.prepareNewRecord() : command == u"rewrite" ? d.prepareRewrite()
                                                                  : isDelete              ? d.prepareDelete()
                                                                                          : d.prepareCopy();
            };
            const auto act = [&] { return command == u"copy" ? d.copy() : isDelete ? d.remove() : d.save(); };
            QVERIFY(prepare());
            const QList<QStringList> before = d.grid();
            table.replaceNextWrite(QString(sql).replace(QLatin1String("FLAG"), flagName(place.half)).toUtf8());
            QVERIFY(act());
            const QString what = isDelete ? QStringLiteral("Impossible de supprimer l'enregistrement : ")
                                          : QStringLiteral("Impossible d'enregistrer les modifications : ");
            const QString refusal = componentName(place.half) + QStringLiteral(": ") + what + cause;
            const QStringList expectedBoxes = isDelete ? QStringList{deleteQuestion(), refusal} : QStringList{refusal};
            QCOMPARE(app.boxes().texts(), expectedBoxes);
            app.boxes().clear();
            // The records on screen are those of before; the record being written stays
            // pending, showing what the save wrote into it.
            QList<QStringList> expectedAfter = before;
            if (command == u"save")
                expectedAfter.last() = QStringList{QStringLiteral("Nouvelle"), QStringLiteral("2006"), QStringLiteral("1"),
                                                   QStringLiteral("12,5"), QStringLiteral("Vrai")};
            if (command == u"rewrite")
                expectedAfter[1] = QStringList{QStringLiteral("Réécrite"), QStringLiteral("2005"), QStringLiteral("3"),
                                               QStringLiteral("250,5"), QStringLiteral("Faux")};
            if (command == u"copy") {
                // The table stays on the source month, the first copy pending.
                expectedAfter = before.mid(0, 2);
                QVERIFY(table.insertState());
                expectedAfter << QStringList{QStringLiteral("Prime"), QStringLiteral("2005"), QStringLiteral("5"),
                                             QStringLiteral("200"), QStringLiteral("Faux")};
            }
            COMPARE_GRID(d.grid(), expectedAfter);
            // The file behaves again: the same command stores its change once.
            QVERIFY(act());
            QCOMPARE(app.boxes().texts(), isDelete ? QStringList{deleteQuestion()} : QStringList());
            if (command == u"copy")
                QVERIFY(d.click(d.n().unfilter));
            const QList<QStringList> shown = d.grid();
            app.stop();
            const QList<Row> stored = readRows(app.path(tableFile(place)));
            COMPARE_GRID(shown, shownAs(stored));
            QList<Row> expected = startRows();
            if (command == u"save")
                expected << row(QStringLiteral("Nouvelle"), 2006.0, 1.0, 12.5, true);
            else if (command == u"rewrite")
                expected[1] = row(QStringLiteral("Réécrite"), 2005.0, 3.0, 250.5, false);
            else if (isDelete)
                expected.removeAt(0);
            else
                expected << row(QStringLiteral("Prime"), 2005.0, 5.0, 200.0, false)
                         << row(QStringLiteral("Salaire"), 2005.0, 5.0, 1500.25, false);
            COMPARE_ROWS(stored, expected);
        }
    }
};

BRELO_TEST_MAIN_WITH_DRIVEN_PROGRAM(tst_foreignfiles)
#include "tst_foreignfiles.moc"
