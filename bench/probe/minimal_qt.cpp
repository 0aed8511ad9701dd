// The start-up baseline: the least a Qt Widgets program does to show one window.
#include "shownprobe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    probe::expectedWindow = "window";
    QApplication app(argc, argv);
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    window.show();
    return app.exec();
}
