#include "shownprobe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace probe {

const char *expectedWindow = "Form1";

namespace {

class ShownProbe : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen || event->type() != QEvent::Paint)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !widget->isWindow())
            return false;
        m_seen = true;
        if (widget->objectName() != QLatin1String(expectedWindow)) {
            std::fprintf(stderr, "first window shown: %s \"%s\"\n", widget->metaObject()->className(),
                         qPrintable(widget->windowTitle()));
            ::_exit(3);
        }
        // Queued, so that this paint completes first. The moment goes to the parent on
        // stdout, in the system-wide monotonic clock that it started its own clock on.
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("shown %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace
} // namespace probe

// Runs inside QCoreApplication's constructor, before the program code that follows it.
static void installProbe()
{
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new probe::ShownProbe(app));
    QTimer::singleShot(60000, app, [] { ::_exit(4); });
}

Q_COREAPP_STARTUP_FUNCTION(installProbe)
