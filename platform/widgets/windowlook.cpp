#include "windowlook.h"

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <QScopedValueRollback>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <limits>

namespace brelo::look {

namespace {

// The original controls each painted their whole place, so that where the layout stacks
// them (the copy panel over the edit panel, the copy button over both) the higher one hides
// the lower completely. Qt's group boxes, frames and buttons paint only their own lines and
// bevels and let what lies beneath show through between them.
void paintsItsPlace(QWidget *widget)
{
    widget->setBackgroundRole(QPalette::Window);
    widget->setAutoFillBackground(true);
}

// The original edit boxes had no length limit (Qt's default is 32,767 characters), and a box
// whose text a command sets shows the start of the text, with the cursor before its first
// character. Qt's setText() puts the cursor behind the last character, so that a long total
// would show only its last digits, and it does so even when the text stays the same, without
// a textChanged. What tells a command's setText() apart: it comes from outside the box's own
// events and leaves no undo history, where the user's typing, pasting and moving happen in
// the box's events or leave something to undo.
class PlainEdit final : public QLineEdit
{
public:
    PlainEdit(const QString &text, QWidget *parent) : QLineEdit(parent)
    {
        setMaxLength(std::numeric_limits<int>::max());
        connect(this, &QLineEdit::textChanged, this, [this] { showStartOfSetText(); });
        connect(this, &QLineEdit::cursorPositionChanged, this, [this] { showStartOfSetText(); });
        setText(text);
    }

protected:
    bool event(QEvent *event) override
    {
        const QScopedValueRollback<bool> inOwnEvent(m_inOwnEvent, true);
        return QLineEdit::event(event);
    }

private:
    void showStartOfSetText()
    {
        if (!m_inOwnEvent && !isUndoAvailable() && !hasSelectedText())
            setCursorPosition(0);
    }

    bool m_inOwnEvent = false;
};

} // namespace

QFont windowFont(const FontStyle &style)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(style.pixels);
    font.setBold(style.bold);
    font.setUnderline(style.underline);
    return font;
}

QWidget *createControl(ControlKind kind, QWidget *parent, const QString &name, const QRect &rect,
                       const QString &text, const QFont &font, const QString &spoken)
{
    QWidget *widget = nullptr;
    switch (kind) {
    case ControlKind::GroupBox:
        widget = new QGroupBox(text, parent);
        paintsItsPlace(widget);
        break;
    case ControlKind::Panel: {
        auto *panel = new QFrame(parent);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setLineWidth(1);
        paintsItsPlace(panel);
        widget = panel;
        break;
    }
    case ControlKind::Button:
        widget = new QPushButton(text, parent);
        paintsItsPlace(widget);
        break;
    case ControlKind::Edit:
        widget = new PlainEdit(text, parent);
        break;
    case ControlKind::ResultEdit: {
        // Written by a command only; drawn in the panel's colour, as a result rather than an
        // input.
        auto *edit = new PlainEdit(text, parent);
        edit->setReadOnly(true);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, parent->palette().color(QPalette::Window));
        edit->setPalette(palette);
        widget = edit;
        break;
    }
    case ControlKind::Label: {
        auto *label = new QLabel(text, parent);
        label->setTextFormat(Qt::PlainText);
        // The euro signs start on the last column of the amount box beside them, and the
        // sign's ink starts on its first column: one pixel of indent keeps it in view.
        if (text == QStringLiteral("€"))
            label->setIndent(1);
        widget = label;
        break;
    }
    }
    widget->setObjectName(name);
    if (!spoken.isEmpty())
        widget->setAccessibleName(spoken);
    widget->setFont(font);
    if (rect.width() > 0) {
        widget->setGeometry(rect);
    } else {
        widget->move(rect.topLeft());
        widget->adjustSize();
    }
    return widget;
}

QString groupBoxStyleSheet()
{
    // A styled group box leaves its background to the style sheet, which must fill the whole
    // place, the strip above the frame included, for a stacked box to hide the one beneath.
    return QStringLiteral("QGroupBox { border: 2px groove palette(mid); margin-top: 6px;"
                          " background-color: palette(window); background-clip: margin; }"
                          "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                          " left: 6px; padding: 0px 2px; background-color: palette(window); }");
}

QHash<QString, QWidget *> createControls(const ControlRow *rows, std::size_t count, QWidget *client)
{
    QHash<QString, QWidget *> made;
    for (const ControlRow *row = rows; row != rows + count; ++row) {
        QWidget *parent = row->parent ? made.value(QString::fromLatin1(row->parent)) : client;
        Q_ASSERT(parent);
        const QString name = QString::fromLatin1(row->name);
        made.insert(name, createControl(row->kind, parent, name, row->rect, row->caption.toString(),
                                        windowFont(row->font), row->spoken.toString()));
    }
    return made;
}

void showWindow(QWidget *window)
{
    if (!window) // a register window tested on its own has no other window to show
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

namespace {
class OuterSizeKeeper final : public QObject
{
public:
    OuterSizeKeeper(QWidget *window, QSize outer) : QObject(window), m_outer(outer) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window manager frames a window some time after it is shown; the frame is
        // known by the next show or move.
        if (event->type() == QEvent::Show || event->type() == QEvent::Move) {
            auto *window = static_cast<QWidget *>(watched);
            const QSize frame = window->frameGeometry().size() - window->size();
            if (frame.width() > 0 || frame.height() > 0) {
                window->removeEventFilter(this);
                window->resize(m_outer - frame);
                deleteLater();
            }
        }
        return false;
    }

private:
    QSize m_outer;
};
} // namespace

void keepOuterSize(QWidget *window, int outerWidth, int outerHeight)
{
    window->resize(outerWidth, outerHeight);
    window->installEventFilter(new OuterSizeKeeper(window, QSize(outerWidth, outerHeight)));
}

} // namespace brelo::look
