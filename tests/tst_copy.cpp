// The month-to-month copy of the register halves, through the real windows: the copy panel's
// three buttons, the order and contents of the copies, the boxes' check, the refused texts,
// and that a copy is all or nothing on the table file, down to its single commit.
#include "appfixture.h"
#include "diskshim.h"
#include "fixtures.h"
#include "halfcases.h"
#include "recorder.h"
#include "registersession.h"

#include "errors.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "registerwindow.h"
#include "table.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>


using namespace brelo;
using namespace brelo::test;

namespace {

QString emptyBoxWarning()
{
    return QStringLiteral("Une des cases mois ou annee est vide veuillez la remplire");
}

QString copyFilter(const QString &year, const QString &month)
{
    return QStringLiteral(" ANNEE = '%1'AND MOIS = '%2'").arg(year, month);
}

// The register fixture with the copy panel's own views, its table file watched by the
// disk shim from the start.
class CopySession : public RegisterSession
{
public:
    explicit CopySession(const Place &place, const QList<Row> &rows = {})
        : RegisterSession(place, Setup{rows, Files::Half, true,
                                       [](RegisterSession &s) { DiskShim::instance().file.watch(s.path()); }})
    {
    }

    [[nodiscard]] bool clickCancel() const { return click(copyCancelName(place())); }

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
    QStringList editBoxes() const { return boxTexts(); }
    bool panelShown() const { return control(names().copyPanel)->isVisible(); }
    bool copyButtonShown() const { return button(names().copyButton)->isVisible(); }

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
        return {control(n.panel)->isVisible(), button(n.nouveau)->isEnabled(), button(n.modifier)->isEnabled(),
                button("Button21")->isEnabled(), button("Button22")->isEnabled(), fichier()->isEnabled()};
    }
};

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

class tst_copy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        DiskShim::instance().install();
    }
    void cleanupTestCase()
    {
        DiskShim::instance().remove();
    }
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }

    // ---- Showing and cancelling ----

    void showAndCancelKeepTheBoxes_data() { addPlaceRows(); }
    void showAndCancelKeepTheBoxes()
    {
        QFETCH(Place, place);
        CopySession s(place, marchTable());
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

    void threeRecordsToNextMonth_data() { addPlaceRows(); }
    void threeRecordsToNextMonth()
    {
        QFETCH(Place, place);
        CopySession s(place, marchTable());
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
        CopySession s(place, {source});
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
    void sameSourceTwice_data() { addPlaceRows(); }
    void sameSourceTwice()
    {
        QFETCH(Place, place);
        CopySession s(place, marchTable());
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
        CopySession s(place, marchTable());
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
    void emptySourcePeriod_data() { addPlaceRows(); }
    void emptySourcePeriod()
    {
        QFETCH(Place, place);
        CopySession s(place, marchTable());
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

    void unfilterShowsCopiesBesideSources_data() { addPlaceRows(); }
    void unfilterShowsCopiesBesideSources()
    {
        QFETCH(Place, place);
        CopySession s(place, marchTable());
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
    void copyWhileEditPanelOpen_data() { addPlaceRows(); }
    void copyWhileEditPanelOpen()
    {
        QFETCH(Place, place);
        CopySession s(place, marchTable());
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
        CopySession s(place, marchTable());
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
        QTest::addColumn<QString>("boxText");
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
            QString boxText, filterAfter;
            bool filteredAfter, pendingAfter;
        };
        const QList<Case> cases{
            {"source year no number", {QStringLiteral("20x5"), m, y, d},
             QStringLiteral("'20x5' n'est pas une valeur en virgule flottante correcte."), panelFilter, false, false},
            {"source year with a quote", {QStringLiteral("20'05"), m, y, d},
             QStringLiteral("'20'05' n'est pas une valeur en virgule flottante correcte."), panelFilter, false, false},
            {"source year of blanks", {QStringLiteral("   "), m, y, d},
             QStringLiteral("'   ' n'est pas une valeur en virgule flottante correcte."), panelFilter, false, false},
            {"source month no number", {y, QStringLiteral("mars"), y, d},
             QStringLiteral("'mars' n'est pas une valeur en virgule flottante correcte."), yearClause, false, false},
            {"source month of blanks", {y, QStringLiteral(" "), y, d},
             QStringLiteral("' ' n'est pas une valeur en virgule flottante correcte."), yearClause, false, false},
            {"destination year no number", {y, m, QStringLiteral("deux mille"), d},
             QStringLiteral("Valeur incorrecte pour le champ 'Annee'"), source, true, true},
            {"destination year of blanks", {y, m, QStringLiteral("  "), d},
             QStringLiteral("Valeur incorrecte pour le champ 'Annee'"), source, true, true},
            {"destination month no number", {y, m, y, QStringLiteral("avril")},
             QStringLiteral("Valeur incorrecte pour le champ 'Mois'"), source, true, true},
            {"destination month with a point", {y, m, y, QStringLiteral("4.0")},
             QStringLiteral("Valeur incorrecte pour le champ 'Mois'"), source, true, true},
            {"destination month of blanks", {y, m, y, QStringLiteral(" ")},
             QStringLiteral("Valeur incorrecte pour le champ 'Mois'"), source, true, true},
        };
        for (const Place &p : allPlaces()) {
            for (const Case &c : cases)
                QTest::newRow(qPrintable(placeTag(p) + QLatin1Char('/') + QLatin1String(c.tag)))
                    << p << c.texts << c.boxText << c.filterAfter << c.filteredAfter << c.pendingAfter;
        }
    }
    void refusedText()
    {
        QFETCH(Place, place);
        QFETCH(QStringList, texts);
        QFETCH(QString, boxText);
        QFETCH(QString, filterAfter);
        QFETCH(bool, filteredAfter);
        QFETCH(bool, pendingAfter);
        CopySession s(place, marchTable());
        QVERIFY(s.started());
        const HalfNames &n = s.names();
        QVERIFY(s.type(n.filterYear, QStringLiteral("2005")));
        QVERIFY(s.click(n.filterYearButton));
        QCOMPARE(s.table().filter(), QStringLiteral("ANNEE = '2005'"));

        QVERIFY(s.copy(texts.at(0), texts.at(1), texts.at(2), texts.at(3)));
        QCOMPARE(s.boxes().texts(), QStringList{boxText});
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
    void failingRecordAddsNothing_data() { addPlaceRows(); }
    void failingRecordAddsNothing()
    {
        QFETCH(Place, place);
        const QList<Row> rows{
            row(QStringLiteral("A"), 2005.0, 3.0, 10.0, true),
            row(QStringLiteral("B sans montant"), 2005.0, 3.0, QVariant(), true),
            row(QStringLiteral("C"), 2005.0, 3.0, 30.0, false),
            row(QStringLiteral("D"), 2005.0, 3.0, 40.0, QVariant()),
        };
        CopySession s(place, rows);
        QVERIFY(s.started());

        // D and A are copied before B fails.
        QVERIFY(s.copy(QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("2005"), QStringLiteral("4")));
        QCOMPARE(s.boxes().texts(), QStringList{QStringLiteral("Valeur incorrecte pour le champ 'Valeur'")});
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
    void oneCommitForTheWholeCopy_data() { addPlaceRows(); }
    void oneCommitForTheWholeCopy()
    {
        QFETCH(Place, place);
        CopySession s(place, marchTable());
        QVERIFY(s.started());
        DiskShim::WatchedFile &probe = DiskShim::instance().file;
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
    void failedCommitLeavesFileUnchanged_data() { addPlaceRows(); }
    void failedCommitLeavesFileUnchanged()
    {
        QFETCH(Place, place);
        CopySession s(place, marchTable());
        QVERIFY(s.started());
        DiskShim::WatchedFile &probe = DiskShim::instance().file;
        const HalfNames &n = s.names();
        QVERIFY(s.click(n.copyButton));
        QVERIFY(s.type(n.sourceMonth, QStringLiteral("3")));
        QVERIFY(s.type(n.destMonth, QStringLiteral("4")));

        probe.refuseWrites = true;
        QVERIFY(s.click(n.copyValider));
        probe.refuseWrites = false;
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

QTEST_MAIN(tst_copy)
#include "tst_copy.moc"
