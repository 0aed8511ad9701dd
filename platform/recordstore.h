#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brelo {

// A record's field values as the component reads and writes them; an empty field is no value.
struct RecordValues
{
    QString label;
    std::optional<double> annee, mois, valeur;
    std::optional<bool> flag;
    bool operator==(const RecordValues &o) const
    {
        return label == o.label && annee == o.annee && mois == o.mois && valeur == o.valeur && flag == o.flag;
    }
    bool operator!=(const RecordValues &o) const { return !(*this == o); }
};

// A stored record, kept small: a table may hold a million of them and the whole table
// lives in memory. The label's UTF-8 bytes live in the store's arena; year and month live
// in the record's period, shared by every record of the same (year, month).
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
// The longest label a record holds. The program itself writes at most 255 characters
// (1020 bytes); a longer one comes from another tool, and a wider length would cost every
// record 8 bytes.
inline constexpr std::size_t kMaxLabelBytes = std::numeric_limits<decltype(Record::labelBytes)>::max();

enum PeriodNulls : std::uint8_t { AnneeNull = 1, MoisNull = 2 };

// One distinct (Annee, Mois) pair and the index entries of its records, ascending.
// This is the index through which a filter on a year and a month finds its records.
struct Period
{
    double annee = 0;
    double mois = 0;
    std::uint8_t nulls = 0;
    std::vector<std::int32_t> entries; // see indexEntry()
};

// An index entry holds the record's table position and its flag, so that the totals'
// filter (year, month and flag) is answered from the index without touching the records.
// Entries sort as their positions do.
inline constexpr int kEntryShift = 2;
inline constexpr std::int32_t kEntryFlagMask = 3;
inline constexpr std::int32_t entryFlag(std::uint8_t bits)
{
    return std::int32_t((bits >> 1) & kEntryFlagMask); // FlagSet -> 1, FlagTrue -> 2
}
inline constexpr std::int32_t indexEntry(std::int32_t pos, std::uint8_t bits)
{
    return (pos << kEntryShift) | entryFlag(bits);
}
inline constexpr std::int32_t entryPosition(std::int32_t entry)
{
    return entry >> kEntryShift;
}

// The records of a table in the table's order, their labels and the (year, month) index.
// It alone keeps the index and the arena in step with the records; it knows no file.
class RecordStore
{
public:
    // Positions and their flag share an index entry's 31 bits.
    static constexpr std::size_t kMaxRecords = std::size_t(1) << (31 - kEntryShift);

    std::size_t size() const { return m_records.size(); }
    bool full() const { return m_records.size() >= kMaxRecords; }
    const Record &record(std::int32_t pos) const { return m_records[std::size_t(pos)]; }
    // The position of the record numbered n; -1 when there is none (the table is in N order).
    std::int32_t positionOfNumber(std::int32_t n) const;
    // The number of the last record; 0 for an empty store.
    std::int32_t lastN() const { return m_records.empty() ? 0 : m_records.back().n; }

    std::optional<double> annee(const Record &r) const
    {
        const Period &p = m_periods[r.period];
        return (p.nulls & AnneeNull) ? std::nullopt : std::optional<double>(p.annee);
    }
    std::optional<double> mois(const Record &r) const
    {
        const Period &p = m_periods[r.period];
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
    const char *labelData(const Record &r) const { return m_arena.data() + r.label; }
    QString label(const Record &r) const { return QString::fromUtf8(labelData(r), r.labelBytes); }
    RecordValues values(std::int32_t pos) const;

    const std::vector<Period> &periods() const { return m_periods; }
    // The period of that year and month; null when no record was ever stored in it.
    const Period *findPeriod(double annee, double mois) const;

    // Adds a record after the last one; returns its position. utf8 is values.label's UTF-8.
    std::int32_t append(const RecordValues &values, const QByteArray &utf8, std::int32_t n);
    void rewrite(std::int32_t pos, const RecordValues &values, const QByteArray &utf8);
    // Not inside a batch: positions after pos move down by one.
    void erase(std::int32_t pos);

    // A batch: everything appended or rewritten after mark() is undone by rollBackToMark()
    // and kept by dropMark().
    void mark();
    std::size_t markedSize() const { return m_mark ? m_mark->records : m_records.size(); }
    // Returns whether a record older than the mark was rewritten (and is now restored).
    bool rollBackToMark();
    void dropMark();

    // The labels' offsets are 32 bits wide: the arena holds at most that many bytes (fewer
    // when a test says so).
    void limitArena(std::size_t bytes);
    bool hasRoomFor(std::size_t labelBytes) const { return m_arena.size() + labelBytes <= m_arenaLimit; }
    // Reclaims the labels that rewrites left behind when that makes room (not inside a
    // batch, whose undo keeps the arena as it was); whether the label fits now.
    bool makeRoomFor(std::size_t labelBytes);

    // Loading from the table file: the records come in table order; a label holds at most
    // kMaxLabelBytes (the caller refuses a longer one).
    void clear();
    void reserve(std::size_t records, std::size_t labelBytes);
    void load(const char *label, std::size_t labelBytes, std::optional<double> annee, std::optional<double> mois,
              std::optional<double> valeur, std::optional<bool> flag, std::int32_t n);

private:
    struct PeriodKey
    {
        std::uint64_t annee;
        std::uint64_t mois;
        std::uint8_t nulls;
        bool operator==(const PeriodKey &o) const { return annee == o.annee && mois == o.mois && nulls == o.nulls; }
    };
    struct PeriodKeyHash
    {
        std::size_t operator()(const PeriodKey &k) const noexcept;
    };
    static PeriodKey keyOf(std::optional<double> annee, std::optional<double> mois);

    std::uint32_t periodFor(std::optional<double> annee, std::optional<double> mois);
    void addEntry(std::uint32_t period, std::int32_t pos, std::uint8_t bits);
    void removeEntry(std::uint32_t period, std::int32_t pos);
    std::uint32_t storeLabel(const QByteArray &utf8);
    void compactArenaIfWorthIt();
    void compactArena();

    std::vector<Record> m_records; // table order
    std::string m_arena;
    std::size_t m_arenaGarbage = 0;
    std::size_t m_arenaLimit = std::numeric_limits<std::uint32_t>::max();
    std::vector<Period> m_periods;
    std::unordered_map<PeriodKey, std::uint32_t, PeriodKeyHash> m_periodIds;

    // Records of one month often come in runs while loading: the last period found spares
    // the hash lookup for them.
    PeriodKey m_loadKey{0, 0, 0xff};
    std::uint32_t m_loadPeriod = 0;

    struct Mark
    {
        std::size_t records;
        std::size_t arena;
        std::size_t arenaGarbage;
    };
    std::optional<Mark> m_mark;
    std::vector<std::pair<std::int32_t, Record>> m_undo; // rewrites made since the mark
};

} // namespace brelo
