#pragma once

#include "core/search/ResultList.h"

#include <QAbstractTableModel>
#include <QIcon>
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

    const ResultList &resultlist() const { return m_list; }
    void append(const ResultList &batch);
    void append(const QString &location, const QString &filename);
    // Every row goes and the batch's rows take their place, in one reset of the view.
    void replace(const ResultList &batch);
    void clear();

    // Completes the records of rows first..last from the files as they are now: the
    // rows about to be shown (the design's ListView1DataHint).
    void completeRows(int first, int last);

    // Cut marks: the given ranges of rows (first, last) get it, every other row loses it.
    void setCutRanges(std::vector<std::pair<int, int>> ranges);
    bool isCut(int row) const;
    // Whether the row's file was a folder when the row was last completed.
    bool isFolder(int row) const { return row >= 0 && row < int(m_list.size()) && m_list.isFolder(row); }

    // The process's icon list: index 0 is no icon.
    QIcon icon(int index) const;
    int iconIndex(const QString &iconName);

private:
    ResultList m_list;
    // Sorted, apart: a cut of a million rows is one range, not a mark on each row.
    std::vector<std::pair<int, int>> m_cutRanges;
};
