#pragma once

#include "core/Tfilelistitem.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <deque>
#include <vector>

// The result list's rows: one record per result, shown by index. Icon, type and
// size of a record are looked up only when its row is about to be shown.
class ResultListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ResultListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::deque<Tfilelistitem> &resultlist() const { return m_items; }
    const Tfilelistitem &item(int row) const { return m_items[size_t(row)]; }
    void append(const QList<Tfilelistitem> &batch);
    void append(Tfilelistitem item);
    void clear();

    // Completes the records of rows first..last from the files as they are now.
    void ListView1DataHint(int first, int last);

    // Cut marks: the given rows get it, every other row loses it.
    void setCutRows(const QList<int> &rows);

    // The process's icon list: index 0 is no icon.
    QIcon icon(int index) const;
    int iconIndex(const QString &iconName);

private:
    std::deque<Tfilelistitem> m_items;
    std::vector<QIcon> m_icons;
    QHash<QString, int> m_iconIndexes;
};
