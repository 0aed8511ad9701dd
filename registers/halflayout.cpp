#include "halflayout.h"

#include "gridmodel.h"
#include "messagebox.h"
#include "registerwindow.h"
#include "windowlook.h"
#include "table.h"

#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <functional>

namespace brelo::layout {

namespace {

using H = RegisterHalf;

// The place of a control that lies at the same place in both halves.
constexpr Places same(QRect rect) { return {rect, rect}; }

// One half, income names first, then outgoing names. Inside each container the labels come
// first: the original labels were painted on their parent, under every other control.
constexpr Control rows[] = {
    {Kind::GroupBox, &H::box, {}, {{{16, 24, 841, 369}, {16, 408, 841, 369}}}, {}, Bold,
     {u"GroupBox1", u"GroupBox2"}, nullptr, FromDesign::HalfCaption},
    {Kind::Grid, &H::grid, &H::box, {{{8, 24, 823, 129}, {8, 24, 825, 129}}}, {}, Bold,
     {u"DBGrid1", u"DBGrid2"}},

    {Kind::GroupBox, &H::navigation, &H::box, same({8, 160, 825, 41}), u"Navigation", Bold,
     {u"GroupBox5", u"GroupBox6"}},
    {Kind::Button, &H::prior, &H::navigation, same({8, 16, 185, 17}), u"Précédent", Regular,
     {u"Button17", u"Button13"}, &H::priorClick},
    {Kind::Button, &H::next, &H::navigation, same({208, 16, 185, 17}), u"Suivant", Regular,
     {u"Button18", u"Button14"}, &H::nextClick},
    {Kind::Button, &H::firstButton, &H::navigation, same({432, 16, 185, 17}), u"Première Ligne", Regular,
     {u"Button19", u"Button15"}, &H::firstClick},
    {Kind::Button, &H::lastButton, &H::navigation, same({632, 16, 185, 17}), u"Dernière Ligne", Regular,
     {u"Button20", u"Button16"}, &H::lastClick},

    {Kind::Button, &H::nouveau, &H::box, same({16, 208, 385, 33}), u"Nouveau", Regular,
     {u"ButtonNouveau", u"ButtonNouveau2"}, &H::nouveauClick},
    {Kind::Button, &H::modifier, &H::box, same({440, 208, 393, 33}), u"Modifier/Supprimer", Regular,
     {u"Button10", u"Button12"}, &H::modifierClick},

    {Kind::GroupBox, &H::editPanel, &H::box, same({16, 248, 609, 105}), u"Modifications", Bold | Hidden,
     {u"GroupBox3", u"GroupBox4"}},
    {Kind::Label, {}, &H::editPanel, same({16, 16, 0, 0}), {}, Bold, {u"Label1", u"Label6"},
     nullptr, FromDesign::OperationLabel},
    {Kind::Label, {}, &H::editPanel, same({400, 16, 0, 0}), u"Année | Mois", Bold, {u"Label2", u"Label7"}},
    {Kind::Label, {}, &H::editPanel, same({480, 16, 0, 0}), u"Valeur", Bold, {u"Label3", u"Label8"}},
    {Kind::Label, {}, &H::editPanel, same({544, 16, 0, 0}), u"Effectué", Bold, {u"Label4", u"Label9"}},
    {Kind::Label, {}, &H::editPanel, same({528, 40, 0, 0}), u"€", Bold, {u"Label5", u"Label10"}},
    {Kind::Edit, &H::operationEdit, &H::editPanel, same({16, 32, 369, 21}), {}, Bold,
     {u"OperationEdit", u"OperationEdit2"}},
    {Kind::Edit, &H::anneeEdit, &H::editPanel, same({400, 32, 41, 21}), u"2005", Bold,
     {u"AnneeEdit", u"AnneeEdit2"}},
    {Kind::Edit, &H::moisEdit, &H::editPanel, same({440, 32, 33, 21}), {}, Bold,
     {u"MoisEdit", u"MoisEdit2"}},
    {Kind::Edit, &H::valeurEdit, &H::editPanel, same({480, 32, 49, 21}), {}, Bold,
     {u"ValeurEdit", u"ValeurEdit2"}},
    {Kind::Edit, &H::effectueEdit, &H::editPanel, same({544, 32, 49, 21}), {}, Bold,
     {u"EffectueEdit", u"EffectueEdit2"}},
    {Kind::Button, &H::supprimer, &H::editPanel, same({16, 64, 97, 25}), u"Supprimer", Regular,
     {u"ButtonSupprimer", u"ButtonSupprimer2"}, &H::supprimerClick},
    {Kind::Button, &H::annulerModification, &H::editPanel, same({192, 64, 193, 25}),
     u"Annuler Modification", Regular, {u"Button2", u"Button5"}, &H::annulerModificationClick},
    {Kind::Button, &H::valider, &H::editPanel, same({400, 64, 193, 25}), u"Valider et Enregistrer",
     Regular, {u"Button1", u"Button4"}, &H::validerClick},

    // Above the edit panel, which it covers when both are open.
    {Kind::GroupBox, &H::copyPanel, &H::box, same({16, 248, 609, 105}),
     {}, Bold | Hidden, {u"GroupBox7", u"GroupBox8"},
     nullptr, FromDesign::CopyCaption},
    {Kind::Label, {}, &H::copyPanel, same({8, 16, 0, 0}), {}, Bold | Underlined, {u"Label19", u"Label24"},
     nullptr, FromDesign::CopyHeading},
    {Kind::Label, {}, &H::copyPanel, same({87, 48, 0, 0}), u"Année | Mois", Bold, {u"Label20", u"Label25"}},
    {Kind::Label, {}, &H::copyPanel, same({327, 48, 0, 0}), u"Année | Mois", Bold, {u"Label21", u"Label26"}},
    {Kind::Label, {}, &H::copyPanel, same({16, 64, 0, 0}), u"Source :", Bold | Large, {u"Label22", u"Label27"}},
    {Kind::Label, {}, &H::copyPanel, same({216, 64, 0, 0}), u"Destination :", Bold | Large,
     {u"Label23", u"Label28"}},
    {Kind::Edit, &H::copySourceYear, &H::copyPanel, same({88, 64, 41, 21}), u"2005", Bold,
     {u"CopieAnn1Edit", u"CopieAnn21Edit"}},
    {Kind::Edit, &H::copySourceMonth, &H::copyPanel, same({128, 64, 33, 21}), {}, Bold,
     {u"CopieMois1Edit", u"CopieMois21Edit"}},
    {Kind::Edit, &H::copyDestYear, &H::copyPanel, same({328, 64, 41, 21}), u"2005", Bold,
     {u"CopieAnn2Edit", u"CopieAnn22Edit"}},
    {Kind::Edit, &H::copyDestMonth, &H::copyPanel, same({368, 64, 33, 21}), {}, Bold,
     {u"CopieMois2Edit", u"CopieMois22Edit"}},
    {Kind::Button, &H::copyAnnuler, &H::copyPanel, same({424, 32, 169, 25}), u"Annuler", Bold, {},
     &H::copyAnnulerClick, FromDesign::CopyCancelName},
    {Kind::Button, &H::copyValider, &H::copyPanel, same({424, 64, 169, 25}), u"Valider", Bold,
     {u"validercopie", u"validercopie2"}, &H::copyValiderClick},

    // Above both panels, across the right end of their top.
    {Kind::Button, &H::copyButton, &H::box, same({440, 248, 185, 25}), u"Copie de la base régulière",
     Regular, {u"Button26", u"Button3"}, &H::copyButtonClick},

    {Kind::Panel, &H::filterPanel, &H::box, same({632, 248, 81, 113}), {}, Regular, {u"Panel1", u"Panel2"}},
    {Kind::Label, {}, &H::filterPanel, same({24, 8, 0, 0}), u"Filtrer", Bold | Underlined,
     {u"Label11", u"Label17"}},
    {Kind::Label, {}, &H::filterPanel, same({7, 24, 0, 0}), u"Année Mois", Regular, {u"Label12", u"Label18"}},
    {Kind::Edit, &H::filterYear, &H::filterPanel, same({8, 40, 33, 21}), u"2005", Regular,
     {u"RechercheAnneeEdit", u"RechercheAnneeEdit2"}},
    {Kind::Edit, &H::filterMonth, &H::filterPanel, same({40, 40, 33, 21}), {}, Regular,
     {u"RechercheMoisEdit", u"RechercheMoisEdit2"}},
    {Kind::Button, &H::filterYearButton, &H::filterPanel, same({8, 64, 33, 17}), u"Filtrer", Regular,
     {u"Button9", u"Button6"}, &H::filterYearClick},
    {Kind::Button, &H::filterMonthButton, &H::filterPanel, same({40, 64, 33, 17}), u"Filtrer", Regular,
     {u"filtrermois", u"Button7"}, &H::filterMonthClick},
    {Kind::Button, &H::unfilterButton, &H::filterPanel, same({8, 88, 65, 17}), u"Défiltrer", Regular,
     {u"filtrer2", u"Button8"}, &H::unfilterClick},

    {Kind::Panel, &H::totalsPanel, &H::box, same({720, 248, 113, 113}), {}, Bold, {u"Panel4", u"Panel3"}},
    {Kind::Label, {}, &H::totalsPanel, same({32, 8, 0, 0}), u"TOTAL", Bold | Underlined,
     {u"Label14", u"Label13"}},
    {Kind::Label, {}, &H::totalsPanel, same({7, 24, 0, 0}), u"Année Mois  V/F", Bold,
     {u"Label15", u"Label16"}},
    {Kind::Label, {}, &H::totalsPanel, same({96, 96, 0, 0}), u"€", Bold, {u"Label29", u"Label30"}},
    {Kind::Edit, &H::totalYear, &H::totalsPanel, same({8, 40, 41, 21}), u"2005", Bold,
     {u"TotalAnneeEdit", u"TotalAnneeEdit2"}},
    {Kind::Edit, &H::totalMonth, &H::totalsPanel, same({48, 40, 25, 21}), {}, Bold,
     {u"TotalMoisEdit", u"TotalMoisEdit2"}},
    {Kind::Edit, &H::totalFlag, &H::totalsPanel, same({80, 40, 25, 21}), {}, Bold,
     {u"TotalBoolEdit", u"TotalBoolEdit2"}},
    {Kind::Button, &H::calculer, &H::totalsPanel, same({8, 64, 81, 17}), u"Calculer", Bold,
     {u"Button11", u"Button27"}, &H::calculerClick},
    {Kind::Button, &H::totalsReset, &H::totalsPanel, same({88, 64, 17, 17}), u"X", Bold,
     {u"Button24", u"Button28"}, &H::totalsResetClick},
    {Kind::ResultEdit, &H::totalEdit, &H::totalsPanel, same({8, 88, 89, 21}), {}, Bold,
     {u"TotalEdit", u"TotalEdit2"}},
};

// The accessible names of the half's boxes and buttons, before the half's own name.
struct Spoken
{
    Slot slot;
    QStringView name;
};
constexpr Spoken spokenNames[] = {
    {&H::grid, u"Enregistrements"},
    {&H::prior, u"Précédent"},
    {&H::next, u"Suivant"},
    {&H::firstButton, u"Première Ligne"},
    {&H::lastButton, u"Dernière Ligne"},
    {&H::nouveau, u"Nouveau"},
    {&H::modifier, u"Modifier/Supprimer"},
    {&H::operationEdit, u"Opération"},
    {&H::anneeEdit, u"Année"},
    {&H::moisEdit, u"Mois"},
    {&H::valeurEdit, u"Valeur"},
    {&H::effectueEdit, u"Effectué"},
    {&H::supprimer, u"Supprimer"},
    {&H::annulerModification, u"Annuler Modification"},
    {&H::valider, u"Valider et Enregistrer"},
    {&H::copySourceYear, u"Année source de la copie"},
    {&H::copySourceMonth, u"Mois source de la copie"},
    {&H::copyDestYear, u"Année destination de la copie"},
    {&H::copyDestMonth, u"Mois destination de la copie"},
    {&H::copyAnnuler, u"Annuler la copie"},
    {&H::copyValider, u"Valider la copie"},
    {&H::copyButton, u"Copie de la base régulière"},
    {&H::filterYear, u"Année du filtre"},
    {&H::filterMonth, u"Mois du filtre"},
    {&H::filterYearButton, u"Filtrer par année"},
    {&H::filterMonthButton, u"Filtrer par mois"},
    {&H::unfilterButton, u"Défiltrer"},
    {&H::totalYear, u"Année du total"},
    {&H::totalMonth, u"Mois du total"},
    {&H::totalFlag, u"V/F du total"},
    {&H::calculer, u"Calculer le total"},
    {&H::totalsReset, u"Effacer le total"},
    {&H::totalEdit, u"Total"},
};

// Tab order inside the four panels; the two halves differ in the filter and totals panels.
using Chain5 = std::array<Slot, 5>;
using Chain6 = std::array<Slot, 6>;
constexpr std::array<Slot, 8> editTabs{&H::operationEdit, &H::anneeEdit, &H::moisEdit,
                                       &H::valeurEdit, &H::effectueEdit, &H::valider,
                                       &H::annulerModification, &H::supprimer};
constexpr Chain6 copyTabs{&H::copySourceYear, &H::copySourceMonth, &H::copyDestYear,
                          &H::copyDestMonth, &H::copyValider, &H::copyAnnuler};
constexpr std::array<Chain5, HalfCount> filterTabs{{
    {&H::filterYearButton, &H::filterYear, &H::filterMonth, &H::unfilterButton, &H::filterMonthButton},
    {&H::filterYear, &H::filterMonth, &H::filterYearButton, &H::filterMonthButton, &H::unfilterButton},
}};
constexpr std::array<Chain6, HalfCount> totalsTabs{{
    {&H::totalEdit, &H::totalMonth, &H::totalYear, &H::calculer, &H::totalsReset, &H::totalFlag},
    {&H::totalEdit, &H::totalMonth, &H::totalYear, &H::totalFlag, &H::calculer, &H::totalsReset},
}};

QWidget *member(const RegisterHalf &, std::monostate, QWidget *fallback) { return fallback; }
template <class W>
QWidget *member(const RegisterHalf &half, W *RegisterHalf::*m, QWidget *) { return half.*m; }

QWidget *widgetAt(const RegisterHalf &half, const Slot &slot)
{
    return std::visit([&](auto m) { return member(half, m, nullptr); }, slot);
}
QWidget *containerOf(const RegisterHalf &half, const Container &parent, QWidget *halfParent)
{
    return std::visit([&](auto m) { return member(half, m, halfParent); }, parent);
}

void store(RegisterHalf &, std::monostate, QWidget *) {}
template <class W>
void store(RegisterHalf &half, W *RegisterHalf::*m, QWidget *widget)
{
    half.*m = qobject_cast<W *>(widget);
    Q_ASSERT(half.*m);
}

template <std::size_t N>
void chainTabs(const RegisterHalf &half, const std::array<Slot, N> &chain)
{
    for (std::size_t i = 1; i < N; ++i)
        QWidget::setTabOrder(widgetAt(half, chain[i - 1]), widgetAt(half, chain[i]));
}

// The half's grid. The table decides which record is current; the grid shows it as the one
// highlighted row, marked in the indicator column and kept whole in view. Whatever Qt's view
// makes of a gesture (a drag, a shift or control click, a key), the row it lands on is a move
// of the table, and afterwards the selection is put back on the table's current record: on the
// chosen row, or, when the move was refused, on the pending record.
class RecordGrid final : public QTableView
{
public:
    explicit RecordGrid(QWidget *parent) : QTableView(parent)
    {
        // Scrolled by whole rows: whatever moves the scroll bar (its arrows, its handle, the
        // view's own scrolling) ends with a row on the viewport's top edge.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            const int step = rowStep();
            if (value % step != 0)
                verticalScrollBar()->setValue((value + step / 2) / step * step);
        });
    }

    void setHalf(RegisterHalf *half) { m_half = half; }

    // Runs one of the user's gestures through Qt's own handling, then brings the selection
    // back to the table's record.
    template <class Gesture>
    void userGesture(Gesture &&gesture)
    {
        {
            const QScopedValueRollback<bool> user(m_user, true);
            gesture();
        }
        followTable();
    }

    // A drag goes on row by row; once a move was refused, the rest of that drag is dropped,
    // so that one refusal shows one error rather than one for each row the mouse passes.
    template <class Gesture>
    void userDrag(QMouseEvent *event, Gesture &&gesture)
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_dragRefused = false;
            userGesture(gesture);
            break;
        case QEvent::MouseMove:
            if (m_dragRefused && (event->buttons() & Qt::LeftButton))
                event->accept();
            else
                userGesture(gesture);
            break;
        default:
            userGesture(gesture);
            m_dragRefused = false;
            break;
        }
    }

    void showCurrent(int row)
    {
        {
            const QScopedValueRollback<bool> syncing(m_syncing, true);
            if (row < 0 || row >= model()->rowCount()) {
                selectionModel()->clear();
                return;
            }
            const int column = currentIndex().isValid() ? currentIndex().column() : 0;
            selectionModel()->setCurrentIndex(model()->index(row, column),
                                              QItemSelectionModel::ClearAndSelect
                                                  | QItemSelectionModel::Rows);
        }
        keepCurrentInView();
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        userDrag(event, [&] { QTableView::mousePressEvent(event); });
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        userDrag(event, [&] { QTableView::mouseMoveEvent(event); });
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        userDrag(event, [&] { QTableView::mouseReleaseEvent(event); });
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        userDrag(event, [&] { QTableView::mouseDoubleClickEvent(event); });
    }
    // The keys are the navigation buttons' moves, settling as they do: from a pending new
    // record, Up drops it and lands on the record before the last one, as "Précédent" does,
    // where Qt's view would step onto the last row.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!m_half) {
            QTableView::keyPressEvent(event);
            return;
        }
        Table &table = m_half->table();
        const int page = shownRows();
        std::function<void()> move;
        switch (event->key()) {
        case Qt::Key_Up: move = [&] { table.prior(); }; break;
        case Qt::Key_Down: move = [&] { table.next(); }; break;
        case Qt::Key_Home: move = [&] { table.first(); }; break;
        case Qt::Key_End: move = [&] { table.last(); }; break;
        case Qt::Key_PageUp: move = [&] { for (int i = 0; i < page; ++i) table.prior(); }; break;
        case Qt::Key_PageDown: move = [&] { for (int i = 0; i < page; ++i) table.next(); }; break;
        default:
            userGesture([&] { QTableView::keyPressEvent(event); });
            return;
        }
        event->accept();
        runGuarded(move);
        followTable();
    }
    // Letters do not move a record grid: Qt's view would jump to a row starting with them.
    void keyboardSearch(const QString &) override {}
    // The wheel moves by one record per notch, as the original grid did, instead of
    // scrolling past the current record.
    void wheelEvent(QWheelEvent *event) override
    {
        m_wheel += event->angleDelta().y();
        event->accept();
        while (m_half && (m_wheel >= 120 || m_wheel <= -120)) {
            const bool up = m_wheel > 0;
            m_wheel += up ? -120 : 120;
            Table &table = m_half->table();
            if (!runGuarded([&] { up ? table.prior() : table.next(); }))
                m_wheel = 0;
        }
        followTable();
    }
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        QTableView::currentChanged(current, previous);
        if (m_user && !m_syncing && m_half && current.isValid())
            chooseRow(current.row());
    }
    void showEvent(QShowEvent *event) override
    {
        QTableView::showEvent(event);
        keepCurrentInView();
    }
    // A record grid shows whole rows from its top, also at the end of its records, where Qt's
    // views would rather end the last row on the bottom edge and cut the top one: the scroll
    // range reaches far enough for the last row to end a whole number of rows below the top,
    // leaving blank what lies below it.
    void updateGeometries() override
    {
        QScrollBar *bar = verticalScrollBar();
        const int wanted = bar->value();
        QTableView::updateGeometries();
        const int step = rowStep();
        const int maximum = std::max(0, model() ? (model()->rowCount() - shownRows()) * step : 0);
        bar->setRange(0, maximum);
        bar->setSingleStep(step);
        bar->setPageStep(shownRows() * step);
        bar->setValue(std::min(wanted, maximum));
    }

private:
    void chooseRow(int row)
    {
        Table &table = m_half->table();
        if (row != table.currentRow() && !runGuarded([&] { table.moveTo(row); }))
            m_dragRefused = true;
    }

    // Every row has the indicator column's one height.
    int rowStep() const { return std::max(1, verticalHeader()->defaultSectionSize()); }

    // The rows whose whole height the viewport shows: Page Up and Page Down move by them.
    int shownRows() const { return std::max(1, viewport()->height() / rowStep()); }

    // Scrolled only as far as needed to show the current row whole, by whole rows. The view
    // lays out its rows after a delay, so right after a reset (a new, saved or deleted record,
    // a filter) its scroll range still counts the old rows and would stop short of a row just
    // added: the layout is brought up to date first.
    void keepCurrentInView()
    {
        const QModelIndex current = currentIndex();
        if (!isVisible() || !current.isValid())
            return;
        executeDelayedItemsLayout();
        const int step = rowStep();
        const int top = verticalHeader()->sectionPosition(current.row());
        const int shown = shownRows() * step;
        QScrollBar *bar = verticalScrollBar();
        int value = bar->value();
        if (top < value)
            value = top;
        else if (top + step > value + shown)
            value = top + step - shown;
        bar->setValue(value);
    }

    void followTable()
    {
        if (!m_half || !selectionModel())
            return;
        const int row = m_half->table().currentRow();
        const QModelIndexList selected = selectionModel()->selectedRows();
        const bool shown = row < 0 ? selected.isEmpty()
                                   : selected.size() == 1 && selected.first().row() == row
                                         && currentIndex().row() == row;
        if (shown)
            keepCurrentInView();
        else
            showCurrent(row);
    }

    RegisterHalf *m_half = nullptr;
    bool m_user = false;
    bool m_syncing = false;
    bool m_dragRefused = false;
    int m_wheel = 0;
};

// The narrow column marking the current record. Its sections are all one size: without
// this the view measures the contents of two hundred sections each time the row count
// changes (every "Nouveau", every save), which cost more than writing the record. A press,
// a drag or a modified click in it is a gesture of the grid: Qt's view selects the rows it
// passes over without the grid's knowing.
class IndicatorHeader final : public QHeaderView
{
public:
    explicit IndicatorHeader(RecordGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid) {}

protected:
    QSize sectionSizeFromContents(int) const override { return {indicatorWidth, rowHeight}; }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_grid->userDrag(event, [&] { QHeaderView::mousePressEvent(event); });
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        m_grid->userDrag(event, [&] { QHeaderView::mouseMoveEvent(event); });
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_grid->userDrag(event, [&] { QHeaderView::mouseReleaseEvent(event); });
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        m_grid->userDrag(event, [&] { QHeaderView::mouseDoubleClickEvent(event); });
    }

public:
    static constexpr int indicatorWidth = 12;
    static constexpr int rowHeight = 17;

private:
    RecordGrid *m_grid;
};

// The column titles. Their texts and font never change once set up, yet the view asks for
// the header's height after every reset and row-count change, and a plain header measures
// every title's text again each time: the height is measured once instead.
class TitleHeader final : public QHeaderView
{
public:
    explicit TitleHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

    QSize sizeHint() const override
    {
        if (!m_hint.isValid() || m_columns != count()) {
            m_hint = QHeaderView::sizeHint();
            m_columns = count();
        }
        return m_hint;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_hint = QSize();
        QHeaderView::changeEvent(event);
    }

private:
    mutable QSize m_hint;
    mutable int m_columns = 0;
};

void setUpGrid(RegisterHalf &half, const RegisterDesign &design)
{
    auto *grid = static_cast<RecordGrid *>(half.grid);
    // The narrow indicator column marking the current record. Set up before the model
    // comes: afterwards each setting would be applied to every one of the rows.
    auto *indicator = new IndicatorHeader(grid);
    grid->setVerticalHeader(indicator);
    indicator->setFont(grid->font());
    indicator->viewport()->setFont(grid->font());
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setMinimumSectionSize(IndicatorHeader::rowHeight);
    indicator->setDefaultSectionSize(IndicatorHeader::rowHeight);
    indicator->setHighlightSections(false);
    indicator->setFixedWidth(IndicatorHeader::indicatorWidth);
    indicator->setSectionsClickable(true); // the view's own header is; a replacement is not
    auto *titleHeader = new TitleHeader(grid);
    titleHeader->setSectionsClickable(true); // as the view's own header
    grid->setHorizontalHeader(titleHeader);

    half.model = new TableModel(&half.table(), grid);
    // Windows are created hidden; their grids catch up when they are first shown.
    half.model->setLive(false);
    grid->setModel(half.model);
    grid->setHalf(&half);

    // Scrolled in pixels, which the grid keeps to whole rows itself: Qt's own scrolling by
    // items cuts the top row at the end of the records.
    grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setTabKeyNavigation(false);
    grid->setFocusPolicy(Qt::ClickFocus); // Tab passes it by; a click still lets the keys move
    grid->setShowGrid(true);
    grid->setWordWrap(false);
    grid->setCornerButtonEnabled(false);
    QPalette palette = grid->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    grid->setPalette(palette);

    QHeaderView *titles = grid->horizontalHeader();
    // Set on each header and on the viewport it paints on: under the group boxes' style sheet
    // the headers' viewports would otherwise keep the plain font.
    titles->setFont(grid->font());
    titles->viewport()->setFont(grid->font());
    titles->setSectionsMovable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setStretchLastSection(false);
    titles->setDefaultSectionSize(64);
    titles->resizeSection(Table::OperationColumn, design.operationWidths[index(half.half())]);
    if (half.half() == Half::Incomes)
        titles->resizeSection(Table::FlagColumn, 131);

    QObject::connect(half.model, &TableModel::currentRowMoved, grid,
                     [grid](int row) { grid->showCurrent(row); });
}

} // namespace

void showCurrentRecord(RegisterHalf &half)
{
    static_cast<RecordGrid *>(half.grid)->showCurrent(half.table().currentRow());
}

Controls halfControls()
{
    return {rows, std::size(rows)};
}

QString controlName(const Control &control, Half half, const RegisterDesign &design)
{
    if (control.from == FromDesign::CopyCancelName)
        return design.copyCancelNames[index(half)];
    return control.names[index(half)].toString();
}

QString controlText(const Control &control, Half half, const RegisterDesign &design)
{
    switch (control.from) {
    case FromDesign::HalfCaption:
        return design.halfCaptions[index(half)];
    case FromDesign::OperationLabel:
        return design.operationLabels[index(half)];
    case FromDesign::CopyCaption:
        return design.copyCaptions[index(half)];
    case FromDesign::CopyHeading:
        return design.copyHeadings[index(half)];
    case FromDesign::No:
    case FromDesign::CopyCancelName:
        break;
    }
    return control.text.toString();
}

QString spokenName(const Control &control, Half half, const RegisterDesign &design)
{
    for (const Spoken &spoken : spokenNames) {
        if (spoken.slot == control.slot)
            return spoken.name.toString() + QStringLiteral(", ") + design.halfCaptions[index(half)].toLower();
    }
    return {};
}

QFont controlFont(unsigned settings)
{
    return look::windowFont({settings & Large ? 16 : look::smallPixels, bool(settings & Bold),
                             bool(settings & Underlined)});
}

static look::ControlKind lookKind(Kind kind)
{
    switch (kind) {
    case Kind::GroupBox: return look::ControlKind::GroupBox;
    case Kind::Panel: return look::ControlKind::Panel;
    case Kind::Button: return look::ControlKind::Button;
    case Kind::Edit: return look::ControlKind::Edit;
    case Kind::ResultEdit: return look::ControlKind::ResultEdit;
    case Kind::Label:
    case Kind::Grid: break;
    }
    return look::ControlKind::Label;
}

QWidget *createControl(Kind kind, QWidget *parent, const QString &name, const QRect &rect,
                       const QString &text, unsigned settings, const QString &spoken)
{
    QWidget *widget = nullptr;
    if (kind == Kind::Grid) {
        widget = new RecordGrid(parent);
        widget->setObjectName(name);
        widget->setFont(controlFont(settings));
        widget->setGeometry(rect);
        widget->setAccessibleName(spoken);
    } else {
        widget = look::createControl(lookKind(kind), parent, name, rect, text, controlFont(settings), spoken);
    }
    if (settings & Hidden)
        widget->hide();
    return widget;
}

void buildHalf(RegisterHalf &half, QWidget *parent, const RegisterDesign &design)
{
    const Half side = half.half();
    for (const Control &control : halfControls()) {
        QWidget *widget = createControl(control.kind, containerOf(half, control.parent, parent),
                                        controlName(control, side, design), control.places[index(side)],
                                        controlText(control, side, design), control.settings,
                                        spokenName(control, side, design));
        std::visit([&](auto m) { store(half, m, widget); }, control.slot);
        if (control.command) {
            auto *button = qobject_cast<QPushButton *>(widget);
            Q_ASSERT(button);
            connectGuarded(button, &QPushButton::clicked, button,
                           [h = &half, command = control.command] { (h->*command)(); });
        }
    }

    chainTabs(half, editTabs);
    chainTabs(half, copyTabs);
    chainTabs(half, filterTabs[index(side)]);
    chainTabs(half, totalsTabs[index(side)]);

    setUpGrid(half, design);
}

} // namespace brelo::layout
