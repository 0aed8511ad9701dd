#include "windowlook.h"

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>

namespace brelo::look {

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
        break;
    case ControlKind::Panel: {
        auto *panel = new QFrame(parent);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setLineWidth(1);
        widget = panel;
        break;
    }
    case ControlKind::Button:
        widget = new QPushButton(text, parent);
        break;
    case ControlKind::Edit:
        widget = new QLineEdit(text, parent);
        break;
    case ControlKind::ResultEdit: {
        // Written by a command only; drawn in the panel's colour, as a result rather than an
        // input.
        auto *edit = new QLineEdit(text, parent);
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
