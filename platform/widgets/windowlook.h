#pragma once

#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>
#include <QStringView>

#include <cstddef>

class QWidget;

namespace brelo::look {

// The original windows were laid out in "MS Sans Serif" and "Tahoma" at 8 points on a
// 96 dpi screen; the closest fonts present on a Linux desktop, at the same pixel heights,
// keep every caption inside the places the layout gives it.
inline constexpr int smallPixels = 11;  // 8 points
inline constexpr int largePixels = 13;  // 10 points

struct FontStyle
{
    int pixels = smallPixels;
    bool bold = false;
    bool underline = false;
};

QFont windowFont(const FontStyle &style);

// The kinds of control the windows are built from, one row of their control tables each.
enum class ControlKind { GroupBox, Panel, Button, Edit, ResultEdit, Label };

// One control of a window's table: its component name as object name, its place (a label
// given no width takes the size of its text), its caption or default text, its font. A
// result box is read-only and drawn in its parent's colour. `spoken` is the accessible name a
// screen reader says for a box or a button (the label beside it, and its half).
QWidget *createControl(ControlKind kind, QWidget *parent, const QString &name, const QRect &rect,
                       const QString &text, const QFont &font, const QString &spoken = QString());

// The group boxes' look of the original toolkit: the frame runs through the middle of the
// caption, so that controls placed just below the caption stay clear of the frame. Set on
// a window's client area.
QString groupBoxStyleSheet();

// One row of a window's control table. The register halves keep a row type of their own
// (halflayout.h) for their per-half names and places, and build through the same factory.
struct ControlRow
{
    const char *name;
    ControlKind kind;
    const char *parent; // nullptr: the window's client area
    QRect rect;         // labels given no width size themselves to their caption
    QStringView caption;
    FontStyle font;
    QStringView spoken = {}; // what a screen reader says for a box or a button
};

// Builds the rows in their order under client, each inside the row named as its parent
// (named before it); returns the controls by name.
QHash<QString, QWidget *> createControls(const ControlRow *rows, std::size_t count, QWidget *client);
template <std::size_t N>
QHash<QString, QWidget *> createControls(const ControlRow (&rows)[N], QWidget *client)
{
    return createControls(rows, N, client);
}

// To show a window is to make it visible and bring it to the front, modeless.
void showWindow(QWidget *window);

// Gives a top-level window the outer size, frame included: it starts at that size and gives
// the frame's share back the first time the platform shows a frame (never under offscreen).
void keepOuterSize(QWidget *window, int outerWidth, int outerHeight);

} // namespace brelo::look
