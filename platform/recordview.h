#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brelo {

class RecordStore;
struct FilterExpression;
struct Record;

// The records of a store that a filter lets through, in table order: every record (no
// filter) or a list of positions. A filter on a year and a month is answered from the
// store's index without a scan. After the store changes, the view is told how.
class RecordView
{
public:
    explicit RecordView(const RecordStore &store) : m_store(store) {}

    int size() const;
    std::int32_t position(int row) const { return m_all ? row : m_rows[std::size_t(row)]; }
    // The view row of a table position; -1 when the view hides it.
    int rowOf(std::int32_t pos) const;

    // A null or empty filter lets every record through. The filter must outlive the view's
    // next rebuild: appended() and rewritten() match against it.
    void rebuild(const FilterExpression *filter);
    void clear();

    // The store's new last record joins the view when the filter lets it through.
    void appended(std::int32_t pos);
    // The record at table position pos was rewritten: it leaves the view when the filter no
    // longer lets it through, and joins it when the filter now does.
    struct RowChange
    {
        enum Kind { None, Left, Joined } kind = None;
        int row = -1; // the row it left or took
    };
    RowChange rewritten(std::int32_t pos);
    // The record at table position pos was erased from the store.
    void erased(std::int32_t pos);
    // The store was cut back to its first `records` records.
    void truncated(std::size_t records);

private:
    bool matches(const FilterExpression &filter, const Record &r) const;

    const RecordStore &m_store;
    const FilterExpression *m_filter = nullptr;
    bool m_all = true;
    std::vector<std::int32_t> m_rows; // table positions, ascending, when !m_all
};

} // namespace brelo
