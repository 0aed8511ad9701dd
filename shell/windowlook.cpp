#include "windowlook.h"

#include <QMargins>
#include <QStringList>
#include <QWidget>
#include <QWindow>

namespace brelo::look {

QFont windowFont(const FontSpec &spec)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(spec.pixels);
    font.setBold(spec.bold);
    font.setUnderline(spec.underline);
    return font;
}

void showWindow(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

void fitOuterSize(QWidget *window, int outerWidth, int outerHeight)
{
    // Before the window manager has framed the window, the margins read 0 and the inner
    // size takes the whole outer size; the offscreen platform has no frame at all.
    const QWindow *handle = window->windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    window->resize(outerWidth - frame.left() - frame.right(), outerHeight - frame.top() - frame.bottom());
}

} // namespace brelo::look
