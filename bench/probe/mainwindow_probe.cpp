// The main window alone, as start-up sets up the application for it, with no table opened
// and no other window built: the floor under the program's time to its first paint.
#include "shownprobe.h"

#include "mainwindow.h"
#include "startup.h"

#include <QApplication>
#include <QCloseEvent>

namespace {

// With no register windows there are no tables to close: the probe's end closes the window
// without the program's exit sequence.
class MainWindowAlone final : public brelo::MainWindow
{
protected:
    void closeEvent(QCloseEvent *event) override { event->accept(); }
};

} // namespace

int main(int argc, char **argv)
{
    probe::expectedWindow = "Form1";
    QApplication app(argc, argv);
    brelo::setUpApplication(app);
    MainWindowAlone window;
    window.show();
    return app.exec();
}
