#include "table.h"

#include "errors.h"
#include "filter.h"
#include "numbers.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brelo {

namespace {

// A stored record, kept small: a table may hold a million of them and the whole table
// lives in memory. The label's UTF-8 bytes live in the table's arena; year and month live
// in the record's period entry, shared by every record of the same (year, month).
enum RecordBits : std::uint8_t { ValeurSet = 1, FlagSet = 2, FlagTrue = 4 };

struct Record
{
    double valeur;
    std::int32_t n;
    std::uint32_t label; // offset of the label's bytes in the arena
    std::uint32_t period;
    std::uint16_t labelBytes;
    std::uint8_t bits;
};
static_assert(sizeof(Record) == 24, "records must stay compact");

enum PeriodNulls : std::uint8_t { AnneeNull = 1, MoisNull = 2 };

// One distinct (Annee, Mois) pair and the index entries of its records, ascending.
// This is the index through which a filter on a year and a month finds its records.
struct Period
{
    double annee = 0;
    double mois = 0;
    std::uint8_t nulls = 0;
    std::vector<std::int32_t> positions; // entries: see entryOf()
};

// An index entry holds the record's table position and its flag, so that the totals'
// filter (year, month and flag) is answered from the index without touching the records.
// Entries sort as their positions do.
constexpr int kEntryShift = 2;
constexpr std::int32_t kEntryFlagMask = 3;
std::int32_t flagKey(std::uint8_t bits)
{
    return std::int32_t((bits >> 1) & kEntryFlagMask); // FlagSet -> 1, FlagTrue -> 2
}
std::int32_t entryOf(std::int32_t pos, std::uint8_t bits)
{
    return (pos << kEntryShift) | flagKey(bits);
}
std::int32_t positionOf(std::int32_t entry)
{
    return entry >> kEntryShift;
}
constexpr std::size_t kMaxRecords = std::size_t(1) << (31 - kEntryShift);

struct PeriodKey
{
    std::uint64_t annee;
    std::uint64_t mois;
    std::uint8_t nulls;
    bool operator==(const PeriodKey &o) const { return annee == o.annee && mois == o.mois && nulls == o.nulls; }
};

struct PeriodKeyHash
{
    std::size_t operator()(const PeriodKey &k) const noexcept
    {
        std::uint64_t h = k.annee * 0x9E3779B97F4A7C15ULL;
        h ^= (k.mois + 0x632BE59BD9B4E019ULL + (h << 6) + (h >> 2)) * 0xC2B2AE3D27D4EB4FULL;
        h ^= k.nulls;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

std::uint64_t bitsOf(double v)
{
    // -0 and 0 are equal numbers, so they must share a period entry.
    if (v == 0)
        v = 0;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

PeriodKey keyOf(std::optional<double> annee, std::optional<double> mois)
{
    PeriodKey k{0, 0, 0};
    if (annee)
        k.annee = bitsOf(*annee);
    else
        k.nulls |= AnneeNull;
    if (mois)
        k.mois = bitsOf(*mois);
    else
        k.nulls |= MoisNull;
    return k;
}

// The record being written: a new one in insert state, the current one's new values in
// edit state.
struct Pending
{
    QString label;
    std::optional<double> annee, mois, valeur;
    std::optional<bool> flag;
};

struct Statement
{
    sqlite3_stmt *stmt = nullptr;
    Statement() = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement() { sqlite3_finalize(stmt); }
};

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

bool sameValues(const Pending &a, const Pending &b)
{
    return a.label == b.label && a.annee == b.annee && a.mois == b.mois && a.valeur == b.valeur && a.flag == b.flag;
}

QString flagText(bool value)
{
    return value ? QStringLiteral("Vrai") : QStringLiteral("Faux");
}

const char *const kInsertSql[2] = {
    "INSERT INTO operations (Operation, Annee, Mois, Valeur, Comptabilise) VALUES (?1, ?2, ?3, ?4, ?5)",
    "INSERT INTO operations (Operation, Annee, Mois, Valeur, Effectue) VALUES (?1, ?2, ?3, ?4, ?5)"};
const char *const kUpdateSql[2] = {
    "UPDATE operations SET Operation = ?1, Annee = ?2, Mois = ?3, Valeur = ?4, Comptabilise = ?5 WHERE N = ?6",
    "UPDATE operations SET Operation = ?1, Annee = ?2, Mois = ?3, Valeur = ?4, Effectue = ?5 WHERE N = ?6"};
const char *const kSelectSql[2] = {
    "SELECT Operation, Annee, Mois, Valeur, Comptabilise, N FROM operations ORDER BY N",
    "SELECT Operation, Annee, Mois, Valeur, Effectue, N FROM operations ORDER BY N"};
const char *const kCreateSql[2] = {
    "CREATE TABLE operations (Operation TEXT, Annee REAL, Mois REAL, Valeur REAL, Comptabilise INTEGER, "
    "N INTEGER PRIMARY KEY AUTOINCREMENT) STRICT",
    "CREATE TABLE operations (Operation TEXT, Annee REAL, Mois REAL, Valeur REAL, Effectue INTEGER, "
    "N INTEGER PRIMARY KEY AUTOINCREMENT) STRICT"};
const char kDeleteSql[] = "DELETE FROM operations WHERE N = ?1";
// Asked of the file after a failed write: is record ?6 there with these values, is record ?1 there.
const char *const kHoldsSql[2] = {
    "SELECT count(*) FROM operations WHERE Operation IS ?1 AND Annee IS ?2 AND Mois IS ?3 AND Valeur IS ?4 "
    "AND Comptabilise IS ?5 AND N = ?6",
    "SELECT count(*) FROM operations WHERE Operation IS ?1 AND Annee IS ?2 AND Mois IS ?3 AND Valeur IS ?4 "
    "AND Effectue IS ?5 AND N = ?6"};
const char kExistsSql[] = "SELECT count(*) FROM operations WHERE N = ?1";

int flagIndex(FlagField flag)
{
    return flag == FlagField::Comptabilise ? 0 : 1;
}

// Where field reads look: the pending record, a stored record (its table position), or
// nothing (an empty view).
constexpr int kReadPending = -2;
constexpr int kReadNothing = -1;

} // namespace

struct Table::Impl
{
    explicit Impl(Table *table) : q(table) {}

    Table *q;
    sqlite3 *db = nullptr;
    State state = State::Closed;
    bool modified = false;
    bool dropOnSettle = false;

    std::vector<Record> records; // table order
    std::string arena;
    std::size_t arenaGarbage = 0;
    std::vector<Period> periods;
    std::unordered_map<PeriodKey, std::uint32_t, PeriodKeyHash> periodIds;

    bool viewAll = true;
    std::vector<std::int32_t> view; // table positions, ascending, when !viewAll
    int cur = -1;                   // view row of the current stored record
    Pending pending;
    // Table position of the record in edit state: the current one, or one that the view
    // hides (editRecordNumbered).
    std::int32_t editPos = -1;
    std::int32_t postedN = 0;

    QString filterText;
    FilterExpression prepared;
    bool filtered = false;

    int failNext = 0;

    bool inBatch = false;
    bool batchLost = false;
    std::size_t batchRecords = 0;
    // A write that failed while the file could not say whether it holds the change: the
    // question is asked again before anything more is written (see stepWrite).
    struct Question
    {
        int change; // a Change
        std::int32_t pos;
        sqlite3_int64 n;
        bool hasValues;
    };
    std::optional<Question> unanswered;
    Pending unansweredValues;
    std::size_t batchArena = 0;
    std::size_t batchGarbage = 0;
    std::vector<std::pair<std::int32_t, Record>> batchUndo; // rewrites made inside the batch
    sqlite3_stmt *insertStatement = nullptr; // prepared at the first append, kept until close

    bool rowsHeld = false;
    bool currentHeld = false;

    // --- errors ---

    AppError tableError(const QString &text) const { return AppError(q->m_componentName + QStringLiteral(": ") + text); }

    void requireOpen() const
    {
        if (!db)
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
        if (inBatch)
            rowsHeld = true;
        else
            emit q->rowsChanged();
    }
    void signalCurrent()
    {
        if (inBatch)
            currentHeld = true;
        else
            emit q->currentRowChanged();
    }

    // --- view ---

    int viewSize() const { return viewAll ? int(records.size()) : int(view.size()); }
    std::int32_t viewPos(int row) const { return viewAll ? row : view[std::size_t(row)]; }
    // The view row of a table position; -1 when the view hides it.
    int viewRowOf(std::int32_t pos) const
    {
        if (viewAll)
            return pos;
        const auto it = std::lower_bound(view.begin(), view.end(), pos);
        return it != view.end() && *it == pos ? int(it - view.begin()) : -1;
    }
    // The table position of the stored record numbered n (the table is in N order).
    std::int32_t positionOfNumber(std::int32_t n) const
    {
        const auto it = std::lower_bound(records.begin(), records.end(), n,
                                         [](const Record &r, std::int32_t value) { return r.n < value; });
        if (it == records.end() || it->n != n)
            throw tableError(QStringLiteral("Enregistrement N° %1 introuvable").arg(n));
        return std::int32_t(it - records.begin());
    }
    bool hasPending() const { return state == State::Edit || state == State::Insert; }

    std::optional<double> annee(const Record &r) const
    {
        const Period &p = periods[r.period];
        return (p.nulls & AnneeNull) ? std::nullopt : std::optional<double>(p.annee);
    }
    std::optional<double> mois(const Record &r) const
    {
        const Period &p = periods[r.period];
        return (p.nulls & MoisNull) ? std::nullopt : std::optional<double>(p.mois);
    }
    static std::optional<double> valeur(const Record &r)
    {
        return (r.bits & ValeurSet) ? std::optional<double>(r.valeur) : std::nullopt;
    }
    static std::optional<bool> flag(const Record &r)
    {
        return (r.bits & FlagSet) ? std::optional<bool>((r.bits & FlagTrue) != 0) : std::nullopt;
    }
    QString label(const Record &r) const { return QString::fromUtf8(arena.data() + r.label, r.labelBytes); }
    Pending valuesOf(const Record &r) const { return Pending{label(r), annee(r), mois(r), valeur(r), flag(r)}; }

    bool matches(const Record &r) const
    {
        for (const FilterComparison &c : prepared.comparisons) {
            switch (c.field) {
            case FieldId::Annee: {
                const Period &p = periods[r.period];
                if ((p.nulls & AnneeNull) || p.annee != c.number)
                    return false;
                break;
            }
            case FieldId::Mois: {
                const Period &p = periods[r.period];
                if ((p.nulls & MoisNull) || p.mois != c.number)
                    return false;
                break;
            }
            case FieldId::Valeur:
                if (!(r.bits & ValeurSet) || r.valeur != c.number)
                    return false;
                break;
            case FieldId::N:
                if (double(r.n) != c.number)
                    return false;
                break;
            case FieldId::Flag:
                if (!(r.bits & FlagSet) || ((r.bits & FlagTrue) != 0) != c.flag)
                    return false;
                break;
            case FieldId::Operation:
                if (r.labelBytes == 0 || qsizetype(r.labelBytes) != c.text.size()
                    || std::memcmp(arena.data() + r.label, c.text.constData(), r.labelBytes) != 0)
                    return false;
                break;
            }
        }
        return true;
    }

    void rebuildView()
    {
        if (!filtered || prepared.isEmpty()) {
            viewAll = true;
            std::vector<std::int32_t>().swap(view);
            return;
        }
        viewAll = false;
        view.clear();
        const FilterComparison *byYear = nullptr;
        const FilterComparison *byMonth = nullptr;
        for (const FilterComparison &c : prepared.comparisons) {
            if (c.field == FieldId::Annee && !byYear)
                byYear = &c;
            if (c.field == FieldId::Mois && !byMonth)
                byMonth = &c;
        }
        if (byYear && byMonth) {
            const auto it = periodIds.find(keyOf(byYear->number, byMonth->number));
            if (it == periodIds.end())
                return;
            const std::vector<std::int32_t> &positions = periods[it->second].positions;
            // The period already holds year and month; only the other comparisons remain.
            FilterExpression residual;
            for (const FilterComparison &c : prepared.comparisons) {
                if (&c != byYear && &c != byMonth)
                    residual.comparisons.push_back(c);
            }
            view.reserve(positions.size());
            if (residual.isEmpty()) {
                for (std::int32_t entry : positions)
                    view.push_back(positionOf(entry));
                return;
            }
            if (residual.comparisons.size() == 1 && residual.comparisons[0].field == FieldId::Flag) {
                // The totals' filter: year, month and flag.
                const std::int32_t wanted = flagKey(FlagSet | (residual.comparisons[0].flag ? FlagTrue : 0));
                view.resize(positions.size());
                std::size_t kept = 0;
                for (std::int32_t entry : positions) { // without a branch: flags come in no order
                    view[kept] = positionOf(entry);
                    kept += (entry & kEntryFlagMask) == wanted ? 1 : 0;
                }
                view.resize(kept);
                return;
            }
            std::swap(prepared, residual);
            for (std::int32_t entry : positions) {
                if (matches(records[std::size_t(positionOf(entry))]))
                    view.push_back(positionOf(entry));
            }
            std::swap(prepared, residual);
            return;
        }
        if (byYear || byMonth) {
            // Gather the periods of that year (or month), then restore the table order.
            int contributing = 0;
            for (const Period &p : periods) {
                const bool hit = byYear ? (!(p.nulls & AnneeNull) && p.annee == byYear->number)
                                        : (!(p.nulls & MoisNull) && p.mois == byMonth->number);
                if (!hit || p.positions.empty())
                    continue;
                ++contributing;
                for (std::int32_t entry : p.positions) {
                    if (matches(records[std::size_t(positionOf(entry))]))
                        view.push_back(positionOf(entry));
                }
            }
            if (contributing > 1)
                std::sort(view.begin(), view.end());
            return;
        }
        for (std::size_t pos = 0; pos < records.size(); ++pos) {
            if (matches(records[pos]))
                view.push_back(std::int32_t(pos));
        }
    }

    // --- index ---

    std::uint32_t periodFor(std::optional<double> a, std::optional<double> m)
    {
        const PeriodKey key = keyOf(a, m);
        const auto it = periodIds.find(key);
        if (it != periodIds.end())
            return it->second;
        Period p;
        p.annee = a ? (*a == 0 ? 0.0 : *a) : 0;
        p.mois = m ? (*m == 0 ? 0.0 : *m) : 0;
        p.nulls = key.nulls;
        periods.push_back(std::move(p));
        const auto id = std::uint32_t(periods.size() - 1);
        periodIds.emplace(key, id);
        return id;
    }

    void addPosition(std::uint32_t period, std::int32_t pos, std::uint8_t bits)
    {
        std::vector<std::int32_t> &list = periods[period].positions;
        const std::int32_t entry = entryOf(pos, bits);
        if (list.empty() || list.back() < entry)
            list.push_back(entry);
        else
            list.insert(std::lower_bound(list.begin(), list.end(), entry), entry);
    }

    void removePosition(std::uint32_t period, std::int32_t pos)
    {
        std::vector<std::int32_t> &list = periods[period].positions;
        const auto it = std::lower_bound(list.begin(), list.end(), pos << kEntryShift);
        if (it != list.end() && positionOf(*it) == pos)
            list.erase(it);
    }

    std::uint32_t storeLabel(const QByteArray &utf8)
    {
        const auto offset = std::uint32_t(arena.size());
        arena.append(utf8.constData(), std::size_t(utf8.size()));
        return offset;
    }

    // Rewrites leave their old labels behind in the arena; reclaim them now and then.
    void compactArenaIfWorthIt()
    {
        if (inBatch || arenaGarbage < (std::size_t(1) << 20) || arenaGarbage * 2 < arena.size())
            return;
        std::string fresh;
        fresh.reserve(arena.size() - arenaGarbage);
        for (Record &r : records) {
            const auto offset = std::uint32_t(fresh.size());
            fresh.append(arena.data() + r.label, r.labelBytes);
            r.label = offset;
        }
        arena.swap(fresh);
        arenaGarbage = 0;
    }

    void fillRecord(Record &r, const QByteArray &utf8)
    {
        r.valeur = pending.valeur.value_or(0);
        r.bits = 0;
        if (pending.valeur)
            r.bits |= ValeurSet;
        if (pending.flag) {
            r.bits |= FlagSet;
            if (*pending.flag)
                r.bits |= FlagTrue;
        }
        r.labelBytes = std::uint16_t(utf8.size());
    }

    // --- storage ---

    QString lastError(int rc, bool fromSeam) const
    {
        return QString::fromUtf8(fromSeam ? sqlite3_errstr(rc) : sqlite3_errmsg(db));
    }

    void prepare(Statement &s, const char *sql, const QString &what)
    {
        const int rc = sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr);
        if (rc != SQLITE_OK)
            throw tableError(what + lastError(rc, false));
    }

    // What a write changes, for the question asked of the file when it fails. A statement
    // inside a batch commits nothing by itself: its batch's COMMIT is asked about instead.
    enum class Change { InBatch, Insert, Rewrite, Delete, Commit };

    // Steps a write statement (or a COMMIT); failNextWrite() stands in for the disk here.
    // On failure the database is brought back to a clean state and the error raised: a
    // single write is rolled back whole; inside a batch SQLite has already undone the failed
    // statement, unless it dropped the whole transaction (an I/O error), which loses the batch.
    //
    // SQLite can report an error after the commit took effect (the sync that follows the
    // commit point, in any journal mode). So a write that ends a transaction is not taken as
    // refused on SQLite's word alone: once no transaction is open, the file is asked whether
    // it holds the change, and if it does the write is accepted as any other, with no message,
    // so that the screen shows what the file holds and a second try cannot store it twice.
    // Asking only reads, but SQLite, holding the file exclusively, syncs the leftover journal
    // before it reads again; so while the disk goes on failing the file cannot answer. Then
    // the error stands, the state stays as before, and the question is kept to be asked
    // again before the next write (answerAgain), so that a second try cannot store a new
    // record or a copy a second time.
    void stepWrite(sqlite3_stmt *stmt, const QString &what, Change change, std::int32_t pos = -1)
    {
        if (unanswered && answerAgain(change, pos))
            return;
        int rc;
        bool fromSeam = false;
        if (failNext != 0) {
            rc = failNext;
            failNext = 0;
            fromSeam = true;
            const int primary = rc & 0xff;
            if ((primary == SQLITE_IOERR || primary == SQLITE_NOMEM) && !sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        } else {
            rc = sqlite3_step(stmt);
        }
        if (rc == SQLITE_DONE || rc == SQLITE_ROW)
            return;
        const QString text = lastError(rc, fromSeam);
        if (stmt)
            sqlite3_reset(stmt);
        if (change == Change::InBatch) {
            if (sqlite3_get_autocommit(db))
                batchLost = true;
        } else {
            if (!sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            const InFile found = sqlite3_get_autocommit(db) ? changeInFile(change, pos) : InFile::Unknown;
            if (found == InFile::Yes)
                return;
            if (found == InFile::Unknown)
                remember(change, pos);
        }
        throw tableError(what + text);
    }

    // The question a failed write left open, asked again before the next write. When the
    // file now says the change is not there, writing goes on as usual. When it is there and
    // the next write is the same change (the user's second try), that write is accepted
    // without writing it again. Otherwise (a different write, or the disk still failing)
    // nothing is written: memory no longer matches the file, and only a new start reads it.
    bool answerAgain(Change change, std::int32_t pos)
    {
        const Question &q = *unanswered;
        const InFile found = inFile(countInFile(q.n, q.hasValues ? &unansweredValues : nullptr), q.hasValues ? 1 : 0);
        if (found == InFile::No) {
            unanswered.reset();
            return false;
        }
        const bool sameChange = found == InFile::Yes && q.change == int(change)
            && (change == Change::Insert ? sameValues(pending, unansweredValues)
                : change == Change::Rewrite ? q.pos == pos && sameValues(pending, unansweredValues)
                : change == Change::Delete && q.pos == pos);
        if (!sameChange)
            throw tableError(saveFailure() + uncertainFailure());
        // An insert's number is still the one SQLite gave it: nothing was inserted since.
        unanswered.reset();
        return true;
    }

    void remember(Change change, std::int32_t pos)
    {
        switch (change) {
        case Change::InBatch: return;
        case Change::Insert:
            unanswered = Question{int(change), pos, sqlite3_last_insert_rowid(db), true};
            unansweredValues = pending;
            return;
        case Change::Rewrite:
            unanswered = Question{int(change), pos, records[std::size_t(pos)].n, true};
            unansweredValues = pending;
            return;
        case Change::Delete:
            unanswered = Question{int(change), pos, records[std::size_t(pos)].n, false};
            return;
        case Change::Commit:
            unanswered = Question{int(change), pos, records[batchRecords].n, true};
            unansweredValues = valuesOf(records[batchRecords]);
            return;
        }
    }

    enum class InFile { Yes, No, Unknown };
    static InFile inFile(int count, int expected)
    {
        return count < 0 ? InFile::Unknown : count == expected ? InFile::Yes : InFile::No;
    }

    // How many records numbered n the file holds (with the given values, when given); -1
    // when the file cannot tell.
    int countInFile(sqlite3_int64 n, const Pending *values)
    {
        Statement s;
        if (sqlite3_prepare_v2(db, values ? kHoldsSql[flagIndex(q->m_flag)] : kExistsSql, -1, &s.stmt, nullptr) != SQLITE_OK)
            return -1;
        if (values)
            bindValues(s.stmt, *values, values->label.toUtf8());
        sqlite3_bind_int64(s.stmt, values ? 6 : 1, n);
        return sqlite3_step(s.stmt) == SQLITE_ROW ? sqlite3_column_int(s.stmt, 0) : -1;
    }

    // pos: the table position of the record rewritten or deleted.
    InFile changeInFile(Change change, std::int32_t pos)
    {
        switch (change) {
        case Change::InBatch: return InFile::No;
        case Change::Insert: {
            // Only a number beyond every stored one can be this insert's (the table's numbers
            // rise and this process alone writes the file); otherwise the statement never ran.
            const sqlite3_int64 n = sqlite3_last_insert_rowid(db);
            if (n <= (records.empty() ? 0 : records.back().n))
                return InFile::No;
            return inFile(countInFile(n, &pending), 1);
        }
        case Change::Rewrite: {
            // A record rewritten with the values it already held tells nothing, and a second
            // try cannot harm it: the error stands.
            const Record &r = records[std::size_t(pos)];
            if (sameValues(pending, valuesOf(r)))
                return InFile::No;
            return inFile(countInFile(r.n, &pending), 1);
        }
        case Change::Delete: return inFile(countInFile(records[std::size_t(pos)].n, nullptr), 0);
        case Change::Commit: {
            // One transaction: its first appended record stands for all of them. (Batches
            // are made of appends; one without any leaves the error standing.)
            if (records.size() <= batchRecords)
                return InFile::No;
            const Pending first = valuesOf(records[batchRecords]);
            return inFile(countInFile(records[batchRecords].n, &first), 1);
        }
        }
        return InFile::No;
    }

    static QString saveFailure() { return QStringLiteral("Impossible d'enregistrer les modifications : "); }
    static QString deleteFailure() { return QStringLiteral("Impossible de supprimer l'enregistrement : "); }
    static QString uncertainFailure()
    {
        return QStringLiteral("après une erreur du disque, la table ne sait pas si sa dernière modification "
                              "a été enregistrée ; quittez Brelo Money et relancez-le pour la relire");
    }

    void bindValues(sqlite3_stmt *s, const Pending &values, const QByteArray &utf8)
    {
        if (utf8.isEmpty())
            sqlite3_bind_null(s, 1);
        else
            sqlite3_bind_text(s, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        const std::optional<double> numbers[3] = {values.annee, values.mois, values.valeur};
        for (int i = 0; i < 3; ++i) {
            if (numbers[i])
                sqlite3_bind_double(s, 2 + i, *numbers[i]);
            else
                sqlite3_bind_null(s, 2 + i);
        }
        if (values.flag)
            sqlite3_bind_int(s, 5, *values.flag ? 1 : 0);
        else
            sqlite3_bind_null(s, 5);
    }

    void requireLiveBatch()
    {
        if (inBatch && batchLost)
            throw tableError(saveFailure() + QStringLiteral("la transaction en cours a été annulée"));
    }

    // --- settling and posting ---

    void postPending()
    {
        requireLiveBatch();
        if (state == State::Insert && records.size() >= kMaxRecords)
            throw tableError(saveFailure() + QStringLiteral("trop d'enregistrements"));
        const int rowsBefore = viewSize() + (state == State::Insert ? 1 : 0);
        const QByteArray utf8 = pending.label.toUtf8();
        const int fi = flagIndex(q->m_flag);
        if (state == State::Insert) {
            if (!insertStatement) {
                Statement s;
                prepare(s, kInsertSql[fi], saveFailure());
                std::swap(insertStatement, s.stmt);
            }
            sqlite3_stmt *const insert = insertStatement;
            // Reset however the step ends: a kept statement must not stay in the middle of a
            // failed step.
            struct ResetAfter
            {
                sqlite3_stmt *statement;
                ~ResetAfter() { sqlite3_reset(statement); }
            } resetAfter{insert};
            bindValues(insert, pending, utf8);
            stepWrite(insert, saveFailure(), inBatch ? Change::InBatch : Change::Insert);
            const sqlite3_int64 n = sqlite3_last_insert_rowid(db);
            Record r{};
            fillRecord(r, utf8);
            r.n = std::int32_t(n);
            r.label = storeLabel(utf8);
            r.period = periodFor(pending.annee, pending.mois);
            records.push_back(r);
            postedN = r.n;
            const auto pos = std::int32_t(records.size() - 1);
            addPosition(r.period, pos, r.bits);
            if (!viewAll && matches(r))
                view.push_back(pos);
            // The new record is the last of the table, so when the view lets it through it is
            // the view's last row; when it does not, the view's last record becomes current,
            // as when a pending new record is dropped.
            cur = viewSize() - 1;
        } else {
            const std::int32_t pos = editPos;
            Record &r = records[std::size_t(pos)];
            Statement s;
            prepare(s, kUpdateSql[fi], saveFailure());
            bindValues(s.stmt, pending, utf8);
            sqlite3_bind_int64(s.stmt, 6, r.n);
            stepWrite(s.stmt, saveFailure(), inBatch ? Change::InBatch : Change::Rewrite, pos);
            if (inBatch)
                batchUndo.emplace_back(pos, r);
            const QByteArray old = QByteArray::fromRawData(arena.data() + r.label, r.labelBytes);
            if (old != utf8) {
                arenaGarbage += r.labelBytes;
                r.label = storeLabel(utf8);
            }
            const std::uint8_t oldBits = r.bits;
            fillRecord(r, utf8);
            postedN = r.n;
            const std::uint32_t period = periodFor(pending.annee, pending.mois);
            if (period != r.period || flagKey(oldBits) != flagKey(r.bits)) {
                removePosition(r.period, pos);
                addPosition(period, pos, r.bits);
                r.period = period;
            }
            // A rewritten record that the filter no longer lets through leaves the view; the
            // record that followed it takes its row (the one before it when it was the last).
            // A hidden record that the filter now lets through joins it and becomes current.
            if (!viewAll) {
                const int row = viewRowOf(pos);
                const bool passes = matches(r);
                if (row >= 0 && !passes) {
                    view.erase(view.begin() + row);
                    if (cur > row || cur >= viewSize())
                        --cur;
                } else if (row < 0 && passes) {
                    const auto at = view.insert(std::lower_bound(view.begin(), view.end(), pos), pos);
                    cur = int(at - view.begin());
                }
            }
            compactArenaIfWorthIt();
        }
        state = State::Browse;
        modified = false;
        dropOnSettle = false;
        // The grid already showed the pending values; only a changed row count (a record
        // that the view does not let through) needs the rows redone.
        if (viewSize() != rowsBefore)
            signalRows();
        signalCurrent();
    }

    void dropPending()
    {
        const bool wasInsert = state == State::Insert;
        if (wasInsert)
            cur = viewSize() - 1;
        state = State::Browse;
        modified = false;
        dropOnSettle = false;
        pending = Pending();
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

    // pos: the table position of the record to edit (Edit state only).
    void beginPending(State newState, std::int32_t pos = -1)
    {
        pending = Pending();
        editPos = newState == State::Edit ? pos : -1;
        if (newState == State::Edit)
            pending = valuesOf(records[std::size_t(pos)]);
        state = newState;
        modified = false;
        dropOnSettle = false;
    }

    void refuseDeleteInBatch() const
    {
        if (inBatch)
            throw tableError(deleteFailure() + QStringLiteral("une copie est en cours"));
    }

    // Removes the stored record at table position pos, and a pending edit of it with it.
    // When the view showed it, the record that followed it takes its row (the one before
    // it when it was the last); otherwise the current record stays.
    void removeRecord(std::int32_t pos)
    {
        {
            Statement s;
            prepare(s, kDeleteSql, deleteFailure());
            sqlite3_bind_int64(s.stmt, 1, records[std::size_t(pos)].n);
            stepWrite(s.stmt, deleteFailure(), Change::Delete, pos);
        }
        const int row = viewRowOf(pos);
        const Record removed = records[std::size_t(pos)];
        removePosition(removed.period, pos);
        arenaGarbage += removed.labelBytes;
        records.erase(records.begin() + pos);
        for (Period &p : periods) {
            auto it = std::upper_bound(p.positions.begin(), p.positions.end(), entryOf(pos, FlagSet | FlagTrue));
            for (; it != p.positions.end(); ++it)
                *it -= 1 << kEntryShift;
        }
        if (!viewAll) {
            auto it = std::lower_bound(view.begin(), view.end(), pos);
            if (row >= 0)
                it = view.erase(it);
            for (; it != view.end(); ++it)
                --*it;
        }
        if (row >= 0 && (cur > row || cur >= viewSize()))
            --cur;
        if (state == State::Edit && editPos == pos) {
            state = State::Browse;
            modified = false;
            dropOnSettle = false;
            pending = Pending();
        }
        compactArenaIfWorthIt();
        signalRows();
        signalCurrent();
    }

    // --- reading ---

    int readTarget() const
    {
        if (hasPending())
            return kReadPending;
        return cur >= 0 ? viewPos(cur) : kReadNothing;
    }

    int cellTarget(int row) const
    {
        const int size = viewSize();
        if (row >= 0 && row < size)
            return (state == State::Edit && viewPos(row) == editPos) ? kReadPending : viewPos(row);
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
                    return double(records[std::size_t(editPos)].n);
                return std::nullopt;
            default: return std::nullopt;
            }
        }
        const Record &r = records[std::size_t(target)];
        switch (id) {
        case FieldId::Annee: return annee(r);
        case FieldId::Mois: return mois(r);
        case FieldId::Valeur: return valeur(r);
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
        return flag(records[std::size_t(target)]);
    }

    QString labelValue(int target) const
    {
        if (target == kReadNothing)
            return {};
        if (target == kReadPending)
            return pending.label;
        return label(records[std::size_t(target)]);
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

    // --- open and close ---

    void clearContents()
    {
        std::vector<Record>().swap(records);
        std::string().swap(arena);
        arenaGarbage = 0;
        std::vector<Period>().swap(periods);
        periodIds = {};
        viewAll = true;
        std::vector<std::int32_t>().swap(view);
        cur = -1;
        pending = Pending();
        state = State::Closed;
        modified = false;
        dropOnSettle = false;
        inBatch = false;
        batchLost = false;
        batchUndo.clear();
        rowsHeld = currentHeld = false;
    }

    void close(bool emitSignals)
    {
        if (!db)
            return;
        // Closing with an open transaction rolls it back: a batch never half-survives.
        sqlite3_finalize(insertStatement);
        insertStatement = nullptr;
        sqlite3_close_v2(db);
        db = nullptr;
        clearContents();
        if (emitSignals) {
            emit q->rowsChanged();
            emit q->currentRowChanged();
        }
    }

    // --- batches ---

    void undoBatchInMemory()
    {
        const bool rewrote = !batchUndo.empty();
        for (auto it = batchUndo.rbegin(); it != batchUndo.rend(); ++it) {
            Record &r = records[std::size_t(it->first)];
            if (r.period != it->second.period || flagKey(r.bits) != flagKey(it->second.bits)) {
                removePosition(r.period, it->first);
                addPosition(it->second.period, it->first, it->second.bits);
            }
            r = it->second;
        }
        batchUndo.clear();
        for (std::size_t pos = records.size(); pos > batchRecords; --pos) {
            std::vector<std::int32_t> &list = periods[records[pos - 1].period].positions;
            if (!list.empty() && positionOf(list.back()) == std::int32_t(pos - 1))
                list.pop_back();
            else
                removePosition(records[pos - 1].period, std::int32_t(pos - 1));
        }
        if (state == State::Edit && editPos >= std::int32_t(batchRecords)) {
            state = State::Browse;
            modified = false;
            pending = Pending();
        }
        records.resize(batchRecords);
        arena.resize(batchArena);
        arenaGarbage = batchGarbage;
        if (rewrote) {
            rebuildView();
        } else if (!viewAll) {
            while (!view.empty() && view.back() >= std::int32_t(batchRecords))
                view.pop_back();
        }
        if (cur >= viewSize())
            cur = viewSize() - 1;
        rowsHeld = currentHeld = true;
    }

    void endBatch()
    {
        inBatch = false;
        batchLost = false;
        batchUndo.clear();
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
    const auto failure = [&](const QString &cause) {
        return AppError(QStringLiteral("Impossible de créer la table '%1' : %2").arg(fileName, cause));
    };
    const QFileInfo info(fileName);
    if (info.exists() || info.isSymLink())
        throw failure(QStringLiteral("le fichier existe déjà"));
    {
        // NewOnly refuses a file that appeared meanwhile: an existing table is never touched.
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw failure(file.errorString());
    }
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(fileName);
    int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, kCreateSql[flagIndex(flag)], nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        QFile::remove(fileName); // ours: created empty above
        throw failure(text);
    }
    sqlite3_close_v2(db);
}

void Table::open()
{
    if (d->db)
        return;
    const auto failure = [this](const QString &cause) {
        return AppError(QStringLiteral("Impossible d'ouvrir la table '%1' : %2").arg(m_fileName, cause));
    };
    // Only stat() the file before SQLite has it: opening it through another handle would
    // drop SQLite's locks when that handle closes.
    const QFileInfo info(m_fileName);
    if (!info.exists())
        throw failure(QStringLiteral("fichier introuvable"));
    if (!info.isFile())
        throw failure(QStringLiteral("ce n'est pas un fichier"));
    const qint64 fileBytes = info.size();

    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(m_fileName);
    // No SQLITE_OPEN_CREATE: a table that vanished must not come back empty.
    int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    struct Closer
    {
        sqlite3 *&db;
        ~Closer()
        {
            if (db)
                sqlite3_close_v2(db);
        }
    } closer{db};
    const auto causeOf = [&db](int code) {
        switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return QStringLiteral("fichier utilisé par un autre programme");
        case SQLITE_NOTADB: return QStringLiteral("ce n'est pas un fichier de base de données");
        case SQLITE_CORRUPT: return QStringLiteral("fichier endommagé");
        case SQLITE_READONLY: return QStringLiteral("fichier protégé en écriture");
        case SQLITE_CANTOPEN: return QStringLiteral("fichier inaccessible");
        default: return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
        }
    };
    if (rc != SQLITE_OK)
        throw failure(causeOf(rc));
    sqlite3_extended_result_codes(db, 1);
    // SQLite falls back to read-only without a word when the file is write-protected.
    if (sqlite3_db_readonly(db, "main") != 0)
        throw failure(QStringLiteral("fichier protégé en écriture"));
    const auto exec = [&](const char *sql) {
        const int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (code != SQLITE_OK)
            throw failure(causeOf(code));
    };
    // Every read is served from memory: while loading, SQLite's own page cache only needs to
    // hold the pages being scanned, not the whole file.
    exec("PRAGMA locking_mode=EXCLUSIVE");
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA cache_size=-256");
    // Taking the exclusive lock now, for good: another program gets a clear error at its
    // start instead of writing behind our back. Nothing is written by this transaction.
    exec("BEGIN EXCLUSIVE");

    const auto layoutFailure = [&] { return failure(QStringLiteral("structure de table inattendue")); };
    const auto query = [&](Statement &s, const char *sql) {
        const int code = sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr);
        if (code != SQLITE_OK)
            throw failure(causeOf(code));
    };
    const auto step = [&](Statement &s) {
        const int code = sqlite3_step(s.stmt);
        if (code != SQLITE_ROW && code != SQLITE_DONE)
            throw failure(causeOf(code));
        return code == SQLITE_ROW;
    };
    const auto columnText = [](Statement &s, int column) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s.stmt, column));
        return QString::fromUtf8(text ? text : "");
    };

    {
        Statement s;
        query(s, "SELECT type, sql FROM sqlite_schema WHERE name = 'operations'");
        if (!step(s)) {
            throw failure(fileBytes == 0 ? QStringLiteral("fichier vide")
                                         : QStringLiteral("le fichier ne contient pas de table d'opérations"));
        }
        if (columnText(s, 0) != QStringLiteral("table")
            || !columnText(s, 1).contains(QStringLiteral("AUTOINCREMENT"), Qt::CaseInsensitive))
            throw layoutFailure();
    }
    {
        struct Expected
        {
            QString name;
            const char *type;
            int pk;
        };
        const Expected expected[] = {
            {QStringLiteral("Operation"), "TEXT", 0}, {QStringLiteral("Annee"), "REAL", 0},
            {QStringLiteral("Mois"), "REAL", 0},      {QStringLiteral("Valeur"), "REAL", 0},
            {flagFieldName(), "INTEGER", 0},          {QStringLiteral("N"), "INTEGER", 1}};
        Statement s;
        query(s, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('operations') ORDER BY cid");
        std::size_t count = 0;
        while (step(s)) {
            if (count >= std::size(expected))
                throw layoutFailure();
            const Expected &e = expected[count++];
            if (columnText(s, 0).compare(e.name, Qt::CaseInsensitive) != 0
                || columnText(s, 1).compare(QLatin1String(e.type), Qt::CaseInsensitive) != 0
                || sqlite3_column_int(s.stmt, 2) != 0 || sqlite3_column_int(s.stmt, 3) != e.pk)
                throw layoutFailure();
        }
        if (count != std::size(expected))
            throw layoutFailure();
    }
    {
        // STRICT guarantees that number columns hold numbers only.
        Statement s;
        query(s, "SELECT strict FROM pragma_table_list WHERE schema = 'main' AND name = 'operations'");
        if (!step(s) || sqlite3_column_int(s.stmt, 0) != 1)
            throw layoutFailure();
    }
    {
        // A damaged page can pass a count and a scan; quick_check looks at every page.
        Statement s;
        query(s, "PRAGMA quick_check");
        if (!step(s) || columnText(s, 0) != QStringLiteral("ok"))
            throw failure(QStringLiteral("fichier endommagé"));
    }
    std::size_t expectedRecords = 0;
    {
        Statement s;
        query(s, "SELECT max(N) FROM operations");
        if (step(s)) {
            const sqlite3_int64 maxN = sqlite3_column_int64(s.stmt, 0);
            // Reserving costs no memory until used; the bound keeps a sparse N from asking much.
            expectedRecords = std::size_t(std::clamp<sqlite3_int64>(maxN, 0, fileBytes / 16 + 16));
        }
    }

    Impl &m = *d;
    m.clearContents();
    struct ContentsGuard
    {
        Impl &m;
        bool done = false;
        ~ContentsGuard()
        {
            if (!done)
                m.clearContents();
        }
    } contentsGuard{m};
    m.records.reserve(expectedRecords + expectedRecords / 8 + 64); // headroom: the first append does not copy them all
    m.arena.reserve(std::size_t(std::max<qint64>(fileBytes, 0)));
    {
        Statement s;
        query(s, kSelectSql[flagIndex(m_flag)]);
        PeriodKey lastKey{0, 0, 0xff};
        std::uint32_t lastPeriod = 0;
        for (;;) {
            const int code = sqlite3_step(s.stmt);
            if (code == SQLITE_DONE)
                break;
            if (code != SQLITE_ROW)
                throw failure(causeOf(code));
            sqlite3_stmt *st = s.stmt;
            Record r{};
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            std::size_t bytes = text ? std::size_t(sqlite3_column_bytes(st, 0)) : 0;
            if (bytes > std::numeric_limits<std::uint16_t>::max()) {
                bytes = std::numeric_limits<std::uint16_t>::max();
                while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
                    --bytes; // cut on a character boundary
            }
            r.label = std::uint32_t(m.arena.size());
            r.labelBytes = std::uint16_t(bytes);
            m.arena.append(text ? text : "", bytes);
            // An empty field reads as 0; asking for the type only then saves most calls.
            const auto isNull = [st](int column, bool zero) {
                return zero && sqlite3_column_type(st, column) == SQLITE_NULL;
            };
            std::optional<double> a, mo;
            const double annee = sqlite3_column_double(st, 1);
            if (!isNull(1, annee == 0))
                a = annee;
            const double month = sqlite3_column_double(st, 2);
            if (!isNull(2, month == 0))
                mo = month;
            r.valeur = sqlite3_column_double(st, 3);
            if (!isNull(3, r.valeur == 0))
                r.bits |= ValeurSet;
            const sqlite3_int64 flagValue = sqlite3_column_int64(st, 4);
            if (!isNull(4, flagValue == 0)) {
                r.bits |= FlagSet;
                if (flagValue != 0)
                    r.bits |= FlagTrue;
            }
            const sqlite3_int64 n = sqlite3_column_int64(st, 5);
            if (n < 1 || n > std::numeric_limits<std::int32_t>::max())
                throw failure(QStringLiteral("numéro d'enregistrement hors limites"));
            r.n = std::int32_t(n);
            // Records of one month often come in runs: skip the hash lookup for them.
            const PeriodKey key = keyOf(a, mo);
            if (!(key == lastKey)) {
                lastPeriod = m.periodFor(a, mo);
                lastKey = key;
            }
            r.period = lastPeriod;
            if (m.records.size() >= kMaxRecords)
                throw failure(QStringLiteral("trop d'enregistrements"));
            m.records.push_back(r);
            m.periods[lastPeriod].positions.push_back(entryOf(std::int32_t(m.records.size() - 1), r.bits));
        }
    }
    exec("COMMIT");
    sqlite3_db_release_memory(db);
    // From now on the cache holds what writes touch; a batch of appends must not spill its
    // dirty pages to the file (each spill syncs the journal) before it commits.
    exec("PRAGMA cache_size=-8192");

    contentsGuard.done = true;
    m.db = db;
    db = nullptr; // the table owns it now
    m.state = State::Browse;
    m.rebuildView();
    m.cur = m.viewSize() > 0 ? 0 : -1;
    emit rowsChanged();
    emit currentRowChanged();
}

void Table::close()
{
    d->close(true);
}

bool Table::isOpen() const
{
    return d->db != nullptr;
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
    if (d->viewSize() > 0)
        d->cur = 0;
    d->signalCurrent();
}

void Table::last()
{
    d->requireOpen();
    d->settle();
    if (d->viewSize() > 0)
        d->cur = d->viewSize() - 1;
    d->signalCurrent();
}

void Table::next()
{
    d->requireOpen();
    d->settle();
    if (d->cur >= 0 && d->cur + 1 < d->viewSize()) {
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
    if (d->viewSize() > 0)
        d->cur = std::min(viewRow, d->viewSize() - 1);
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
    if (d->viewSize() == 0) {
        // Like an append: the new record takes its place at the end of the table.
        d->beginPending(State::Insert);
        d->signalRows();
        d->signalCurrent();
        return;
    }
    d->beginPending(State::Edit, d->viewPos(d->cur));
}

void Table::setFieldText(const QString &field, const QString &text)
{
    d->requireOpen();
    const FieldId id = d->field(field);
    if (!d->hasPending())
        throw d->tableError(msg::notInEditMode());
    Pending &p = d->pending;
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
    if (d->viewSize() == 0)
        throw d->tableError(msg::emptyDataSet());
    d->refuseDeleteInBatch();
    const std::int32_t pos = d->viewPos(d->cur);
    // A pending edit goes with its record; one of another record is settled like any other.
    if (d->state == State::Edit && d->editPos != pos)
        d->settle();
    d->removeRecord(pos);
}

void Table::editRecordNumbered(std::int32_t n)
{
    d->requireOpen();
    if (d->state == State::Edit && d->records[std::size_t(d->editPos)].n == n)
        return;
    d->settle();
    const std::int32_t pos = d->positionOfNumber(n);
    const int row = d->viewRowOf(pos);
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
    if (!(d->state == State::Edit && d->records[std::size_t(d->editPos)].n == n))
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
        return d->records[std::size_t(target)].n;
    switch (id) {
    case FieldId::Flag: {
        const std::optional<bool> f = d->flagValue(target);
        return f && *f ? 1 : 0;
    }
    case FieldId::Operation: {
        const QString text = d->labelValue(target);
        if (text.isEmpty())
            return 0;
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!ok)
            throw AppError(QStringLiteral("'%1' n'est pas une valeur entière correcte").arg(text));
        return value;
    }
    default: {
        const std::optional<double> v = d->number(id, target);
        if (!v)
            return 0;
        const double rounded = std::nearbyint(*v);
        if (!(rounded >= double(std::numeric_limits<std::int32_t>::min())
              && rounded <= double(std::numeric_limits<std::int32_t>::max())))
            throw AppError(QStringLiteral("'%1' n'est pas une valeur entière correcte").arg(d->text(id, target)));
        return std::int32_t(rounded);
    }
    }
}

double Table::fieldFloat(const QString &field) const
{
    d->requireOpen();
    const FieldId id = d->field(field);
    const int target = d->readTarget();
    switch (id) {
    case FieldId::Flag: {
        const std::optional<bool> f = d->flagValue(target);
        return f && *f ? 1 : 0;
    }
    case FieldId::Operation: {
        const QString text = d->labelValue(target);
        if (text.isEmpty())
            return 0;
        const std::optional<double> v = readNumber(text, QLocale());
        if (!v)
            throw AppError(msg::notAFloat(text));
        return *v;
    }
    default: return d->number(id, target).value_or(0);
    }
}

double Table::viewValeurTotal()
{
    d->requireOpen();
    d->settle();
    Impl &m = *d;
    const int size = m.viewSize();
    if (size == 0) {
        m.signalCurrent();
        return 0.0;
    }
    const auto valueAt = [&m](int row) {
        const Record &r = m.records[std::size_t(m.viewPos(row))];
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
    return d->viewSize();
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
    if (d->db)
        d->settle();
    if (text != d->filterText) {
        // Parsed even while the switch is off, so that a bad constant fails now.
        FilterExpression parsed = parseFilter(text, m_componentName, m_flag);
        d->prepared = std::move(parsed);
        d->filterText = text;
        if (d->db && d->filtered) {
            d->rebuildView();
            d->cur = d->viewSize() > 0 ? 0 : -1;
            d->signalRows();
        }
    }
    if (d->db && d->filtered)
        first();
}

bool Table::filtered() const
{
    return d->filtered;
}

void Table::setFiltered(bool on)
{
    if (!d->db) {
        d->filtered = on;
        return;
    }
    d->settle();
    if (on != d->filtered) {
        d->filtered = on;
        d->rebuildView();
        d->cur = d->viewSize() > 0 ? 0 : -1;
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
    if (d->inBatch)
        throw d->tableError(Impl::saveFailure() + QStringLiteral("une transaction est déjà en cours"));
    if (sqlite3_exec(d->db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw d->tableError(Impl::saveFailure() + QString::fromUtf8(sqlite3_errmsg(d->db)));
    d->inBatch = true;
    d->batchLost = false;
    d->batchRecords = d->records.size();
    d->batchArena = d->arena.size();
    d->batchGarbage = d->arenaGarbage;
    d->batchUndo.clear();
}

void Table::commitTransaction()
{
    d->requireOpen();
    if (!d->inBatch)
        return;
    if (d->batchLost) {
        d->undoBatchInMemory();
        d->endBatch();
        throw d->tableError(Impl::saveFailure() + QStringLiteral("la transaction en cours a été annulée"));
    }
    Statement s;
    d->prepare(s, "COMMIT", Impl::saveFailure());
    try {
        d->stepWrite(s.stmt, Impl::saveFailure(), Impl::Change::Commit);
    } catch (const AppError &) {
        if (!sqlite3_get_autocommit(d->db))
            sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
        d->undoBatchInMemory();
        d->endBatch();
        throw;
    }
    d->endBatch();
}

void Table::rollbackTransaction()
{
    d->requireOpen();
    if (!d->inBatch)
        return;
    if (!sqlite3_get_autocommit(d->db))
        sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    d->undoBatchInMemory();
    d->endBatch();
}

int Table::rowCount() const
{
    if (!d->db)
        return 0;
    return d->viewSize() + (d->state == State::Insert ? 1 : 0);
}

int Table::currentRow() const
{
    if (!d->db)
        return -1;
    if (d->state == State::Insert)
        return d->viewSize();
    return d->cur;
}

QString Table::cellText(int row, int column) const
{
    if (!d->db || column < 0 || column >= ColumnCount)
        return {};
    static constexpr FieldId columns[ColumnCount] = {FieldId::Operation, FieldId::Annee, FieldId::Mois,
                                                     FieldId::Valeur, FieldId::Flag};
    return d->text(columns[column], d->cellTarget(row));
}

void Table::failNextWrite(int sqliteResultCode)
{
    d->failNext = sqliteResultCode;
}

} // namespace brelo
