#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace brelo::test {

// What a user reads on a window, measured at each control's own font and style: the caption
// of every button, label and group box, and the text of every edit box.
struct Caption
{
    QString tag;      // "<window>/<objectName>"
    QWidget *widget;
    QString text;
};

// The captioned controls of a window that a user can ever see, in creation order. The
// buttons of the hidden total commands are left out: nothing ever shows them.
QList<Caption> captionsOf(QWidget *window);

// Why the text does not fit its control (the text's width and height against the room the
// style leaves for it), or an empty string when it fits.
QString captionProblem(QWidget *widget, const QString &text);

// Every named control of a window, "<window>/<objectName>" with its parent.
struct Placed
{
    QString tag;
    QWidget *widget;
};
QList<Placed> controlsOf(QWidget *window);

// Why the control does not lie wholly inside its parent's rect, or an empty string.
QString placeProblem(QWidget *widget);

// Where a label's ink meets a sibling control (cut off under it, or running into it), or an
// empty string.
QString coverProblem(QWidget *label);

// The windows' layout as lines, for comparing it under two scale factors: each window's outer
// size, then "<window>/<objectName> x, y, w x h" per named control (only the place of a main
// window's client area, whose size is what the platform's frame leaves).
QStringList geometryLines(const QList<QWidget *> &windows);

} // namespace brelo::test
