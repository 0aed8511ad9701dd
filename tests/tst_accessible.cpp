// What a screen reader says for the controls of the four windows: every box, button and grid
// has an accessible name, none the same as another's of its window, so that the two halves'
// boxes and the four "Filtrer" buttons of a register window are told apart.
#include "aboutbox.h"
#include "appfixture.h"
#include "mainwindow.h"
#include "registerwindow.h"

#include <QAccessible>
#include <QHash>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace brelo;
using namespace brelo::test;

namespace {

// The window's boxes, buttons and grids, hidden ones included (the panels open later).
QList<QWidget *> controlsOf(QWidget *window)
{
    QList<QWidget *> controls;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // A grid's own parts (headers, corner button, scroll bars) are the grid's business.
        if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QPushButton *>(widget)
            || (qobject_cast<QTableView *>(widget)))
            controls << widget;
    }
    return controls;
}

QString spoken(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

} // namespace

class tst_accessible : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppFixture> m_app;

    QWidget *window(const QString &name) const
    {
        for (QWidget *w : {static_cast<QWidget *>(m_app->form1()), static_cast<QWidget *>(m_app->form2()),
                           static_cast<QWidget *>(m_app->form3()), static_cast<QWidget *>(m_app->form4())})
            if (w->objectName() == name)
                return w;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        m_app = std::make_unique<AppFixture>();
        QVERIFY(m_app->start());
    }

    void cleanupTestCase() { m_app.reset(); }

    void everyControlNamedOnce_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("controls"); // so that a window that lost its controls cannot pass
        QTest::newRow("main window") << QStringLiteral("Form1") << 9;
        QTest::newRow("regular register") << QStringLiteral("Form2") << 2 * 33 + 5;
        QTest::newRow("irregular register") << QStringLiteral("Form3") << 2 * 33 + 5;
        QTest::newRow("about box") << QStringLiteral("Form4") << 1;
    }
    void everyControlNamedOnce()
    {
        QFETCH(QString, form);
        QFETCH(int, controls);
        QWidget *w = window(form);
        QVERIFY(w);
        const QList<QWidget *> found = controlsOf(w);
        QCOMPARE(found.size(), controls);
        QHash<QString, QString> owners; // accessible name -> object name
        for (QWidget *control : found) {
            const QString name = spoken(control);
            QVERIFY2(!name.trimmed().isEmpty(), qPrintable(control->objectName()));
            QCOMPARE(control->accessibleName(), name);
            QVERIFY2(!owners.contains(name),
                     qPrintable(QStringLiteral("%1 and %2 are both \"%3\"")
                                    .arg(owners.value(name), control->objectName(), name)));
            owners.insert(name, control->objectName());
        }
    }

    // The label beside the box, or the button's caption told apart, then the half.
    void namesSayLabelAndHalf_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("name");
        auto add = [](const char *form, const char *object, const QString &name) {
            QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(QLatin1String(form), QLatin1String(object))))
                << QString::fromLatin1(form) << QString::fromLatin1(object) << name;
        };
        add("Form1", "MoisEdit", QStringLiteral("Mois de la consultation"));
        add("Form1", "Edit3", QStringLiteral("Solde restant pour le mois entré"));
        add("Form1", "Button2", QStringLiteral("Quitter"));
        add("Form2", "RechercheAnneeEdit", QStringLiteral("Année du filtre, entrées régulières"));
        add("Form2", "RechercheMoisEdit2", QStringLiteral("Mois du filtre, sorties régulières"));
        // The four "Filtrer" buttons of each register window.
        add("Form2", "Button9", QStringLiteral("Filtrer par année, entrées régulières"));
        add("Form2", "filtrermois", QStringLiteral("Filtrer par mois, entrées régulières"));
        add("Form2", "Button6", QStringLiteral("Filtrer par année, sorties régulières"));
        add("Form2", "Button7", QStringLiteral("Filtrer par mois, sorties régulières"));
        add("Form3", "Button9", QStringLiteral("Filtrer par année, entrées irrégulières"));
        add("Form3", "Button7", QStringLiteral("Filtrer par mois, sorties irrégulières"));
        add("Form3", "OperationEdit2", QStringLiteral("Opération, sorties irrégulières"));
        add("Form3", "CopieAnn1Edit", QStringLiteral("Année source de la copie, entrées irrégulières"));
        add("Form2", "TotalEdit2", QStringLiteral("Total, sorties régulières"));
        add("Form2", "DBGrid1", QStringLiteral("Enregistrements, entrées régulières"));
        add("Form3", "Button21", QStringLiteral("Entrées / Sorties Régulières"));
        add("Form4", "Button1", QStringLiteral("Fermer la fenêtre A propos"));
    }
    void namesSayLabelAndHalf()
    {
        QFETCH(QString, form);
        QFETCH(QString, object);
        QFETCH(QString, name);
        QWidget *w = window(form);
        QVERIFY(w);
        QWidget *control = AppFixture::widget(w, qPrintable(object));
        QVERIFY(control);
        QCOMPARE(spoken(control), name);
    }
};

QTEST_MAIN(tst_accessible)
#include "tst_accessible.moc"
