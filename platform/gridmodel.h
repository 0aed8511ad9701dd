#pragma once

#include <QAbstractTableModel>

namespace brelo {

class Table;

// The read-only grid's model over a table's view: columns Operation, Annee, Mois, Valeur and
// the flag field, titled by their field names, cells holding the field texts. The vertical
// header marks the current record. While not live (its window hidden) it does no work at
// all and catches up with one reset when it becomes live again.
class TableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TableModel(Table *table, QObject *parent = nullptr);

    void setLive(bool live);
    bool isLive() const { return m_live; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // Emitted after a reset or a current-row change, so that the view moves its selection.
    void currentRowMoved(int row);

private:
    void onRowsChanged();
    void onCurrentRowChanged();
    void follow(bool on);

    Table *m_table;
    bool m_live = true;
    int m_shownCurrent = -1;
    int m_rows = 0; // the row count the views were last told about
};

} // namespace brelo
