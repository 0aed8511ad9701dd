// The windows on a screen scaled by 2 (QT_SCALE_FACTOR=2, as on a high-density display):
// the same layout in device-independent pixels, drawn twice as large, every caption still
// inside its control.
#include "aboutbox.h"
#include "appfixture.h"
#include "layoutprobe.h"
#include "mainwindow.h"
#include "registerwindow.h"

#include <QApplication>
#include <QLocale>
#include <QPixmap>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <cstring>

using namespace brelo;
using namespace brelo::test;

namespace {

// Asked of this same program at scale 1: the layout to compare with.
constexpr const char geometryArgument[] = "--print-geometry";

// The order counts: drawnTwiceAsLarge picks a window by its index here, and sameLayout pairs the
// lines of two processes by position.
QList<QWidget *> windowsOf(const AppFixture &app)
{
    return {app.form1(), app.form2(), app.form3(), app.form4()};
}

// Runs in the child process that initTestCase starts. A window that fails to show gives exit code
// 1, which the parent checks before it uses the output.
int printGeometry()
{
    AppFixture app;
    if (!app.start())
        return 1;
    for (QWidget *window : windowsOf(app))
        if (!AppFixture::showAndWait(window))
            return 1;
    for (const QString &line : geometryLines(windowsOf(app)))
        std::printf("%s\n", qPrintable(line));
    return 0;
}

} // namespace

// Qt Test calls initTestCase first, and the data functions rely on the m_app and m_unscaled it
// fills.
class tst_scale : public QObject
{
    Q_OBJECT

    AppFixture *m_app = nullptr;
    QStringList m_unscaled;

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QCOMPARE(qApp->devicePixelRatio(), 2.0);

        // Qt applies the scale factor when the application object is built, so one process cannot
        // show both layouts; a second one supplies the unscaled lines.
        QProcess unscaled;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // main has already put 2 into this process's environment, and the child would inherit it
        // without this override.
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1"));
        unscaled.setProcessEnvironment(environment);
        unscaled.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(geometryArgument)});
        QVERIFY(unscaled.waitForFinished(60000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(unscaled.exitStatus(), QProcess::NormalExit);
        QCOMPARE(unscaled.exitCode(), 0);
        // The output ends with a newline, so keeping empty parts would add a blank last entry and
        // upset the count compared in sameLayout_data.
        m_unscaled = QString::fromUtf8(unscaled.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(m_unscaled.size() > 250);

        m_app = new AppFixture;
        QVERIFY(m_app->start());
        for (QWidget *window : windowsOf(*m_app))
            QVERIFY(AppFixture::showAndWait(window));
    }

    void cleanupTestCase()
    {
        // Also runs when initTestCase failed early; deleting a null pointer does nothing.
        delete m_app;
        m_app = nullptr;
    }

    // Drawn at twice the pixels: a window's picture is twice its size in each direction.
    void drawnTwiceAsLarge_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < 4; ++i)
            QTest::newRow(qPrintable(QStringLiteral("Form%1").arg(i + 1))) << i;
    }
    void drawnTwiceAsLarge()
    {
        QFETCH(int, index);
        QWidget *window = windowsOf(*m_app).at(index);
        QCOMPARE(window->devicePixelRatioF(), 2.0);
        const QPixmap picture = window->grab();
        // The pixmap's size is in physical pixels, the window's in device-independent ones: a 400
        // by 300 window must give 800 by 600.
        QCOMPARE(picture.size(), window->size() * 2);
    }

    // Every control keeps its place and size in device-independent pixels.
    void sameLayout_data()
    {
        QTest::addColumn<QString>("unscaled");
        QTest::addColumn<QString>("scaled");
        const QStringList scaled = geometryLines(windowsOf(*m_app));
        // A mismatch returns before any row is added, so the loop cannot index past the end of
        // m_unscaled.
        QCOMPARE(scaled.size(), m_unscaled.size());
        for (int i = 0; i < scaled.size(); ++i)
            QTest::newRow(qPrintable(m_unscaled.at(i).section(QLatin1Char(' '), 0, 0)))
                << m_unscaled.at(i) << scaled.at(i);
    }
    void sameLayout()
    {
        QFETCH(QString, unscaled);
        QFETCH(QString, scaled);
        QCOMPARE(scaled, unscaled);
    }

    // The rows hold plain widget pointers, so the windows must live until cleanupTestCase.
    void captionFits_data()
    {
        QTest::addColumn<QWidget *>("widget");
        QTest::addColumn<QString>("text");
        for (QWidget *window : windowsOf(*m_app))
            for (const Caption &caption : captionsOf(window))
                QTest::newRow(qPrintable(caption.tag)) << caption.widget << caption.text;
    }
    void captionFits()
    {
        QFETCH(QWidget *, widget);
        QFETCH(QString, text);
        const QString problem = captionProblem(widget, text);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

int main(int argc, char **argv)
{
    const bool geometryOnly = argc > 1 && std::strcmp(argv[1], geometryArgument) == 0;
    // Must come before QApplication is constructed, or the factor has no effect on this run.
    if (!geometryOnly)
        qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    if (geometryOnly)
        return printGeometry();
    tst_scale test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scale.moc"
