/*
 * A test executable plays both ends here: DrivenProgram and runAsOtherUser start the same
 * executable again with --driven-program, and runDrivenProgram is what that child runs. Commands
 * travel down the child's standard input and tab-separated report lines come back on its standard
 * output. The parent piles that output up in a string and parses it anew at each query, so boxes()
 * and faults() can be asked repeatedly. In the child, the box handler and the pre-routine have to
 * be in place before runProgram, because a box or the application object may come at once.
 */
#include "programdriver.h"

#include "messagebox.h"
#include "startup.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace brelo::test {

namespace {

// Hidden windows are found too, since only the object name is compared; null when none has it.
QWidget *topLevel(const QString &name)
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == name)
            return window;
    return nullptr;
}

void say(const QString &line)
{
    // Standard output is a pipe here and thus fully buffered: without the flush the parent would
    // wait for lines still held in the child, and _Exit could drop them.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void obey(const QString &line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    // The window is looked up before the command word is examined, so an unknown command without a
    // valid window is reported as "no window in".
    QWidget *window = words.size() > 1 ? topLevel(words[1]) : nullptr;
    if (!window) {
        say(QStringLiteral("fault\tno window in: ") + line);
        return;
    }
    if (words[0] == QLatin1String("click") && words.size() == 3) {
        auto *button = window->findChild<QAbstractButton *>(words[2]);
        if (button && button->isVisible() && button->isEnabled())
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        else
            say(QStringLiteral("fault\tcannot click: ") + line);
    } else if (words[0] == QLatin1String("trigger") && words.size() == 3) {
        auto *action = window->findChild<QAction *>(words[2]);
        // Triggering a disabled action does nothing and says nothing, so the check is what turns
        // it into a fault the test can see.
        if (action && action->isEnabled())
            action->trigger();
        else
            say(QStringLiteral("fault\tcannot trigger: ") + line);
    } else if (words[0] == QLatin1String("close")) {
        window->close();
    } else {
        say(QStringLiteral("fault\tunknown command: ") + line);
    }
}

void listenToStandardInput()
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        // Holds an unfinished line between reads: if "close A\nclo" arrives and then "se B\n", the
        // first read obeys "close A" and the second "close B".
        static QByteArray pending;
        char buffer[512];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero is the end of the input and a negative count a read error; both end the process
        // without destructors or exit handlers.
        if (got <= 0)
            std::_Exit(3);
        pending.append(buffer, int(got));
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(pending.left(end));
            // The line leaves the buffer before it is obeyed, so a nested event loop started by
            // the command cannot obey it again.
            pending.remove(0, end + 1);
            obey(line);
        }
    });
}

QString iconName(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::None: return QStringLiteral("none");
    case BoxIcon::Error: return QStringLiteral("error");
    case BoxIcon::Warning: return QStringLiteral("warning");
    }
    return {};
}

void whenTheLoopRuns()
{
    // Called while the application object is being constructed; the queued call runs once
    // the program has entered its message loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            // The notifier cannot fire until this call returns to the loop, so "ready" is printed
            // even when the input is already at its end; runAsOtherUser relies on that.
            listenToStandardInput();
            say(QStringLiteral("ready"));
        },
        Qt::QueuedConnection);
}

} // namespace

int runDrivenProgram(int, char **argv)
{
    // Returns an answer without showing anything, so no box blocks the child waiting for a user.
    setMessageBoxHandler([](const BoxRequest &request) {
        QStringList visible;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible())
                visible << window->objectName();
        QString text = request.text;
        // Keeps a box on one line and its text in one field: a line break becomes a backslash and
        // an n. The parent does not turn these back, so tests see the escaped text.
        text.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\t'), QLatin1String("\\t"));
        say(QStringList{QStringLiteral("box"), request.caption, iconName(request.icon),
                        request.owner ? request.owner->objectName() : QStringLiteral("-"),
                        visible.join(QLatin1Char(',')), text}
                .join(QLatin1Char('\t')));
        return BoxAnswer::Ok;
    });
    qAddPreRoutine(whenTheLoopRuns);
    // The program takes no arguments: it gets its own name only.
    char *programArguments[] = {argv[0], nullptr};
    return runProgram(1, programArguments);
}

DrivenProgram::DrivenProgram(const QString &folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(folder);
    // The child is this very test executable, so its main must recognise --driven-program. A
    // failed start shows up later, as false from waitReady().
    m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--driven-program")});
    m_process.waitForStarted();
}

DrivenProgram::~DrivenProgram()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel(); // the child ends itself when its input closes
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
}

void DrivenProgram::collect()
{
    // Reading empties the process's buffers, so the accumulated strings are the only copy of what
    // the child wrote.
    m_output += QString::fromUtf8(m_process.readAllStandardOutput());
    m_errors += QString::fromUtf8(m_process.readAllStandardError());
}

bool DrivenProgram::waitReady()
{
    for (;;) {
        collect();
        // Looked for before the state is checked, so a child that became ready and has already
        // ended still counts as ready.
        if (m_output.split(QLatin1Char('\n')).contains(QStringLiteral("ready")))
            return true;
        if (m_process.state() == QProcess::NotRunning)
            return false;
        // The wait also fails when the child ends; in that case the loop goes round once more to
        // collect its last output. The 30 seconds limit one silence, not the whole start-up, as
        // new output begins a new wait.
        if (!m_process.waitForReadyRead(30000) && m_process.state() != QProcess::NotRunning)
            return false;
    }
}

void DrivenProgram::send(const QString &command)
{
    m_process.write(command.toUtf8() + '\n');
    m_process.waitForBytesWritten();
}

int DrivenProgram::waitExit()
{
    // A child that is still running at the limit is left running; the destructor ends it.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(30000)) {
        collect();
        return -1;
    }
    collect();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QList<QStringList> DrivenProgram::boxes()
{
    collect();
    QList<QStringList> result;
    for (const QString &line : m_output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("box\t")))
            result << line.split(QLatin1Char('\t')).mid(1);
    return result;
}

QStringList DrivenProgram::faults()
{
    collect();
    QStringList result;
    for (const QString &line : m_output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("fault\t")))
            result << line.mid(6);
    return result;
}

OtherUserRun runAsOtherUser(unsigned user, const QString &folder, const QString &runtime)
{
    OtherUserRun run;
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        run.why = QStringLiteral("setpriv is needed to run the program as another user");
        return run;
    }
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The inherited folders belong to the calling user, so both variables are pointed at the given
    // one.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("HOME"), runtime);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder);
    program.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=%1").arg(user), QStringLiteral("--regid=%1").arg(user),
                   QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                   QStringLiteral("--driven-program")});
    if (!program.waitForStarted(30000)) {
        run.why = QStringLiteral("setpriv did not start");
        return run;
    }
    // The child meets the end of its input once its loop runs, so a start that succeeds gives exit
    // status 3.
    program.closeWriteChannel();
    const bool ended = program.waitForFinished(60000);
    const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("box\t")))
            run.boxLines << line;
    }
    // A box alone is enough, because a program stopped at start-up never prints "ready".
    run.ran = !run.boxLines.isEmpty() || lines.contains(QStringLiteral("ready"));
    if (!run.ran)
        run.why = QStringLiteral("the program could not run as another user: ") + QString::fromUtf8(program.readAllStandardError());
    if (ended && program.exitStatus() == QProcess::NormalExit)
        run.exitCode = program.exitCode();
    else
        program.kill();
    return run;
}

bool endsAtStartUp(const QString &folder, QString *text)
{
    DrivenProgram program(folder);
    if (program.waitReady()) {
        qWarning("the program started");
        return false;
    }
    const int status = program.waitExit();
    const QList<QStringList> boxes = program.boxes();
    // A child that hung rather than ended gives status -1 and fails here too.
    if (status != 1 || boxes.size() != 1) {
        qWarning("exit status %d after %d boxes", status, int(boxes.size()));
        return false;
    }
    const QStringList &box = boxes[0];
    // value() yields an empty string for a missing field, so a short line fails the comparison
    // instead of asserting.
    if (box.value(0) != QLatin1String("Erreur d'application") || box.value(1) != QLatin1String("error")
        || box.value(2) != QLatin1String("-") || !box.value(3).isEmpty()) {
        qWarning("not the start-up error box: %s", qPrintable(box.join(QLatin1Char('|'))));
        return false;
    }
    *text = box.value(4);
    return true;
}

} // namespace brelo::test
