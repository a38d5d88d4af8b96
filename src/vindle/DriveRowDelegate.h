#pragma once

#include <QStyledItemDelegate>

class QListWidget;

// A row of the search window's drive list (ListView2): a long mount point gives
// way in its middle, so the label stays in sight, and no row is wider than the list.
class DriveRowDelegate final : public QStyledItemDelegate
{
public:
    // Item data of a row: the mount point, the volume's label as shown, and where it is as shown
    // (a remote place's address; the mount point when it is not set).
    static constexpr int MountRole = Qt::UserRole;
    static constexpr int LabelRole = Qt::UserRole + 1;
    static constexpr int WhereRole = Qt::UserRole + 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    // What row shows of its caption at the list's width.
    QString shownText(const QListWidget *list, int row) const;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
