// The month-to-month copy of the register halves, through the real windows: the copy panel's
// three buttons, the order and contents of the copies, the boxes' check, the refused texts,
// and that a copy is all or nothing on the table file, down to its single commit.
#include "appfixture.h"
#include "fixtures.h"
#include "recorder.h"

#include "errors.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "registerwindow.h"
#include "table.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <sqlite3.h>

using namespace brelo;
using brelo::test::BoxRecorder;
using brelo::test::Row;
using brelo::test::row;

namespace {

// ---- A disk that can be watched and made to fail ----
//
// The table file's commits are counted as the syncs of its database file (one per commit
// with synchronous=FULL), and a failing disk is one that refuses to write the database
// file: in rollback-journal mode SQLite writes that file only when a transaction commits,
// so the failure strikes the commit itself. Every other file passes straight through.
struct DiskProbe
{
    sqlite3_vfs *real = nullptr;
    sqlite3_vfs vfs{};
    QString watched; // canonical path of the table file under watch
    int syncs = 0;
    bool failWrites = false;
    int refusedWrites = 0;

    static DiskProbe &instance()
    {
        static DiskProbe probe;
        return probe;
    }
    void watch(const QString &path)
    {
        watched = QFileInfo(path).canonicalFilePath();
        syncs = 0;
        failWrites = false;
        refusedWrites = 0;
    }
};

struct ProbeFile
{
    sqlite3_file base;
    bool watched;
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

ProbeFile *probeFile(sqlite3_file *f)
{
    return reinterpret_cast<ProbeFile *>(f);
}

int probeClose(sqlite3_file *f)
{
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int probeRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods->xRead(r, buffer, amount, offset);
}
int probeWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    DiskProbe &probe = DiskProbe::instance();
    if (probeFile(f)->watched && probe.failWrites) {
        ++probe.refusedWrites;
        return SQLITE_IOERR_WRITE;
    }
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods->xWrite(r, buffer, amount, offset);
}
int probeTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods->xTruncate(r, size);
}
int probeSync(sqlite3_file *f, int flags)
{
    if (probeFile(f)->watched)
        ++DiskProbe::instance().syncs;
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods->xSync(r, flags);
}
int probeFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods->xFileSize(r, size);
}
int probeLock(sqlite3_file *f, int level)
{
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods->xLock(r, level);
}
int probeUnlock(sqlite3_file *f, int level)
{
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods->xUnlock(r, level);
}
int probeCheckReservedLock(sqlite3_file *f, int *out)
{
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods->xCheckReservedLock(r, out);
}
int probeFileControl(sqlite3_file *f, int op, void *arg)
{
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods->xFileControl(r, op, arg);
}
int probeSectorSize(sqlite3_file *f)
{
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods->xSectorSize(r);
}
int probeDeviceCharacteristics(sqlite3_file *f)
{
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods->xDeviceCharacteristics(r);
}
int probeShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods->xShmMap(r, region, size, extend, out);
}
int probeShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods->xShmLock(r, offset, n, flags);
}
void probeShmBarrier(sqlite3_file *f)
{
    sqlite3_file *r = probeFile(f)->real();
    r->pMethods->xShmBarrier(r);
}
int probeShmUnmap(sqlite3_file *f, int deleteFlag)
{
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods->xShmUnmap(r, deleteFlag);
}
int probeFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods->xFetch(r, offset, amount, out);
}
int probeUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    sqlite3_file *r = probeFile(f)->real();
    return r->pMethods->xUnfetch(r, offset, page);
}

const sqlite3_io_methods probeMethods = {
    3,
    probeClose, probeRead, probeWrite, probeTruncate, probeSync, probeFileSize, probeLock, probeUnlock,
    probeCheckReservedLock, probeFileControl, probeSectorSize, probeDeviceCharacteristics,
    probeShmMap, probeShmLock, probeShmBarrier, probeShmUnmap, probeFetch, probeUnfetch,
};

int probeOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    DiskProbe &probe = DiskProbe::instance();
    ProbeFile *p = probeFile(file);
    p->watched = false;
    p->real()->pMethods = nullptr;
    const int rc = probe.real->xOpen(probe.real, name, p->real(), flags, outFlags);
    // SQLite closes a file whose methods are set even when the open failed.
    p->base.pMethods = p->real()->pMethods ? &probeMethods : nullptr;
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) && name && !probe.watched.isEmpty())
        p->watched = QFileInfo(QString::fromUtf8(name)).canonicalFilePath() == probe.watched;
    return rc;
}

void installDiskProbe()
{
    DiskProbe &probe = DiskProbe::instance();
    if (probe.real)
        return;
    probe.real = sqlite3_vfs_find(nullptr);
    probe.vfs = *probe.real;
    probe.vfs.pNext = nullptr;
    probe.vfs.zName = "brelo-disk-probe";
    probe.vfs.szOsFile = int(sizeof(ProbeFile)) + probe.real->szOsFile;
    probe.vfs.xOpen = probeOpen;
    sqlite3_vfs_register(&probe.vfs, 1);
}

void removeDiskProbe()
{
    DiskProbe &probe = DiskProbe::instance();
    if (!probe.real)
        return;
    sqlite3_vfs_unregister(&probe.vfs);
    sqlite3_vfs_register(probe.real, 1);
    probe.real = nullptr;
}

// ---- The halves ----

// Object names of one half's controls that the copy touches or that tell its effects.
struct HalfNames
{
    const char *grid, *first, *nouveau, *modifier, *editPanel, *valider;
    const char *operation, *annee, *mois, *valeur, *flag;
    const char *copyButton, *copyPanel, *sourceYear, *sourceMonth, *destYear, *destMonth, *copyValider;
    const char *filterYear, *filterYearButton, *unfilter;
};

constexpr HalfNames incomeNames{"DBGrid1", "Button19", "ButtonNouveau", "Button10", "GroupBox3", "Button1",
                                "OperationEdit", "AnneeEdit", "MoisEdit", "ValeurEdit", "EffectueEdit",
                                "Button26", "GroupBox7", "CopieAnn1Edit", "CopieMois1Edit", "CopieAnn2Edit",
                                "CopieMois2Edit", "validercopie",
                                "RechercheAnneeEdit", "Button9", "filtrer2"};
constexpr HalfNames outgoingNames{"DBGrid2", "Button15", "ButtonNouveau2", "Button12", "GroupBox4", "Button4",
                                  "OperationEdit2", "AnneeEdit2", "MoisEdit2", "ValeurEdit2", "EffectueEdit2",
                                  "Button3", "GroupBox8", "CopieAnn21Edit", "CopieMois21Edit", "CopieAnn22Edit",
                                  "CopieMois22Edit", "validercopie2",
                                  "RechercheAnneeEdit2", "Button6", "Button8"};

enum class Which { Form2, Form3 };

struct Place
{
    Which window;
    Half half;
};

QString placeTag(const Place &p)
{
    return QStringLiteral("%1/%2").arg(p.window == Which::Form2 ? QStringLiteral("Form2") : QStringLiteral("Form3"),
                                       p.half == Half::Incomes ? QStringLiteral("incomes") : QStringLiteral("outgoings"));
}

const QList<Place> &allPlaces()
{
    static const QList<Place> places{{Which::Form2, Half::Incomes}, {Which::Form2, Half::Outgoings},
                                     {Which::Form3, Half::Incomes}, {Which::Form3, Half::Outgoings}};
    return places;
}

QString tableFile(const Place &p)
{
    return test::tableFiles().at((p.window == Which::Form2 ? 0 : 2) + (p.half == Half::Incomes ? 0 : 1));
}

// The copy panel's "Annuler" is named differently in each half of each window.
const char *copyCancelName(const Place &p)
{
    if (p.window == Which::Form2)
        return p.half == Half::Incomes ? "Button25" : "Button29";
    return p.half == Half::Incomes ? "Annuler" : "Button25";
}

QString componentName(Half half)
{
    return half == Half::Incomes ? QStringLiteral("Table1") : QStringLiteral("Table2");
}

QString emptyBoxWarning()
{
    return QStringLiteral("Une des cases mois ou annee est vide veuillez la remplire");
}

QString copyFilter(const QString &year, const QString &month)
{
    return QStringLiteral(" ANNEE = '%1'AND MOIS = '%2'").arg(year, month);
}

// The program's windows over table files in a temporary folder, every message box recorded;
// the register window is reached from the main window as the user does.
class Session
{
public:
    explicit Session(const Place &place, const QList<Row> &rows = {}) : m_place(place)
    {
        if (!rows.isEmpty())
            m_app.insert(tableFile(place), rows);
        DiskProbe::instance().watch(path());
        m_started = m_app.start() && m_app.click(m_app.form1(), place.window == Which::Form2 ? "Button1" : "Button3")
                    && QTest::qWaitForWindowExposed(window());
        if (!m_started)
            qWarning("the register window could not be reached");
    }

    bool started() const { return m_started; }
    RegisterWindow *window() const { return m_place.window == Which::Form2 ? m_app.form2() : m_app.form3(); }
    const HalfNames &names() const { return m_place.half == Half::Incomes ? incomeNames : outgoingNames; }
    Table &table() const { return window()->half(m_place.half).table(); }
    QString path() const { return m_app.path(tableFile(m_place)); }
    BoxRecorder &boxes() { return m_app.boxes(); }

    QWidget *control(const char *name) const { return test::AppFixture::widget(window(), name); }
    QPushButton *button(const char *name) const { return test::AppFixture::button(window(), name); }
    QLineEdit *edit(const char *name) const { return test::AppFixture::edit(window(), name); }

    [[nodiscard]] bool click(const char *name) const { return test::AppFixture::click(window(), name); }
    [[nodiscard]] bool clickCancel() const { return click(copyCancelName(m_place)); }
    // Replaces a box's text as a user does, on a box the user can reach.
    [[nodiscard]] bool type(const char *name, const QString &text) const
    {
        QLineEdit *e = edit(name);
        if (!e || !e->isVisible() || !e->isEnabled()) {
            qWarning("%s cannot be typed into", name);
            return false;
        }
        test::AppFixture::type(e, text);
        return e->text() == text;
    }

    // The copy panel's four boxes: source year and month, destination year and month.
    QStringList copyBoxes() const
    {
        const HalfNames &n = names();
        return {edit(n.sourceYear)->text(), edit(n.sourceMonth)->text(), edit(n.destYear)->text(),
                edit(n.destMonth)->text()};
    }
    // Opens the panel when it is closed, types the four boxes and presses "Valider".
    [[nodiscard]] bool copy(const QString &sourceYear, const QString &sourceMonth, const QString &destYear,
                            const QString &destMonth) const
    {
        const HalfNames &n = names();
        if (!control(n.copyPanel)->isVisible() && !click(n.copyButton))
            return false;
        return type(n.sourceYear, sourceYear) && type(n.sourceMonth, sourceMonth) && type(n.destYear, destYear)
            && type(n.destMonth, destMonth) && click(n.copyValider);
    }
    // The four transfer boxes of the edit panel and its flag box.
    QStringList editBoxes() const
    {
        const HalfNames &n = names();
        return {edit(n.operation)->text(), edit(n.annee)->text(), edit(n.mois)->text(), edit(n.valeur)->text(),
                edit(n.flag)->text()};
    }
    bool panelShown() const { return control(names().copyPanel)->isVisible(); }
    bool copyButtonShown() const { return button(names().copyButton)->isVisible(); }

    QTableView *grid() const { return window()->findChild<QTableView *>(QString::fromLatin1(names().grid)); }
    // The grid's rows as the user reads them: Operation, Annee, Mois, Valeur, flag texts.
    QList<QStringList> gridRows() const
    {
        QList<QStringList> out;
        const QAbstractItemModel *model = grid()->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << model->index(r, c).data().toString();
            out << cells;
        }
        return out;
    }
    QStringList gridLabels() const
    {
        QStringList labels;
        for (const QStringList &cells : gridRows())
            labels << cells.at(0);
        return labels;
    }

    // What the edit panel's commands drive, to see that the copy leaves it alone.
    QList<bool> editControls() const
    {
        const HalfNames &n = names();
        return {control(n.editPanel)->isVisible(), button(n.nouveau)->isEnabled(), button(n.modifier)->isEnabled(),
                button("Button21")->isEnabled(), button("Button22")->isEnabled(),
                window()->Fichier1->menuAction()->isEnabled()};
    }

    // The user closes the window: the exit command closes the four tables, so that their
    // files can be read afterwards.
    [[nodiscard]] bool closeWindow()
    {
        test::AppFixture::closeWindow(window());
        if (m_app.terminations() != 1 || table().isOpen()) {
            qWarning("closing the window did not end the application");
            return false;
        }
        return true;
    }
    QList<Row> storedRows() const { return test::readRows(path()); }

private:
    Place m_place;
    test::AppFixture m_app;
    bool m_started = false;
};

#define COMPARE_ROWS(actual, expected)                                                                             \
    QVERIFY2((actual) == (expected),                                                                               \
             qPrintable(QStringLiteral("\n   actual %1\n expected %2")                                              \
                            .arg(test::describe(actual), test::describe(expected))))

// March 2005 holds A, B and C, in this order, among records of other periods.
const QList<Row> &marchTable()
{
    static const QList<Row> rows{
        row(QStringLiteral("Loyer février"), 2005.0, 2.0, 300.0, true),
        row(QStringLiteral("Salaire"), 2005.0, 3.0, 1500.5, true),
        row(QStringLiteral("Ancien mars"), 2004.0, 3.0, 12.0, false),
        row(QStringLiteral("Prime"), 2005.0, 3.0, 7.25, QVariant()),
        row(QStringLiteral("Impôt"), 2005.0, 3.0, -30.0, false),
        row(QStringLiteral("Déjà en avril"), 2005.0, 4.0, 1.0, true),
    };
    return rows;
}

Row copied(const Row &source, double year, double month)
{
    return row(source.operation, year, month, source.valeur, false);
}

const QList<Row> &marchCopiedToApril()
{
    static const QList<Row> rows = [] {
        const QList<Row> &m = marchTable();
        QList<Row> all = m;
        all << copied(m.at(4), 2005, 4) << copied(m.at(1), 2005, 4) << copied(m.at(3), 2005, 4);
        return all;
    }();
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(Place)

class TestCopy : public QObject
{
    Q_OBJECT

private:
    static void places_data()
    {
        QTest::addColumn<Place>("place");
        for (const Place &p : allPlaces())
            QTest::newRow(qPrintable(placeTag(p))) << p;
    }

private slots:
    void initTestCase()
    {
        installDiskProbe();
    }
    void cleanupTestCase()
    {
        removeDiskProbe();
    }
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }

    // ---- Showing and cancelling ----

    void showAndCancelKeepTheBoxes_data() { places_data(); }
    void showAndCancelKeepTheBoxes()
    {
        QFETCH(Place, place);
        Session s(place, marchTable());
        QVERIFY(s.started());
        QVERIFY(!s.panelShown());
        QVERIFY(s.copyButtonShown());

        QVERIFY(s.click(s.names().copyButton));
        QVERIFY(s.panelShown());
        QVERIFY(!s.copyButtonShown());
        QCOMPARE(s.copyBoxes(), (QStringList{QStringLiteral("2005"), {}, QStringLiteral("2005"), {}}));

        const HalfNames &n = s.names();
        QVERIFY(s.type(n.sourceYear, QStringLiteral("2004")));
        QVERIFY(s.type(n.sourceMonth, QStringLiteral("11")));
        QVERIFY(s.type(n.destYear, QStringLiteral("2006")));
        QVERIFY(s.type(n.destMonth, QStringLiteral("2")));
        QVERIFY(s.clickCancel());
        QVERIFY(!s.panelShown());
        QVERIFY(s.copyButtonShown());
        QCOMPARE(s.copyBoxes(), (QStringList{QStringLiteral("2004"), QStringLiteral("11"), QStringLiteral("2006"),
                                             QStringLiteral("2")}));
        // Cancelling copies nothing and leaves the table's filter alone.
        QVERIFY(!s.table().filtered());
        QCOMPARE(s.table().filter(), QString());
        QCOMPARE(s.gridRows().size(), marchTable().size());

        QVERIFY(s.click(s.names().copyButton));
        QCOMPARE(s.copyBoxes(), (QStringList{QStringLiteral("2004"), QStringLiteral("11"), QStringLiteral("2006"),
                                             QStringLiteral("2")}));
        QCOMPARE(s.boxes().count(), 0);
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), marchTable());
    }

    // ---- Copies ----

    void threeRecordsToNextMonth_data() { places_data(); }
    void threeRecordsToNextMonth()
    {
        QFETCH(Place, place);
        Session s(place, marchTable());
        QVERIFY(s.started());
        const QList<bool> editControlsBefore = s.editControls();

        QVERIFY(s.copy(QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("2005"), QStringLiteral("4")));
        QCOMPARE(s.boxes().texts(), QStringList());
        QVERIFY(!s.panelShown());
        QVERIFY(s.copyButtonShown());
        // Still on March, none of the copies in sight, the last March record current.
        QCOMPARE(s.table().filter(), copyFilter(QStringLiteral("2005"), QStringLiteral("3")));
        QVERIFY(s.table().filtered());
        QCOMPARE(s.gridLabels(), (QStringList{QStringLiteral("Salaire"), QStringLiteral("Prime"), QStringLiteral("Impôt")}));
        QCOMPARE(s.table().currentRow(), 2);
        QCOMPARE(s.grid()->currentIndex().row(), 2);
        // The transfer boxes hold the last record copied: B, the one before the last.
        QCOMPARE(s.editBoxes(), (QStringList{QStringLiteral("Prime"), QStringLiteral("2005"), QStringLiteral("4"),
                                             QStringLiteral("7,25"), {}}));
        QCOMPARE(s.copyBoxes(), (QStringList{QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("2005"),
                                             QStringLiteral("4")}));
        QCOMPARE(s.editControls(), editControlsBefore);

        QVERIFY(s.closeWindow());
        // C first, then A and B; each flag false whatever its source held; March unchanged.
        COMPARE_ROWS(s.storedRows(), marchCopiedToApril());
    }

    // The amount goes through its text and back, under the user's locale.
    void oneRecord_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("amountText");
        for (const Place &p : allPlaces()) {
            QTest::newRow(qPrintable(placeTag(p) + QStringLiteral("/French")))
                << p << QLocale(QLocale::French, QLocale::France) << QStringLiteral("0,3");
            QTest::newRow(qPrintable(placeTag(p) + QStringLiteral("/English")))
                << p << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("0.3");
        }
    }
    void oneRecord()
    {
        QFETCH(Place, place);
        QFETCH(QLocale, locale);
        QFETCH(QString, amountText);
        QLocale::setDefault(locale);
        // 0.1 + 0.2 is not 0.3; its 15-digit text is, and so is the copy.
        const Row source = row(QStringLiteral("Seul"), 2005.0, 12.0, 0.1 + 0.2, true);
        Session s(place, {source});
        QVERIFY(s.started());

        QVERIFY(s.copy(QStringLiteral("2005"), QStringLiteral("12"), QStringLiteral("2006"), QStringLiteral("1")));
        QCOMPARE(s.boxes().count(), 0);
        QVERIFY(!s.panelShown());
        QCOMPARE(s.gridLabels(), QStringList{QStringLiteral("Seul")});
        QCOMPARE(s.table().currentRow(), 0);
        QCOMPARE(s.editBoxes(), (QStringList{QStringLiteral("Seul"), QStringLiteral("2006"), QStringLiteral("1"),
                                             amountText, {}}));
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), (QList<Row>{source, row(QStringLiteral("Seul"), 2006.0, 1.0, 0.3, false)}));
    }

    // Nothing looks into the destination: a second run copies everything again.
    void sameSourceTwice_data() { places_data(); }
    void sameSourceTwice()
    {
        QFETCH(Place, place);
        Session s(place, marchTable());
        QVERIFY(s.started());
        QVERIFY(s.copy(QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("2005"), QStringLiteral("4")));
        // The boxes kept their texts: the second run is two clicks.
        QVERIFY(s.click(s.names().copyButton));
        QCOMPARE(s.copyBoxes(), (QStringList{QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("2005"),
                                             QStringLiteral("4")}));
        QVERIFY(s.click(s.names().copyValider));
        QCOMPARE(s.boxes().count(), 0);
        QCOMPARE(s.gridLabels(), (QStringList{QStringLiteral("Salaire"), QStringLiteral("Prime"), QStringLiteral("Impôt")}));

        QVERIFY(s.closeWindow());
        QList<Row> expected = marchCopiedToApril();
        const QList<Row> &m = marchTable();
        expected << copied(m.at(4), 2005, 4) << copied(m.at(1), 2005, 4) << copied(m.at(3), 2005, 4);
        COMPARE_ROWS(s.storedRows(), expected);
    }

    // The copies join the source view behind its last record; the walk still copies each
    // source record once.
    void sameSourceAndDestination_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("sourceMonth");
        QTest::addColumn<QString>("destMonth");
        const QList<QPair<QString, QString>> months{{QStringLiteral("3"), QStringLiteral("3")},
                                                    {QStringLiteral("03"), QStringLiteral("3")},
                                                    {QStringLiteral("3"), QStringLiteral("03")}};
        for (const Place &p : allPlaces()) {
            for (const auto &m : months)
                QTest::newRow(qPrintable(QStringLiteral("%1/%2->%3").arg(placeTag(p), m.first, m.second)))
                    << p << m.first << m.second;
        }
    }
    void sameSourceAndDestination()
    {
        QFETCH(Place, place);
        QFETCH(QString, sourceMonth);
        QFETCH(QString, destMonth);
        Session s(place, marchTable());
        QVERIFY(s.started());

        QVERIFY(s.copy(QStringLiteral("2005"), sourceMonth, QStringLiteral("2005"), destMonth));
        QCOMPARE(s.boxes().count(), 0);
        QVERIFY(!s.panelShown());
        QCOMPARE(s.table().filter(), copyFilter(QStringLiteral("2005"), sourceMonth));
        const QString salaire = QStringLiteral("Salaire"), prime = QStringLiteral("Prime"), impot = QStringLiteral("Impôt");
        QCOMPARE(s.gridLabels(), (QStringList{salaire, prime, impot, impot, salaire, prime}));
        const QString faux = QStringLiteral("Faux");
        QCOMPARE(s.gridRows().at(3).at(4), faux);
        QCOMPARE(s.gridRows().at(4).at(4), faux);
        QCOMPARE(s.gridRows().at(5).at(4), faux);
        // The walk ends on the last source record, not on the last row.
        QCOMPARE(s.table().currentRow(), 2);
        QCOMPARE(s.table().fieldText(QStringLiteral("Operation")), impot);
        QCOMPARE(s.editBoxes().at(0), prime);
        QCOMPARE(s.editBoxes().at(2), destMonth);

        QVERIFY(s.closeWindow());
        QList<Row> expected = marchTable();
        const QList<Row> &m = marchTable();
        expected << copied(m.at(4), 2005, 3) << copied(m.at(1), 2005, 3) << copied(m.at(3), 2005, 3);
        COMPARE_ROWS(s.storedRows(), expected);
    }

    // An empty period is a copy of nothing: no record, no message, the panel closed.
    void emptySourcePeriod_data() { places_data(); }
    void emptySourcePeriod()
    {
        QFETCH(Place, place);
        Session s(place, marchTable());
        QVERIFY(s.started());
        QVERIFY(s.copy(QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("2005"), QStringLiteral("4")));
        const QStringList transfer = s.editBoxes();

        QVERIFY(s.copy(QStringLiteral("2005"), QStringLiteral("7"), QStringLiteral("2005"), QStringLiteral("8")));
        QCOMPARE(s.boxes().count(), 0);
        QVERIFY(!s.panelShown());
        QVERIFY(s.copyButtonShown());
        QCOMPARE(s.table().filter(), copyFilter(QStringLiteral("2005"), QStringLiteral("7")));
        QVERIFY(s.table().filtered());
        QCOMPARE(s.gridRows().size(), 0);
        QVERIFY(!s.table().insertState());
        QCOMPARE(s.editBoxes(), transfer);

        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), marchCopiedToApril());
    }

    void unfilterShowsCopiesBesideSources_data() { places_data(); }
    void unfilterShowsCopiesBesideSources()
    {
        QFETCH(Place, place);
        Session s(place, marchTable());
        QVERIFY(s.started());
        QVERIFY(s.copy(QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("2005"), QStringLiteral("4")));
        QVERIFY(s.click(s.names().unfilter));
        QVERIFY(!s.table().filtered());
        const QString vrai = QStringLiteral("Vrai"), faux = QStringLiteral("Faux");
        const QList<QStringList> expected{
            {QStringLiteral("Loyer février"), QStringLiteral("2005"), QStringLiteral("2"), QStringLiteral("300"), vrai},
            {QStringLiteral("Salaire"), QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("1500,5"), vrai},
            {QStringLiteral("Ancien mars"), QStringLiteral("2004"), QStringLiteral("3"), QStringLiteral("12"), faux},
            {QStringLiteral("Prime"), QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("7,25"), QString()},
            {QStringLiteral("Impôt"), QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("-30"), faux},
            {QStringLiteral("Déjà en avril"), QStringLiteral("2005"), QStringLiteral("4"), QStringLiteral("1"), vrai},
            {QStringLiteral("Impôt"), QStringLiteral("2005"), QStringLiteral("4"), QStringLiteral("-30"), faux},
            {QStringLiteral("Salaire"), QStringLiteral("2005"), QStringLiteral("4"), QStringLiteral("1500,5"), faux},
            {QStringLiteral("Prime"), QStringLiteral("2005"), QStringLiteral("4"), QStringLiteral("7,25"), faux},
        };
        QCOMPARE(s.gridRows(), expected);
    }

    // The copy panel and the edit panel share their place; the copy leaves the edit panel,
    // its flag box and every enabled state as they stand.
    void copyWhileEditPanelOpen_data() { places_data(); }
    void copyWhileEditPanelOpen()
    {
        QFETCH(Place, place);
        Session s(place, marchTable());
        QVERIFY(s.started());
        const HalfNames &n = s.names();
        QVERIFY(s.click(n.copyButton));
        QVERIFY(s.click(n.modifier));
        QCOMPARE(s.editBoxes().at(4), QStringLiteral("Vrai"));
        const QList<bool> editControlsBefore = s.editControls();
        QVERIFY(editControlsBefore.at(0));

        QVERIFY(s.type(n.sourceMonth, QStringLiteral("3")));
        QVERIFY(s.type(n.destMonth, QStringLiteral("4")));
        QVERIFY(s.click(n.copyValider));
        QCOMPARE(s.boxes().count(), 0);
        QCOMPARE(s.editControls(), editControlsBefore);
        QVERIFY(!s.panelShown());
        QVERIFY(s.copyButtonShown());
        QCOMPARE(s.editBoxes(), (QStringList{QStringLiteral("Prime"), QStringLiteral("2005"), QStringLiteral("4"),
                                             QStringLiteral("7,25"), QStringLiteral("Vrai")}));
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), marchCopiedToApril());
    }

    // ---- Refusals ----

    // Checked in the order source month, destination month, source year, destination year;
    // one warning however many are empty, and nothing else happens.
    void emptyBox_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QStringList>("texts"); // source year, source month, destination year, month
        const QString y = QStringLiteral("2005");
        const QList<QPair<const char *, QStringList>> cases{
            {"source month", {y, {}, y, QStringLiteral("4")}},
            {"destination month", {y, QStringLiteral("3"), y, {}}},
            {"source year", {{}, QStringLiteral("3"), y, QStringLiteral("4")}},
            {"destination year", {y, QStringLiteral("3"), {}, QStringLiteral("4")}},
            {"all four", {{}, {}, {}, {}}},
            // The empty box wins over a bad text in a box checked earlier.
            {"bad month, empty year", {{}, QStringLiteral("mars"), y, QStringLiteral("4")}},
        };
        for (const Place &p : allPlaces()) {
            for (const auto &c : cases)
                QTest::newRow(qPrintable(placeTag(p) + QLatin1Char('/') + QLatin1String(c.first))) << p << c.second;
        }
    }
    void emptyBox()
    {
        QFETCH(Place, place);
        QFETCH(QStringList, texts);
        Session s(place, marchTable());
        QVERIFY(s.started());
        const HalfNames &n = s.names();
        // A filter of the filter panel, which the refused copy must not replace.
        QVERIFY(s.type(n.filterYear, QStringLiteral("2005")));
        QVERIFY(s.click(n.filterYearButton));
        QVERIFY(s.table().filtered());
        const QString filterBefore = s.table().filter();
        // The copy panel first: "Nouveau" hides the copy button.
        QVERIFY(s.click(n.copyButton));
        QVERIFY(s.click(n.nouveau));
        QVERIFY(s.table().insertState());
        const QStringList editBefore = s.editBoxes();

        QVERIFY(s.copy(texts.at(0), texts.at(1), texts.at(2), texts.at(3)));
        QCOMPARE(s.boxes().count(), 1);
        const BoxRequest &box = s.boxes().last();
        QCOMPARE(box.text, emptyBoxWarning());
        QCOMPARE(box.caption, QStringLiteral("Avertissement"));
        QCOMPARE(box.buttons, BoxButtons::Ok);
        QCOMPARE(box.icon, BoxIcon::None);
        QCOMPARE(box.owner, static_cast<QWidget *>(s.window()));
        QVERIFY(s.panelShown());
        QVERIFY(!s.copyButtonShown());
        QCOMPARE(s.copyBoxes(), texts);
        QCOMPARE(s.table().filter(), filterBefore);
        QVERIFY(s.table().filtered());
        // Not even the pending new record was settled.
        QVERIFY(s.table().insertState());
        QCOMPARE(s.editBoxes(), editBefore);
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), marchTable());
    }

    // Texts the table refuses: in the source boxes when the filter is set, in the
    // destination boxes when the first copy converts them. Blanks alone pass the empty-box
    // check and fail here like any other text.
    void refusedText_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QStringList>("texts"); // source year, source month, destination year, month
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("filterAfter");
        QTest::addColumn<bool>("filteredAfter");
        QTest::addColumn<bool>("pendingAfter");
        const QString y = QStringLiteral("2005");
        const QString m = QStringLiteral("3");
        const QString d = QStringLiteral("4");
        const QString panelFilter = QStringLiteral("ANNEE = '2005'");
        const QString yearClause = QStringLiteral(" ANNEE = '2005'");
        const QString source = copyFilter(y, m);
        struct Case
        {
            const char *tag;
            QStringList texts;
            QString message, filterAfter;
            bool filteredAfter, pendingAfter;
        };
        const QList<Case> cases{
            {"source year no number", {QStringLiteral("20x5"), m, y, d},
             msg::notAFloat(QStringLiteral("20x5")), panelFilter, false, false},
            {"source year with a quote", {QStringLiteral("20'05"), m, y, d},
             msg::notAFloat(QStringLiteral("20'05")), panelFilter, false, false},
            {"source year of blanks", {QStringLiteral("   "), m, y, d},
             msg::notAFloat(QStringLiteral("   ")), panelFilter, false, false},
            {"source month no number", {y, QStringLiteral("mars"), y, d},
             msg::notAFloat(QStringLiteral("mars")), yearClause, false, false},
            {"source month of blanks", {y, QStringLiteral(" "), y, d},
             msg::notAFloat(QStringLiteral(" ")), yearClause, false, false},
            {"destination year no number", {y, m, QStringLiteral("deux mille"), d},
             msg::invalidFieldValue(QStringLiteral("Annee")), source, true, true},
            {"destination year of blanks", {y, m, QStringLiteral("  "), d},
             msg::invalidFieldValue(QStringLiteral("Annee")), source, true, true},
            {"destination month no number", {y, m, y, QStringLiteral("avril")},
             msg::invalidFieldValue(QStringLiteral("Mois")), source, true, true},
            {"destination month with a point", {y, m, y, QStringLiteral("4.0")},
             msg::invalidFieldValue(QStringLiteral("Mois")), source, true, true},
            {"destination month of blanks", {y, m, y, QStringLiteral(" ")},
             msg::invalidFieldValue(QStringLiteral("Mois")), source, true, true},
        };
        for (const Place &p : allPlaces()) {
            for (const Case &c : cases)
                QTest::newRow(qPrintable(placeTag(p) + QLatin1Char('/') + QLatin1String(c.tag)))
                    << p << c.texts << c.message << c.filterAfter << c.filteredAfter << c.pendingAfter;
        }
    }
    void refusedText()
    {
        QFETCH(Place, place);
        QFETCH(QStringList, texts);
        QFETCH(QString, message);
        QFETCH(QString, filterAfter);
        QFETCH(bool, filteredAfter);
        QFETCH(bool, pendingAfter);
        Session s(place, marchTable());
        QVERIFY(s.started());
        const HalfNames &n = s.names();
        QVERIFY(s.type(n.filterYear, QStringLiteral("2005")));
        QVERIFY(s.click(n.filterYearButton));
        QCOMPARE(s.table().filter(), QStringLiteral("ANNEE = '2005'"));

        QVERIFY(s.copy(texts.at(0), texts.at(1), texts.at(2), texts.at(3)));
        QCOMPARE(s.boxes().texts(), QStringList{errorBoxText(message)});
        QCOMPARE(s.boxes().last().caption, QStringLiteral("Brelo Money"));
        QVERIFY(s.panelShown());
        QVERIFY(!s.copyButtonShown());
        QCOMPARE(s.copyBoxes(), texts);
        QCOMPARE(s.table().filter(), filterAfter);
        QCOMPARE(s.table().filtered(), filteredAfter);
        QCOMPARE(s.table().insertState(), pendingAfter);
        // Nothing was added, whichever view the grid shows now.
        QCOMPARE(s.table().recordCount(), filteredAfter ? 3 : int(marchTable().size()));
        if (pendingAfter) {
            // The first copy got as far as the failing field: it is C, the last March record.
            QCOMPARE(s.editBoxes().at(0), QStringLiteral("Impôt"));
            QCOMPARE(s.editBoxes().at(3), QStringLiteral("-30"));
        }

        // Going on drops the record that the failed copy left pending.
        QVERIFY(s.click(n.first));
        QVERIFY(!s.table().insertState());
        QCOMPARE(s.boxes().count(), 1);
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), marchTable());
    }

    // A source record that cannot be copied stops the copy after others were written: none
    // of them stays, in the view or in the file.
    void failingRecordAddsNothing_data() { places_data(); }
    void failingRecordAddsNothing()
    {
        QFETCH(Place, place);
        const QList<Row> rows{
            row(QStringLiteral("A"), 2005.0, 3.0, 10.0, true),
            row(QStringLiteral("B sans montant"), 2005.0, 3.0, QVariant(), true),
            row(QStringLiteral("C"), 2005.0, 3.0, 30.0, false),
            row(QStringLiteral("D"), 2005.0, 3.0, 40.0, QVariant()),
        };
        Session s(place, rows);
        QVERIFY(s.started());

        // D and A are copied before B fails.
        QVERIFY(s.copy(QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("2005"), QStringLiteral("4")));
        QCOMPARE(s.boxes().texts(), QStringList{msg::invalidFieldValue(QStringLiteral("Valeur"))});
        QVERIFY(s.panelShown());
        QVERIFY(!s.copyButtonShown());
        QCOMPARE(s.table().filter(), copyFilter(QStringLiteral("2005"), QStringLiteral("3")));
        QVERIFY(s.table().filtered());
        QCOMPARE(s.table().recordCount(), 4);
        QVERIFY(s.table().insertState());
        QCOMPARE(s.editBoxes(), (QStringList{QStringLiteral("B sans montant"), QStringLiteral("2005"),
                                             QStringLiteral("4"), QString(), QString()}));

        // "Défiltrer" settles: the failed copy is dropped and only the sources are there.
        QVERIFY(s.click(s.names().unfilter));
        QVERIFY(!s.table().insertState());
        QCOMPARE(s.gridLabels(), (QStringList{QStringLiteral("A"), QStringLiteral("B sans montant"),
                                              QStringLiteral("C"), QStringLiteral("D")}));
        QCOMPARE(s.boxes().count(), 1);
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), rows);
    }

    // ---- The table file ----

    // k records copied are one commit, as one saved record is.
    void oneCommitForTheWholeCopy_data() { places_data(); }
    void oneCommitForTheWholeCopy()
    {
        QFETCH(Place, place);
        Session s(place, marchTable());
        QVERIFY(s.started());
        DiskProbe &probe = DiskProbe::instance();
        const HalfNames &n = s.names();

        // One saved record, for the measure.
        QVERIFY(s.click(n.nouveau));
        QVERIFY(s.type(n.operation, QStringLiteral("Mesure")));
        QVERIFY(s.type(n.annee, QStringLiteral("2004")));
        QVERIFY(s.type(n.mois, QStringLiteral("1")));
        QVERIFY(s.type(n.valeur, QStringLiteral("1")));
        probe.syncs = 0;
        QVERIFY(s.click(n.valider));
        QCOMPARE(s.boxes().count(), 0);
        const int syncsPerCommit = probe.syncs;
        QVERIFY(syncsPerCommit > 0);

        QVERIFY(s.click(n.copyButton));
        QVERIFY(s.type(n.sourceMonth, QStringLiteral("3")));
        QVERIFY(s.type(n.destMonth, QStringLiteral("4")));
        probe.syncs = 0;
        QVERIFY(s.click(n.copyValider));
        QCOMPARE(s.boxes().count(), 0);
        QCOMPARE(s.table().recordCount(), 3);
        QCOMPARE(probe.syncs, syncsPerCommit);
    }

    // The disk refuses the commit of a copy of three records: the file and the view keep
    // what they held, and the next try copies them all.
    void failedCommitLeavesFileUnchanged_data() { places_data(); }
    void failedCommitLeavesFileUnchanged()
    {
        QFETCH(Place, place);
        Session s(place, marchTable());
        QVERIFY(s.started());
        DiskProbe &probe = DiskProbe::instance();
        const HalfNames &n = s.names();
        QVERIFY(s.click(n.copyButton));
        QVERIFY(s.type(n.sourceMonth, QStringLiteral("3")));
        QVERIFY(s.type(n.destMonth, QStringLiteral("4")));

        probe.failWrites = true;
        QVERIFY(s.click(n.copyValider));
        probe.failWrites = false;
        QVERIFY(probe.refusedWrites > 0);
        QCOMPARE(s.boxes().count(), 1);
        QVERIFY2(s.boxes().last().text.startsWith(componentName(place.half) + QStringLiteral(": ")),
                 qPrintable(s.boxes().last().text));
        QVERIFY(s.panelShown());
        QVERIFY(!s.table().insertState());
        QCOMPARE(s.table().filter(), copyFilter(QStringLiteral("2005"), QStringLiteral("3")));
        QCOMPARE(s.gridLabels(), (QStringList{QStringLiteral("Salaire"), QStringLiteral("Prime"), QStringLiteral("Impôt")}));
        QVERIFY(s.click(n.unfilter));
        QCOMPARE(s.gridRows().size(), marchTable().size());

        QVERIFY(s.click(n.copyValider));
        QCOMPARE(s.boxes().count(), 1);
        QVERIFY(!s.panelShown());
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), marchCopiedToApril());
    }
};

QTEST_MAIN(TestCopy)
#include "tst_copy.moc"
