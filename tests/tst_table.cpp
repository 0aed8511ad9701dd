// The table component: moves, settling, append/edit/post/delete/close, field reads and
// writes, the filter text and switch, failed writes, batches, opening damaged files, and
// the grid model over it.

#include "errors.h"
#include "fixtures.h"
#include "gridmodel.h"
#include "table.h"
#include "tablefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using brelo::AppError;
using brelo::FlagField;
using brelo::Table;
namespace bt = brelo::test;

namespace {

// Under this locale the decimal separator is a comma, so 12.5 reads "12,5". It is the default
// locale at the start of a test; a test that needs a decimal point switches to kEnglish itself,
// and init() switches back before the next data row.
const QLocale kFrench(QLocale::French, QLocale::France);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Turns an expected failure into text that QCOMPARE can check. An action that raises nothing
// yields the marker "<no error>", so a missing error shows up as a difference in wording.
// Exceptions of other types are not caught here and end the test.
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const AppError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Splits at commas and drops empty parts, so L("") is an empty list and not a list holding one
// empty label. filterMatching depends on this: its check that the current row is -1 is chosen by
// view.isEmpty().
QStringList L(const char *csv)
{
    return QString::fromUtf8(csv).split(u',', Qt::SkipEmptyParts);
}

// Errors that concern the state of the table or its field names begin with the component name that
// make() passes to the constructor. Rejected values and failed opens carry no such prefix, so
// those tests compare the bare message.
QString table1(const QString &message)
{
    return QStringLiteral("Table1: ") + message;
}

// Everything a command can see of a table, as one comparable text.
QString snapshot(const Table &t)
{
    // Two equal snapshots mean that a refused operation left no visible trace. The cells come from
    // cellText, which shows pending values too, so a lost or half-applied pending change also
    // makes the text differ.
    QStringList parts;
    // The filter text is written verbatim inside the brackets. filterMatching replaces it there to
    // build the snapshot it expects after a change of text with the switch off.
    parts << QStringLiteral("state=%1").arg(int(t.state())) << QStringLiteral("modified=%1").arg(t.modified())
          << QStringLiteral("filter=[%1] %2").arg(t.filter()).arg(t.filtered())
          << QStringLiteral("current=%1").arg(t.currentRow()) << QStringLiteral("rows=%1").arg(t.rowCount());
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < Table::ColumnCount; ++c)
            cells << t.cellText(r, c);
        parts << cells.join(u'|');
    }
    return parts.join(u'\n');
}

// Walks rowCount() and not recordCount(), so a pending new record appears as one more label at the
// end. Callers that compare with stored records do so when no insert is pending.
QStringList viewLabels(const Table &t)
{
    QStringList labels;
    for (int r = 0; r < t.rowCount(); ++r)
        labels << t.cellText(r, Table::OperationColumn);
    return labels;
}

// Reads the file through the fixture and not through the Table, so it shows what was really
// written and not what the table holds in memory. The tests close their table first: an open table
// keeps the file locked, and closing also discards a record still pending.
QString storedLabels(const QString &path)
{
    QStringList labels;
    for (const bt::Row &r : bt::readRows(path))
        labels << r.operation.toString();
    return labels.join(u',');
}

// Runs a small script of table operations separated by " | ":
// first last next prior append edit post delete close drop on off,
// set:Field=text, bool:Field=true|false, filter:text, editN:n, deleteN:n (the record numbered n).
void run(Table &t, const QString &script)
{
    // Empty parts are skipped, so an empty script runs no step; "open on first" relies on that.
    // The separator is a bar with a blank on both sides, so no field value or filter in a script
    // may contain that sequence.
    for (const QString &raw : script.split(QStringLiteral(" | "), Qt::SkipEmptyParts)) {
        // Commands are recognised on the trimmed text, but the filter branch takes its argument
        // from raw, because blanks around a filter text belong to it and filter() must return
        // them. Values of set: and bool: come from the trimmed step and lose trailing blanks.
        const QString step = raw.trimmed();
        if (step == u"first") t.first();
        else if (step == u"last") t.last();
        else if (step == u"next") t.next();
        else if (step == u"prior") t.prior();
        else if (step == u"append") t.append();
        else if (step == u"edit") t.edit();
        else if (step == u"post") t.post();
        else if (step == u"delete") t.deleteRecord();
        else if (step == u"close") t.close();
        else if (step == u"drop") t.dropPendingOnSettle();
        else if (step == u"on") t.setFiltered(true);
        else if (step == u"off") t.setFiltered(false);
        else if (step.startsWith(u"filter:")) t.setFilter(raw.mid(raw.indexOf(u':') + 1));
        else if (step.startsWith(u"editN:")) t.editRecordNumbered(step.mid(6).toInt());
        else if (step.startsWith(u"deleteN:")) t.deleteRecordNumbered(step.mid(8).toInt());
        else if (step.startsWith(u"set:") || step.startsWith(u"bool:")) {
            // The first colon ends the command and the first equals sign ends the field name;
            // whatever follows belongs to the value. "set:Operation=a=b" thus sets Operation to
            // "a=b", and "set:Operation=" sets an empty text.
            const QString rest = step.mid(step.indexOf(u':') + 1);
            const QString field = rest.section(u'=', 0, 0);
            const QString value = rest.section(u'=', 1);
            if (step.startsWith(u"set:"))
                t.setFieldText(field, value);
            else
                t.setFieldBool(field, value == u"true");
        } else {
            // Aborts the program, because a misspelt step that was merely skipped could let a test
            // pass without doing what its script says.
            qFatal("unknown script step %s", qPrintable(step));
        }
    }
}

// Replaces one byte range of a file (the table must not be open).
void overwrite(const QString &path, qint64 offset, const QByteArray &bytes)
{
    // ReadWrite keeps the rest of the file; WriteOnly alone would truncate it before the patch. A
    // failing check here is recorded against the running test but returns from this helper only,
    // so the caller carries on.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(offset));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Builds files whose layout Table::createFile does not produce. sqlite3_open creates the file when
// it is missing, so the statement may start from nothing.
void execSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // The text SQLite returned is passed as the failure message, so a mistake in a test's SQL is
    // reported in SQLite's words and not just as a wrong code.
    QVERIFY2(rc == SQLITE_OK, error);
    sqlite3_close(db);
}

} // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data fills the rows for the
// slot of the same name, which then runs once per row. init() precedes each of those runs, so rows
// share neither files nor locale. The helpers above the slots build the tables.
class tst_table : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of the table that make() created last. Tests read the file through it after closing the
    // table, or act on the file while the table is open. A second call of make() in one test would
    // redirect it.
    QString m_path;

    // A fresh table file holding rows, opened as Table1.
    std::unique_ptr<Table> make(const QList<bt::Row> &rows, FlagField flag = FlagField::Comptabilise)
    {
        // The counter lives for the whole run and gives t1.db, t2.db and so on, so two tables made
        // in the same directory would not collide. createFile refuses a path that already exists.
        static int count = 0;
        m_path = m_dir->filePath(QStringLiteral("t%1.db").arg(++count));
        // The order matters: the file is created, filled through the fixture and only then opened,
        // since an open table holds its file against other connections. The flag must be the same
        // for creation and for the Table, or open() reports an unexpected structure.
        Table::createFile(m_path, flag);
        if (!rows.isEmpty())
            bt::insertRows(m_path, rows);
        // The rows get the numbers 1, 2, 3 in the order of the list, which is what the numbered
        // steps and the checks of N count on. After open() the current row is 0, or -1 when the
        // list is empty.
        auto t = std::make_unique<Table>(QStringLiteral("Table1"), m_path, flag);
        t->open();
        return t;
    }

    // Three records that cover the three flag states: true for A, false for B and never set for C.
    // A and B share month 3 while C is in month 4, so a month filter splits them; the year is 2005
    // for the three.
    static QList<bt::Row> abc()
    {
        return {bt::row(QStringLiteral("A"), 2005.0, 3.0, 10.0, true),
                bt::row(QStringLiteral("B"), 2005.0, 3.0, 20.5, false),
                bt::row(QStringLiteral("C"), 2005.0, 4.0, 30.0, QVariant())};
    }
    // Records that differ by label alone, in 2005 and month 3. A filter on ANNEE = '2005'
    // therefore shows them all and one on '1999' shows none, which lets the scripts choose between
    // a full and an empty view.
    static QList<bt::Row> labels(const QStringList &names)
    {
        QList<bt::Row> rows;
        for (const QString &n : names)
            rows << bt::row(n, 2005.0, 3.0, 1.0, true);
        return rows;
    }

private slots:
    void initTestCase() { QLocale::setDefault(kFrench); }
    // Several tests leave the default locale at English, so it is put back here and results do not
    // depend on the order of the tests. Replacing m_dir deletes the previous directory with its
    // files; the tables of the previous test were locals and are already gone.
    void init()
    {
        QLocale::setDefault(kFrench);
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // --- moves, settling, append, edit, post, delete ---

    void operations_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("current"); // Operation text read afterwards
        QTest::addColumn<int>("row");          // current row afterwards
        QTest::addColumn<QString>("stored");   // labels in the file after close

        const QStringList abc{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        const QStringList one{QStringLiteral("A")};
        const QStringList none;
        // Copies the C strings into QString values before it returns. That is why callers may pass
        // constData() of a temporary byte array, which lives until the end of the calling
        // statement.
        const auto add = [](const char *tag, const QStringList &records, const char *script, const char *current,
                            int row, const char *stored) {
            QTest::newRow(tag) << records << QString::fromUtf8(script) << QString::fromUtf8(current) << row
                               << QString::fromUtf8(stored);
        };
        // Rows are counted from 0 in the view: A is 0, B is 1 and C is 2. Row -1 stands for no
        // current record, as in an empty view or a closed table. Moves past either end stay on the
        // end record and raise nothing.
        add("open on first", abc, "", "A", 0, "A,B,C");
        add("next at last stays", abc, "last | next", "C", 2, "A,B,C");
        add("prior at first stays", abc, "prior", "A", 0, "A,B,C");
        add("next walks", abc, "next | next | next | next", "C", 2, "A,B,C");
        add("last then prior", abc, "last | prior", "B", 1, "A,B,C");
        add("empty view moves", none, "first | next | prior | last", "", -1, "");

        // Settling is what happens to a pending record before another operation. An untouched
        // insert is dropped and the current row falls back to the last record, then the move runs:
        // from row 3, settling lands on C at row 2 and prior ends on B at row 1. With next, the
        // move stays on C.
        add("blank new then prior", abc, "append | prior", "B", 1, "A,B,C");
        add("blank new then prior, one record", one, "append | prior", "A", 0, "A");
        add("blank new then next", abc, "append | next", "C", 2, "A,B,C");
        add("blank new then last", abc, "append | last", "C", 2, "A,B,C");
        add("blank new then first", abc, "append | first", "A", 0, "A,B,C");
        add("blank new on empty table then prior", none, "append | prior", "", -1, "");
        add("blank new then append", abc, "append | append", "", 3, "A,B,C");
        // Once a field is set, settling posts the insert. X becomes row 3, so prior leads to C at
        // row 2, while next finds no further record and stays on X. Compare with the blank cases
        // above, which end one row earlier or store nothing.
        add("written new is posted by a move", abc, "append | set:Operation=X | prior", "C", 2, "A,B,C,X");
        add("written new is posted by next", abc, "append | set:Operation=X | next", "X", 3, "A,B,C,X");
        add("unchanged edit is dropped", abc, "next | edit | first", "A", 0, "A,B,C");
        add("changed edit is posted", abc, "next | edit | set:Operation=Y | first", "A", 0, "A,Y,C");
        // The switch is off here, so the new text changes nothing in the view, yet the pending
        // record is still posted and stays current at row 3. Using the switch, in the next case,
        // goes to the first record as well.
        add("filter text settles", abc, "append | set:Operation=X | filter:ANNEE = '1999'", "X", 3, "A,B,C,X");
        add("filter switch settles", abc, "append | on", "A", 0, "A,B,C");
        // "drop" makes the next settling discard the pending record even though a field was set. X
        // disappears, the current row falls back to C and prior gives B.
        add("drop on settle, new", abc, "append | set:Operation=X | drop | prior", "B", 1, "A,B,C");
        add("drop on settle, edit", abc, "next | edit | set:Operation=Y | drop | last", "C", 2, "A,B,C");
        add("drop on settle, filter", abc, "append | set:Operation=X | drop | off", "A", 0, "A,B,C");
        // The mark concerns settling alone; an explicit post stores the record as usual.
        add("drop on settle, post still stores", abc, "append | set:Operation=X | drop | post", "X", 3, "A,B,C,X");
        // The mark dies with the record it was set for. The second append settles X by dropping
        // it, then Z, a new pending record without the mark, is posted by the move to first. A
        // mark that lingered would lose Z as well. The next case shows the same for edits.
        add("drop on settle ends with a new insert", abc,
            "append | set:Operation=X | drop | append | set:Operation=Z | first", "A", 0, "A,B,C,Z");
        add("drop on settle ends with a new edit", abc,
            "next | edit | set:Operation=Y | drop | first | next | edit | set:Operation=W | first", "A", 0, "A,W,C");

        add("append and post", abc, "append | set:Operation=X | post", "X", 3, "A,B,C,X");
        add("edit and post keeps the place", abc, "next | edit | set:Operation=Y | post", "Y", 1, "A,Y,C");
        add("edit in insert state does nothing", abc, "append | set:Operation=X | edit | post", "X", 3, "A,B,C,X");
        // With no record to edit, edit() starts an insert, so the following set and post store a
        // new record.
        add("edit on empty table inserts", none, "edit | set:Operation=X | post", "X", 0, "X");
        // The filter hides the three records, so edit() starts an insert here too. X gets the year
        // 2005, which a filter on 1999 does not show: the view stays empty, the row stays -1, and
        // the file still gains X after C.
        add("edit on empty view adds at the end", abc,
            "filter:ANNEE = '1999' | on | edit | set:Operation=X | set:Annee=2005 | post", "", -1, "A,B,C,X");
        add("post of a new record the view lets through", abc,
            "filter:ANNEE = '2005' | on | append | set:Operation=X | set:Annee=2005 | post", "X", 3, "A,B,C,X");
        // X is posted without a year and an empty year matches no constant, so it is hidden. The
        // current row goes to the last visible record, C, and not back to B, which was current
        // before the append.
        add("post of a new record the view hides", abc,
            "filter:ANNEE = '2005' | on | next | append | set:Operation=X | post", "C", 2, "A,B,C,X");
        // The edit moves B to 2006, out of the view. The record that followed it, C, slides into
        // row 1 and becomes current. When the hidden record was the last one, as in the next case,
        // the current row steps back to the new last record.
        add("post of an edit the view now hides", abc,
            "filter:ANNEE = '2005' | on | next | edit | set:Annee=2006 | post", "C", 1, "A,B,C");
        add("post of the last record the view now hides", abc,
            "filter:ANNEE = '2005' | on | last | edit | set:Annee=2006 | post", "B", 1, "A,B,C");

        // After a deletion the following record takes over the row number; after deleting the last
        // one the current row steps back; after deleting the only one it is -1.
        add("delete in the middle", abc, "next | delete", "C", 1, "A,C");
        add("delete the last", abc, "last | delete", "B", 1, "A,B");
        add("delete the only record", one, "delete", "", -1, "");
        // Deleting while an insert is pending just abandons the insert. No stored record is
        // removed, and the current row goes to the last record, C, although B was current before
        // the append.
        add("delete a pending new record", abc, "next | append | set:Operation=X | delete", "C", 2, "A,B,C");
        add("delete a pending new record on an empty table", none, "append | delete", "", -1, "");
        // The pending change is given up and the stored record itself is deleted: neither B nor Y
        // is left in the file.
        add("delete with a pending edit", abc, "next | edit | set:Operation=Y | delete", "C", 1, "A,C");
        add("delete in a filtered view", abc, "filter:OPERATION = 'B' | on | delete", "", -1, "A,C");

        // The edit panel's record, found by its number (A is 1, B 2, C 3) whatever the view.
        const char *onlyC = "filter:OPERATION = 'C' | on";
        // Prefixes a script with the filter that leaves C alone in the view, at row 0. A and B are
        // then reachable by their numbers but have no row.
        const auto withOnlyC = [&](const char *rest) { return QByteArray(onlyC) + " | " + rest; };
        // A visible record opened by its number becomes current: the row goes from 2 to 0, and the
        // post stays there.
        add("edit numbered becomes current", abc, "last | editN:1 | set:Operation=Y | post", "Y", 0, "Y,B,C");
        add("edit numbered hidden by the view", abc, withOnlyC("editN:1 | set:Operation=Y | post").constData(), "C", 0, "Y,B,C");
        // Record 1 is renamed to C and so enters the view. Being earlier in table order than
        // record 3, it takes row 0 of what is now a view of two records.
        add("edit numbered hidden, joins the view", abc, withOnlyC("editN:1 | set:Operation=C | post").constData(), "C", 0, "C,B,C");
        // The fields read the pending edit, hence Y, while the current row is still row 0, which
        // shows C. The record being edited has no row of its own. Closing without a post discards
        // Y.
        add("edit numbered hidden, pending in no row", abc, withOnlyC("editN:1 | set:Operation=Y").constData(), "Y", 0, "A,B,C");
        add("edit numbered settles a blank new record", abc, "append | editN:2 | set:Operation=Y | post", "Y", 1, "A,Y,C");
        // Asking again for the record already being edited must not settle it. The drop mark makes
        // this visible: if the second editN:2 settled, Y would be thrown away and the file would
        // read A,B,C.
        add("edit numbered keeps its own pending edit", abc, "editN:2 | set:Operation=Y | drop | editN:2 | post", "Y", 1,
            "A,Y,C");
        // The counterpart: asking for another record does settle. The marked edit of B is
        // discarded, and the post that follows concerns the unchanged record 3.
        add("edit numbered settles another pending edit", abc, "editN:2 | set:Operation=Y | drop | editN:3 | post", "C", 2,
            "A,B,C");
        add("delete numbered current", abc, "next | deleteN:2", "C", 1, "A,C");
        // Removing a record ahead of the current one shifts the row but not the record: C stays
        // current and its row goes from 2 to 1. Removing one behind it, as in the next case,
        // changes neither.
        add("delete numbered before the current", abc, "last | deleteN:1", "C", 1, "B,C");
        add("delete numbered after the current", abc, "deleteN:3", "A", 0, "A,B");
        add("delete numbered hidden by the view", abc, withOnlyC("deleteN:1").constData(), "C", 0, "B,C");
        add("delete numbered with its pending edit", abc, "editN:2 | set:Operation=Y | deleteN:2", "C", 1, "A,C");
        // The blank insert is settled first, which puts the current row on C at row 2; then A goes
        // and C becomes row 1.
        add("delete numbered settles a blank new record", abc, "append | deleteN:1", "C", 1, "B,C");
        // The plain delete acts on the current record C, not on the hidden record under edit. The
        // marked edit of A is discarded by the settling, so A keeps its label, and the view of C
        // alone becomes empty.
        add("delete settles a pending edit of a hidden record", abc, withOnlyC("editN:1 | set:Operation=Y | drop | delete").constData(),
            "", -1, "A,B");

        // close() does not settle: it discards a pending record even when fields were set. The
        // next case also closes twice, and the second call does nothing.
        add("close drops a new record", abc, "append | set:Operation=X | close", "", -1, "A,B,C");
        add("close drops an edit", abc, "edit | set:Operation=Y | close | close", "", -1, "A,B,C");
    }
    // Runs one script on a fresh table, checks where it ended, then closes and checks the file.
    // Because closing discards pending work, the stored labels show what was posted during the
    // script and nothing else.
    void operations()
    {
        QFETCH(QStringList, records);
        QFETCH(QString, script);
        QFETCH(QString, current);
        QFETCH(int, row);
        QFETCH(QString, stored);
        auto t = make(labels(records));
        run(*t, script);
        QCOMPARE(t->currentRow(), row);
        // Two of the scripts close the table themselves, and a closed table has no field to read,
        // so their "current" column stays unused. The close below is then a repeated one, which is
        // harmless.
        if (t->isOpen())
            QCOMPARE(t->fieldText(QStringLiteral("Operation")), current);
        t->close();
        QCOMPARE(storedLabels(m_path), stored);
    }

    void pendingNewRecordReads()
    {
        // While an insert is pending, rowCount() includes its row and recordCount() does not: on
        // an empty table they are 1 and 0, and the current row is 0.
        auto t = make({});
        t->append();
        QCOMPARE(t->recordCount(), 0);
        QVERIFY(t->insertState());
        QCOMPARE(t->state(), Table::State::Insert);
        QCOMPARE(t->rowCount(), 1);
        QCOMPARE(t->currentRow(), 0);
        // The number is assigned by the post, so until then N reads 0 as an integer and empty as
        // text. Numeric reads give 0 for an empty field; text reads keep "empty" distinct from
        // zero.
        QCOMPARE(t->fieldInteger(QStringLiteral("N")), 0);
        QCOMPARE(t->fieldFloat(QStringLiteral("Valeur")), 0.0);
        for (const char *field : {"Operation", "Annee", "Mois", "Valeur", "Comptabilise", "N"})
            QCOMPARE(t->fieldText(QString::fromLatin1(field)), QString());
        for (int c = 0; c < Table::ColumnCount; ++c)
            QCOMPARE(t->cellText(0, c), QString());

        // A pending record reads the values set so far, the stored ones stay untouched.
        t->setFieldText(QStringLiteral("Valeur"), QStringLiteral("12,50"));
        // The text was parsed to a number and is formatted again on reading, so "12,50" comes back
        // as "12,5". The grid cell and the field reader must agree on the same pending value.
        QCOMPARE(t->fieldText(QStringLiteral("Valeur")), QStringLiteral("12,5"));
        QCOMPARE(t->cellText(0, Table::ValeurColumn), QStringLiteral("12,5"));
        QCOMPARE(t->fieldFloat(QStringLiteral("Valeur")), 12.5);
        QCOMPARE(t->recordCount(), 0);
        QVERIFY(t->modified());
    }

    // Reading a field with no current record gives 0 or an empty text and raises nothing, whereas
    // delete and post are refused. The lower-case field name also checks that names are matched
    // without regard to case.
    void emptyViewReads()
    {
        auto t = make({});
        QCOMPARE(t->recordCount(), 0);
        QVERIFY(!t->insertState());
        QCOMPARE(t->currentRow(), -1);
        QCOMPARE(t->rowCount(), 0);
        QCOMPARE(t->fieldInteger(QStringLiteral("N")), 0);
        QCOMPARE(t->fieldFloat(QStringLiteral("Valeur")), 0.0);
        QCOMPARE(t->fieldText(QStringLiteral("Annee")), QString());
        QCOMPARE(t->fieldText(QStringLiteral("comptabilise")), QString());
        QCOMPARE(errorOf([&] { t->deleteRecord(); }), table1(QStringLiteral("Impossible d'effectuer cette opération sur un ensemble de données vide")));
        QCOMPARE(errorOf([&] { t->post(); }), table1(QStringLiteral("L'ensemble de données n'est pas en mode Edition ou Insertion")));
        // The refused operations must not leave the table half-way into another state.
        QCOMPARE(t->state(), Table::State::Browse);
    }

    void editReadsPendingValues()
    {
        auto t = make(abc());
        t->next();
        t->edit();
        QCOMPARE(t->state(), Table::State::Edit);
        // Entering edit state is not yet a change; modified() turns true when a field is set. This
        // is the difference that lets settling drop an untouched edit and post a changed one.
        QVERIFY(!t->modified());
        const int n = t->fieldInteger(QStringLiteral("N"));
        QCOMPARE(n, 2);
        t->setFieldText(QStringLiteral("Annee"), QStringLiteral("2010"));
        QCOMPARE(t->fieldText(QStringLiteral("Annee")), QStringLiteral("2010"));
        QCOMPARE(t->cellText(1, Table::AnneeColumn), QStringLiteral("2010"));
        QCOMPARE(t->fieldInteger(QStringLiteral("N")), n);
        t->post();
        QCOMPARE(t->fieldInteger(QStringLiteral("N")), n); // a rewrite keeps its number
        QCOMPARE(t->fieldText(QStringLiteral("Operation")), QStringLiteral("B"));
        t->close();
        // The whole record was written again, so the columns that were not set must come back as
        // they were: the amount 20.5 and the flag false, with the number still 2.
        const QList<bt::Row> rows = bt::readRows(m_path);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1].n, qint64(n));
        QCOMPARE(rows[1].annee.toDouble(), 2010.0);
        QCOMPARE(rows[1].valeur.toDouble(), 20.5);
        QCOMPARE(rows[1].flag.toBool(), false);
    }

    // --- field texts and setting fields ---

    void fieldTexts_data()
    {
        // The two text columns give the reading under each locale. Numbers change their separator
        // with the locale; the flag words Vrai and Faux do not. An empty number or flag reads as
        // an empty text, not as 0 or Faux.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("french");
        QTest::addColumn<QString>("english");
        QTest::newRow("whole year") << QVariant(2005.0) << "Annee" << "2005" << "2005";
        QTest::newRow("fraction") << QVariant(12.5) << "Valeur" << "12,5" << "12.5";
        QTest::newRow("negative") << QVariant(-3.25) << "Valeur" << "-3,25" << "-3.25";
        QTest::newRow("empty number") << QVariant() << "Mois" << "" << "";
        QTest::newRow("flag true") << QVariant(true) << "Comptabilise" << "Vrai" << "Vrai";
        QTest::newRow("flag false") << QVariant(false) << "Comptabilise" << "Faux" << "Faux";
        QTest::newRow("flag never set") << QVariant() << "Comptabilise" << "" << "";
    }
    // Puts the value in the one column under test and leaves the other columns empty. The second
    // reading uses the same open table after the locale change, so the text must be formatted at
    // the moment it is read, and the upper-case name must find the same field.
    void fieldTexts()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, field);
        QFETCH(QString, french);
        QFETCH(QString, english);
        bt::Row r = bt::row(QStringLiteral("X"), QVariant(), QVariant(), QVariant(), QVariant());
        if (field == u"Annee") r.annee = value;
        if (field == u"Mois") r.mois = value;
        if (field == u"Valeur") r.valeur = value;
        if (field == u"Comptabilise") r.flag = value;
        auto t = make({r});
        QCOMPARE(t->fieldText(field), french);
        QLocale::setDefault(kEnglish);
        QCOMPARE(t->fieldText(field.toUpper()), english);
    }

    // Numbers are parsed with the default locale in force, so "12,50" is accepted under French and
    // refused under English. Blanks around the number are ignored and an exponent is understood:
    // "1,5E3" gives 1500.
    void setFieldFromText_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::addColumn<QString>("readBack");
        const QString none;
        QTest::newRow("comma amount") << kFrench << "Valeur" << "12,50" << none << "12,5";
        QTest::newRow("blanks around a year") << kFrench << "Annee" << " 2005 " << none << "2005";
        QTest::newRow("exponent") << kFrench << "Valeur" << "1,5E3" << none << "1500";
        // A separator alone counts as 0, while an empty text is refused for a number field further
        // down. The two must not be merged into one "no digits" case.
        QTest::newRow("lone separator") << kFrench << "Mois" << "," << none << "0";
        QTest::newRow("point under French") << kFrench << "Annee" << "2005.0"
                                            << QStringLiteral("Valeur incorrecte pour le champ 'Annee'") << none;
        QTest::newRow("point under English") << kEnglish << "Valeur" << "12.50" << none << "12.5";
        QTest::newRow("comma under English") << kEnglish << "Valeur" << "12,50"
                                             << QStringLiteral("Valeur incorrecte pour le champ 'Valeur'") << none;
        QTest::newRow("empty amount") << kFrench << "Valeur" << ""
                                      << QStringLiteral("Valeur incorrecte pour le champ 'Valeur'") << none;
        // The message uses the declared spelling 'Mois' although the caller wrote "MOIS". For an
        // unknown field there is no declared spelling, so the name is quoted as it was given.
        QTest::newRow("letters, field named as declared") << kFrench << "MOIS" << "mars"
                                                          << QStringLiteral("Valeur incorrecte pour le champ 'Mois'") << none;
        // The largest double is about 1.8E308, so 1E400 has no finite value and is refused rather
        // than stored as infinity.
        QTest::newRow("beyond a double") << kFrench << "Valeur" << "1E400"
                                         << QStringLiteral("Valeur incorrecte pour le champ 'Valeur'") << none;
        // A flag set from text takes the word it is displayed with, Vrai. Filter constants use
        // True and False instead, as filterMatching shows.
        QTest::newRow("flag from text") << kFrench << "Comptabilise" << "Vrai" << none << "Vrai";
        QTest::newRow("flag from bad text") << kFrench << "Comptabilise" << "Oui"
                                            << QStringLiteral("Valeur incorrecte pour le champ 'Comptabilise'") << none;
        QTest::newRow("unknown field") << kFrench << "Montant" << "1" << table1(QStringLiteral("Champ 'Montant' non trouvé")) << none;
        QTest::newRow("N is read-only") << kFrench << "N" << "7" << table1(QStringLiteral("Impossible de modifier le champ 'N'")) << none;
    }
    void setFieldFromText()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QString, readBack);
        QLocale::setDefault(locale);
        auto t = make(abc());
        t->edit();
        // Sets one field first, so that a later refusal can be seen to keep earlier changes of the
        // same pending record.
        t->setFieldText(QStringLiteral("Operation"), QStringLiteral("before"));
        const QString before = snapshot(*t);
        if (error.isEmpty()) {
            t->setFieldText(field, text);
            QCOMPARE(t->fieldText(field), readBack);
        } else {
            QCOMPARE(errorOf([&] { t->setFieldText(field, text); }), error);
            QCOMPARE(snapshot(*t), before); // field, mark and earlier fields as they were
            QCOMPARE(t->fieldText(QStringLiteral("Operation")), QStringLiteral("before"));
        }
    }

    void setFieldOutsideEdit()
    {
        // Setting a field requires edit or insert state; a refused set does not start an edit by
        // itself.
        auto t = make(abc());
        QCOMPARE(errorOf([&] { t->setFieldText(QStringLiteral("Annee"), QStringLiteral("1")); }),
                 table1(QStringLiteral("L'ensemble de données n'est pas en mode Edition ou Insertion")));
        QCOMPARE(errorOf([&] { t->setFieldBool(QStringLiteral("Comptabilise"), true); }),
                 table1(QStringLiteral("L'ensemble de données n'est pas en mode Edition ou Insertion")));
        // The table was opened with the flag Comptabilise, so Effectue, the flag of the other
        // layout, counts as an unknown field even for reading.
        QCOMPARE(errorOf([&] { t->fieldText(QStringLiteral("Effectue")); }),
                 table1(QStringLiteral("Champ 'Effectue' non trouvé")));
        QCOMPARE(t->state(), Table::State::Browse);
    }

    // The label is limited to 255 characters, counted as Unicode code points and not as UTF-16
    // units. 255 emoji therefore survive whole although they occupy 510 units of a QString.
    void operationIsCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // outside the BMP: two UTF-16 units
        QTest::newRow("300 letters") << QString(300, u'a') << QString(255, u'a');
        QTest::newRow("255 letters kept whole") << QString(255, u'b') << QString(255, u'b');
        QTest::newRow("accented") << QString(300, QChar(0xE9)) << QString(255, QChar(0xE9));
        QString emojis, kept;
        for (int i = 0; i < 300; ++i)
            emojis += emoji;
        for (int i = 0; i < 255; ++i)
            kept += emoji;
        QTest::newRow("non-BMP characters count once") << emojis << kept;
        // 254 letters and one emoji make 255 characters in 256 units. A cut after 255 units would
        // leave half a surrogate pair at the end; counting code points keeps the first emoji and
        // drops the second.
        QTest::newRow("pair at the edge is never split")
            << QString(254, u'x') + emoji + emoji << QString(254, u'x') + emoji;
    }
    // The cut is made when the field is set, so the shortened text can be read before the post,
    // and the file must hold the same text.
    void operationIsCut()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        auto t = make({});
        t->append();
        t->setFieldText(QStringLiteral("Operation"), text);
        QCOMPARE(t->fieldText(QStringLiteral("Operation")), kept);
        t->post();
        t->close();
        QCOMPARE(bt::readRows(m_path).value(0).operation.toString(), kept);
    }

    // A label set to an empty text is stored as NULL, like the fields that were not set at all.
    // The amount is set so that the record has something to post.
    void emptyFieldsAreStoredEmpty()
    {
        auto t = make({});
        t->append();
        t->setFieldText(QStringLiteral("Operation"), QString());
        t->setFieldText(QStringLiteral("Valeur"), QStringLiteral("5"));
        t->post();
        t->close();
        const bt::Row r = bt::readRows(m_path).value(0);
        QVERIFY(r.operation.isNull());
        QVERIFY(r.annee.isNull());
        QVERIFY(r.mois.isNull());
        QVERIFY(r.flag.isNull());
        QCOMPARE(r.valeur.toDouble(), 5.0);
    }

    // --- N and durability ---

    // The number a post stored, for the copy that hands its last record to the edit panel;
    // a number that no record carries is refused without touching the table.
    void numberedRecords()
    {
        // No post has happened yet, so postedNumber() is 0. The new record is hidden by the filter
        // on C and cannot be found as the current one; postedNumber() still tells its number, 4.
        // Posting an edit reports the number of the edited record.
        auto t = make(abc());
        QCOMPARE(t->postedNumber(), 0);
        run(*t, QStringLiteral("filter:OPERATION = 'C' | on | append | set:Operation=X | post"));
        QCOMPARE(t->postedNumber(), 4);
        run(*t, QStringLiteral("editN:2 | set:Operation=Y | post"));
        QCOMPARE(t->postedNumber(), 2);
        // The snapshot is taken with the filter on. A lookup that fails must neither move the
        // current row nor change the state or the view.
        const QString before = snapshot(*t);
        QCOMPARE(errorOf([&] { t->editRecordNumbered(9); }), table1(QStringLiteral("Enregistrement N° 9 introuvable")));
        QCOMPARE(errorOf([&] { t->deleteRecordNumbered(0); }), table1(QStringLiteral("Enregistrement N° 0 introuvable")));
        QCOMPARE(snapshot(*t), before);
        t->close();
        QCOMPARE(storedLabels(m_path), QStringLiteral("A,Y,C,X"));
    }

    void numbersRiseAndAreNeverReused()
    {
        auto t = make({});
        // A, B and C get 1, 2 and 3, and the last post leaves C current. Deleting C and appending
        // D must give 4, since number 3 has been used.
        for (const char *label : {"A", "B", "C"})
            run(*t, QStringLiteral("append | set:Operation=%1 | post").arg(QLatin1String(label)));
        QCOMPARE(t->fieldInteger(QStringLiteral("N")), 3);
        t->deleteRecord(); // the last one
        run(*t, QStringLiteral("append | set:Operation=D | post"));
        QCOMPARE(t->fieldInteger(QStringLiteral("N")), 4);
        t->close();
        // The same rule across a reopen. The new session starts on A and deletes it, then deletes
        // D with the number 4. B with number 2 is now alone, so a number derived from the records
        // present would be 3; E must get 5.
        t->open();
        t->deleteRecord(); // first: A
        t->last();
        t->deleteRecord(); // D, the highest number
        run(*t, QStringLiteral("append | set:Operation=E | post"));
        QCOMPARE(t->fieldInteger(QStringLiteral("N")), 5);
        t->close();
        const QList<bt::Row> rows = bt::readRows(m_path);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].n, qint64(2));
        QCOMPARE(rows[1].n, qint64(5));
    }

    void postedSurvivesReopenPendingDoesNot()
    {
        auto t = make(abc());
        run(*t, QStringLiteral("append | set:Operation=kept | set:Valeur=1,25 | bool:Comptabilise=true | post"));
        // This record is left pending on purpose: close() discards it, whereas "kept" was posted
        // before and must be found again.
        run(*t, QStringLiteral("append | set:Operation=lost"));
        t->close();
        QVERIFY(!t->isOpen());
        QCOMPARE(t->rowCount(), 0);
        QCOMPARE(t->currentRow(), -1);
        t->close(); // twice: nothing
        QCOMPARE(errorOf([&] { t->next(); }),
                 table1(QStringLiteral("Impossible d'effectuer cette opération sur un ensemble de données fermé")));
        // A second Table on the same path can open because the first one was closed and gave up
        // the file. It reads what is on disk, with the posted record numbered 4.
        Table again(QStringLiteral("Table1"), m_path, FlagField::Comptabilise);
        again.open();
        QCOMPARE(viewLabels(again), (L("A,B,C,kept")));
        again.last();
        QCOMPARE(again.fieldText(QStringLiteral("Valeur")), QStringLiteral("1,25"));
        QCOMPARE(again.fieldText(QStringLiteral("Comptabilise")), QStringLiteral("Vrai"));
        QCOMPARE(again.fieldInteger(QStringLiteral("N")), 4);
    }

    // --- filter ---

    void filterMatching_data()
    {
        // A filter is a series of clauses, a field name, an equals sign and a constant in quotes,
        // joined by AND. The blank between the closing quote and AND may be missing. Field names,
        // AND and the flag words are matched in either case.
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("view"); // empty list with an error
        QTest::addColumn<QString>("error");
        const QString ok;
        const auto fr = kFrench;
        QTest::newRow("year clause") << fr << "ANNEE = '2005'" << L("A,B,C,F") << ok;
        QTest::newRow("year and month, no blank between") << fr << " ANNEE = '2005'AND MOIS = '3'"
                                                          << L("A,B,F") << ok;
        QTest::newRow("any case") << fr << "annee='2005' and Mois = '4'" << L("C") << ok;
        QTest::newRow("blanks in the constant") << fr << "ANNEE = ' 2005 '" << L("A,B,C,F") << ok;
        // Constants are parsed as numbers under the locale in force, then compared by value:
        // '2005,0' equals 2005 under French, and '2005.0' does so under English.
        QTest::newRow("2005,0 under comma") << fr << "ANNEE = '2005,0'AND MOIS = '3'" << L("A,B,F") << ok;
        QTest::newRow("2005.0 under English") << kEnglish << "ANNEE = '2005.0'" << L("A,B,C,F") << ok;
        QTest::newRow("fraction month") << fr << "MOIS = '3,5'" << L("E") << ok;
        QTest::newRow("flag true") << fr << " ANNEE = '2005'AND MOIS = '3'AND COMPTABILISE = 'True'"
                                   << L("A,F") << ok;
        // C has no flag and must not be taken for false. In the same way G has no year and must
        // not match '0' in the next case.
        QTest::newRow("flag false, empty flag never equal") << fr << "COMPTABILISE = 'false'" << L("B") << ok;
        QTest::newRow("empty year never equal") << fr << "ANNEE = '0'" << L("") << ok;
        QTest::newRow("month alone") << fr << "MOIS = '3'" << L("A,B,D,F") << ok;
        QTest::newRow("amount") << fr << "VALEUR = '20,5'" << L("B") << ok;
        QTest::newRow("label") << fr << "OPERATION = 'D'" << L("D") << ok;
        QTest::newRow("no such period") << fr << "ANNEE = '2005'AND MOIS = '12'" << L("") << ok;
        QTest::newRow("empty text") << fr << "" << L("A,B,C,D,E,F,G") << ok;
        QTest::newRow("blanks only") << fr << "   " << L("A,B,C,D,E,F,G") << ok;

        QTest::newRow("2005.0 under comma") << fr << "ANNEE = '2005.0'" << L("")
                                           << QStringLiteral("'2005.0' n'est pas une valeur en virgule flottante correcte");
        // The first constant is valid and the second is not; the message must name 'mars', the one
        // that failed.
        QTest::newRow("bad month names the month") << fr << "ANNEE = '2005'AND MOIS = 'mars'" << L("")
                                                  << QStringLiteral("'mars' n'est pas une valeur en virgule flottante correcte");
        // A doubled quote inside a constant stands for one quote, so the parser sees l'an, which
        // is then refused as a year. The message shows the text after that reduction.
        QTest::newRow("quotes single again") << fr << "ANNEE = 'l''an'" << L("")
                                            << QStringLiteral("'l'an' n'est pas une valeur en virgule flottante correcte");
        // AND is a joining word between clauses only. At the start it is read where a field name
        // belongs, hence the message about an unknown field.
        QTest::newRow("text beginning with AND") << fr << "AND MOIS = '3'" << L("")
                                                << table1(QStringLiteral("Champ 'AND' non trouvé"));
        QTest::newRow("other half's flag") << fr << "EFFECTUE = 'True'" << L("")
                                          << table1(QStringLiteral("Champ 'EFFECTUE' non trouvé"));
        // Vrai is what a flag displays, but a filter does not accept it; its constants are True
        // and False.
        QTest::newRow("bad flag word") << fr << "COMPTABILISE = 'Vrai'" << L("")
                                      << QStringLiteral("'Vrai' n'est pas une valeur booléenne correcte");
    }
    void filterMatching()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, filter);
        QFETCH(QStringList, view);
        QFETCH(QString, error);
        QLocale::setDefault(locale);
        // Seven records chosen so that the clauses separate them: C has no flag, E has a
        // fractional month and G has no year.
        auto t = make({bt::row(QStringLiteral("A"), 2005.0, 3.0, 10.0, true),
                       bt::row(QStringLiteral("B"), 2005.0, 3.0, 20.5, false),
                       bt::row(QStringLiteral("C"), 2005.0, 4.0, 30.0, QVariant()),
                       bt::row(QStringLiteral("D"), 2006.0, 3.0, 40.0, true),
                       bt::row(QStringLiteral("E"), 2006.0, 3.5, 50.0, true),
                       bt::row(QStringLiteral("F"), 2005.0, 3.0, 60.0, true),
                       bt::row(QStringLiteral("G"), QVariant(), 4.0, 70.0, true)});
        // Both switch positions: the text is parsed when set, whatever the switch.
        for (bool on : {false, true}) {
            // Gives both passes a known starting point: a valid filter, the switch as wanted, and
            // the current row on the last record, so that an unwanted move to the first would
            // show.
            t->setFilter(QStringLiteral("ANNEE = '2006'"));
            t->setFiltered(on);
            t->last();
            QString before = snapshot(*t);
            if (!error.isEmpty()) {
                // A refused text changes nothing: the old filter stays in force with its view and
                // current row. This must hold with the switch off as well, since the text is
                // checked when it is set.
                QCOMPARE(errorOf([&] { t->setFilter(filter); }), error);
                QCOMPARE(snapshot(*t), before);
                continue;
            }
            t->setFilter(filter);
            QCOMPARE(t->filter(), filter);
            // With the switch off, the new text must be the sole difference. The expected snapshot
            // is the earlier one with the text swapped, so a moved row or a changed view would
            // show. Then the switch goes on, and from there both passes check the same view.
            if (!on) {
                QCOMPARE(snapshot(*t), before.replace(QStringLiteral("ANNEE = '2006'"), filter));
                t->setFiltered(true);
            }
            QCOMPARE(viewLabels(*t), view);
            QCOMPARE(t->recordCount(), int(view.size()));
            QCOMPARE(t->currentRow(), view.isEmpty() ? -1 : 0);
            t->setFiltered(false);
        }
    }

    void filterStepOrder()
    {
        // The steps below build on one another: each starts from the filter, switch, locale and
        // current row that the previous one left.
        auto t = make(abc());
        QSignalSpy rows(t.get(), &Table::rowsChanged);
        // Same text while the switch is on: nothing parsed (the text would fail under
        // English now), but the view moves to its first record.
        t->setFilter(QStringLiteral("ANNEE = '2005,0'"));
        // '2005,0' is parsed here under French. The locale then changes to English, where the same
        // text cannot be parsed, so a second parse of an unchanged text would raise an error.
        t->setFiltered(true);
        t->last();
        QLocale::setDefault(kEnglish);
        // Forgets the signals of the preparation. After this, setting the same text may move the
        // current row but must not announce changed rows, as the view holds the same records.
        rows.clear();
        t->setFilter(QStringLiteral("ANNEE = '2005,0'"));
        QCOMPARE(t->currentRow(), 0);
        QCOMPARE(rows.count(), 0);
        // The switch set to the value it has: still settles and moves to the first record.
        run(*t, QStringLiteral("last | append | set:Operation=X"));
        t->setFiltered(true);
        QCOMPARE(t->currentRow(), 0);
        QVERIFY(!t->insertState());
        QCOMPARE(t->recordCount(), 3); // X has no year: posted, but outside the view
        // Same text while the switch is off: nothing visible changes.
        t->setFiltered(false);
        t->last();
        const QString before = snapshot(*t);
        t->setFilter(QStringLiteral("ANNEE = '2005,0'"));
        QCOMPARE(snapshot(*t), before);
        // A different text while off: parsed now (and failing now), view untouched.
        QCOMPARE(errorOf([&] { t->setFilter(QStringLiteral("ANNEE = '2005,0'AND MOIS = '3'")); }),
                 QStringLiteral("'2005,0' n'est pas une valeur en virgule flottante correcte"));
        QCOMPARE(snapshot(*t), before);
        // A failed text still settled the pending record first.
        run(*t, QStringLiteral("append | set:Operation=Y"));
        QCOMPARE(errorOf([&] { t->setFilter(QStringLiteral("MOIS = 'x'")); }), QStringLiteral("'x' n'est pas une valeur en virgule flottante correcte"));
        QVERIFY(!t->insertState());
        QCOMPARE(t->filter(), QStringLiteral("ANNEE = '2005,0'"));
        QVERIFY(!t->filtered());
        t->close();
        QCOMPARE(storedLabels(m_path), QStringLiteral("A,B,C,X,Y"));
    }

    // --- the total of Valeur over the view ---

    void viewValeurTotal_data()
    {
        // Floating-point sums depend on the order of the additions, so the rows pin the order as
        // well as the result. A record H of 2006 with the amount 1000 is added by the test itself,
        // to show whether hidden records stay out.
        QTest::addColumn<QVariantList>("stored"); // Valeur of the 2005 records, then one of 2006
        QTest::addColumn<QString>("script");      // run before the total
        QTest::addColumn<QVariantList>("view");   // Valeur of the view in view order, as totalled
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("current"); // current row afterwards

        const QVariant none;
        const QString year2005 = QStringLiteral("filter:ANNEE = '2005' | on");
        // The rounding differs by order: 1e16 + 1 loses the 1, -1e16 + 1e16 does not.
        QTest::newRow("order matters") << QVariantList{1e16, 1.0, -1e16} << year2005
                                       << QVariantList{1e16, 1.0, -1e16} << QString() << 2;
        QTest::newRow("empty Valeur counts 0, hidden record left out")
            << QVariantList{10.0, none, 20.5} << year2005 << QVariantList{10.0, 0.0, 20.5} << QString() << 2;
        QTest::newRow("unfiltered: every record") << QVariantList{10.0, 20.5} << QStringLiteral("last | first")
                                                  << QVariantList{10.0, 20.5, 1000.0} << QString() << 2;
        QTest::newRow("one record") << QVariantList{-3.25} << year2005 << QVariantList{-3.25} << QString() << 0;
        QTest::newRow("empty view") << QVariantList{1.0, 2.0} << QStringLiteral("filter:ANNEE = '1999' | on")
                                    << QVariantList{} << QString() << -1;
        // The insert carries -1e16 and is still pending when the total is asked for. It must be
        // posted first and then take part as the last record of the view, which again brings the
        // sum to 1.
        QTest::newRow("pending insert settled first")
            << QVariantList{1e16, 1.0} << year2005 + QStringLiteral(" | append | set:Annee=2005 | set:Valeur=-10000000000000000")
            << QVariantList{1e16, 1.0, -1e16} << QString() << 2;
        QTest::newRow("blank pending insert dropped")
            << QVariantList{1.5, 2.0} << year2005 + QStringLiteral(" | append") << QVariantList{1.5, 2.0} << QString() << 1;
        // The last record goes in first and fits; the walk stops on the record whose addition
        // overflows.
        QTest::newRow("overflow") << QVariantList{1.0, 1.7e308, 1.7e308} << year2005
                                  << QVariantList{1.0, 1.7e308, 1.7e308}
                                  << QStringLiteral("Débordement en virgule flottante") << 1;
    }
    void viewValeurTotal()
    {
        QFETCH(QVariantList, stored);
        QFETCH(QString, script);
        QFETCH(QVariantList, view);
        QFETCH(QString, error);
        QFETCH(int, current);

        // The amounts under test go to records of 2005, in order, and H comes last in 2006. An
        // unfiltered total therefore ends with the 1000 of H.
        QList<bt::Row> rows;
        for (int i = 0; i < stored.size(); ++i)
            rows << bt::row(QStringLiteral("R%1").arg(i), 2005.0, 3.0, stored[i], true);
        rows << bt::row(QStringLiteral("H"), 2006.0, 3.0, 1000.0, true);
        auto t = make(rows);
        run(*t, script);
        // Both values are taken before the total runs, because the total settles a pending record
        // and must leave the switch as it found it. The spy is created after the script, so it
        // counts only what the total causes.
        const bool filteredBefore = t->filtered();
        const bool pending = t->state() != Table::State::Browse;
        QSignalSpy moved(t.get(), &Table::currentRowChanged);

        if (!error.isEmpty()) {
            QCOMPARE(errorOf([&] { t->viewValeurTotal(); }), error);
        } else {
            // The walk's order: the last record, then the first up to the one before it.
            double expected = 0.0;
            // Adds in the same order as the table, so the rounding is the same and the results can
            // be compared. An empty view leaves the expected total at 0.
            if (!view.isEmpty()) {
                expected = view.last().toDouble();
                for (int i = 0; i + 1 < view.size(); ++i)
                    expected += view[i].toDouble();
            }
            QCOMPARE(t->viewValeurTotal(), expected);
        }
        // Settling signals on its own, as before any move; the total itself signals once.
        QCOMPARE(moved.count(), pending ? 2 : 1);
        // For this row the result is also checked against a plain number, so the test does not
        // rest solely on a loop that copies the order of the code it checks.
        if (QTest::currentDataTag() == QByteArrayLiteral("order matters"))
            QCOMPARE(t->viewValeurTotal(), 1.0);
        QVERIFY(!t->insertState());
        QCOMPARE(t->filtered(), filteredBefore);
        QCOMPARE(t->recordCount(), int(view.size()));
        QCOMPARE(t->currentRow(), current);
        if (current >= 0)
            QCOMPARE(t->fieldFloat(QStringLiteral("Valeur")), view[current].toDouble());
        QVERIFY(!t->modified());
        t->close();
        // A script with set: steps leaves one more record in the file, because its insert was
        // settled by posting. A blank insert adds none.
        QCOMPARE(bt::readRows(m_path).size(), rows.size() + (script.contains(QStringLiteral("set:")) ? 1 : 0));
    }

    // The view and its index follow every write: checked against a plain model of the
    // table after each step of a long random session.
    void viewFollowsWrites()
    {
        struct Model
        {
            QString label;
            double annee, mois;
            int flag; // -1: empty
        };
        QList<Model> model;
        auto t = make({});
        // A fixed seed gives the same session in each run, so a failure can be repeated and traced
        // to its step.
        QRandomGenerator random(20050301);
        int year = 2005, month = 3, flag = -1; // flag -1: no flag clause
        bool on = false;
        // The plain counterpart of the filter: walk the records in table order and keep those that
        // match. A record whose flag is empty (-1) fails a flag clause, as in the real filter,
        // since -1 equals neither 0 nor 1.
        const auto expectedView = [&] {
            QStringList labels;
            for (const Model &m : model) {
                if (!on || (m.annee == year && m.mois == month && (flag < 0 || m.flag == flag)))
                    labels << m.label;
            }
            return labels;
        };
        // An empty flag adds no step to the script, so the field is left unset, which differs from
        // setting it to false.
        const auto flagStep = [](int f) {
            return f < 0 ? QString() : QStringLiteral(" | bool:Comptabilise=%1").arg(f ? QStringLiteral("true") : QStringLiteral("false"));
        };
        for (int step = 0; step < 400; ++step) {
            // Out of ten values, 0 to 3 append, 4 and 5 edit, 6 deletes, 7 changes the filter, 8
            // flips the switch and 9 moves on. When the view is empty there is nothing to edit or
            // delete, so 4, 5 and 6 fall through to the filter branch and the session soon reaches
            // another view.
            const int choice = int(random.bounded(10));
            const int row = t->currentRow();
            if (choice < 4) {
                // The label is the step number and so is unique, which lets edits and deletions
                // find the record in the model by its label. Year, month and flag take few values,
                // so that filters often match several records.
                const Model m{QString::number(step), double(2005 + random.bounded(2)), double(3 + random.bounded(2)),
                              int(random.bounded(3)) - 1};
                run(*t, QStringLiteral("append | set:Operation=%1 | set:Annee=%2 | set:Mois=%3%4 | post")
                            .arg(m.label).arg(m.annee).arg(m.mois).arg(flagStep(m.flag)));
                model << m;
            } else if (choice < 6 && row >= 0) {
                const QString label = t->fieldText(QStringLiteral("Operation"));
                const double newMonth = double(3 + random.bounded(2));
                const int newFlag = int(random.bounded(2));
                run(*t, QStringLiteral("edit | set:Mois=%1%2 | post").arg(newMonth).arg(flagStep(newFlag)));
                // The model record is changed in place, because a rewrite keeps its number and its
                // position in the table. It may leave or enter the view through its new month or
                // flag.
                for (Model &m : model) {
                    if (m.label == label) {
                        m.mois = newMonth;
                        m.flag = newFlag;
                    }
                }
            } else if (choice < 7 && row >= 0) {
                const QString label = t->fieldText(QStringLiteral("Operation"));
                t->deleteRecord();
                model.erase(std::find_if(model.begin(), model.end(), [&](const Model &m) { return m.label == label; }));
            } else if (choice < 8) {
                year = 2005 + int(random.bounded(2));
                month = 3 + int(random.bounded(2));
                flag = int(random.bounded(3)) - 1;
                QString text = QStringLiteral(" ANNEE = '%1'AND MOIS = '%2'").arg(year).arg(month);
                if (flag >= 0)
                    text += QStringLiteral("AND COMPTABILISE = '%1'").arg(flag ? QStringLiteral("True") : QStringLiteral("False"));
                t->setFilter(text);
            } else if (choice < 9) {
                on = !on;
                t->setFiltered(on);
            } else {
                t->next();
            }
            QCOMPARE(viewLabels(*t), expectedView());
            // Whatever the step did, the current row lies inside the view, and it is -1 exactly
            // when the view has no row.
            QVERIFY(t->currentRow() < t->rowCount());
            QCOMPARE(t->currentRow() == -1, t->rowCount() == 0);
        }
        t->close();
        // The file must hold the records of the model in the same order, whatever the filter was
        // at the end.
        QStringList all;
        for (const Model &m : model)
            all << m.label;
        QCOMPARE(storedLabels(m_path), all.join(u','));
    }

    // Browsing never writes: no move, read, filter change or dropped pending record opens a
    // write transaction (which would leave the rollback journal beside the file).
    void browsingLeavesTheFileAlone()
    {
        auto t = make(abc());
        const QFileInfo before(m_path);
        // The pending records in this script are blank, unchanged or marked with drop, so settling
        // has nothing to store. Writing them out, or posting X, would touch the file.
        run(*t, QStringLiteral("last | prior | next | first | filter:ANNEE = '2005'AND MOIS = '3' | on | last | off"
                               " | append | next | edit | first | filter:COMPTABILISE = 'True' | on | append | set:Operation=X"
                               " | drop | off"));
        for (int r = 0; r < t->rowCount(); ++r)
            t->moveTo(r);
        // The loop ends on the last row of the unfiltered view, C, whose amount is 30.
        QCOMPARE(t->fieldText(QStringLiteral("Valeur")), QStringLiteral("30"));
        const QFileInfo after(m_path);
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after.lastModified(), before.lastModified());
        QVERIFY(!QFileInfo::exists(m_path + QStringLiteral("-journal")));
    }

    // --- failed writes ---

    void failedWrite_data()
    {
        // The stored column is the same for both codes, because what the file holds after the
        // retry does not depend on why the first attempt failed.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("script"); // leaves a write to make
        QTest::addColumn<QString>("write");  // post or delete
        QTest::addColumn<QString>("stored"); // after the retry
        for (int code : {SQLITE_IOERR_WRITE, SQLITE_FULL}) {
            const QByteArray name = code == SQLITE_FULL ? "full" : "ioerr";
            QTest::newRow(name + " new record") << code << "append | set:Operation=X" << "post" << "A,B,C,X";
            QTest::newRow(name + " rewrite") << code << "next | edit | set:Operation=Y" << "post" << "A,Y,C";
            // Here the write is caused by a move. When the settling post fails, the move must not
            // take place either: the snapshot taken before still has the new record pending and
            // current.
            QTest::newRow(name + " settling post") << code << "append | set:Operation=X" << "first" << "A,B,C,X";
            QTest::newRow(name + " delete") << code << "next" << "delete" << "A,C";
            QTest::newRow(name + " rewrite numbered, hidden")
                << code << "filter:OPERATION = 'C' | on | editN:1 | set:Operation=Y" << "post" << "Y,B,C";
            QTest::newRow(name + " delete numbered, hidden") << code << "filter:OPERATION = 'C' | on" << "deleteN:1" << "B,C";
        }
    }
    void failedWrite()
    {
        QFETCH(int, code);
        QFETCH(QString, script);
        QFETCH(QString, write);
        QFETCH(QString, stored);
        auto t = make(abc());
        run(*t, script);
        const QString before = snapshot(*t);
        // Makes one write fail with the given SQLite code and then wears off, so the same
        // operation repeated below goes through.
        t->failNextWrite(code);
        const QString what = write.startsWith(u"delete") ? QStringLiteral("Impossible de supprimer l'enregistrement : ")
                                                : QStringLiteral("Impossible d'enregistrer les modifications : ");
        const QString cause = code == SQLITE_FULL ? QStringLiteral("disque plein") : QStringLiteral("erreur d'entrée-sortie");
        QCOMPARE(errorOf([&] { run(*t, write); }), table1(what + cause));
        // After the failure the table looks as it did before: a pending record is still pending
        // with its values, a record that could not be deleted is still there, and the current row
        // has not moved.
        QCOMPARE(snapshot(*t), before);
        // Repeating the same step must succeed without further preparation. The stored labels show
        // that the record was written once and not twice.
        run(*t, write); // the retry stores once
        t->close();
        QCOMPARE(storedLabels(m_path), stored);
    }

    // --- batches ---

    void batchCommitAndRollback_data()
    {
        // A commit that fails ends like a rollback, so its row expects the same three records in
        // the file.
        QTest::addColumn<bool>("commit");
        QTest::addColumn<int>("failCommit"); // 0: none
        QTest::addColumn<QString>("stored");
        QTest::newRow("commit") << true << 0 << "A,B,C,c1,c2,c3";
        QTest::newRow("rollback") << false << 0 << "A,B,C";
        QTest::newRow("commit fails") << true << int(SQLITE_IOERR_FSYNC) << "A,B,C";
    }
    void batchCommitAndRollback()
    {
        QFETCH(bool, commit);
        QFETCH(int, failCommit);
        QFETCH(QString, stored);
        auto t = make(abc());
        // While a batch is open the table holds back both signals. The spies check that the posts
        // and moves inside it stay silent and that the end of the batch sends one signal of each
        // kind, whichever way it ends.
        QSignalSpy rows(t.get(), &Table::rowsChanged);
        QSignalSpy current(t.get(), &Table::currentRowChanged);
        t->beginTransaction();
        for (const char *label : {"c1", "c2", "c3"})
            run(*t, QStringLiteral("append | set:Operation=%1 | bool:Comptabilise=false | post | first").arg(QLatin1String(label)));
        // Inside the batch the table already counts the three uncommitted records: 3 + 3 = 6.
        QCOMPARE(t->recordCount(), 6);
        // This record is pending when the batch ends. It is not part of the batch yet, so neither
        // commit nor rollback may touch it.
        run(*t, QStringLiteral("append | set:Operation=pending"));
        QCOMPARE(rows.count(), 0);
        QCOMPARE(current.count(), 0);
        if (failCommit) {
            t->failNextWrite(failCommit);
            QVERIFY(errorOf([&] { t->commitTransaction(); }).startsWith(table1(QStringLiteral("Impossible d'enregistrer"))));
        } else if (commit) {
            t->commitTransaction();
        } else {
            t->rollbackTransaction();
        }
        QCOMPARE(rows.count(), 1);
        QCOMPARE(current.count(), 1);
        QVERIFY(t->insertState()); // the pending record stays pending
        QCOMPARE(t->fieldText(QStringLiteral("Operation")), QStringLiteral("pending"));
        // recordCount() leaves the pending record out, so it equals the number of labels expected
        // in the file: "A,B,C" has two commas and therefore three records. After a rollback the
        // view in memory must have shrunk back as well.
        QCOMPARE(t->recordCount(), stored.count(u',') + 1);
        // After a rollback the next number is the one it would have been.
        t->post();
        // A committed batch used the numbers 4, 5 and 6, so the next is 7. After a rollback or a
        // failed commit those numbers are free again and the next is 4.
        const int expectedN = commit && !failCommit ? 7 : 4;
        QCOMPARE(t->fieldInteger(QStringLiteral("N")), expectedN);
        t->close();
        QCOMPARE(storedLabels(m_path), stored + QStringLiteral(",pending"));
    }

    void batchLostByAnIoError()
    {
        auto t = make(abc());
        // c1 is posted inside the batch, then the post of c2 meets an I/O error. SQLite may itself
        // abandon a transaction after such an error, so the rollback that follows has to work
        // whether or not one is still open.
        t->beginTransaction();
        run(*t, QStringLiteral("append | set:Operation=c1 | post"));
        run(*t, QStringLiteral("append | set:Operation=c2"));
        t->failNextWrite(SQLITE_IOERR_WRITE);
        QVERIFY(!errorOf([&] { t->post(); }).isEmpty());
        // The failed record stays pending and the rollback leaves it alone. c1 goes, so three
        // records remain, and close() then discards c2.
        QVERIFY(t->insertState());
        t->rollbackTransaction();
        QCOMPARE(t->recordCount(), 3);
        t->close();
        QCOMPARE(storedLabels(m_path), QStringLiteral("A,B,C"));
    }

    // --- opening ---

    void openFailures_data()
    {
        // Each row names a kind of damage, which openFailures turns into a file, and the cause
        // that the message must end with. The causes differ because a user can act differently on
        // a missing, damaged or busy file.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing") << "missing" << "fichier introuvable";
        QTest::newRow("empty") << "empty" << "fichier vide";
        QTest::newRow("garbage") << "garbage" << "ce n'est pas un fichier de base de données";
        QTest::newRow("truncated") << "truncated" << "fichier endommagé";
        QTest::newRow("damaged page") << "page" << "fichier endommagé";
        QTest::newRow("another table") << "othertable" << "le fichier ne contient pas de table d'opérations";
        QTest::newRow("other columns") << "columns" << "structure de table inattendue";
        QTest::newRow("other half's layout") << "flag" << "structure de table inattendue";
        // The columns are the expected ones, but the table was created without STRICT. That alone
        // is enough for the structure to be refused.
        QTest::newRow("not strict") << "loose" << "structure de table inattendue";
        QTest::newRow("held by another table") << "held" << "fichier utilisé par un autre programme";
    }
    void openFailures()
    {
        QFETCH(QString, damage);
        QFETCH(QString, cause);
        // Builds the damaged file, tries to open it and checks that the attempt changed nothing.
        // In the "missing" case no file is made at all.
        const QString path = m_dir->filePath(QStringLiteral("entreregul.db"));
        std::unique_ptr<Table> holder;
        if (damage == u"missing") {
        } else if (damage == u"empty") {
            // Opening for writing creates the file with no bytes in it. SQLite by itself would
            // accept such a file as a new database, so the table has to refuse it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (damage == u"garbage") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(5000, 'x'));
        } else if (damage == u"othertable") {
            execSql(path, "CREATE TABLE autre (x INTEGER)");
        } else if (damage == u"columns") {
            execSql(path, "CREATE TABLE operations (Operation TEXT, Montant REAL, N INTEGER PRIMARY KEY AUTOINCREMENT) STRICT");
        } else if (damage == u"loose") {
            execSql(path, "CREATE TABLE operations (Operation TEXT, Annee REAL, Mois REAL, Valeur REAL, "
                          "Comptabilise INTEGER, N INTEGER PRIMARY KEY AUTOINCREMENT)");
        } else {
            // The remaining cases start from a properly created file. "flag" is created with the
            // other flag column and is complete otherwise; "held" stays undamaged and is merely in
            // use.
            Table::createFile(path, damage == u"flag" ? FlagField::Effectue : FlagField::Comptabilise);
            // 2000 records make the file many pages long. Cutting it in half or spoiling a later
            // page then damages records and leaves the beginning of the file, with the schema,
            // readable.
            QList<bt::Row> rows;
            for (int i = 0; i < 2000; ++i)
                rows << bt::row(QStringLiteral("operation %1").arg(i), 2005.0, double(i % 12), double(i), true);
            bt::insertRows(path, rows);
            const qint64 size = QFileInfo(path).size();
            if (damage == u"truncated") {
                QVERIFY(QFile::resize(path, size / 2));
            } else if (damage == u"page") {
                // Inside a leaf page well past the schema: cell contents and offsets go wrong.
                overwrite(path, 4096 * 5 + 8, QByteArray(600, '\xff'));
            }
        }
        // Existence and content are recorded before the attempt, for the comparison after it.
        const bool existed = QFileInfo::exists(path);
        const QByteArray before = existed ? bt::fileBytes(path) : QByteArray();
        if (damage == u"held") {
            // Read the bytes first: reading them through another handle later would drop its lock.
            holder = std::make_unique<Table>(QStringLiteral("Table2"), path, FlagField::Comptabilise);
            holder->open();
        }
        // A failed open leaves the table closed and without rows, so a caller that catches the
        // error has an ordinary closed table in hand.
        Table t(QStringLiteral("Table1"), path, FlagField::Comptabilise);
        QCOMPARE(errorOf([&] { t.open(); }),
                 QStringLiteral("Impossible d'ouvrir la table '%1' : %2").arg(path, cause));
        QVERIFY(!t.isOpen());
        QCOMPARE(t.rowCount(), 0);
        holder.reset();
        // The failed open must not have created a missing file, as a plain sqlite3_open would, nor
        // removed or altered an existing one.
        QCOMPARE(QFileInfo::exists(path), existed);
        if (existed)
            QVERIFY(bt::fileBytes(path) == before);
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")) || damage == u"held");
    }

    // A write-protected file, seen from a user that may not write it (root may write anything).
    void openReadOnly()
    {
        // Changing the user needs the setpriv tool; where it is missing, the test is skipped and
        // not failed.
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv is needed to open the file as another user");
        // The temporary directory is open to its owner alone. The other user must be able to enter
        // it and read the file, or the failure would concern access to the folder and not the
        // write protection of the file.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::ExeOther));
        const QString path = m_dir->filePath(QStringLiteral("entreregul.db"));
        Table::createFile(path, FlagField::Comptabilise);
        bt::insertRows(path, abc());
        const QByteArray before = bt::fileBytes(path);
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable turns the test program itself into the probe, see main(): the child opens
        // the given table and prints the outcome instead of running tests.
        env.insert(QStringLiteral("BRELO_TABLE_PROBE"), path);
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath()});
        QVERIFY(probe.waitForFinished(60000));
        const QString out = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
        // The probe prints one line whether the open succeeds or fails. No output therefore means
        // that it did not run, for instance because setpriv lacked the right to change user, and
        // the test is skipped with the reason it gave.
        if (out.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the probe could not run as another user: ")
                             + QString::fromUtf8(probe.readAllStandardError())));
        QCOMPARE(out, QStringLiteral("Impossible d'ouvrir la table '%1' : fichier protégé en écriture").arg(path));
        QVERIFY(bt::fileBytes(path) == before);
    }

    // Another program holding the file: a second process opens it and keeps it.
    void openHeldByAnotherProcess()
    {
        const QString path = m_dir->filePath(QStringLiteral("entreregul.db"));
        Table::createFile(path, FlagField::Comptabilise);
        bt::insertRows(path, abc());
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BRELO_TABLE_PROBE"), path);
        // With this second variable the probe keeps the table open after reporting success, until
        // its standard input is closed.
        env.insert(QStringLiteral("BRELO_TABLE_PROBE_HOLD"), QStringLiteral("1"));
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), QStringList());
        // Waiting for the word "open" ensures that the other process already holds the file.
        // Trying earlier could find it still free.
        QVERIFY(holder.waitForReadyRead(60000));
        QCOMPARE(QString::fromUtf8(holder.readLine()).trimmed(), QStringLiteral("open"));
        Table t(QStringLiteral("Table1"), path, FlagField::Comptabilise);
        QCOMPARE(errorOf([&] { t.open(); }),
                 QStringLiteral("Impossible d'ouvrir la table '%1' : fichier utilisé par un autre programme").arg(path));
        // Closing the channel ends the loop in which the probe reads its input; it exits and
        // releases the file. The same Table object, after its refused open, must then be able to
        // open it.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(60000));
        t.open(); // free again
        QCOMPARE(t.recordCount(), 3);
    }

    // --- causes ---

    void sqliteCauses_data()
    {
        // SQLite's extended codes contain the general code in their low byte. Some need their own
        // text: running out of memory during I/O is reported as a memory problem, and a moved file
        // or a protected folder differs from a plain read-only file.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("cause");
        QTest::newRow("full") << int(SQLITE_FULL) << "disque plein";
        QTest::newRow("I/O error") << int(SQLITE_IOERR) << "erreur d'entrée-sortie";
        QTest::newRow("write error") << int(SQLITE_IOERR_WRITE) << "erreur d'entrée-sortie";
        QTest::newRow("sync error") << int(SQLITE_IOERR_FSYNC) << "erreur d'entrée-sortie";
        QTest::newRow("out of memory in I/O") << int(SQLITE_IOERR_NOMEM) << "mémoire insuffisante";
        QTest::newRow("read-only") << int(SQLITE_READONLY) << "fichier protégé en écriture";
        QTest::newRow("moved") << int(SQLITE_READONLY_DBMOVED) << "fichier déplacé ou supprimé";
        QTest::newRow("folder read-only") << int(SQLITE_READONLY_DIRECTORY) << "dossier protégé en écriture";
        QTest::newRow("busy") << int(SQLITE_BUSY) << "fichier utilisé par un autre programme";
        QTest::newRow("locked") << int(SQLITE_LOCKED) << "fichier utilisé par un autre programme";
        QTest::newRow("not a database") << int(SQLITE_NOTADB) << "ce n'est pas un fichier de base de données";
        QTest::newRow("corrupt") << int(SQLITE_CORRUPT) << "fichier endommagé";
        QTest::newRow("cannot open") << int(SQLITE_CANTOPEN) << "fichier inaccessible";
        QTest::newRow("out of memory") << int(SQLITE_NOMEM) << "mémoire insuffisante";
        QTest::newRow("permission") << int(SQLITE_PERM) << "accès refusé";
        QTest::newRow("too big") << int(SQLITE_TOOBIG) << "donnée trop grande";
        QTest::newRow("constraint") << int(SQLITE_CONSTRAINT) << "contrainte non respectée";
        // No French text: SQLite's own.
        QTest::newRow("range") << int(SQLITE_RANGE) << QString::fromUtf8(sqlite3_errstr(SQLITE_RANGE));
        QTest::newRow("misuse") << int(SQLITE_MISUSE) << QString::fromUtf8(sqlite3_errstr(SQLITE_MISUSE));
    }
    void sqliteCauses()
    {
        QFETCH(int, code);
        QFETCH(QString, cause);
        // No connection is passed, so the text has to come from the code alone.
        QCOMPARE(brelo::sqliteCause(code, nullptr), cause);
    }

    // The connection a table opens on runs nothing its file carries: no trigger fires, no
    // view is read, and the schema cannot be written behind SQLite's back.
    void hardenedConnection()
    {
        sqlite3 *db = nullptr;
        // A database in memory is enough here, as the subject is the connection and not the file.
        // The trigger and the view are created before hardening, as they would already be present
        // in a file that is being opened.
        QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
        const auto exec = [db](const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
        QCOMPARE(exec("CREATE TABLE t (x); CREATE TABLE journal (x); "
                      "CREATE TRIGGER copie AFTER INSERT ON t BEGIN INSERT INTO journal VALUES (new.x); END; "
                      "CREATE VIEW v AS SELECT * FROM t;"),
                 SQLITE_OK);
        QCOMPARE(brelo::hardenConnection(db), SQLITE_OK);
        // The insert itself succeeds; what must not happen is the copy into journal by the
        // trigger. Counting the rows of journal shows it: 0 when the trigger did not run, 1 if it
        // had.
        QCOMPARE(exec("INSERT INTO t VALUES (1)"), SQLITE_OK);
        sqlite3_stmt *s = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "SELECT count(*) FROM journal", -1, &s, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(s), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(s, 0), 0);
        sqlite3_finalize(s);
        QVERIFY(exec("SELECT * FROM v") != SQLITE_OK);
        exec("PRAGMA writable_schema=ON");
        QVERIFY(exec("UPDATE sqlite_schema SET sql = 'x' WHERE name = 't'") != SQLITE_OK);
        sqlite3_close(db);
    }

    // The file removed or replaced while the table holds it: a save is refused, saying so,
    // and the table keeps what it showed.
    void fileGoneWhileOpen_data()
    {
        // Both cases must end in the same message. In the second one a file does exist at the
        // path, so checking for existence would not be enough to notice that it is not the file
        // that was opened.
        QTest::addColumn<bool>("replaced");
        QTest::newRow("removed") << false;
        QTest::newRow("replaced") << true;
    }
    void fileGoneWhileOpen()
    {
        QFETCH(bool, replaced);
        auto t = make(abc());
        const QString before = snapshot(*t);
        // The table still has the file open when its name disappears, which POSIX systems allow.
        // Writes could go on into a file that no path leads to, and the saved record would be lost
        // at close.
        QVERIFY(QFile::remove(m_path));
        if (replaced)
            Table::createFile(m_path, FlagField::Comptabilise);
        run(*t, QStringLiteral("append | set:Operation=X"));
        QCOMPARE(errorOf([&] { t->post(); }),
                 table1(QStringLiteral("Impossible d'enregistrer les modifications : fichier déplacé ou supprimé")));
        QVERIFY(t->insertState());
        // The record has to be marked with drop first: a plain move would settle it by posting and
        // run into the same error. After that the table shows again what it showed at the start.
        run(*t, QStringLiteral("drop | first"));
        QCOMPARE(snapshot(*t), before);
        QCOMPARE(errorOf([&] { t->deleteRecord(); }),
                 table1(QStringLiteral("Impossible de supprimer l'enregistrement : fichier déplacé ou supprimé")));
        QCOMPARE(snapshot(*t), before);
    }

    // --- the labels' arena ---

    // The labels live in one arena of 32-bit offsets (lowered here to a few bytes): a file
    // whose labels it cannot hold is refused at open, a new label that does not fit once old
    // ones are reclaimed is refused before anything is written, and no record ever shows
    // another record's label.
    void labelArenaBound()
    {
        const QString path = m_dir->filePath(QStringLiteral("arena.db"));
        Table::createFile(path, FlagField::Comptabilise);
        // Two labels of 5 bytes take 10 bytes of the arena. The limit of 9 below is therefore one
        // byte short, and the open is refused as a whole instead of loading some of the records.
        bt::insertRows(path, {bt::row(QStringLiteral("AAAAA"), 2005.0, 3.0, 1.0), bt::row(QStringLiteral("BBBBB"), 2005.0, 3.0, 2.0)});
        {
            Table t(QStringLiteral("Table1"), path, FlagField::Comptabilise);
            t.limitLabelArena(9);
            QCOMPARE(errorOf([&] { t.open(); }),
                     QStringLiteral("Impossible d'ouvrir la table '%1' : libellés trop longs pour la mémoire de la table").arg(path));
            QVERIFY(!t.isOpen());
        }
        Table t(QStringLiteral("Table1"), path, FlagField::Comptabilise);
        // The limit has to be in place before open(), which loads the labels. Out of 20 bytes, 10
        // are then in use.
        t.limitLabelArena(20);
        t.open();
        // A rewritten label is added at the end and its old bytes stay behind: 15 bytes are taken,
        // of which 10 are live. D brings it to 20. E would need 25, so the 5 bytes of AAAAA are
        // reclaimed, and 15 + 5 fits exactly.
        run(t, QStringLiteral("first | edit | set:Operation=CCCCC | post")); // AAAAA left behind
        run(t, QStringLiteral("append | set:Operation=DDDDD | post"));        // 20 bytes: full
        run(t, QStringLiteral("append | set:Operation=EEEEE | post"));        // fits once AAAAA is reclaimed
        // Reclaiming moves labels inside the arena, so the labels are compared in full: a record
        // still pointing to an old place would show the text of another.
        QCOMPARE(viewLabels(t), L("CCCCC,BBBBB,DDDDD,EEEEE"));
        // Now the 20 bytes all belong to live labels and there is nothing to reclaim, so F cannot
        // fit.
        run(t, QStringLiteral("append | set:Operation=FFFFF"));
        const QString pending = snapshot(t);
        QCOMPARE(errorOf([&] { t.post(); }),
                 table1(QStringLiteral("Impossible d'enregistrer les modifications : la table ne peut pas contenir plus de "
                                       "texte dans ses libellés")));
        // The refusal leaves the record pending with its text; the drop mark below then discards
        // it so that the move can go through.
        QCOMPARE(snapshot(t), pending);
        run(t, QStringLiteral("drop | first"));
        QCOMPARE(viewLabels(t), L("CCCCC,BBBBB,DDDDD,EEEEE"));
        t.close();
        QCOMPARE(storedLabels(path), QStringLiteral("CCCCC,BBBBB,DDDDD,EEEEE"));
    }

    void createFileNeverTouchesAFile()
    {
        const QString path = m_dir->filePath(QStringLiteral("entreregul.db"));
        {
            // The inner block closes the file before createFile runs, so that its content is on
            // disk and can be compared afterwards.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("precious");
        }
        // An existing file is refused whatever it contains, and its bytes stay as they were.
        // Creating a table never replaces earlier data.
        QCOMPARE(errorOf([&] { Table::createFile(path, FlagField::Comptabilise); }),
                 QStringLiteral("Impossible de créer la table '%1' : le fichier existe déjà").arg(path));
        QCOMPARE(bt::fileBytes(path), QByteArray("precious"));
    }

    // --- grid model ---

    void modelShowsTheView()
    {
        // Uses the other flag layout, so that the title of the last column proves to come from the
        // table's flag and not from a fixed list.
        auto t = make(abc(), FlagField::Effectue);
        brelo::TableModel model(t.get());
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.rowCount(), 3);
        const QStringList titles = L("Operation,Annee,Mois,Valeur,Effectue");
        for (int c = 0; c < 5; ++c)
            QCOMPARE(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), titles[c]);
        const QModelIndex cell = model.index(1, Table::ValeurColumn);
        QCOMPARE(model.data(cell, Qt::DisplayRole).toString(), QStringLiteral("20,5"));
        QCOMPARE(model.data(model.index(0, Table::FlagColumn), Qt::DisplayRole).toString(), QStringLiteral("Vrai"));
        // Amounts are aligned to the left like text. The mask removes the vertical part of the
        // alignment, which is not under test here.
        QCOMPARE(Qt::Alignment(model.data(cell, Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask,
                 Qt::Alignment(Qt::AlignLeft));
        // The cells lack the editable flag, so views offer no editor; fields change through the
        // table's own edit and post.
        QCOMPARE(model.flags(cell), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        // The vertical header carries a triangle at the current row and is empty elsewhere.
        QCOMPARE(model.headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("\u25B6"));
        QCOMPARE(model.headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), QString());

        QSignalSpy moved(&model, &brelo::TableModel::currentRowMoved);
        QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
        t->next();
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.takeFirst().at(0).toInt(), 1);
        // A move changes two headers, the row that loses the triangle and the row that gains it,
        // so two signals are expected and no reset.
        QCOMPARE(header.count(), 2);
        QCOMPARE(model.headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("\u25B6"));
        QCOMPARE(model.headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QString());

        // The pending new record is the last row.
        t->append();
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(moved.takeLast().at(0).toInt(), 3);
        model.setData(model.index(3, 0), QStringLiteral("typed")); // read-only: ignored
        QCOMPARE(t->fieldText(QStringLiteral("Operation")), QString());
        // Re-selecting the current row is no move: the pending record survives.
        t->moveTo(3);
        QVERIFY(t->insertState());
        t->moveTo(0);
        QVERIFY(!t->insertState());
        QCOMPARE(model.rowCount(), 3);
    }

    void modelWhileHidden()
    {
        auto t = make(abc());
        brelo::TableModel model(t.get());
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
        QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
        // While the model is not live it passes no signals on, and it keeps reporting the row
        // count it last announced. Views would otherwise see a count that changed without notice.
        model.setLive(false);
        // Traced: X makes four records but has no month, the filter on month 3 then leaves A and
        // B, and last ends on row 1. The model still says 3 until it is live again.
        run(*t, QStringLiteral("append | set:Operation=X | post | first | next | filter:MOIS = '3' | on | last"));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(header.count(), 0);
        QCOMPARE(data.count(), 0);
        QCOMPARE(model.rowCount(), 3); // what the views were last told
        QSignalSpy moved(&model, &brelo::TableModel::currentRowMoved);
        // Going live replaces the missed changes by one reset, then announces the current row
        // once, so a view can select row 1 after it has read the new count of 2.
        model.setLive(true);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0).at(0).toInt(), 1);
        QCOMPARE(model.headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("\u25B6"));
    }

    // While shown, a field set or a post that keeps the row count redraws one row, not the grid.
    void modelRedrawsOneRow()
    {
        auto t = make(abc());
        brelo::TableModel model(t.get());
        // The insert is started before the spies exist, because adding a row is a change of the
        // row count and not what this test measures.
        t->append();
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
        t->setFieldText(QStringLiteral("Operation"), QStringLiteral("X"));
        QCOMPARE(data.count(), 1);
        QCOMPARE(data.at(0).at(0).toModelIndex().row(), 3);
        QCOMPARE(model.data(model.index(3, 0), Qt::DisplayRole).toString(), QStringLiteral("X"));
        // The pending row 3 becomes the stored row 3 and the count stays 4, so no reset is due. A
        // reset would make the grid forget its scroll position and selection.
        t->post();
        QCOMPARE(resets.count(), 0);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.data(model.index(3, 0), Qt::DisplayRole).toString(), QStringLiteral("X"));
        // Hidden and shown again: one reset catches up.
        model.setLive(false);
        model.setLive(true);
        QCOMPARE(resets.count(), 1);
    }
};

// The test program doubles as a probe that opens a table from another process (or as
// another user): it prints the outcome, and with BRELO_TABLE_PROBE_HOLD keeps the table
// open until its standard input closes.
int main(int argc, char **argv)
{
    // Looked at before anything else, since in probe mode no tests may run and the command line
    // must not reach Qt Test.
    const QByteArray probe = qgetenv("BRELO_TABLE_PROBE");
    if (!probe.isEmpty()) {
        QCoreApplication app(argc, argv);
        Table t(QStringLiteral("Table1"), QString::fromLocal8Bit(probe), FlagField::Comptabilise);
        try {
            t.open();
        } catch (const AppError &e) {
            // The message leaves as UTF-8 on standard output, where openReadOnly decodes it and
            // compares it word for word, accents included.
            std::cout << e.message().toStdString() << std::endl;
            return 1;
        }
        // endl flushes the stream. Without the flush the word could stay in the buffer while the
        // probe waits on its input, and the parent would wait for it until its timeout.
        std::cout << "open" << std::endl;
        if (qEnvironmentVariableIsSet("BRELO_TABLE_PROBE_HOLD")) {
            // Lines received are ignored; the loop ends when the parent closes the channel.
            // Leaving the block then destroys the table and releases the file.
            std::string line;
            while (std::getline(std::cin, line)) {
            }
        }
        return 0;
    }
    // Event handling, process starts and the path of the program all need the application object,
    // so it exists before the first test runs.
    QCoreApplication app(argc, argv);
    tst_table test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_table.moc"
