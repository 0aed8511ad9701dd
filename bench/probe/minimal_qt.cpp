// The least a Qt Widgets program does to show one line of text: a window with no text
// loads no font before its first paint, which would flatter it.
#include "shownprobe.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    probe::expectedWindow = "window";
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Brelo Money"));
    window.setObjectName(QStringLiteral("window"));
    window.show();
    return app.exec();
}
