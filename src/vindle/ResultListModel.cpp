#include "vindle/ResultListModel.h"

ResultListModel::ResultListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    m_icons.emplace_back();
}

int ResultListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int ResultListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant ResultListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_items.size()))
        return {};
    const Tfilelistitem &item = m_items[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return item.filename;
        case 1:
            return item.location;
        case 2:
            return ResultSizeText(item.sizekb);
        case 3:
            return item.typeName;
        }
        break;
    case Qt::DecorationRole:
        if (index.column() == 0 && item.iconindex > 0) {
            if (!item.cut)
                return icon(item.iconindex);
            // A cut row shows its icon ghosted.
            const QIcon normal = icon(item.iconindex);
            QIcon ghosted;
            ghosted.addPixmap(normal.pixmap(16, 16, QIcon::Disabled));
            return ghosted;
        }
        break;
    case Qt::TextAlignmentRole:
        return index.column() == 2 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::UserRole:
        return item.cut;
    }
    return {};
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        static const QString captions[]
            = { QStringLiteral("文件名"), QStringLiteral("所在位置"), QStringLiteral("大小"), QStringLiteral("类型") };
        return section >= 0 && section < 4 ? captions[section] : QString();
    }
    if (role == Qt::TextAlignmentRole)
        return section == 2 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void ResultListModel::append(const QList<Tfilelistitem> &batch)
{
    if (batch.isEmpty())
        return;
    const int first = int(m_items.size());
    beginInsertRows({}, first, first + int(batch.size()) - 1);
    m_items.insert(m_items.end(), batch.begin(), batch.end());
    endInsertRows();
}

void ResultListModel::append(Tfilelistitem item)
{
    const int row = int(m_items.size());
    beginInsertRows({}, row, row);
    m_items.push_back(std::move(item));
    endInsertRows();
}

void ResultListModel::clear()
{
    beginResetModel();
    std::deque<Tfilelistitem>().swap(m_items);
    endResetModel();
}

void ResultListModel::ListView1DataHint(int first, int last)
{
    if (first < 0 || first > last || last >= int(m_items.size()))
        return;
    for (int row = first; row <= last; ++row) {
        Tfilelistitem &item = m_items[size_t(row)];
        ResultDetails details;
        // A result whose file has gone keeps what it showed last.
        if (!ReadResultDetails(item, details))
            continue;
        item.iconindex = iconIndex(details.iconName);
        item.sizekb = details.sizekb;
        item.typeName = details.typeName;
    }
    emit dataChanged(index(first, 0), index(last, 3));
}

void ResultListModel::setCutRows(const QList<int> &rows)
{
    for (Tfilelistitem &item : m_items)
        item.cut = false;
    for (int row : rows) {
        if (row >= 0 && row < int(m_items.size()))
            m_items[size_t(row)].cut = true;
    }
    if (!m_items.empty())
        emit dataChanged(index(0, 0), index(int(m_items.size()) - 1, 0));
}

QIcon ResultListModel::icon(int index) const
{
    return index > 0 && index < int(m_icons.size()) ? m_icons[size_t(index)] : QIcon();
}

int ResultListModel::iconIndex(const QString &iconName)
{
    if (iconName.isEmpty())
        return 0;
    auto it = m_iconIndexes.constFind(iconName);
    if (it != m_iconIndexes.constEnd())
        return *it;
    QIcon icon = QIcon::fromTheme(iconName);
    // Themes name few types one by one; "audio-mpeg" falls back to "audio-x-generic".
    const qsizetype dash = iconName.indexOf(QLatin1Char('-'));
    if (icon.isNull() && dash > 0)
        icon = QIcon::fromTheme(iconName.left(dash) + QStringLiteral("-x-generic"));
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    const int index = int(m_icons.size());
    m_icons.push_back(icon);
    m_iconIndexes.insert(iconName, index);
    return index;
}
