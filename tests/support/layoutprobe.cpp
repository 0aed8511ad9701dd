/*
 * Checks the layout of a window by measuring fonts and asking the style how much room it leaves.
 * captionsOf() and controlsOf() collect the named controls with a "window/control" tag;
 * captionProblem(), placeProblem() and coverProblem() then judge one widget at a time and return
 * an empty string when they find nothing. geometryLines() writes the places and sizes out as text
 * that can be compared. The judging functions polish the widget before measuring, because a style
 * or style sheet may change its font.
 */
#include "layoutprobe.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QWidget>

namespace brelo::test {

namespace {

// QLineEdit keeps these margins around its text inside the contents rect (qlineedit_p.h).
constexpr int lineEditHorizontalMargin = 2;
constexpr int lineEditVerticalMargin = 1;

// These buttons are left out of captions and do not count as covering a label, but controlsOf()
// still returns them, so their geometry is listed. The name alone is not enough: the widget must
// be a QPushButton.
bool neverShown(const QWidget *widget)
{
    static const QStringList names{QStringLiteral("resultat"), QStringLiteral("regentre"),
                                   QStringLiteral("regsort"), QStringLiteral("iregentre"),
                                   QStringLiteral("iregsort")};
    return qobject_cast<const QPushButton *>(widget) && names.contains(widget->objectName());
}

// Names starting with "qt_" belong to Qt's internal children, such as a scroll area's viewport.
// Nameless widgets are dropped too, as a tag could not identify them.
bool isControl(const QWidget *widget)
{
    return !widget->isWindow() && !widget->objectName().isEmpty()
        && !widget->objectName().startsWith(QLatin1String("qt_"));
}

// An empty result stands both for a control without text and for a class that has none;
// captionsOf() skips either.
QString textOf(const QWidget *widget)
{
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *box = qobject_cast<const QGroupBox *>(widget))
        return box->title();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    return {};
}

QString tagOf(const QWidget *widget)
{
    return widget->window()->objectName() + QLatin1Char('/') + widget->objectName();
}

QString size(QSize s)
{
    return QStringLiteral("%1 x %2").arg(s.width()).arg(s.height());
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1, %2, %3").arg(r.x()).arg(r.y()).arg(size(r.size()));
}

// The room the style leaves for a caption, in the control's own coordinates.
QRect roomFor(QWidget *widget)
{
    QStyle *style = widget->style();
    if (auto *button = qobject_cast<QPushButton *>(widget)) {
        // The option is filled by hand because the widget's own initStyleOption() is protected;
        // the same goes for the two cases below. The feature flags matter, since a style may
        // reserve room for the default button's frame.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.features = QStyleOptionButton::None;
        if (button->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (button->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (button->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    if (auto *box = qobject_cast<QGroupBox *>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        // The style works the label's rectangle out from the title and its alignment, so both must
        // be set before asking.
        option.text = box->title();
        option.lineWidth = 1;
        option.midLineWidth = 0;
        option.textAlignment = box->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        // A check box takes its place beside the title, so the style must know about it to put the
        // label where it really is.
        if (box->isCheckable())
            option.subControls |= QStyle::SC_GroupBoxCheckBox;
        option.features = box->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
        return style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    }
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->contentsRect();
        // A frameless edit gets a width of 0, so no room is taken off for a border that is not
        // drawn.
        option.lineWidth = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        if (edit->isReadOnly())
            option.state |= QStyle::State_ReadOnly;
        // Margins set on the edit itself come off after the style's own inset.
        const QRect contents = style->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                                   .marginsRemoved(edit->textMargins());
        // Takes 2 pixels off left and right and 1 off top and bottom: contents of 100 x 20 leave
        // 96 x 18 for the text.
        return contents.adjusted(lineEditHorizontalMargin, lineEditVerticalMargin,
                                 -lineEditHorizontalMargin, -lineEditVerticalMargin);
    }
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->contentsRect().marginsRemoved(QMargins(label->margin(), label->margin(),
                                                             label->margin(), label->margin()));
    return widget->rect();
}

// The ink of a label's text, in its parent's coordinates.
QRect labelInk(const QLabel *label)
{
    const QFontMetrics metrics(label->font());
    // A box of the text's full advance and line height is aligned in the label first; the ink is
    // then placed inside it. visualAlignment() swaps left and right for right-to-left layouts.
    const QRect box = QStyle::alignedRect(label->layoutDirection(), QStyle::visualAlignment(label->layoutDirection(), label->alignment()),
                                          QSize(metrics.horizontalAdvance(label->text()), metrics.height()),
                                          label->contentsRect());
    // QLabel's default indent is -1, which must not shift the text, so only positive values count.
    const int indent = label->indent() > 0 ? label->indent() : 0;
    const QRect ink = metrics.tightBoundingRect(label->text());
    // tightBoundingRect() is relative to the baseline, so its top is usually negative. With
    // box.top() 3, an ascent of 12 and an ink top of -9, the ink starts at 3 + 12 - 9 = 6 in the
    // label; adding the label's position moves it into the parent's coordinates.
    return ink.translated(box.left() + indent, box.top() + metrics.ascent()).translated(label->pos());
}

} // namespace

QList<Caption> captionsOf(QWidget *window)
{
    QList<Caption> captions;
    // The search is recursive, so controls nested in group boxes are found as well.
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!isControl(widget) || neverShown(widget))
            continue;
        if (!qobject_cast<QAbstractButton *>(widget) && !qobject_cast<QLabel *>(widget)
            && !qobject_cast<QGroupBox *>(widget) && !qobject_cast<QLineEdit *>(widget))
            continue;
        // The text is taken at the time of the call: an edit that is empty now is left out, even
        // if it is filled later.
        const QString text = textOf(widget);
        if (!text.isEmpty())
            captions.append({tagOf(widget), widget, text});
    }
    return captions;
}

// The text is a parameter, measured in the widget's font against the room of the widget as it
// stands.
QString captionProblem(QWidget *widget, const QString &text)
{
    widget->ensurePolished();
    const QFontMetrics metrics(widget->font());
    // The height is the font's line height, the same for any one-line text, so a caption without
    // descenders needs as much as one with them.
    const QSize need(metrics.horizontalAdvance(text), metrics.height());
    const QRect room = roomFor(widget);
    QStringList problems;
    // Either direction is enough: a need of 80 x 16 in a room of 74 x 18 is reported for its width
    // alone.
    if (need.width() > room.width() || need.height() > room.height())
        problems << QStringLiteral("\"%1\" needs %2, the style leaves %3 in %4")
                        .arg(text, size(need), size(room.size()), size(widget->size()));
    // A separate question from size: the room may be large enough and still lie partly outside the
    // control, where the text would be clipped. Both problems can be reported together.
    if (!widget->rect().contains(room))
        problems << QStringLiteral("the text's room %1 runs out of the control %2")
                        .arg(rectText(room), size(widget->size()));
    return problems.join(QLatin1String("; "));
}

// Unlike captionsOf(), this keeps controls without text and those of neverShown(), since their
// place matters all the same.
QList<Placed> controlsOf(QWidget *window)
{
    QList<Placed> placed;
    for (QWidget *widget : window->findChildren<QWidget *>())
        if (isControl(widget))
            placed.append({tagOf(widget), widget});
    return placed;
}

QString placeProblem(QWidget *widget)
{
    widget->ensurePolished();
    // The widget must have a parent, which holds for whatever controlsOf() returns, as it skips
    // windows.
    const QWidget *parent = widget->parentWidget();
    // Geometry is in the parent's coordinates, so it compares directly with the parent's rect().
    // Touching the edge is allowed: in a parent 100 wide, a control 20 wide fits at x = 80 but not
    // at x = 81.
    if (parent->rect().contains(widget->geometry()))
        return {};
    return QStringLiteral("%1 lies outside its parent %2 (%3)")
        .arg(rectText(widget->geometry()), parent->objectName(), size(parent->size()));
}

// Only labels are judged; for other widgets the answer is empty.
QString coverProblem(QWidget *widget)
{
    auto *label = qobject_cast<QLabel *>(widget);
    if (!label)
        return {};
    label->ensurePolished();
    // The ink is compared, not the label's geometry, because a label's blank part may overlap a
    // neighbour without any harm to the text.
    const QRect ink = labelInk(label);
    QStringList covers;
    for (QObject *child : label->parentWidget()->children()) {
        auto *sibling = qobject_cast<QWidget *>(child);
        // isHidden() is used rather than !isVisible(): a control whose parent is not shown yet is
        // not visible, but will appear with it and must count.
        if (!sibling || sibling == label || sibling->isWindow() || sibling->isHidden() || neverShown(sibling))
            continue;
        // Under a control the text is cut off; over it, the text runs into its frame or text.
        if (sibling->geometry().intersects(ink))
            covers << QStringLiteral("%1 (%2) and %3 of the text's ink at %4 meet")
                          .arg(sibling->objectName(), rectText(sibling->geometry()),
                               size(sibling->geometry().intersected(ink).size()), rectText(ink));
    }
    return covers.join(QLatin1String("; "));
}

QStringList geometryLines(const QList<QWidget *> &windows)
{
    QStringList lines;
    for (QWidget *window : windows) {
        // The outer size is the given one; the platform's frame is drawn in device pixels,
        // so the client area is what is left inside it and only its place is compared.
        lines << QStringLiteral("%1 %2").arg(window->objectName(), size(window->frameGeometry().size()));
        // Null for a window that is not a QMainWindow; its controls then all get their full
        // rectangle.
        auto *mainWindow = qobject_cast<QMainWindow *>(window);
        // Lines follow the order of findChildren(), so lists match only when the windows create
        // their children in the same order.
        for (const Placed &control : controlsOf(window)) {
            // Relative to the control's parent, not to the window: moving a group box changes its
            // own line and leaves those of its contents alone.
            const QRect place = control.widget->geometry();
            if (mainWindow && control.widget == mainWindow->centralWidget())
                lines << QStringLiteral("%1 %2, %3").arg(control.tag).arg(place.x()).arg(place.y());
            else
                lines << QStringLiteral("%1 %2").arg(control.tag, rectText(place));
        }
    }
    return lines;
}

} // namespace brelo::test
