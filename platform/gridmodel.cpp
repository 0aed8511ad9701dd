#include "gridmodel.h"

#include "table.h"

namespace brelo {

TableModel::TableModel(Table *table, QObject *parent) : QAbstractTableModel(parent), m_table(table)
{
    m_rows = table->rowCount();
    m_shownCurrent = table->currentRow();
    follow(true);
}

// A hidden grid is not even told of the table's changes: the walks of the monthly
// consultation move hidden tables over thousands of records, and every delivered signal
// would cost more than the move itself. So a model that was hidden catches up on being shown.
void TableModel::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    follow(live);
    if (live)
        onRowsChanged();
}

void TableModel::follow(bool on)
{
    if (!on) {
        disconnect(m_table, nullptr, this, nullptr);
        return;
    }
    connect(m_table, &Table::rowsChanged, this, [this] { onRowsChanged(); });
    connect(m_table, &Table::currentRowChanged, this, [this] { onCurrentRowChanged(); });
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    // The count the views were last told about: while not live the table may have moved on.
    return parent.isValid() ? 0 : m_rows;
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Table::ColumnCount;
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return m_table->cellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole) {
            if (section < 0 || section >= Table::ColumnCount)
                return {};
            return m_table->columnName(section);
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    if (role == Qt::DisplayRole)
        return section == m_shownCurrent ? QStringLiteral("\u25B6") : QString();
    return {};
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void TableModel::onRowsChanged()
{
    beginResetModel();
    m_rows = m_table->rowCount();
    m_shownCurrent = m_table->currentRow();
    endResetModel();
    emit currentRowMoved(m_shownCurrent);
}

void TableModel::onCurrentRowChanged()
{
    const int old = m_shownCurrent;
    const int now = m_table->currentRow();
    if (now == old) {
        // Same row, new values: a field of the pending record was set, or an edit dropped.
        if (now >= 0 && now < m_rows)
            emit dataChanged(index(now, 0), index(now, Table::ColumnCount - 1), {Qt::DisplayRole});
        return;
    }
    m_shownCurrent = now;
    if (old >= 0 && old < m_rows)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (now >= 0 && now < m_rows)
        emit headerDataChanged(Qt::Vertical, now, now);
    emit currentRowMoved(now);
}

} // namespace brelo
