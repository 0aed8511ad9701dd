// What the register windows show, checked on what is painted and scrolled rather than on
// object state alone: the copy panel covering the edit panel, the grid keeping its current
// record whole in view, one record highlighted, marked and current whatever the gesture, the
// keys moving as the navigation buttons do, and the boxes a command fills.
#include "appfixture.h"
#include "gridmodel.h"
#include "halfcases.h"
#include "mainwindow.h"
#include "registerwindow.h"
#include "table.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <sqlite3.h>

#include <limits>

using namespace brelo;
using namespace brelo::test;

namespace {

// Must stay even, as half the records fall in each month, and large enough that the grid cannot
// show half of them at once, which keyMovesAsItsButton() checks.
constexpr int recordCount = 24;

QString operationOf(int i)
{
    // Two digits filled up with a zero, so 7 gives "Opération 07" and the order of the texts is
    // the order of the numbers.
    return QStringLiteral("Opération %1").arg(i, 2, 10, QLatin1Char('0'));
}

// More records than the grid shows, in March and April 2005.
QList<Row> manyRecords()
{
    QList<Row> rows;
    // Even numbers fall in March and odd ones in April, twelve each, and every third record is
    // flagged true. Record 4, for example, is in March with the value 50 and the flag false. The
    // name differs for each record, so it is enough to tell which one a test has reached.
    for (int i = 0; i < recordCount; ++i)
        rows.append(row(operationOf(i), 2005, 3 + i % 2, 10.0 * (i + 1), i % 3 == 0));
    return rows;
}

QString marker()
{
    return QStringLiteral("\u25B6");
}

// The highlighted rows, the row the view stands on, the rows the indicator marks and the
// table's current record must all be the one record.
QString oneRecordProblem(const RegisterHalf &half)
{
    // Returns an empty string when all agree and otherwise a line describing the four positions,
    // so callers can join it with other problems and test the result for emptiness.
    const QTableView *grid = half.grid;
    const QAbstractItemModel *model = grid->model();
    const int current = half.table().currentRow();
    QList<int> selected;
    // selectedRows() lists rows that are selected across their full width. A row with just some
    // cells highlighted is missing from the list and so shows up as a difference.
    for (const QModelIndex &index : grid->selectionModel()->selectedRows())
        selected.append(index.row());
    QList<int> marked;
    // Looks through the whole vertical header and not just at the current row, so an old mark left
    // behind after a move is found.
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->headerData(r, Qt::Vertical, Qt::DisplayRole).toString() == marker())
            marked.append(r);
    }
    // Without a current record nothing may be highlighted or marked. The view's own index must
    // then be invalid as well, whose row() is -1, the value the table has to report for the
    // comparison below to hold.
    const QList<int> one = current < 0 ? QList<int>{} : QList<int>{current};
    if (selected == one && marked == one && grid->currentIndex().row() == current)
        return {};
    auto list = [](const QList<int> &rows) {
        QStringList texts;
        for (int r : rows)
            texts.append(QString::number(r));
        return texts.join(QLatin1Char(','));
    };
    // A drag that left too much behind would read "table on row 2, highlighted [2,3], marked [2],
    // view on row 3".
    return QStringLiteral("table on row %1, highlighted [%2], marked [%3], view on row %4")
        .arg(current)
        .arg(list(selected), list(marked))
        .arg(grid->currentIndex().row());
}

// The current record's row lies whole inside the grid's viewport, as painted once the
// events are processed.
QString rowInViewProblem(const RegisterHalf &half)
{
    // Scrolling and layout may still wait in the event queue. Without this the position measured
    // could be the one from before the command.
    QApplication::processEvents();
    const int current = half.table().currentRow();
    if (current < 0)
        return {};
    const QTableView *grid = half.grid;
    // visualRect() counts from the viewport's top left corner, so a row scrolled off the top has a
    // negative top and contains() fails, as it does for a row cut at the bottom.
    const QRect cell = grid->visualRect(grid->model()->index(current, 0));
    const QRect view = grid->viewport()->rect();
    if (!view.contains(cell)) {
        return QStringLiteral("row %1 painted at %2..%3, the viewport shows 0..%4")
            .arg(current)
            .arg(cell.top())
            .arg(cell.bottom())
            .arg(view.bottom());
    }
    // Whole rows from the top, as a record grid shows them, at the end of the records too.
    const int top = grid->rowAt(0);
    // A top row that starts above 0 is partly scrolled away. rowAt() gives -1 when there is no row
    // at the top, and then there is nothing to check.
    if (top >= 0 && grid->rowViewportPosition(top) != 0)
        return QStringLiteral("the top row %1 is cut, painted from %2").arg(top).arg(grid->rowViewportPosition(top));
    return {};
}

// A macro and not a function, so that a failed QVERIFY2 leaves the test itself and is reported at
// the line of the step. The do-while makes it a single statement.
#define VERIFY_SHOWN(half, step)                                                                                   \
    do {                                                                                                           \
        const QString problem = oneRecordProblem(half) + rowInViewProblem(half);                                   \
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(step, problem)));                      \
    } while (false)

// Column 1 stands for the row. The row must be in view, as the point is used to send mouse events
// to the viewport.
QPoint cellCentre(const QTableView *grid, int row)
{
    return grid->visualRect(grid->model()->index(row, 1)).center();
}

// The indicator is the vertical header, whose sections have positions of their own, so the height
// comes from there and not from a cell. A section at 40 that is 20 high gives a point at 50.
QPoint indicatorPoint(const QTableView *grid, int row)
{
    const QHeaderView *indicator = grid->verticalHeader();
    return {indicator->width() / 2, indicator->sectionViewportPosition(row) + indicator->sectionSize(row) / 2};
}

void sendMouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers)
{
    // A move is caused by no button and carries the held ones in the buttons argument; a press or
    // release names the left button itself. sendEvent() delivers at once, so the effect is there
    // when the function returns.
    QMouseEvent event(type, pos, target->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

// A press at one row, a drag over the rows between, a release at the other.
void drag(QWidget *target, const QList<QPoint> &points)
{
    // The first point takes the press, the others a move each, and the last one the release too.
    // The list must not be empty.
    sendMouse(target, QEvent::MouseButtonPress, points.first(), Qt::LeftButton, Qt::NoModifier);
    for (const QPoint &p : points.mid(1))
        sendMouse(target, QEvent::MouseMove, p, Qt::LeftButton, Qt::NoModifier);
    sendMouse(target, QEvent::MouseButtonRelease, points.last(), Qt::NoButton, Qt::NoModifier);
}

// The window's picture of a rectangle of one of its controls, with another control's place
// painted over in one colour.
QImage pictureOf(QWidget *window, QWidget *area, QWidget *leftOut)
{
    // Lets pending layout and painting finish, so the picture shows the settled state.
    QApplication::processEvents();
    const QRect rect(area->mapTo(window, QPoint()), area->size());
    // One fixed format without alpha makes two pictures comparable pixel by pixel, whatever format
    // grab() delivers.
    QImage image = window->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    // The painter works in the widget's pixels, whatever the image's device pixel ratio.
    painter.fillRect(QRect(leftOut->mapTo(window, QPoint()) - rect.topLeft(), leftOut->size()), Qt::magenta);
    return image;
}

int differingPixels(const QImage &a, const QImage &b)
{
    // Pictures of different size give -1, which no caller can mistake for the 0 of equal pictures.
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
}

// The program started on a half's records, with that half's register window shown.
struct Opened
{
    // Owns the running program. The pointers below lead into it, so they are usable after open()
    // has returned true and as long as the program runs.
    AppFixture app;
    RegisterWindow *form = nullptr;
    RegisterHalf *half = nullptr;
    const HalfNames *names = nullptr;

    bool open(const Place &place, const QList<Row> &rows)
    {
        // The records go into the file before start(), as the tables are opened there. Starting
        // and showing the register follow, and the pointers are set last, when the windows exist.
        app.insert(tableFile(place), rows);
        if (!app.start() || !openRegister(app, place.window))
            return false;
        form = registerWindow(app, place.window);
        half = &form->half(place.half);
        // The qualified name is needed because the member "names" hides the function of the same
        // name inside this struct.
        names = &brelo::test::names(place.half);
        return true;
    }
};

} // namespace

class tst_shown : public QObject
{
    Q_OBJECT

private slots:
    void copyPanelCoversEditPanel_data();
    void copyPanelCoversEditPanel();
    void currentRowStaysInView_data();
    void currentRowStaysInView();
    void hiddenGridShowsWhereItsTableWent_data();
    void hiddenGridShowsWhereItsTableWent();
    void gestureLeavesOneRecord_data();
    void gestureLeavesOneRecord();
    void refusedDragStaysOnPendingRecord();
    void keyMovesAsItsButton_data();
    void keyMovesAsItsButton();
    void filledBoxesShowTheirStart();
    void typedTextKeepsTheCursorWhereTyped();
    void boxesHaveNoLengthLimit();
};

// The copy panel paints its whole place: what lies under it never shows through.
void tst_shown::copyPanelCoversEditPanel_data()
{
    addPlaceRows();
}

void tst_shown::copyPanelCoversEditPanel()
{
    QFETCH(Place, place);
    Opened o;
    QVERIFY(o.open(place, manyRecords()));
    QVERIFY(AppFixture::click(o.form, o.names->copyButton));
    // Typed before the first picture is taken, so the panel's own contents are the same in both
    // pictures.
    AppFixture::type(o.half->copySourceMonth, QStringLiteral("3"));
    const QImage alone = pictureOf(o.form, o.half->copyPanel, o.half->copyButton);

    QVERIFY(AppFixture::click(o.form, o.names->modifier));
    QVERIFY(o.half->editPanel->isVisible());
    QVERIFY(o.half->copyPanel->isVisible());
    // The edit panel underneath is filled with the first record, so there is text below the copy
    // panel that would change the picture if it came through.
    QCOMPARE(o.half->operationEdit->text(), operationOf(0));
    const QImage stacked = pictureOf(o.form, o.half->copyPanel, o.half->copyButton);
    // Not one pixel may differ, with the copy button's place left out of both pictures by
    // pictureOf().
    QCOMPARE(differingPixels(alone, stacked), 0);

    // The copy button, shown again over the open edit panel, paints its own place too.
    QVERIFY(AppFixture::click(o.form, copyCancelName(place)));
    // Cancelling the copy brings the button back while the edit panel is still open beneath it.
    // That state is photographed now and compared with the one after the edit panel has gone.
    QVERIFY(o.half->copyButton->isVisible());
    const QImage overEdit = o.form->grab(QRect(o.half->copyButton->mapTo(o.form, QPoint()),
                                               o.half->copyButton->size())).toImage();
    QVERIFY(AppFixture::click(o.form, o.names->annuler));
    QVERIFY(!o.half->editPanel->isVisible());
    QApplication::processEvents();
    const QImage overHalf = o.form->grab(QRect(o.half->copyButton->mapTo(o.form, QPoint()),
                                               o.half->copyButton->size())).toImage();
    // Equal pictures mean the button's look does not depend on whether the edit panel lies under
    // it.
    QCOMPARE(differingPixels(overEdit.convertToFormat(QImage::Format_RGB32),
                             overHalf.convertToFormat(QImage::Format_RGB32)),
             0);
}

// Whatever moved the current record, its row is whole in view, scrolled no more than needed.
void tst_shown::currentRowStaysInView_data()
{
    addPlaceRows();
}

void tst_shown::currentRowStaysInView()
{
    QFETCH(Place, place);
    Opened o;
    QVERIFY(o.open(place, manyRecords()));
    RegisterHalf &half = *o.half;
    const HalfNames &n = *o.names;
    VERIFY_SHOWN(half, QStringLiteral("shown"));

    // The last and then the first record, so that the grid has to scroll its full length in both
    // directions.
    QVERIFY(AppFixture::click(o.form, n.last));
    VERIFY_SHOWN(half, QStringLiteral("Dernière Ligne"));
    QVERIFY(AppFixture::click(o.form, n.first));
    VERIFY_SHOWN(half, QStringLiteral("Première Ligne"));

    QVERIFY(AppFixture::click(o.form, n.nouveau));
    // Rows count from 0, so the new record after the 24 stored ones is row 24, the last of 25.
    QCOMPARE(half.table().currentRow(), recordCount);
    VERIFY_SHOWN(half, QStringLiteral("Nouveau"));
    AppFixture::type(half.operationEdit, QStringLiteral("Ajout"));
    AppFixture::type(half.anneeEdit, QStringLiteral("2005"));
    AppFixture::type(half.moisEdit, QStringLiteral("3"));
    AppFixture::type(half.valeurEdit, QStringLiteral("5"));
    QVERIFY(AppFixture::click(o.form, n.valider));
    // Storing the record leaves the table on it, and the view must follow to wherever the table
    // places it.
    QCOMPARE(half.table().fieldText(QStringLiteral("Operation")), QStringLiteral("Ajout"));
    VERIFY_SHOWN(half, QStringLiteral("Valider et Enregistrer"));

    QVERIFY(AppFixture::click(o.form, n.first));
    // There are now 25 records, so 24 of the 25 clicks move and the last one finds no further
    // record. The view must hold still then too; the loop back does the same at the top.
    for (int i = 0; i < recordCount + 1; ++i) {
        QVERIFY(AppFixture::click(o.form, n.next));
        VERIFY_SHOWN(half, QStringLiteral("Suivant %1").arg(i));
    }
    for (int i = 0; i < recordCount + 1; ++i) {
        QVERIFY(AppFixture::click(o.form, n.prior));
        VERIFY_SHOWN(half, QStringLiteral("Précédent %1").arg(i));
    }
    // Mixes jumps, pages and single steps in both directions, so a row is approached from above
    // and from below the visible part.
    for (int key : {Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Up, Qt::Key_Home, Qt::Key_PageDown,
                    Qt::Key_Down, Qt::Key_PageDown}) {
        QTest::keyClick(half.grid, Qt::Key(key));
        VERIFY_SHOWN(half, QStringLiteral("key %1").arg(key));
    }

    // The user's own scrolling ends on whole rows too.
    const int step = half.grid->rowHeight(0);
    // Puts the scroll bar a third of a row past the start of row 3. With rows 18 high that is 60,
    // and the grid must settle back to 54, where row 3 begins.
    half.grid->verticalScrollBar()->setValue(3 * step + step / 3);
    QCOMPARE(half.grid->rowAt(0), 3);
    QCOMPARE(half.grid->rowViewportPosition(3), 0);
    // At the far end both must hold: the top row is uncut and the last row is whole. Where the
    // viewport's height is no multiple of the row height, some space stays free below the last
    // record.
    half.grid->verticalScrollBar()->setValue(half.grid->verticalScrollBar()->maximum());
    const int lastRow = half.grid->model()->rowCount() - 1;
    QCOMPARE(half.grid->rowViewportPosition(half.grid->rowAt(0)), 0);
    QVERIFY(half.grid->viewport()->rect().contains(half.grid->visualRect(half.grid->model()->index(lastRow, 0))));

    // A record deleted from the end of the view.
    QVERIFY(AppFixture::click(o.form, n.last));
    QVERIFY(AppFixture::click(o.form, n.modifier));
    QVERIFY(AppFixture::click(o.form, n.supprimer));
    // The 25 records less the deleted one. The steps below count on being back at 24.
    QCOMPARE(half.table().recordCount(), recordCount);
    VERIFY_SHOWN(half, QStringLiteral("Supprimer"));

    // A filter puts the view on its first record, a total on its last one.
    AppFixture::type(half.filterMonth, QStringLiteral("4"));
    QVERIFY(AppFixture::click(o.form, n.filterMonthButton));
    // Row 0 of the filtered view, where the April records alone are left.
    QCOMPARE(half.table().currentRow(), 0);
    VERIFY_SHOWN(half, QStringLiteral("Filtrer"));
    QVERIFY(AppFixture::click(o.form, n.unfilter));
    VERIFY_SHOWN(half, QStringLiteral("Défiltrer"));
    QVERIFY(AppFixture::click(o.form, n.calculer));
    // Working out a total runs the table to its last record, row 23 of 24, so the grid has to
    // follow a move that the user did not make directly.
    QCOMPARE(half.table().currentRow(), recordCount - 1);
    VERIFY_SHOWN(half, QStringLiteral("Calculer"));
    QVERIFY(AppFixture::click(o.form, n.totalsReset));
    VERIFY_SHOWN(half, QStringLiteral("X"));

    // A copy ends on the last record of its source period.
    QVERIFY(AppFixture::click(o.form, n.copyButton));
    AppFixture::type(half.copySourceMonth, QStringLiteral("3"));
    AppFixture::type(half.copyDestMonth, QStringLiteral("5"));
    QVERIFY(AppFixture::click(o.form, n.copyValider));
    // 12 is one month's share of the 24 records. The copy added 12 more, so a table that still
    // showed everything would count 36.
    QCOMPARE(half.table().recordCount(), recordCount / 2);
    VERIFY_SHOWN(half, QStringLiteral("copie"));
    QCOMPARE(o.app.boxes().count(), 1); // the delete's confirmation only
}

// A hidden window's grid follows nothing; shown again, it shows where its table went meanwhile.
void tst_shown::hiddenGridShowsWhereItsTableWent_data()
{
    addPlaceRows();
}

void tst_shown::hiddenGridShowsWhereItsTableWent()
{
    QFETCH(Place, place);
    // Uses the fixture directly instead of Opened, as the table has to be moved between the start
    // and the first showing of the window.
    AppFixture app;
    app.insert(tableFile(place), manyRecords());
    QVERIFY(app.start());
    RegisterWindow *form = registerWindow(app, place.window);
    RegisterHalf &half = form->half(place.half);
    half.table().last(); // as the hidden total commands leave a table
    QVERIFY(openRegister(app, place.window));
    VERIFY_SHOWN(half, QStringLiteral("first shown"));

    // Returns to the main window, which hides this one. The table is then moved from its last
    // record to its first while the grid cannot be seen.
    QVERIFY(AppFixture::click(form, "Button22"));
    QVERIFY(!form->isVisible());
    half.table().first();
    QVERIFY(openRegister(app, place.window));
    VERIFY_SHOWN(half, QStringLiteral("shown again"));
    // The current row being in view would not be enough here: the grid must have scrolled back to
    // the very top.
    QCOMPARE(half.grid->rowAt(0), 0);

    // A letter typed in the grid moves nothing.
    QTest::keyClick(half.grid, Qt::Key_O);
    // Qt's item views answer a letter with a search for an entry that begins with it, and all
    // operations here begin with one. The second key press would catch a search that stays put on
    // the first and moves on with the next.
    QTest::keyClick(half.grid, Qt::Key_O);
    QCOMPARE(half.table().currentRow(), 0);
    VERIFY_SHOWN(half, QStringLiteral("letter"));
}

// Each gesture ends on one record; "Supprimer" then deletes that record and no other.
void tst_shown::gestureLeavesOneRecord_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("expected");
    // Each gesture starts from row 2. The number is the row it must end on: 5 where the mouse goes
    // there, 2 where it acts on the current record, and 3 for one notch of the wheel.
    const QList<std::pair<QString, int>> gestures{
        {QStringLiteral("indicator drag"), 5},       {QStringLiteral("cell drag"), 5},
        {QStringLiteral("indicator shift-click"), 5}, {QStringLiteral("indicator control-click"), 5},
        {QStringLiteral("indicator control-click on current"), 2},
        {QStringLiteral("cell shift-click"), 5},     {QStringLiteral("cell control-click"), 5},
        {QStringLiteral("cell control-click on current"), 2},
        {QStringLiteral("control-space"), 2},        {QStringLiteral("wheel"), 3},
    };
    for (const Place &p : allPlaces()) {
        for (const auto &[gesture, expected] : gestures)
            QTest::newRow(qPrintable(placeTag(p) + QLatin1Char('/') + gesture)) << p << gesture << expected;
    }
}

void tst_shown::gestureLeavesOneRecord()
{
    QFETCH(Place, place);
    QFETCH(QString, gesture);
    QFETCH(int, expected);
    Opened o;
    QVERIFY(o.open(place, manyRecords()));
    RegisterHalf &half = *o.half;
    QTableView *grid = half.grid;
    // Mouse events go to the viewports, as the header and the grid are scroll areas whose contents
    // are drawn and clicked there.
    QWidget *indicator = grid->verticalHeader()->viewport();
    QWidget *cells = grid->viewport();

    QTest::mouseClick(cells, Qt::LeftButton, Qt::NoModifier, cellCentre(grid, 2));
    QCOMPARE(half.table().currentRow(), 2);
    VERIFY_SHOWN(half, QStringLiteral("click"));

    // The two drags are tested for first. Their names begin with "indicator" and "cell" as well,
    // and the click branch below would otherwise take them.
    if (gesture == QLatin1String("indicator drag")) {
        drag(indicator, {indicatorPoint(grid, 2), indicatorPoint(grid, 3), indicatorPoint(grid, 4),
                         indicatorPoint(grid, 5)});
    } else if (gesture == QLatin1String("cell drag")) {
        drag(cells, {cellCentre(grid, 2), cellCentre(grid, 3), cellCentre(grid, 4), cellCentre(grid, 5)});
    } else if (gesture.startsWith(QLatin1String("indicator")) || gesture.startsWith(QLatin1String("cell"))) {
        const bool onIndicator = gesture.startsWith(QLatin1String("indicator"));
        const Qt::KeyboardModifier modifier = gesture.contains(QLatin1String("shift")) ? Qt::ShiftModifier
                                                                                        : Qt::ControlModifier;
        // The expected row is also the one clicked. For the "on current" gestures that is row 2
        // itself, where a control-click would normally take the highlight away and leave no record
        // selected.
        const QPoint at = onIndicator ? indicatorPoint(grid, expected) : cellCentre(grid, expected);
        QTest::mouseClick(onIndicator ? indicator : cells, Qt::LeftButton, modifier, at);
    } else if (gesture == QLatin1String("control-space")) {
        // In a Qt view this key toggles the highlight of the current item, so here too the
        // selection could end up empty.
        QTest::keyClick(grid, Qt::Key_Space, Qt::ControlModifier);
    } else if (gesture == QLatin1String("wheel")) {
        const QPoint inside = cells->rect().center();
        // A delta of -120 is one notch towards the user. It must move the current record from row
        // 2 to row 3, not just scroll the view.
        QWheelEvent down(inside, cells->mapToGlobal(inside), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(cells, &down);
    }
    VERIFY_SHOWN(half, gesture);
    QCOMPARE(half.table().currentRow(), expected);
    QCOMPARE(half.table().fieldText(QStringLiteral("Operation")), operationOf(expected));

    QVERIFY(AppFixture::click(o.form, o.names->modifier));
    QCOMPARE(half.operationEdit->text(), operationOf(expected));
    // Queued before the click, because the confirmation opens and waits for its answer while the
    // click is still being handled.
    o.app.boxes().answerNext(BoxAnswer::Ok);
    QVERIFY(AppFixture::click(o.form, o.names->supprimer));
    // The program is ended before the file is read, so the comparison is made on what was really
    // stored.
    o.app.stop();
    QList<Row> left = manyRecords();
    // The records are inserted in order, so the row number is also the index in manyRecords().
    // Removing it leaves what the file must hold if that one record was deleted and no other.
    left.removeAt(expected);
    QList<Row> stored = readRows(o.app.path(tableFile(place)));
    for (Row &r : stored)
        r.n = 0;
    COMPARE_ROWS(stored, left);
}

// A drag off a pending record that cannot be stored leaves all three on that record.
void tst_shown::refusedDragStaysOnPendingRecord()
{
    Opened o;
    QVERIFY(o.open({Which::Form2, Half::Incomes}, manyRecords()));
    RegisterHalf &half = *o.half;
    QTableView *grid = half.grid;
    QVERIFY(AppFixture::click(o.form, o.names->nouveau));
    // Gives the new record some content through the table itself, so the drag has something to
    // store when it leaves the row.
    half.table().setFieldText(QStringLiteral("Operation"), QStringLiteral("Assurance"));
    VERIFY_SHOWN(half, QStringLiteral("Nouveau"));
    const int pending = half.table().currentRow();
    // Set just before the drag, so the write that fails is the one that tries to store the pending
    // record. SQLITE_FULL is SQLite's code for a full disk.
    half.table().failNextWrite(SQLITE_FULL);

    QList<QPoint> points;
    // Four points, from the pending row up to the third one above it. With the pending record at
    // row 24 the drag runs over 24, 23, 22 and 21.
    for (int r = pending; r >= pending - 3; --r)
        points.append(indicatorPoint(grid, r));
    drag(grid->verticalHeader()->viewport(), points);
    // One message for the whole drag, although it crosses three rows: moving on after the refusal
    // must not try and fail again.
    QCOMPARE(o.app.boxes().count(), 1);
    QCOMPARE(o.app.boxes().last().caption, QStringLiteral("Brelo Money"));
    QCOMPARE(half.table().state(), Table::State::Insert);
    QCOMPARE(half.table().currentRow(), pending);
    VERIFY_SHOWN(half, QStringLiteral("refused drag"));
}

// A key settles and moves exactly as its navigation button does, from a pending new record
// as from a stored one; Page Up and Page Down move by the rows the grid shows.
void tst_shown::keyMovesAsItsButton_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<bool>("afterNouveau");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("button"); // prior, next, first, last
    QTest::addColumn<bool>("byPage");
    // One key with the button it must equal. Where byPage is true the button is clicked once for
    // each row the grid shows, otherwise a single time.
    struct Case
    {
        const char *tag;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *button;
        bool byPage;
    };
    const Case cases[] = {
        {"Up", Qt::Key_Up, Qt::NoModifier, "prior", false},
        {"Down", Qt::Key_Down, Qt::NoModifier, "next", false},
        {"Home", Qt::Key_Home, Qt::NoModifier, "first", false},
        {"End", Qt::Key_End, Qt::NoModifier, "last", false},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, "first", false},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, "last", false},
        {"PageUp", Qt::Key_PageUp, Qt::NoModifier, "prior", true},
        {"PageDown", Qt::Key_PageDown, Qt::NoModifier, "next", true},
    };
    for (const Place &p : allPlaces()) {
        // Each key is tried from a new, still unsaved record and from row 12 in the middle, where
        // there is room to move both ways.
        for (bool afterNouveau : {true, false}) {
            for (const Case &c : cases) {
                QTest::newRow(qPrintable(QStringLiteral("%1/%2/%3")
                                             .arg(placeTag(p), afterNouveau ? QStringLiteral("Nouveau")
                                                                            : QStringLiteral("row 12"),
                                                  QLatin1String(c.tag))))
                    << p << afterNouveau << int(c.key) << int(c.modifiers) << QString::fromLatin1(c.button)
                    << c.byPage;
            }
        }
    }
}

void tst_shown::keyMovesAsItsButton()
{
    QFETCH(Place, place);
    Opened o;
    QVERIFY(o.open(place, manyRecords()));
    QFETCH(bool, afterNouveau);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, button);
    QFETCH(bool, byPage);
    RegisterHalf &half = *o.half;
    const HalfNames &n = *o.names;
    Table &table = half.table();
    const char *buttonName = button == QLatin1String("prior") ? n.prior
                             : button == QLatin1String("next") ? n.next
                             : button == QLatin1String("first") ? n.first
                                                                 : n.last;

    struct Outcome
    {
        int row;
        Table::State state;
        int count;
        QString operation;
    };
    // The checks in this lambda return from the lambda alone, so the test asks currentTestFailed()
    // after each call. From row 12 it starts with "first", which makes the second run begin on the
    // same record whatever the key did before.
    auto startFrom = [&] {
        if (afterNouveau) {
            QVERIFY(AppFixture::click(o.form, n.nouveau));
        } else {
            QVERIFY(AppFixture::click(o.form, n.first));
            for (int i = 0; i < 12; ++i)
                QVERIFY(AppFixture::click(o.form, n.next));
        }
    };
    // Takes copies of the values, as the table moves on before the two outcomes are compared.
    auto outcome = [&] {
        return Outcome{table.currentRow(), table.state(), table.recordCount(),
                       table.fieldText(QStringLiteral("Operation"))};
    };

    startFrom();
    if (QTest::currentTestFailed())
        return;
    // The rows whose whole height the grid shows, as the user counts them.
    int shownRows = 0;
    // contains() gives true for a row that is whole in view, which adds 1; a row cut at the edge
    // adds nothing.
    for (int r = 0; r < half.grid->model()->rowCount(); ++r)
        shownRows += half.grid->viewport()->rect().contains(half.grid->visualRect(half.grid->model()->index(r, 0)));
    QVERIFY(shownRows > 1);
    // Fewer than 12 rows to a page keeps both page keys from hitting an end when they start at row
    // 12. With 11 rows Page Up reaches row 1 and Page Down row 23, the last one.
    QVERIFY(shownRows < recordCount / 2);
    QTest::keyClick(half.grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    const Outcome byKey = outcome();
    // Noted now but judged at the end, as the second run changes what the grid shows.
    const QString shownAfterKey = oneRecordProblem(half) + rowInViewProblem(half);
    // Ends what "Nouveau" opened, so the second run starts from the same state as the first.
    if (afterNouveau)
        QVERIFY(AppFixture::click(o.form, n.annuler));

    startFrom();
    if (QTest::currentTestFailed())
        return;
    // This is the reference: the buttons are clicked as many times as the key should have moved
    // rows, with the page size counted above.
    for (int i = 0; i < (byPage ? shownRows : 1); ++i)
        QVERIFY(AppFixture::click(o.form, buttonName));
    const Outcome byButton = outcome();

    QCOMPARE(byKey.row, byButton.row);
    QCOMPARE(byKey.state, byButton.state);
    QCOMPARE(byKey.count, byButton.count);
    QCOMPARE(byKey.operation, byButton.operation);
    QVERIFY2(shownAfterKey.isEmpty(), qPrintable(shownAfterKey));
    // Neither way of moving may ask or report anything, not even when it leaves an unfinished new
    // record.
    QCOMPARE(o.app.boxes().count(), 0);
}

// A box that a command fills shows the start of its text, as an edit box does once its text
// is set: a total, the consultation's results, the boxes that a copy and "Modifier/Supprimer"
// write.
void tst_shown::filledBoxesShowTheirStart()
{
    AppFixture app;
    const QString longText = QStringLiteral("Remboursement anticipé du prêt immobilier de la maison de campagne");
    // The long name and the value 1e20 are chosen to fill boxes with long texts, where it matters
    // which end is shown.
    app.insert(tableFiles().at(1), {row(longText, 2005, 3, 1e20, false)});
    QVERIFY(app.start());
    RegisterWindow *form = app.form2();
    QVERIFY(openRegister(app, Which::Form2));
    RegisterHalf &half = form->half(Half::Outgoings);

    // Its checks return from the lambda alone, hence the calls of currentTestFailed() between the
    // steps. The cursor stands at 0 only if the box was set back to the start after being filled.
    auto startShown = [](QLineEdit *box, const QString &text) {
        QCOMPARE(box->text(), text);
        QCOMPARE(box->cursorPosition(), 0);
        // What is painted begins with the text's first character.
        QVERIFY2(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < 8, qPrintable(box->objectName()));
    };

    AppFixture::type(half.totalMonth, QStringLiteral("3"));
    QVERIFY(AppFixture::click(form, "Button27"));
    // A total is written out in full: the 21 digits of 1e20 and two decimals, 24 characters. The
    // value box of a record shows the same number as "1E20", as checked further down.
    startShown(half.totalEdit, QStringLiteral("100000000000000000000.00"));
    if (QTest::currentTestFailed())
        return;

    QVERIFY(AppFixture::click(form, "Button12"));
    startShown(half.operationEdit, longText);
    if (QTest::currentTestFailed())
        return;
    // Leaves the edit panel again, so that the boxes checked after the copy were filled by the
    // copy and not by this step.
    QVERIFY(AppFixture::click(form, "Button5"));

    QVERIFY(AppFixture::click(form, "Button3"));
    AppFixture::type(half.copySourceMonth, QStringLiteral("3"));
    AppFixture::type(half.copyDestMonth, QStringLiteral("4"));
    QVERIFY(AppFixture::click(form, "validercopie2"));
    QCOMPARE(app.boxes().count(), 0);
    startShown(half.operationEdit, longText);
    startShown(half.valeurEdit, QStringLiteral("1E20"));
    if (QTest::currentTestFailed())
        return;

    QVERIFY(AppFixture::click(form, "Button22"));
    MainWindow *form1 = app.form1();
    // The copy above went to month 4, and the year box starts at "2005". April holds the copy
    // alone, so the amount appears once and not doubled.
    AppFixture::type(AppFixture::edit(form1, "MoisEdit"), QStringLiteral("4"));
    QVERIFY(AppFixture::click(form1, "Button4"));
    startShown(AppFixture::edit(form1, "Edit1"), QStringLiteral("100000000000000000000.00"));
}

// Typing leaves the cursor behind what was typed.
void tst_shown::typedTextKeepsTheCursorWhereTyped()
{
    AppFixture app;
    QVERIFY(app.start());
    QVERIFY(openRegister(app, Which::Form3));
    RegisterHalf &half = app.form3()->half(Half::Incomes);
    QLineEdit *box = half.filterYear;
    box->setFocus();
    // Puts the cursor behind the "2005" that the box starts with, so the typed digits are added at
    // the end and give "200512".
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, QStringLiteral("12"));
    QCOMPARE(box->text(), QStringLiteral("200512"));
    QCOMPARE(box->cursorPosition(), 6);
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->cursorPosition(), 5);
    // A text set by the program sends the cursor to the start, whereas a plain QLineEdit leaves it
    // at the end. The box must tell the two cases apart: typing and deleting above left the cursor
    // where the user was.
    box->setText(QStringLiteral("1999"));
    QCOMPARE(box->cursorPosition(), 0);
}

// The boxes take texts of any length; only Operation keeps its first 255 characters.
void tst_shown::boxesHaveNoLengthLimit()
{
    AppFixture app;
    QVERIFY(app.start());
    QList<QLineEdit *> boxes;
    // The casts give the list one element type, which the range loop needs. findChildren()
    // searches through all levels, so boxes inside panels are found as well.
    for (QWidget *window : {static_cast<QWidget *>(app.form1()), static_cast<QWidget *>(app.form2()),
                            static_cast<QWidget *>(app.form3())})
        boxes += window->findChildren<QLineEdit *>();
    // Guards the loop below, which would pass without checking anything if no boxes were found.
    QVERIFY(boxes.size() > 40);
    for (QLineEdit *box : boxes)
        QVERIFY2(box->maxLength() == std::numeric_limits<int>::max(), qPrintable(box->objectName()));

    QVERIFY(openRegister(app, Which::Form2));
    RegisterWindow *form = app.form2();
    RegisterHalf &half = form->half(Half::Incomes);
    QVERIFY(AppFixture::click(form, "ButtonNouveau"));
    // 40003 characters, more than the 32767 that a QLineEdit accepts by default, so a box left at
    // the default would cut the text and fail the size check.
    const QString pasted = QString(40000, QLatin1Char('a')) + QStringLiteral("fin");
    half.operationEdit->setFocus();
    half.operationEdit->insert(pasted); // what a paste does
    QCOMPARE(half.operationEdit->text().size(), pasted.size());
    AppFixture::type(half.anneeEdit, QStringLiteral("2005"));
    AppFixture::type(half.moisEdit, QStringLiteral("3"));
    AppFixture::type(half.valeurEdit, QStringLiteral("1"));
    QVERIFY(AppFixture::click(form, "Button1"));
    QCOMPARE(app.boxes().count(), 0);
    app.stop();
    const QList<Row> stored = readRows(app.path(tableFiles().at(0)));
    QCOMPARE(stored.size(), 1);
    // The box keeps the full text and the limit applies on storing. What is left is 255 times "a",
    // and the "fin" at the end is gone.
    QCOMPARE(stored.first().operation.toString(), pasted.left(255));
}

QTEST_MAIN(tst_shown)
#include "tst_shown.moc"
