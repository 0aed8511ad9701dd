/*
 * Keeps records in one vector and their label bytes end to end in one arena, each record holding
 * an offset and a length. A hash map leads from a year and month to a period, whose sorted entries
 * pack a record position with its flag bits, so a change of position, period or flag has to reach
 * these lists too. Replaced labels stay in the arena as counted garbage until a compaction.
 * Between mark and rollBackToMark or dropMark, rewrites log the old record and the arena is not
 * compacted, which lets a roll-back restore records, entries and labels.
 */
#include "recordstore.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace brelo {

namespace {

std::uint64_t bitsOf(double v)
{
    // -0 and 0 are equal numbers, so they must share a period.
    if (v == 0)
        v = 0;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

std::uint8_t bitsOf(const RecordValues &values)
{
    std::uint8_t bits = 0;
    if (values.valeur)
        bits |= ValeurSet;
    if (values.flag) {
        bits |= FlagSet;
        if (*values.flag)
            bits |= FlagTrue;
    }
    return bits;
}

} // namespace

std::size_t RecordStore::PeriodKeyHash::operator()(const PeriodKey &k) const noexcept
{
    std::uint64_t h = k.annee * 0x9E3779B97F4A7C15ULL;
    h ^= (k.mois + 0x632BE59BD9B4E019ULL + (h << 6) + (h >> 2)) * 0xC2B2AE3D27D4EB4FULL;
    h ^= k.nulls;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

// A missing part leaves zero bits and sets its bit in nulls, so a record without a month and one
// with month 0 get different periods.
RecordStore::PeriodKey RecordStore::keyOf(std::optional<double> annee, std::optional<double> mois)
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

RecordValues RecordStore::values(std::int32_t pos) const
{
    const Record &r = record(pos);
    return RecordValues{label(r), annee(r), mois(r), valeur(r), flag(r)};
}

// The binary search relies on records standing in ascending n; append and load take n as given, so
// their callers must pass rising numbers. Gives -1 when no record has the number.
std::int32_t RecordStore::positionOfNumber(std::int32_t n) const
{
    const auto it = std::lower_bound(m_records.begin(), m_records.end(), n,
                                     [](const Record &r, std::int32_t value) { return r.n < value; });
    return it != m_records.end() && it->n == n ? std::int32_t(it - m_records.begin()) : -1;
}

// The pointer goes into m_periods, so a new period made by periodFor can invalidate it. A period
// found may have no entries left, since removing the last one keeps the period.
const Period *RecordStore::findPeriod(double annee, double mois) const
{
    const auto it = m_periodIds.find(keyOf(annee, mois));
    return it == m_periodIds.end() ? nullptr : &m_periods[it->second];
}

// The id is an index into m_periods. Periods are dropped only by clear, even after a roll-back, so
// ids held by records stay valid.
std::uint32_t RecordStore::periodFor(std::optional<double> annee, std::optional<double> mois)
{
    const PeriodKey key = keyOf(annee, mois);
    const auto it = m_periodIds.find(key);
    if (it != m_periodIds.end())
        return it->second;
    Period p;
    p.annee = annee ? (*annee == 0 ? 0.0 : *annee) : 0;
    p.mois = mois ? (*mois == 0 ? 0.0 : *mois) : 0;
    p.nulls = key.nulls;
    m_periods.push_back(std::move(p));
    const auto id = std::uint32_t(m_periods.size() - 1);
    m_periodIds.emplace(key, id);
    return id;
}

void RecordStore::addEntry(std::uint32_t period, std::int32_t pos, std::uint8_t bits)
{
    std::vector<std::int32_t> &list = m_periods[period].entries;
    const std::int32_t entry = indexEntry(pos, bits);
    if (list.empty() || list.back() < entry)
        list.push_back(entry);
    else
        list.insert(std::lower_bound(list.begin(), list.end(), entry), entry);
}

void RecordStore::removeEntry(std::uint32_t period, std::int32_t pos)
{
    std::vector<std::int32_t> &list = m_periods[period].entries;
    // The shifted position without flag bits is the lowest entry that position can have, so the
    // search finds it whatever flag it was stored with.
    const auto it = std::lower_bound(list.begin(), list.end(), pos << kEntryShift);
    if (it != list.end() && entryPosition(*it) == pos)
        list.erase(it);
}

std::uint32_t RecordStore::storeLabel(const QByteArray &utf8)
{
    const auto offset = std::uint32_t(m_arena.size());
    m_arena.append(utf8.constData(), std::size_t(utf8.size()));
    return offset;
}

// Rewrites and deletes leave their old labels behind in the arena; reclaim them now and
// then. Never inside a batch: its roll-back cuts the arena back to the mark.
void RecordStore::compactArenaIfWorthIt()
{
    // Needs at least 1 MiB of garbage making up at least half the arena: with 1 MiB in 3 MiB
    // nothing happens, with 1.5 MiB in 3 MiB it compacts.
    if (m_mark || m_arenaGarbage < (std::size_t(1) << 20) || m_arenaGarbage * 2 < m_arena.size())
        return;
    compactArena();
}

// Label offsets are 32-bit, so a larger limit is cut to what they can address.
void RecordStore::limitArena(std::size_t bytes)
{
    m_arenaLimit = std::min<std::size_t>(bytes, std::numeric_limits<std::uint32_t>::max());
}

// Short of room, it compacts whatever the amount of garbage, except inside a batch. append and
// rewrite do not check the limit themselves.
bool RecordStore::makeRoomFor(std::size_t labelBytes)
{
    if (hasRoomFor(labelBytes))
        return true;
    if (!m_mark)
        compactArena();
    return hasRoomFor(labelBytes);
}

// Moves every label, so offsets and label pointers taken earlier no longer hold.
void RecordStore::compactArena()
{
    std::string fresh;
    fresh.reserve(m_arena.size() - m_arenaGarbage);
    for (Record &r : m_records) {
        const auto offset = std::uint32_t(fresh.size());
        fresh.append(m_arena.data() + r.label, r.labelBytes);
        r.label = offset;
    }
    m_arena.swap(fresh);
    m_arenaGarbage = 0;
}

// The label length is kept in 16 bits, so utf8 must not exceed 65535 bytes.
std::int32_t RecordStore::append(const RecordValues &values, const QByteArray &utf8, std::int32_t n)
{
    Record r{};
    r.valeur = values.valeur.value_or(0);
    r.bits = bitsOf(values);
    r.n = n;
    r.labelBytes = std::uint16_t(utf8.size());
    r.label = storeLabel(utf8);
    r.period = periodFor(values.annee, values.mois);
    m_records.push_back(r);
    const auto pos = std::int32_t(m_records.size() - 1);
    addEntry(r.period, pos, r.bits);
    return pos;
}

void RecordStore::rewrite(std::int32_t pos, const RecordValues &values, const QByteArray &utf8)
{
    Record &r = m_records[std::size_t(pos)];
    // Copied before any change; the old label's bytes stay in place during a batch, so the saved
    // offset remains good.
    if (m_mark)
        m_undo.emplace_back(pos, r);
    if (QByteArray::fromRawData(labelData(r), r.labelBytes) != utf8) {
        m_arenaGarbage += r.labelBytes;
        r.label = storeLabel(utf8);
        r.labelBytes = std::uint16_t(utf8.size());
    }
    const std::uint8_t oldBits = r.bits;
    r.valeur = values.valeur.value_or(0);
    r.bits = bitsOf(values);
    const std::uint32_t period = periodFor(values.annee, values.mois);
    // An entry carries position and flag only, so a new amount or label leaves the lists alone.
    // The old entry goes first: with both in one list, removeEntry could take the new one.
    if (period != r.period || entryFlag(oldBits) != entryFlag(r.bits)) {
        removeEntry(r.period, pos);
        addEntry(period, pos, r.bits);
        r.period = period;
    }
    compactArenaIfWorthIt();
}

// Nothing is logged for roll-back, so this belongs outside a batch. Later records move down one
// position: after erasing 4, the entries of 5 and 6 become 4 and 5 in whichever period they stand,
// flag bits unchanged. The record's own entry must go before that shift, or it would share its
// position with its successor.
void RecordStore::erase(std::int32_t pos)
{
    const Record removed = m_records[std::size_t(pos)];
    removeEntry(removed.period, pos);
    m_arenaGarbage += removed.labelBytes;
    m_records.erase(m_records.begin() + pos);
    for (Period &p : m_periods) {
        auto it = std::upper_bound(p.entries.begin(), p.entries.end(), indexEntry(pos, FlagSet | FlagTrue));
        for (; it != p.entries.end(); ++it)
            *it -= 1 << kEntryShift;
    }
    compactArenaIfWorthIt();
}

void RecordStore::mark()
{
    m_mark = Mark{m_records.size(), m_arena.size(), m_arenaGarbage};
    m_undo.clear();
}

// Returns true only when rewrites were undone; appends alone give false.
bool RecordStore::rollBackToMark()
{
    if (!m_mark)
        return false;
    const bool rewrote = !m_undo.empty();
    // Newest first, so a record rewritten from A to B to C goes back to B, then A. This runs
    // before the cut below because appended records may have been rewritten too.
    for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it) {
        Record &r = m_records[std::size_t(it->first)];
        if (r.period != it->second.period || entryFlag(r.bits) != entryFlag(it->second.bits)) {
            removeEntry(r.period, it->first);
            addEntry(it->second.period, it->first, it->second.bits);
        }
        r = it->second;
    }
    m_undo.clear();
    const std::size_t kept = m_mark->records;
    // From the last record down, the entry to drop is normally at the end of its list.
    for (std::size_t pos = m_records.size(); pos > kept; --pos) {
        std::vector<std::int32_t> &list = m_periods[m_records[pos - 1].period].entries;
        if (!list.empty() && entryPosition(list.back()) == std::int32_t(pos - 1))
            list.pop_back();
        else
            removeEntry(m_records[pos - 1].period, std::int32_t(pos - 1));
    }
    m_records.resize(kept);
    // Labels stored since the mark lie beyond this size, and the restored records point below it.
    m_arena.resize(m_mark->arena);
    m_arenaGarbage = m_mark->arenaGarbage;
    m_mark.reset();
    return rewrote;
}

void RecordStore::dropMark()
{
    m_mark.reset();
    m_undo.clear();
}

void RecordStore::clear()
{
    std::vector<Record>().swap(m_records);
    std::string().swap(m_arena);
    m_arenaGarbage = 0;
    std::vector<Period>().swap(m_periods);
    m_periodIds = {};
    // keyOf sets only the two null bits, so this key matches no record and the next load looks its
    // period up instead of using the stale id.
    m_loadKey = PeriodKey{0, 0, 0xff};
    m_loadPeriod = 0;
    m_mark.reset();
    m_undo.clear();
}

void RecordStore::reserve(std::size_t records, std::size_t labelBytes)
{
    m_records.reserve(records);
    m_arena.reserve(labelBytes);
}

void RecordStore::load(const char *label, std::size_t labelBytes, std::optional<double> annee,
                       std::optional<double> mois, std::optional<double> valeur, std::optional<bool> flag,
                       std::int32_t n)
{
    Record r{};
    r.label = std::uint32_t(m_arena.size());
    r.labelBytes = std::uint16_t(labelBytes);
    m_arena.append(label, labelBytes);
    r.valeur = valeur.value_or(0);
    if (valeur)
        r.bits |= ValeurSet;
    if (flag) {
        r.bits |= FlagSet;
        if (*flag)
            r.bits |= FlagTrue;
    }
    r.n = n;
    const PeriodKey key = keyOf(annee, mois);
    // Runs of records with the same year and month reuse the last id and skip the hash lookup.
    if (!(key == m_loadKey)) {
        m_loadPeriod = periodFor(annee, mois);
        m_loadKey = key;
    }
    r.period = m_loadPeriod;
    m_records.push_back(r);
    // The new position is the highest so far, so pushing at the end keeps the list sorted.
    m_periods[m_loadPeriod].entries.push_back(indexEntry(std::int32_t(m_records.size() - 1), r.bits));
}

} // namespace brelo
