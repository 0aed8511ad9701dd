// Hostile input through the windows: in every box of every panel of the four register
// halves, and in the main window's consultation boxes, a text of 100,000 characters,
// quotes, an SQL injection, control characters, right-to-left text, emoji and format
// strings, typed or pasted as a user does. Labels are stored exactly (cut at 255
// characters), numbers are refused with the system's messages, every record of the four
// tables is kept, and nothing crashes or hangs.

#include "appfixture.h"
#include "fixtures.h"
#include "halfcases.h"
#include "recorder.h"

#include "errors.h"
#include "mainwindow.h"
#include "numbers.h"
#include "registerwindow.h"
#include "table.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <sqlite3.h>

using namespace brelo;
using namespace brelo::test;

namespace {

// ---- The texts ----

struct Hostile
{
    const char *tag;
    QString text;
    bool pasted; // pasted from the clipboard; otherwise typed key by key
};

QString longText()
{
    const QList<uint> pattern = QStringLiteral("Électricité 💶 l'eau \"x\" ; ").toUcs4();
    QList<uint> out;
    out.reserve(100000);
    while (out.size() < 100000)
        out << pattern.at(out.size() % pattern.size());
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(out.constData()), out.size());
}

const QList<Hostile> &hostileTexts()
{
    static const QList<Hostile> texts{
        {"100000 characters", longText(), true},
        {"quotes", QStringLiteral("l'eau \"potable\" ''' \"\" '"), false},
        {"sql", QStringLiteral("'; DROP TABLE operations; --"), false},
        {"control characters", QStringLiteral("a\tb\nc\rd\x01\x1b[31m\x7f") + QChar(u'\0') + QStringLiteral("e"), true},
        {"right to left", QStringLiteral("\u202Eفاتورة الكهرباء\u202C שכר דירה \u200F2005"), false},
        {"emoji", QStringLiteral("💶🏠👨‍👩‍👧‍👦🇫🇷") + QString(QStringLiteral("😀")).repeated(300), true},
        {"format strings", QStringLiteral("%s%n%d {0} \\ ${HOME} <b>gras</b> &amp; %1"), false},
    };
    return texts;
}

// A label keeps its first 255 characters.
QString cut255(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() <= 255)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), 255);
}

// ---- The halves ----

// The boxes of a half, each with what a hostile text in it must lead to.
enum class Box {
    Operation, Annee, Mois, Valeur, Flag,
    SourceYear, SourceMonth, DestYear, DestMonth,
    FilterYear, FilterMonth, TotalYear, TotalMonth, TotalFlag
};
constexpr Box allBoxes[] = {Box::Operation, Box::Annee, Box::Mois, Box::Valeur, Box::Flag,
                            Box::SourceYear, Box::SourceMonth, Box::DestYear, Box::DestMonth,
                            Box::FilterYear, Box::FilterMonth, Box::TotalYear, Box::TotalMonth, Box::TotalFlag};

const char *boxName(const HalfNames &n, Box b)
{
    switch (b) {
    case Box::Operation: return n.operation;
    case Box::Annee: return n.annee;
    case Box::Mois: return n.mois;
    case Box::Valeur: return n.valeur;
    case Box::Flag: return n.flag;
    case Box::SourceYear: return n.sourceYear;
    case Box::SourceMonth: return n.sourceMonth;
    case Box::DestYear: return n.destYear;
    case Box::DestMonth: return n.destMonth;
    case Box::FilterYear: return n.filterYear;
    case Box::FilterMonth: return n.filterMonth;
    case Box::TotalYear: return n.totalYear;
    case Box::TotalMonth: return n.totalMonth;
    case Box::TotalFlag: return n.totalFlag;
    }
    return "";
}

const QList<Row> &startRows()
{
    static const QList<Row> rows{row(QStringLiteral("Salaire"), 2005.0, 3.0, 1500.25, true),
                                 row(QStringLiteral("Prime"), 2005.0, 3.0, 200.0, false),
                                 row(QStringLiteral("Loyer"), 2005.0, 4.0, -700.0, QVariant())};
    return rows;
}

QList<Row> bystander(const QString &file)
{
    return {row(QStringLiteral("Témoin ") + file, 2005.0, 3.0, 1.0, true)};
}

// The labels of a table file, read with their byte length so that a NUL inside stays.
QStringList storedLabels(const QString &path, QString *integrity)
{
    QStringList labels;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW)
        *integrity = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "SELECT Operation FROM operations ORDER BY N", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        labels << QString::fromUtf8(text, sqlite3_column_bytes(s, 0));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return labels;
}

// The labels as the program itself reads them back at its next start.
QStringList labelsSeenByTheProgram(const QString &path, FlagField flag)
{
    Table t(QStringLiteral("Table1"), path, flag);
    t.open();
    QStringList labels;
    for (int row = 0; row < t.rowCount(); ++row)
        labels << t.cellText(row, Table::OperationColumn);
    return labels;
}

#define COMPARE_TEXT(actual, expected)                                                                               \
    do {                                                                                                             \
        const QString a_ = (actual), e_ = (expected);                                                                \
        QVERIFY2(a_ == e_, qPrintable(QStringLiteral("\n   actual (%1 chars) %2\n expected (%3 chars) %4")          \
                                          .arg(a_.size()).arg(a_.left(200)).arg(e_.size()).arg(e_.left(200))));      \
    } while (false)

} // namespace

class tst_hostile : public QObject
{
    Q_OBJECT

    AppFixture *m_app = nullptr;
    QWidget *m_window = nullptr;
    int m_cases = 0;
    int m_truncatedByTheBox = 0;

    QLineEdit *box(const char *name) const { return AppFixture::edit(m_window, name); }
    [[nodiscard]] bool click(const char *name) const { return AppFixture::click(m_window, name); }

    // Puts a text into a box as a user does: select what is there, then type the text key by
    // key, or paste it. Returns the box's text afterwards (a line edit keeps at most its
    // maximum length, and single-line: what it kept is what the commands get).
    QString put(const char *name, const Hostile &h)
    {
        QLineEdit *e = box(name);
        if (!e || !e->isVisible() || !e->isEnabled() || e->isReadOnly()) {
            qWarning("%s cannot be typed into", name);
            return {};
        }
        e->setFocus();
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_Delete);
        if (h.pasted) {
            QGuiApplication::clipboard()->setText(h.text);
            QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        } else {
            for (const uint c : h.text.toUcs4()) {
                if (c < 0x80)
                    QTest::keyClick(e, char(c));
                else
                    QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1),
                                        Qt::NoModifier);
            }
        }
        return e->text();
    }
    [[nodiscard]] bool typePlain(const char *name, const QString &text)
    {
        return put(name, Hostile{"", text, false}) == text;
    }

    // One error box, the default one, with this text; the recorder emptied for the next.
    void expectError(const QString &boxText)
    {
        QCOMPARE(m_app->boxes().count(), 1);
        COMPARE_TEXT(m_app->boxes().last().text, boxText);
        QCOMPARE(m_app->boxes().last().caption, QStringLiteral("Brelo Money"));
        QCOMPARE(m_app->boxes().last().icon, BoxIcon::Error);
        m_app->boxes().clear();
    }
    void expectNoBox()
    {
        QVERIFY2(m_app->boxes().count() == 0, qPrintable(m_app->boxes().texts().join(u'\n').left(300)));
    }

    // One hostile text in one box of a half, then what the panel's command makes of it.
    // Gives the label stored, if the case stores a record.
    void hostileInBox(const Place &place, Box b, const Hostile &h, int index, std::optional<QString> &stored)
    {
        const HalfNames &n = names(place.half);
        ++m_cases;
        const auto note = [&](const QString &inBox) {
            if (inBox != h.text)
                ++m_truncatedByTheBox;
            // The box keeps what it can hold (its maximum length, in UTF-16 units), control
            // characters included; the commands get exactly that.
            COMPARE_TEXT(inBox, h.text.left(box(boxName(n, b))->maxLength()));
        };
        switch (b) {
        case Box::Operation:
        case Box::Annee:
        case Box::Mois:
        case Box::Valeur:
        case Box::Flag: {
            if (!click(n.nouveau)) {
                QTest::qFail("Nouveau", __FILE__, __LINE__);
                return;
            }
            const QString label = QStringLiteral("Saisie %1").arg(index);
            if (!typePlain(n.operation, label) || !typePlain(n.annee, QStringLiteral("2010"))
                || !typePlain(n.mois, QStringLiteral("1")) || !typePlain(n.valeur, QStringLiteral("1,5"))
                || !typePlain(n.flag, QStringLiteral("Vrai"))) {
                QTest::qFail("the edit boxes", __FILE__, __LINE__);
                return;
            }
            const QString inBox = put(boxName(n, b), h);
            note(inBox);
            if (QTest::currentTestFailed() || !click(n.valider))
                return;
            if (b == Box::Operation || b == Box::Flag) {
                // A label is any text; a flag box that holds neither "Vrai" nor "True" is false.
                expectNoBox();
                stored = b == Box::Operation ? cut255(inBox) : label;
                m_expectedFlags << (b == Box::Operation);
            } else {
                const QString field = b == Box::Annee ? QStringLiteral("Annee") : b == Box::Mois ? QStringLiteral("Mois")
                                                                                                : QStringLiteral("Valeur");
                expectError(QStringLiteral("Valeur incorrecte pour le champ '%1'").arg(field));
                // "Annuler Modification" drops the record the failed save wrote into.
                if (!click(n.annuler))
                    QTest::qFail("Annuler Modification", __FILE__, __LINE__);
            }
            return;
        }
        case Box::SourceYear:
        case Box::SourceMonth:
        case Box::DestYear:
        case Box::DestMonth: {
            if (!click(n.copyButton) || !typePlain(n.sourceYear, QStringLiteral("2005"))
                || !typePlain(n.sourceMonth, QStringLiteral("3")) || !typePlain(n.destYear, QStringLiteral("2006"))
                || !typePlain(n.destMonth, QStringLiteral("3"))) {
                QTest::qFail("the copy panel", __FILE__, __LINE__);
                return;
            }
            const QString inBox = put(boxName(n, b), h);
            note(inBox);
            if (QTest::currentTestFailed() || !click(n.copyValider))
                return;
            if (b == Box::SourceYear || b == Box::SourceMonth)
                expectError(QStringLiteral("'%1' n'est pas une valeur en virgule flottante correcte.").arg(inBox));
            else
                expectError(QStringLiteral("Valeur incorrecte pour le champ '%1'").arg(b == Box::DestYear ? QStringLiteral("Annee") : QStringLiteral("Mois")));
            if (!click(copyCancelName(place)) || !click(n.unfilter))
                QTest::qFail("closing the copy panel", __FILE__, __LINE__);
            return;
        }
        case Box::FilterYear:
        case Box::FilterMonth: {
            if (!typePlain(n.filterYear, QStringLiteral("2005")) || !typePlain(n.filterMonth, QStringLiteral("3"))) {
                QTest::qFail("the filter panel", __FILE__, __LINE__);
                return;
            }
            const QString inBox = put(boxName(n, b), h);
            note(inBox);
            if (QTest::currentTestFailed() || !click(b == Box::FilterYear ? n.filterYearButton : n.filterMonthButton))
                return;
            expectError(QStringLiteral("'%1' n'est pas une valeur en virgule flottante correcte.").arg(inBox));
            if (!click(n.unfilter))
                QTest::qFail("Défiltrer", __FILE__, __LINE__);
            return;
        }
        case Box::TotalYear:
        case Box::TotalMonth:
        case Box::TotalFlag: {
            if (!typePlain(n.totalYear, QStringLiteral("2005")) || !typePlain(n.totalMonth, QStringLiteral("3"))
                || !typePlain(n.totalFlag, QStringLiteral("V"))) {
                QTest::qFail("the totals panel", __FILE__, __LINE__);
                return;
            }
            const QString inBox = put(boxName(n, b), h);
            note(inBox);
            if (QTest::currentTestFailed() || !click(n.calculer))
                return;
            if (b == Box::TotalFlag) {
                // No flag code: both flag values count.
                expectNoBox();
                COMPARE_TEXT(box(n.total)->text(), QStringLiteral("1700.25"));
            } else {
                expectError(QStringLiteral("'%1' n'est pas une valeur en virgule flottante correcte.").arg(inBox));
            }
            if (!click(n.totalsReset))
                QTest::qFail("X", __FILE__, __LINE__);
            return;
        }
        }
        return;
    }

    QList<bool> m_expectedFlags;

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        // The clipboard is the way a user brings in what cannot be typed.
        QGuiApplication::clipboard()->setText(QStringLiteral("probe"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("probe"));
    }
    void cleanupTestCase()
    {
        qInfo("%d hostile cases (%d texts in %d boxes of each half, and the consultation's boxes); "
              "%d texts were cut by the box that received them",
              m_cases, int(hostileTexts().size()), int(std::size(allBoxes)), m_truncatedByTheBox);
    }

    void everyBoxOfAHalf_data() { addPlaceRows(); }
    // One session: every hostile text in every box of the half, one after the other.
    void everyBoxOfAHalf()
    {
        QFETCH(Place, place);
        AppFixture app;
        m_app = &app;
        for (const QString &file : test::tableFiles())
            app.insert(file, file == tableFile(place) ? startRows() : bystander(file));
        QVERIFY(app.start());
        QVERIFY(openRegister(app, place.window));
        m_window = registerWindow(app, place.window);

        QStringList expectedLabels;
        for (const Row &r : startRows())
            expectedLabels << r.operation.toString();
        m_expectedFlags.clear();
        int index = 0;
        for (const Hostile &h : hostileTexts()) {
            for (Box b : allBoxes) {
                std::optional<QString> stored;
                hostileInBox(place, b, h, ++index, stored);
                if (QTest::currentTestFailed()) {
                    qWarning("failing case: %s, box %s, %s", qPrintable(placeTag(place)),
                             boxName(names(place.half), b), h.tag);
                    return;
                }
                if (stored)
                    expectedLabels << *stored;
            }
        }
        // The grid shows every record, the hostile labels among them.
        Table &table = place.window == Which::Form2 ? (place.half == Half::Incomes ? app.form2()->Table1() : app.form2()->Table2())
                                                    : (place.half == Half::Incomes ? app.form3()->Table1() : app.form3()->Table2());
        QCOMPARE(table.recordCount(), expectedLabels.size());
        app.stop();

        const QString path = app.path(tableFile(place));
        QString integrity;
        const QStringList labels = storedLabels(path, &integrity);
        QCOMPARE(integrity, QStringLiteral("ok"));
        QCOMPARE(labels.size(), expectedLabels.size());
        for (qsizetype i = 0; i < labels.size(); ++i)
            COMPARE_TEXT(labels[i], expectedLabels[i]);
        QCOMPARE(labelsSeenByTheProgram(path, place.half == Half::Incomes ? FlagField::Comptabilise : FlagField::Effectue),
                 labels);
        const QList<Row> rows = test::readRows(path);
        for (qsizetype i = 0; i < startRows().size(); ++i)
            QVERIFY2(rows[i] == startRows()[i], qPrintable(test::describe(rows[i])));
        for (qsizetype i = startRows().size(); i < rows.size(); ++i) {
            const Row &r = rows[i];
            QVERIFY2(r.annee == 2010.0 && r.mois == 1.0 && r.valeur == 1.5
                         && r.flag.toBool() == m_expectedFlags[i - startRows().size()],
                     qPrintable(test::describe(r)));
        }
        for (const QString &file : test::tableFiles()) {
            if (file != tableFile(place))
                QVERIFY2(test::readRows(app.path(file)) == bystander(file), qPrintable(file));
        }
    }

    // The consultation's boxes in the main window: the year and the month go into the
    // registers' filters, which refuse what is no number; the result boxes cannot be typed.
    void consultationBoxes()
    {
        AppFixture app;
        m_app = &app;
        for (const QString &file : test::tableFiles())
            app.insert(file, bystander(file));
        QVERIFY(app.start());
        m_window = app.form1();
        for (const Hostile &h : hostileTexts()) {
            for (const char *name : {"AnneeEdit", "MoisEdit"}) {
                ++m_cases;
                QVERIFY(typePlain("AnneeEdit", QStringLiteral("2005")));
                QVERIFY(typePlain("MoisEdit", QStringLiteral("3")));
                const QString inBox = put(name, h);
                QVERIFY(!inBox.isEmpty());
                QVERIFY(click("Button4"));
                expectError(QStringLiteral("'%1' n'est pas une valeur en virgule flottante correcte.").arg(inBox));
            }
            for (const char *name : {"Edit1", "Edit2", "Edit3"}) {
                QLineEdit *e = box(name);
                QVERIFY(e->isReadOnly());
                const QString before = e->text();
                e->setFocus();
                QTest::keyClicks(e, QStringLiteral("'; DROP"));
                QCOMPARE(e->text(), before);
            }
        }
        // With sound boxes again, the consultation runs on the records that are all there.
        QVERIFY(typePlain("AnneeEdit", QStringLiteral("2005")));
        QVERIFY(typePlain("MoisEdit", QStringLiteral("3")));
        QVERIFY(click("Button4"));
        expectNoBox();
        // Regular and irregular incomes booked (1 + 1) minus the outgoings done (1 + 1).
        QCOMPARE(box("Edit3")->text(), QStringLiteral("0.00"));
        app.stop();
        for (const QString &file : test::tableFiles())
            QVERIFY2(test::readRows(app.path(file)) == bystander(file), qPrintable(file));
    }
};

QTEST_MAIN(tst_hostile)
#include "tst_hostile.moc"
