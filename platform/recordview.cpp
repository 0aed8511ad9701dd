/*
 * Keeps the ascending table positions of the records that pass a filter and translates between
 * view rows and those positions. rebuild() fills the list from the store's period index when the
 * filter compares a year or a month, and by a full scan otherwise. Afterwards appended(),
 * rewritten(), erased() and truncated() adjust the list to a store change; the first two read the
 * record back, so the store must change first. With no filter the list stays empty and a row
 * equals its position.
 */
#include "recordview.h"

#include "filter.h"
#include "recordstore.h"

#include <algorithm>
#include <cstring>

namespace brelo {

int RecordView::size() const
{
    return m_all ? int(m_store.size()) : int(m_rows.size());
}

// All comparisons must hold, and an empty list passes. An empty field equals nothing, so the null
// and set bits are tested before the number beside them.
bool RecordView::matches(const FilterExpression &filter, const Record &r) const
{
    for (const FilterComparison &c : filter.comparisons) {
        switch (c.field) {
        case FieldId::Annee: {
            const Period &p = m_store.periods()[r.period];
            if ((p.nulls & AnneeNull) || p.annee != c.number)
                return false;
            break;
        }
        case FieldId::Mois: {
            const Period &p = m_store.periods()[r.period];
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
            // Equal lengths are required first, which keeps memcmp inside both buffers. An empty
            // label fails even against an empty constant.
            if (r.labelBytes == 0 || qsizetype(r.labelBytes) != c.text.size()
                || std::memcmp(m_store.labelData(r), c.text.constData(), r.labelBytes) != 0)
                return false;
            break;
        }
    }
    return true;
}

void RecordView::clear()
{
    m_filter = nullptr;
    m_all = true;
    // Swapping with a temporary releases the memory; m_rows.clear() would keep the capacity.
    std::vector<std::int32_t>().swap(m_rows);
}

void RecordView::rebuild(const FilterExpression *filter)
{
    if (!filter || filter->isEmpty()) {
        clear();
        return;
    }
    m_filter = filter;
    m_all = false;
    m_rows.clear();
    const FilterComparison *byYear = nullptr;
    const FilterComparison *byMonth = nullptr;
    for (const FilterComparison &c : filter->comparisons) {
        if (c.field == FieldId::Annee && !byYear)
            byYear = &c;
        if (c.field == FieldId::Mois && !byMonth)
            byMonth = &c;
    }
    if (byYear && byMonth) {
        const Period *period = m_store.findPeriod(byYear->number, byMonth->number);
        if (!period)
            return;
        const std::vector<std::int32_t> &entries = period->entries;
        // The period already holds year and month; only the other comparisons remain.
        FilterExpression residual;
        for (const FilterComparison &c : filter->comparisons) {
            // Compared by address, not by field: with two different years in the filter, the
            // second stays in the residual and rejects the records of the first.
            if (&c != byYear && &c != byMonth)
                residual.comparisons.push_back(c);
        }
        m_rows.reserve(entries.size());
        if (residual.isEmpty()) {
            for (std::int32_t entry : entries)
                m_rows.push_back(entryPosition(entry));
            return;
        }
        if (residual.comparisons.size() == 1 && residual.comparisons[0].field == FieldId::Flag) {
            // The totals' filter: year, month and flag.
            const std::int32_t wanted = entryFlag(FlagSet | (residual.comparisons[0].flag ? FlagTrue : 0));
            // Sized for the worst case, then cut to the matches. For a wanted flag of true (3),
            // entries 19, 29, 39 are positions 4, 7, 9 with flags 3, 1, 3: 7 lands in slot 1
            // without advancing kept, 9 overwrites it, and 4, 9 remain.
            m_rows.resize(entries.size());
            std::size_t kept = 0;
            for (std::int32_t entry : entries) { // without a branch: flags come in no order
                m_rows[kept] = entryPosition(entry);
                kept += (entry & kEntryFlagMask) == wanted ? 1 : 0;
            }
            m_rows.resize(kept);
            return;
        }
        for (std::int32_t entry : entries) {
            if (matches(residual, m_store.record(entryPosition(entry))))
                m_rows.push_back(entryPosition(entry));
        }
        return;
    }
    if (byYear || byMonth) {
        // Gather the periods of that year (or month), then restore the table order.
        int contributing = 0;
        for (const Period &p : m_store.periods()) {
            const bool hit = byYear ? (!(p.nulls & AnneeNull) && p.annee == byYear->number)
                                    : (!(p.nulls & MoisNull) && p.mois == byMonth->number);
            if (!hit || p.entries.empty())
                continue;
            ++contributing;
            for (std::int32_t entry : p.entries) {
                if (matches(*filter, m_store.record(entryPosition(entry))))
                    m_rows.push_back(entryPosition(entry));
            }
        }
        // Positions ascend within one period but interleave between periods: 0, 5 from one and 3
        // from another arrive as 0, 5, 3. The binary searches need them sorted.
        if (contributing > 1)
            std::sort(m_rows.begin(), m_rows.end());
        return;
    }
    const auto records = std::int32_t(m_store.size());
    for (std::int32_t pos = 0; pos < records; ++pos) {
        if (matches(*filter, m_store.record(pos)))
            m_rows.push_back(pos);
    }
}

void RecordView::appended(std::int32_t pos)
{
    // The new record has the highest position, so adding it at the end keeps the order.
    if (!m_all && matches(*m_filter, m_store.record(pos)))
        m_rows.push_back(pos);
}

int RecordView::rowOf(std::int32_t pos) const
{
    if (m_all)
        return pos;
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), pos);
    return it != m_rows.end() && *it == pos ? int(it - m_rows.begin()) : -1;
}

RecordView::RowChange RecordView::rewritten(std::int32_t pos)
{
    if (m_all)
        return {};
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), pos);
    const bool shown = it != m_rows.end() && *it == pos;
    const bool passes = matches(*m_filter, m_store.record(pos));
    // Taken before the erase or insert, which invalidates the iterator. In rows 2, 5, 9, position
    // 5 leaves row 1, while position 7 joins at row 2.
    const int row = int(it - m_rows.begin());
    if (shown && !passes) {
        m_rows.erase(it);
        return {RowChange::Left, row};
    }
    if (!shown && passes) {
        m_rows.insert(it, pos);
        return {RowChange::Joined, row};
    }
    return {};
}

void RecordView::erased(std::int32_t pos)
{
    if (m_all)
        return;
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), pos);
    if (it != m_rows.end() && *it == pos)
        it = m_rows.erase(it);
    // Follows the store, whose later records moved down by one. Erasing 5 turns 2, 5, 9 into 2, 8;
    // erasing a hidden 4 gives 2, 4, 8.
    for (; it != m_rows.end(); ++it)
        --*it;
}

void RecordView::truncated(std::size_t records)
{
    if (m_all)
        return;
    // Looks only at positions, not at the filter; when a rollback also restores rewritten records,
    // the caller rebuilds the view instead.
    while (!m_rows.empty() && m_rows.back() >= std::int32_t(records))
        m_rows.pop_back();
}

} // namespace brelo
