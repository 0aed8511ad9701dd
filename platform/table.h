#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace brelo {

// Which flag field a table carries: incomes have Comptabilise, outgoings Effectue.
enum class FlagField { Comptabilise, Effectue };

// The table component: one table file (an SQLite database holding the table `operations`),
// its records in memory in the table's order (N ascending), a view (the records the filter
// lets through), a current record, a state and a pending record.
//
// Every operation runs on the UI thread. Errors are raised as AppError with the French
// message the user sees; messages about the table itself begin with the component's name
// ("Table1: ..."). The in-memory state changes only after SQLite accepted a write.
class Table : public QObject
{
    Q_OBJECT
public:
    enum class State { Closed, Browse, Edit, Insert };

    // Column order of the grid and of cellText(): Operation, Annee, Mois, Valeur, flag.
    enum Column { OperationColumn, AnneeColumn, MoisColumn, ValeurColumn, FlagColumn, ColumnCount };

    // componentName is "Table1" or "Table2"; fileName is the table file's path.
    Table(QString componentName, QString fileName, FlagField flag, QObject *parent = nullptr);
    ~Table() override;

    const QString &componentName() const { return m_componentName; }
    const QString &fileName() const { return m_fileName; }
    FlagField flagField() const { return m_flag; }
    QString flagFieldName() const; // "Comptabilise" or "Effectue"

    // Creates an empty table file with the layout of the given flag field. Never touches an
    // existing file: raises AppError when the path exists.
    static void createFile(const QString &fileName, FlagField flag);

    // Opens the file and loads its records. Fails (AppError naming the file and the cause)
    // when the file is missing, empty, not an SQLite database, damaged, of another layout,
    // read-only or held by another process; the file is left as it was.
    void open();
    // Drops a pending insert or edit without storing it; closing a closed table does nothing.
    void close();
    bool isOpen() const;

    State state() const;
    bool modified() const;

    // Moves: each settles first.
    void first();
    void last();
    void next();
    void prior();
    // A move to the given row of the view (the grid's click); settles first.
    void moveTo(int viewRow);

    void append();
    void edit();
    void setFieldText(const QString &field, const QString &text);
    void setFieldBool(const QString &field, bool value);
    void post();
    void deleteRecord();

    // The edit panel's stored record, found by its number whatever the view shows, so that
    // moves and filters in between cannot make the panel write or delete another record.
    // Editing settles first, unless the pending change is already that record's edit; the
    // record becomes current when the view lets it through. Deleting settles first unless
    // the pending change is that record's edit, which goes with it; the current record
    // stays the same unless the deleted one was current (the one after it takes its row).
    // Both raise an error when no stored record carries the number.
    void editRecordNumbered(std::int32_t n);
    void deleteRecordNumbered(std::int32_t n);
    // N of the record that the last successful post stored (0 before any).
    std::int32_t postedNumber() const;

    QString fieldText(const QString &field) const;
    std::int32_t fieldInteger(const QString &field) const;
    double fieldFloat(const QString &field) const;

    int recordCount() const;
    bool insertState() const;

    // The total of Valeur over the view (an empty Valeur counts 0), added in the order of the
    // totals' walk: the last record first, then the others from the first on, so that the
    // double sum is exactly the walk's; each addition is checked (checkedAdd). Settles first
    // like a move and signals the current-row change once. Ends on the view's last record,
    // which becomes current; on an overflow the record whose addition failed is current, as
    // the walk would have left it. An empty view totals 0 and has no current record.
    double viewValeurTotal();

    QString filter() const;
    void setFilter(const QString &text);
    bool filtered() const;
    void setFiltered(bool on);

    // A pending record that a failed save left partly written is never stored: after this
    // call, settling drops it like an unmodified one (a later successful post stores it).
    void dropPendingOnSettle();

    // All-or-nothing batches of appended records (the month-to-month copy): posts between
    // begin and commit go to one SQLite transaction; rollback removes them from the file and
    // from memory and leaves a pending record as it is. Signals are held until the end.
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();

    // For the grid. Rows are the view's stored records, plus the pending new record as the
    // last row while one is pending.
    int rowCount() const;
    int currentRow() const; // -1 when there is no current record
    QString cellText(int row, int column) const;
    // The column's title: its field's name.
    QString columnName(int column) const;

    // Test seam: the next write to the file fails with this SQLite result code
    // (SQLITE_IOERR, SQLITE_FULL, ...), as a real failing disk would.
    void failNextWrite(int sqliteResultCode);
    // Test seam: the next write (an insert, a rewrite or a delete) runs this SQL, with the
    // parameters of the statement it replaces, as a file that does more or less than asked
    // would make it.
    void replaceNextWrite(const QByteArray &sql);
    // Test seam: the labels' arena holds at most this many bytes (at most what its 32-bit
    // offsets address), from the next open on.
    void limitLabelArena(std::size_t bytes);

signals:
    // The rows of the grid changed (records added, removed, rewritten, filter changed).
    void rowsChanged();
    // The current row changed.
    void currentRowChanged();

private:
    struct Impl;
    QString m_componentName;
    QString m_fileName;
    FlagField m_flag;
    std::unique_ptr<Impl> d;
};

} // namespace brelo
