// The look of the four windows at their given places and sizes: every caption a user reads
// fits its control at the control's font and style, no label lies under another control,
// and no control runs out of its parent.
#include "aboutbox.h"
#include "appfixture.h"
#include "layoutprobe.h"
#include "mainwindow.h"
#include "registerwindow.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLocale>
#include <QSet>
#include <QStyle>
#include <QTest>

using namespace brelo;
using namespace brelo::test;

class tst_layout : public QObject
{
    Q_OBJECT

    AppFixture *m_app = nullptr;

    QList<QWidget *> windows() const
    {
        return {m_app->form1(), m_app->form2(), m_app->form3(), m_app->form4()};
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        m_app = new AppFixture;
        QVERIFY(m_app->start());
        // Shown once each, so that every window is polished as the user first sees it.
        for (QWidget *window : windows())
            QVERIFY(AppFixture::showAndWait(window));
    }

    void cleanupTestCase()
    {
        delete m_app;
        m_app = nullptr;
    }

    // The rows below come from the windows themselves; make sure they are all there, so that
    // a window whose controls went missing cannot pass with no rows.
    void everyWindowMeasured_data()
    {
        QTest::addColumn<QString>("tag");
        for (const char *tag : {"Form1/GroupBox2", "Form1/Label7", "Form1/Button2", "Form2/Enregistrement",
                                "Form2/Button10", "Form2/GroupBox7", "Form2/Label22", "Form2/Button8",
                                "Form3/Annuler", "Form3/Label13", "Form3/Button21", "Form4/Label1",
                                "Form4/Button1", "Form2/RechercheAnneeEdit"})
            QTest::newRow(tag) << QString::fromLatin1(tag);
    }
    void everyWindowMeasured()
    {
        QFETCH(QString, tag);
        QSet<QString> tags;
        for (QWidget *window : windows())
            for (const Caption &caption : captionsOf(window)) {
                QVERIFY2(!tags.contains(caption.tag), qPrintable(caption.tag + QStringLiteral(" twice")));
                tags.insert(caption.tag);
            }
        QVERIFY(tags.contains(tag));
        // Nothing ever shows the hidden total commands' buttons: nobody reads them.
        QVERIFY(!tags.contains(QStringLiteral("Form2/resultat")));
    }

    // Measurements are made with the font the user gets: fontconfig resolves the same face
    // under the offscreen platform as under an X server.
    void fontsResolved_data() { captions_data(); }
    void fontsResolved()
    {
        QFETCH(QWidget *, widget);
        QCOMPARE(QFontInfo(widget->font()).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(QFontInfo(widget->font()).pixelSize(), widget->font().pixelSize());
    }

    void captionFits_data() { captions_data(); }
    void captionFits()
    {
        QFETCH(QWidget *, widget);
        QFETCH(QString, text);
        const QString problem = captionProblem(widget, text);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void labelUncovered_data()
    {
        QTest::addColumn<QWidget *>("widget");
        for (QWidget *window : windows())
            for (const Caption &caption : captionsOf(window))
                if (qobject_cast<QLabel *>(caption.widget))
                    QTest::newRow(qPrintable(caption.tag)) << caption.widget;
    }
    void labelUncovered()
    {
        QFETCH(QWidget *, widget);
        const QString problem = coverProblem(widget);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void insideParent_data()
    {
        QTest::addColumn<QWidget *>("widget");
        for (QWidget *window : windows())
            for (const Placed &control : controlsOf(window))
                QTest::newRow(qPrintable(control.tag)) << control.widget;
    }
    void insideParent()
    {
        QFETCH(QWidget *, widget);
        const QString problem = placeProblem(widget);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

private:
    void captions_data()
    {
        QTest::addColumn<QWidget *>("widget");
        QTest::addColumn<QString>("text");
        for (QWidget *window : windows())
            for (const Caption &caption : captionsOf(window))
                QTest::newRow(qPrintable(caption.tag)) << caption.widget << caption.text;
    }
};

QTEST_MAIN(tst_layout)
#include "tst_layout.moc"
