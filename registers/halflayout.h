#pragma once

#include "registerhalf.h"

#include <QRect>
#include <QStringView>

#include <array>
#include <cstddef>
#include <variant>

class QFont;

namespace brelo {

struct RegisterDesign;

// The controls of a register half as data: one row per control, built by one loop for all
// four halves of the two windows. Places are relative to the parent's client area.
namespace layout {

enum class Kind { GroupBox, Panel, Grid, Button, Edit, ResultEdit, Label };

// Settings bits of a row.
enum Setting : unsigned {
    Regular = 0,
    Bold = 1,
    Underlined = 2,
    Large = 4,  // 12 points ("Source :", "Destination :")
    Hidden = 8, // hidden when the window is created
};

// Texts and names that differ between the two windows come from the design.
enum class FromDesign {
    No,
    HalfCaption,    // the half's group box
    OperationLabel, // the edit panel's first label
    CopyCaption,    // the copy panel's caption
    CopyHeading,
    CopyCancelName, // the copy panel's "Annuler" takes its name from the design
};

// Which member of the half receives the control (labels have none).
using Slot = std::variant<std::monostate, QGroupBox *RegisterHalf::*, QFrame *RegisterHalf::*,
                          QTableView *RegisterHalf::*, QPushButton *RegisterHalf::*,
                          QLineEdit *RegisterHalf::*>;
// The container a control lies in; monostate is the half's own parent (Enregistrement).
using Container = std::variant<std::monostate, QGroupBox *RegisterHalf::*, QFrame *RegisterHalf::*>;
using Command = void (RegisterHalf::*)();

// Per half, indexed by index(Half). A label's width and height are 0: it takes the size of
// its text.
using Places = std::array<QRect, HalfCount>;
using Names = std::array<QStringView, HalfCount>;

struct Control
{
    Kind kind;
    Slot slot;
    Container parent;
    Places places;
    QStringView text;      // caption or default text
    unsigned settings;     // Setting bits
    Names names;           // object names (none where the design gives them)
    Command command = nullptr; // what a click runs, through the default error handler
    FromDesign from = FromDesign::No;
};

// In creation order: where siblings overlap, the later row lies above the earlier one.
struct Controls
{
    const Control *rows;
    std::size_t count;
    const Control *begin() const { return rows; }
    const Control *end() const { return rows + count; }
};
Controls halfControls();

QString controlName(const Control &control, Half half, const RegisterDesign &design);
QString controlText(const Control &control, Half half, const RegisterDesign &design);

// The register windows' font: a sans-serif close to the original 8-point face, 11 pixels.
QFont controlFont(unsigned settings);

// Creates one control with its name, place, text, font, visibility and the name a screen
// reader says for it. Used for the window's own controls too.
QWidget *createControl(Kind kind, QWidget *parent, const QString &name, const QRect &rect,
                       const QString &text, unsigned settings, const QString &spoken = QString());

// What a screen reader says for a half's box, button or grid: the label or caption beside it,
// told apart from the window's other controls of that caption, and the half ("Année du
// filtre, entrées régulières"). Empty for the labels and containers.
QString spokenName(const Control &control, Half half, const RegisterDesign &design);

// Builds the whole half under `parent` (the window's Enregistrement group box): its controls,
// the tab order of its four panels, its grid over the half's table and the click commands.
void buildHalf(RegisterHalf &half, QWidget *parent, const RegisterDesign &design);

// Puts the grid's selection on the table's current record (when its window is shown).
void showCurrentRecord(RegisterHalf &half);

} // namespace layout
} // namespace brelo
