#include "windowlook.h"

#include <QEvent>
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
