// Grabs the four windows as a user sees them, with their panels open (the copy panels over
// the edit panels too) and a grid of twenty records after "Nouveau", into PNG files, to look at
// the program's look under a real X server:
//
//     xvfb-run -a env QT_QPA_PLATFORM=xcb build/tests/brelo-screenshots /tmp/brelo-shots
//     xvfb-run -a env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 build/tests/brelo-screenshots /tmp/brelo-shots/x2
#include "aboutbox.h"
#include "appfixture.h"
#include "fixtures.h"
#include "layoutprobe.h"
#include "mainwindow.h"
#include "registerwindow.h"
#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QTest>

#include <cstdio>

using namespace brelo;
using namespace brelo::test;

namespace {

QString outputFolder;
int failures = 0;

void shoot(QWidget *window, const QString &name)
{
    QApplication::processEvents();
    const QString file = QDir(outputFolder).filePath(name + QStringLiteral(".png"));
    if (!window->grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        ++failures;
        return;
    }
    std::printf("%s\n", qPrintable(file));
}

void must(bool done, const char *what)
{
    if (!done) {
        std::fprintf(stderr, "could not %s\n", what);
        ++failures;
    }
}

void fill(QWidget *window, const char *name, const QString &text)
{
    if (QLineEdit *edit = AppFixture::edit(window, name))
        AppFixture::type(edit, text);
    else
        ++failures;
}

// One register window: just shown, both edit panels open on a record, both copy panels open
// over them, then both totals computed.
void shootRegister(RegisterWindow *window, const QString &prefix)
{
    must(AppFixture::showAndWait(window), "show a register window");
    shoot(window, prefix + QStringLiteral("-created"));

    must(AppFixture::click(window, "Button10"), "open the income edit panel");
    must(AppFixture::click(window, "Button12"), "open the outgoing edit panel");
    shoot(window, prefix + QStringLiteral("-edit"));
    must(AppFixture::click(window, "Button2"), "close the income edit panel");
    must(AppFixture::click(window, "Button5"), "close the outgoing edit panel");

    must(AppFixture::click(window, "Button26"), "open the income copy panel");
    must(AppFixture::click(window, "Button3"), "open the outgoing copy panel");
    fill(window, "CopieMois1Edit", QStringLiteral("3"));
    fill(window, "CopieMois2Edit", QStringLiteral("4"));
    shoot(window, prefix + QStringLiteral("-copy"));

    // The edit panels opened under the copy panels: nothing of them may show through.
    must(AppFixture::click(window, "Button10"), "open the income edit panel under the copy panel");
    must(AppFixture::click(window, "Button12"), "open the outgoing edit panel under the copy panel");
    shoot(window, prefix + QStringLiteral("-stacked"));
    must(AppFixture::click(window, "Button2"), "close the income edit panel");
    must(AppFixture::click(window, "Button5"), "close the outgoing edit panel");

    fill(window, "TotalMoisEdit", QStringLiteral("3"));
    fill(window, "TotalMoisEdit2", QStringLiteral("3"));
    fill(window, "TotalBoolEdit2", QStringLiteral("F"));
    must(AppFixture::click(window, "Button11"), "compute the income total");
    must(AppFixture::click(window, "Button27"), "compute the outgoing total");
    fill(window, "RechercheMoisEdit", QStringLiteral("3"));
    shoot(window, prefix + QStringLiteral("-totals"));

    // More records than the grid shows: the new blank row must be whole at its bottom.
    must(AppFixture::click(window, "ButtonNouveau2"), "append an outgoing record");
    shoot(window, prefix + QStringLiteral("-nouveau"));
    must(AppFixture::click(window, "Button5"), "drop the new outgoing record");
    window->hide();
}

// The layout test's checks, here under the platform the program runs on.
void checkLayout(const QList<QWidget *> &windows)
{
    for (QWidget *window : windows) {
        for (const Caption &caption : captionsOf(window)) {
            for (const QString &problem : {captionProblem(caption.widget, caption.text), coverProblem(caption.widget)}) {
                if (!problem.isEmpty()) {
                    std::fprintf(stderr, "%s: %s\n", qPrintable(caption.tag), qPrintable(problem));
                    ++failures;
                }
            }
        }
        for (const Placed &control : controlsOf(window)) {
            const QString problem = placeProblem(control.widget);
            if (!problem.isEmpty()) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(control.tag), qPrintable(problem));
                ++failures;
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    setUpApplication(app);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/brelo-shots");
    if (!QDir().mkpath(outputFolder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outputFolder));
        return 1;
    }

    AppFixture fixture;
    const QList<Row> incomes{row(QStringLiteral("Salaire de mars, versement principal"), 2005, 3, 1850.5, true),
                             row(QStringLiteral("Allocations familiales"), 2005, 3, 245.3, false)};
    const QList<Row> outgoings{row(QStringLiteral("Loyer de l'appartement"), 2005, 3, 612.0, true),
                               row(QStringLiteral("Électricité et gaz"), 2005, 3, 98.75, false),
                               row(QStringLiteral("Assurance habitation"), 2005, 3, 23.4, false)};
    fixture.insert(QStringLiteral("entreregul.db"), incomes);
    fixture.insert(QStringLiteral("sortiesregul.db"), outgoings);
    fixture.insert(QStringLiteral("entreiregul.db"), {row(QStringLiteral("Prime exceptionnelle"), 2005, 3, 400.0, false)});
    QList<Row> manyOutgoings{row(QStringLiteral("Réparation voiture"), 2005, 3, 350.25, false)};
    for (int i = 1; i < 20; ++i)
        manyOutgoings.append(row(QStringLiteral("Dépense imprévue n° %1").arg(i), 2005, 3, 10.0 * i, i % 2 == 0));
    fixture.insert(QStringLiteral("sortiesiregul.db"), manyOutgoings);
    if (!fixture.start())
        return 1;

    MainWindow *form1 = fixture.form1();
    std::printf("platform %s, scale %g, window font %s\n", qPrintable(QGuiApplication::platformName()),
                form1->devicePixelRatioF(), qPrintable(QFontInfo(form1->font()).family()));
    shoot(form1, QStringLiteral("form1-created"));
    fill(form1, "MoisEdit", QStringLiteral("3"));
    must(AppFixture::click(form1, "Button4"), "run the consultation");
    shoot(form1, QStringLiteral("form1-consultation"));
    form1->hide();

    shootRegister(fixture.form2(), QStringLiteral("form2"));
    shootRegister(fixture.form3(), QStringLiteral("form3"));

    must(AppFixture::showAndWait(fixture.form4()), "show the about box");
    shoot(fixture.form4(), QStringLiteral("form4-about"));
    // Every window has been shown and laid out once by now.
    checkLayout({form1, fixture.form2(), fixture.form3(), fixture.form4()});

    for (const QString &text : fixture.boxes().texts())
        std::printf("message box: %s\n", qPrintable(text));
    fixture.stop();
    return failures == 0 ? 0 : 1;
}
