#include "table.h"

#include "errors.h"
#include "filter.h"
#include "numbers.h"
#include "recordstore.h"
#include "recordview.h"
#include "tablefile.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace brelo {

namespace {

constexpr int kMaxLabelCodePoints = 255;

QString cutLabel(const QString &text)
{
    int codePoints = 0;
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size && codePoints < kMaxLabelCodePoints) {
        if (text.at(i).isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate())
            i += 2;
        else
            ++i;
        ++codePoints;
    }
    return i == size ? text : text.left(i);
}

QString flagText(bool value)
{
    return value ? QStringLiteral("Vrai") : QStringLiteral("Faux");
}

// The field of each column of the grid.
constexpr FieldId kColumnFields[Table::ColumnCount] = {FieldId::Operation, FieldId::Annee, FieldId::Mois,
                                                       FieldId::Valeur, FieldId::Flag};

// Where field reads look: the pending record, a stored record (its table position), or
// nothing (an empty view).
constexpr int kReadPending = -2;
constexpr int kReadNothing = -1;

} // namespace

struct Table::Impl
{
    Impl(Table *table)
        : q(table), file(table->m_componentName, table->m_fileName, table->m_flag), view(store)
    {
    }

    Table *q;
    TableFile file;
    RecordStore store;
    RecordView view;

    State state = State::Closed;
    int cur = -1; // view row of the current stored record
    // The record being written: a new one in insert state, the current one's new values in
    // edit state.
    RecordValues pending;
    // Table position of the record in edit state: the current one, or one that the view
    // hides (editRecordNumbered).
    std::int32_t editPos = -1;
    std::int32_t postedN = 0;
    bool modified = false;
    bool dropOnSettle = false;

    QString filterText;
    FilterExpression prepared;
    bool filtered = false;

    // Inside a batch the signals wait for its end.
    bool rowsHeld = false;
    bool currentHeld = false;

    // --- errors ---

    AppError tableError(const QString &text) const { return AppError(q->m_componentName + QStringLiteral(": ") + text); }

    void requireOpen() const
    {
        if (!file.isOpen())
            throw tableError(QStringLiteral("Impossible d'effectuer cette opération sur un ensemble de données fermé"));
    }

    FieldId field(const QString &name) const
    {
        // The walks read N and Valeur of every record they pass.
        static const QString valeurName = QStringLiteral("Valeur");
        if (name.size() == 1 && name.front() == u'N')
            return FieldId::N;
        if (name == valeurName)
            return FieldId::Valeur;
        const std::optional<FieldId> id = findField(name, q->m_flag);
        if (!id)
            throw tableError(msg::fieldNotFound(name));
        return *id;
    }

    // --- signals ---

    void signalRows()
    {
        if (file.inBatch())
            rowsHeld = true;
        else
            emit q->rowsChanged();
    }
    void signalCurrent()
    {
        if (file.inBatch())
            currentHeld = true;
        else
            emit q->currentRowChanged();
    }

    // --- view ---

    bool hasPending() const { return state == State::Edit || state == State::Insert; }
    std::int32_t currentPos() const { return view.position(cur); }

    void rebuildView()
    {
        view.rebuild(filtered ? &prepared : nullptr);
        cur = view.size() > 0 ? 0 : -1;
    }

    // --- the pending record ---

    // pos: the table position of the record to edit (Edit state only).
    void beginPending(State newState, std::int32_t pos = -1)
    {
        editPos = newState == State::Edit ? pos : -1;
        pending = newState == State::Edit ? store.values(pos) : RecordValues();
        state = newState;
        modified = false;
        dropOnSettle = false;
    }

    // The one way out of edit and insert state, stored or dropped.
    void endPending()
    {
        state = State::Browse;
        modified = false;
        dropOnSettle = false;
        pending = RecordValues();
        editPos = -1;
    }

    bool editing(std::int32_t n) const { return state == State::Edit && store.record(editPos).n == n; }

    void postPending()
    {
        file.requireLiveBatch();
        if (state == State::Insert && store.full())
            throw tableError(msg::saveFailure() + QStringLiteral("trop d'enregistrements"));
        const int rowsBefore = view.size() + (state == State::Insert ? 1 : 0);
        const QByteArray utf8 = pending.label.toUtf8();
        // Room for the label before anything is written: the labels' offsets are 32 bits.
        if (!store.makeRoomFor(std::size_t(utf8.size())))
            throw tableError(msg::saveFailure() + QStringLiteral("la table ne peut pas contenir plus de texte dans ses libellés"));
        if (state == State::Insert) {
            const std::int64_t n = file.insert(pending, utf8, store.lastN());
            view.appended(store.append(pending, utf8, std::int32_t(n)));
            postedN = std::int32_t(n);
            // The new record is the last of the table, so when the view lets it through it is
            // the view's last row; when it does not, the view's last record becomes current,
            // as when a pending new record is dropped.
            cur = view.size() - 1;
        } else {
            const std::int32_t pos = editPos;
            file.rewrite(store.record(pos).n, pending, utf8, store.values(pos));
            store.rewrite(pos, pending, utf8);
            postedN = store.record(pos).n;
            // A rewritten record that the filter no longer lets through leaves the view; the
            // record that followed it takes its row (the one before it when it was the last).
            // A hidden record that the filter now lets through joins it and becomes current.
            const RecordView::RowChange change = view.rewritten(pos);
            if (change.kind == RecordView::RowChange::Left && (cur > change.row || cur >= view.size()))
                --cur;
            else if (change.kind == RecordView::RowChange::Joined)
                cur = change.row;
        }
        endPending();
        // The grid already showed the pending values; only a changed row count (a record
        // that the view does not let through) needs the rows redone.
        if (view.size() != rowsBefore)
            signalRows();
        signalCurrent();
    }

    void dropPending()
    {
        const bool wasInsert = state == State::Insert;
        if (wasInsert)
            cur = view.size() - 1;
        endPending();
        if (wasInsert)
            signalRows();
        signalCurrent();
    }

    void settle()
    {
        if (!hasPending())
            return;
        if (modified && !dropOnSettle)
            postPending();
        else
            dropPending();
    }

    void refuseDeleteInBatch() const
    {
        if (file.inBatch())
            throw tableError(msg::deleteFailure() + QStringLiteral("une copie est en cours"));
    }

    std::int32_t positionOfNumber(std::int32_t n) const
    {
        const std::int32_t pos = store.positionOfNumber(n);
        if (pos < 0)
            throw tableError(QStringLiteral("Enregistrement N° %1 introuvable").arg(n));
        return pos;
    }

    // Removes the stored record at table position pos, and a pending edit of it with it.
    // When the view showed it, the record that followed it takes its row (the one before
    // it when it was the last); otherwise the current record stays.
    void removeRecord(std::int32_t pos)
    {
        file.erase(store.record(pos).n);
        const int row = view.rowOf(pos);
        store.erase(pos);
        view.erased(pos);
        if (row >= 0 && (cur > row || cur >= view.size()))
            --cur;
        if (state == State::Edit && editPos == pos)
            endPending();
        signalRows();
        signalCurrent();
    }

    // --- reading ---

    int readTarget() const
    {
        if (hasPending())
            return kReadPending;
        return cur >= 0 ? currentPos() : kReadNothing;
    }

    int cellTarget(int row) const
    {
        const int size = view.size();
        if (row >= 0 && row < size)
            return (state == State::Edit && view.position(row) == editPos) ? kReadPending : view.position(row);
        if (row == size && state == State::Insert)
            return kReadPending;
        return kReadNothing;
    }

    std::optional<double> number(FieldId id, int target) const
    {
        if (target == kReadNothing)
            return std::nullopt;
        if (target == kReadPending) {
            switch (id) {
            case FieldId::Annee: return pending.annee;
            case FieldId::Mois: return pending.mois;
            case FieldId::Valeur: return pending.valeur;
            case FieldId::N:
                if (state == State::Edit)
                    return double(store.record(editPos).n);
                return std::nullopt;
            default: return std::nullopt;
            }
        }
        const Record &r = store.record(target);
        switch (id) {
        case FieldId::Annee: return store.annee(r);
        case FieldId::Mois: return store.mois(r);
        case FieldId::Valeur: return RecordStore::valeur(r);
        case FieldId::N: return double(r.n);
        default: return std::nullopt;
        }
    }

    std::optional<bool> flagValue(int target) const
    {
        if (target == kReadNothing)
            return std::nullopt;
        if (target == kReadPending)
            return pending.flag;
        return RecordStore::flag(store.record(target));
    }

    // A flag read as a number: 1 when true, else 0 (empty included).
    int flagNumber(int target) const
    {
        const std::optional<bool> f = flagValue(target);
        return f && *f ? 1 : 0;
    }

    QString labelValue(int target) const
    {
        if (target == kReadNothing)
            return {};
        if (target == kReadPending)
            return pending.label;
        return store.label(store.record(target));
    }

    QString text(FieldId id, int target) const
    {
        switch (id) {
        case FieldId::Operation: return labelValue(target);
        case FieldId::Flag: {
            const std::optional<bool> f = flagValue(target);
            return f ? flagText(*f) : QString();
        }
        case FieldId::N: {
            const std::optional<double> n = number(id, target);
            return n ? QString::number(std::int32_t(*n)) : QString();
        }
        default: {
            const std::optional<double> v = number(id, target);
            return v ? generalNumberText(*v, QLocale()) : QString();
        }
        }
    }

    // --- close ---

    void close(bool emitSignals)
    {
        if (!file.isOpen())
            return;
        file.close();
        store.clear();
        view.clear();
        cur = -1;
        endPending();
        state = State::Closed;
        rowsHeld = currentHeld = false;
        if (emitSignals) {
            emit q->rowsChanged();
            emit q->currentRowChanged();
        }
    }

    // --- batches ---

    // After the file refused a batch: the records return to what they were at its start.
    void undoBatchInMemory()
    {
        if (state == State::Edit && editPos >= std::int32_t(store.markedSize()))
            endPending();
        const std::size_t kept = store.markedSize();
        if (store.rollBackToMark())
            view.rebuild(filtered ? &prepared : nullptr);
        else
            view.truncated(kept);
        if (cur >= view.size())
            cur = view.size() - 1;
        rowsHeld = currentHeld = true;
    }

    void endBatch()
    {
        store.dropMark();
        const bool rows = rowsHeld;
        const bool current = currentHeld;
        rowsHeld = currentHeld = false;
        if (rows)
            emit q->rowsChanged();
        if (current)
            emit q->currentRowChanged();
    }
};

// ---------------------------------------------------------------------------------------

Table::Table(QString componentName, QString fileName, FlagField flag, QObject *parent)
    : QObject(parent),
      m_componentName(std::move(componentName)),
      m_fileName(std::move(fileName)),
      m_flag(flag),
      d(std::make_unique<Impl>(this))
{
}

Table::~Table()
{
    d->close(false);
}

QString Table::flagFieldName() const
{
    return fieldName(FieldId::Flag, m_flag);
}

void Table::createFile(const QString &fileName, FlagField flag)
{
    TableFile::create(fileName, flag);
}

void Table::open()
{
    if (d->file.isOpen())
        return;
    d->file.open(d->store);
    d->state = State::Browse;
    d->rebuildView();
    emit rowsChanged();
    emit currentRowChanged();
}

void Table::close()
{
    d->close(true);
}

bool Table::isOpen() const
{
    return d->file.isOpen();
}

Table::State Table::state() const
{
    return d->state;
}

bool Table::modified() const
{
    return d->modified;
}

void Table::first()
{
    d->requireOpen();
    d->settle();
    if (d->view.size() > 0)
        d->cur = 0;
    d->signalCurrent();
}

void Table::last()
{
    d->requireOpen();
    d->settle();
    if (d->view.size() > 0)
        d->cur = d->view.size() - 1;
    d->signalCurrent();
}

void Table::next()
{
    d->requireOpen();
    d->settle();
    if (d->cur >= 0 && d->cur + 1 < d->view.size()) {
        ++d->cur;
        d->signalCurrent();
    }
}

void Table::prior()
{
    d->requireOpen();
    d->settle();
    if (d->cur > 0)
        --d->cur;
    d->signalCurrent();
}

void Table::moveTo(int viewRow)
{
    d->requireOpen();
    // Choosing the row that is already current is no move: the grid re-selects the current
    // row after every reset, and that must not drop a pending record.
    if (viewRow < 0 || viewRow == currentRow())
        return;
    d->settle();
    if (d->view.size() > 0)
        d->cur = std::min(viewRow, d->view.size() - 1);
    d->signalCurrent();
}

void Table::append()
{
    d->requireOpen();
    d->settle();
    d->beginPending(State::Insert);
    d->signalRows();
    d->signalCurrent();
}

void Table::edit()
{
    d->requireOpen();
    if (d->hasPending())
        return;
    if (d->view.size() == 0) {
        // Like an append: the new record takes its place at the end of the table.
        d->beginPending(State::Insert);
        d->signalRows();
        d->signalCurrent();
        return;
    }
    d->beginPending(State::Edit, d->currentPos());
}

void Table::setFieldText(const QString &field, const QString &text)
{
    d->requireOpen();
    const FieldId id = d->field(field);
    if (!d->hasPending())
        throw d->tableError(msg::notInEditMode());
    RecordValues &p = d->pending;
    switch (id) {
    case FieldId::Operation:
        p.label = cutLabel(text);
        break;
    case FieldId::Annee:
    case FieldId::Mois:
    case FieldId::Valeur: {
        const std::optional<double> v = readNumber(text, QLocale());
        if (!v)
            throw AppError(msg::invalidFieldValue(fieldName(id, m_flag)));
        (id == FieldId::Annee ? p.annee : id == FieldId::Mois ? p.mois : p.valeur) = *v;
        break;
    }
    case FieldId::Flag:
        if (text.isEmpty())
            p.flag.reset();
        else if (text.compare(QStringLiteral("Vrai"), Qt::CaseInsensitive) == 0
                 || text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
            p.flag = true;
        else if (text.compare(QStringLiteral("Faux"), Qt::CaseInsensitive) == 0
                 || text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
            p.flag = false;
        else
            throw AppError(msg::invalidFieldValue(fieldName(id, m_flag)));
        break;
    case FieldId::N:
        throw d->tableError(QStringLiteral("Impossible de modifier le champ 'N'"));
    }
    d->modified = true;
    d->signalCurrent(); // same row, new values
}

void Table::setFieldBool(const QString &field, bool value)
{
    d->requireOpen();
    const FieldId id = d->field(field);
    if (!d->hasPending())
        throw d->tableError(msg::notInEditMode());
    if (id == FieldId::N)
        throw d->tableError(QStringLiteral("Impossible de modifier le champ 'N'"));
    if (id != FieldId::Flag)
        throw d->tableError(QStringLiteral("Le champ '%1' n'accepte pas de valeur vrai ou faux").arg(fieldName(id, m_flag)));
    d->pending.flag = value;
    d->modified = true;
    d->signalCurrent(); // same row, new values
}

void Table::post()
{
    d->requireOpen();
    if (!d->hasPending())
        throw d->tableError(msg::notInEditMode());
    d->postPending();
}

void Table::deleteRecord()
{
    d->requireOpen();
    if (d->state == State::Insert) {
        d->dropPending();
        return;
    }
    if (d->view.size() == 0)
        throw d->tableError(msg::emptyDataSet());
    d->refuseDeleteInBatch();
    const std::int32_t pos = d->currentPos();
    // A pending edit goes with its record; one of another record is settled like any other.
    if (d->state == State::Edit && d->editPos != pos)
        d->settle();
    d->removeRecord(pos);
}

void Table::editRecordNumbered(std::int32_t n)
{
    d->requireOpen();
    if (d->editing(n))
        return;
    d->settle();
    const std::int32_t pos = d->positionOfNumber(n);
    const int row = d->view.rowOf(pos);
    if (row >= 0 && row != d->cur) {
        d->cur = row;
        d->signalCurrent();
    }
    d->beginPending(State::Edit, pos);
}

void Table::deleteRecordNumbered(std::int32_t n)
{
    d->requireOpen();
    d->refuseDeleteInBatch();
    if (!d->editing(n))
        d->settle();
    d->removeRecord(d->positionOfNumber(n));
}

std::int32_t Table::postedNumber() const
{
    return d->postedN;
}

QString Table::fieldText(const QString &field) const
{
    d->requireOpen();
    return d->text(d->field(field), d->readTarget());
}

std::int32_t Table::fieldInteger(const QString &field) const
{
    d->requireOpen();
    const FieldId id = d->field(field);
    const int target = d->readTarget();
    if (id == FieldId::N && target >= 0)
        return d->store.record(target).n;
    if (id == FieldId::Flag)
        return d->flagNumber(target);
    if (id == FieldId::Operation) {
        const QString text = d->labelValue(target);
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!text.isEmpty() && !ok)
            throw AppError(QStringLiteral("'%1' n'est pas une valeur entière correcte").arg(text));
        return value;
    }
    const std::optional<double> v = d->number(id, target);
    if (!v)
        return 0;
    const double rounded = std::nearbyint(*v);
    if (!(rounded >= double(std::numeric_limits<std::int32_t>::min())
          && rounded <= double(std::numeric_limits<std::int32_t>::max())))
        throw AppError(QStringLiteral("'%1' n'est pas une valeur entière correcte").arg(d->text(id, target)));
    return std::int32_t(rounded);
}

double Table::fieldFloat(const QString &field) const
{
    d->requireOpen();
    const FieldId id = d->field(field);
    const int target = d->readTarget();
    if (id == FieldId::Flag)
        return d->flagNumber(target);
    if (id == FieldId::Operation) {
        const QString text = d->labelValue(target);
        const std::optional<double> v = text.isEmpty() ? 0.0 : readNumber(text, QLocale());
        if (!v)
            throw AppError(msg::notAFloat(text));
        return *v;
    }
    return d->number(id, target).value_or(0);
}

double Table::viewValeurTotal()
{
    d->requireOpen();
    d->settle();
    Impl &m = *d;
    const int size = m.view.size();
    if (size == 0) {
        m.signalCurrent();
        return 0.0;
    }
    const auto valueAt = [&m](int row) {
        const Record &r = m.store.record(m.view.position(row));
        return (r.bits & ValeurSet) ? r.valeur : 0.0;
    };
    // The order matters for a double sum: the last record, then the first up to the one
    // before the last, as the walk on the table's moves adds them.
    int row = size - 1;
    try {
        double sum = checkedAdd(0.0, valueAt(row));
        for (row = 0; row < size - 1; ++row)
            sum = checkedAdd(sum, valueAt(row));
        m.cur = size - 1;
        m.signalCurrent();
        return sum;
    } catch (...) {
        m.cur = row;
        m.signalCurrent();
        throw;
    }
}

int Table::recordCount() const
{
    d->requireOpen();
    return d->view.size();
}

bool Table::insertState() const
{
    return d->state == State::Insert;
}

QString Table::filter() const
{
    return d->filterText;
}

void Table::setFilter(const QString &text)
{
    if (d->file.isOpen())
        d->settle();
    if (text != d->filterText) {
        // Parsed even while the switch is off, so that a bad constant fails now.
        FilterExpression parsed = parseFilter(text, m_componentName, m_flag);
        d->prepared = std::move(parsed);
        d->filterText = text;
        if (d->file.isOpen() && d->filtered) {
            d->rebuildView();
            d->signalRows();
        }
    }
    if (d->file.isOpen() && d->filtered)
        first();
}

bool Table::filtered() const
{
    return d->filtered;
}

void Table::setFiltered(bool on)
{
    if (!d->file.isOpen()) {
        d->filtered = on;
        return;
    }
    d->settle();
    if (on != d->filtered) {
        d->filtered = on;
        d->rebuildView();
        d->signalRows();
    }
    first();
}

void Table::dropPendingOnSettle()
{
    d->dropOnSettle = true;
}

void Table::beginTransaction()
{
    d->requireOpen();
    d->file.begin();
    d->store.mark();
}

void Table::commitTransaction()
{
    d->requireOpen();
    if (!d->file.inBatch())
        return;
    const std::size_t first = d->store.markedSize();
    std::optional<StoredRecord> firstAppended;
    if (d->store.size() > first)
        firstAppended = StoredRecord{d->store.record(std::int32_t(first)).n, d->store.values(std::int32_t(first))};
    try {
        d->file.commit(firstAppended);
    } catch (const AppError &) {
        d->undoBatchInMemory();
        d->endBatch();
        throw;
    }
    d->endBatch();
}

void Table::rollbackTransaction()
{
    d->requireOpen();
    if (!d->file.inBatch())
        return;
    d->file.rollback();
    d->undoBatchInMemory();
    d->endBatch();
}

int Table::rowCount() const
{
    if (!d->file.isOpen())
        return 0;
    return d->view.size() + (d->state == State::Insert ? 1 : 0);
}

int Table::currentRow() const
{
    if (!d->file.isOpen())
        return -1;
    if (d->state == State::Insert)
        return d->view.size();
    return d->cur;
}

QString Table::cellText(int row, int column) const
{
    if (!d->file.isOpen() || column < 0 || column >= ColumnCount)
        return {};
    return d->text(kColumnFields[column], d->cellTarget(row));
}

QString Table::columnName(int column) const
{
    if (column < 0 || column >= ColumnCount)
        return {};
    return fieldName(kColumnFields[column], m_flag);
}

void Table::failNextWrite(int sqliteResultCode)
{
    d->file.failNextWrite(sqliteResultCode);
}

void Table::replaceNextWrite(const QByteArray &sql)
{
    d->file.replaceNextWrite(sql);
}

void Table::limitLabelArena(std::size_t bytes)
{
    d->store.limitArena(bytes);
}

} // namespace brelo
