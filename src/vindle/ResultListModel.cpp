/*
 * Serves the result table from m_list, turning stored bytes into display text only when a cell is
 * asked for. Results enter through append or replace, between the model's begin and end calls so
 * that views stay in step. completeRows later fills in icon, size and type for a range of rows and
 * announces them with dataChanged. Cut marks are row numbers held apart from the records, so
 * replace and clear drop them, while append, which adds only at the end, leaves them valid.
 */
#include "vindle/ResultListModel.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/SystemImageList.h"
#include "core/system/WorkerThreads.h"
#include "widgets/FileIcons.h"

#include <algorithm>
#include <utility>

ResultListModel::ResultListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int ResultListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_list.size());
}

int ResultListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

namespace {

// A row shows no more of a text than a screen can: a longer one (only a broken index
// holds one) is shown in part, its end marked, so that painting and measuring the row
// never lay out a megabyte. The result itself keeps every byte.
constexpr qsizetype kShownBytes = 2048;

QString shownText(std::string_view bytes)
{
    if (qsizetype(bytes.size()) <= kShownBytes)
        return NameDisplay::shown(FileName::decode(QByteArrayView(bytes.data(), qsizetype(bytes.size()))));
    // Cut before a character, not inside one.
    qsizetype cut = kShownBytes;
    // UTF-8 continuation bytes have the form 10xxxxxx. If a three-byte character starts at 2047,
    // byte 2048 is a continuation, so the cut moves back to 2047 and leaves the whole character
    // out. A character has at most four bytes, so three steps are enough, and the bound also ends
    // the loop on bytes that are not UTF-8.
    while (cut > kShownBytes - 3 && (uchar(bytes[size_t(cut)]) & 0xC0) == 0x80)
        --cut;
    return NameDisplay::shown(FileName::decode(QByteArrayView(bytes.data(), cut))) + QStringLiteral("…");
}

} // namespace

QVariant ResultListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_list.size()))
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return shownText(m_list.filenameBytes(row));
        case 1:
            return shownText(m_list.locationBytes(row));
        case 2:
            return ResultSizeText(m_list.sizekb(row));
        case 3:
            return m_list.typeName(row);
        }
        break;
    case Qt::DecorationRole:
        // A row with icon index 0, such as one whose icon name is empty, gets an empty value here.
        if (index.column() == 0 && m_list.iconindex(row) > 0) {
            const QIcon normal = icon(m_list.iconindex(row));
            if (!isCut(row))
                return normal;
            // A cut row shows its icon ghosted.
            QIcon ghosted;
            ghosted.addPixmap(normal.pixmap(16, 16, QIcon::Disabled));
            return ghosted;
        }
        break;
    case Qt::TextAlignmentRole:
        return index.column() == 2 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::UserRole:
        return isCut(row);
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

void ResultListModel::append(const ResultList &batch)
{
    // The last row given to beginInsertRows is inclusive: 50 results added to 100 rows announce
    // 100 to 149. An empty batch would announce 100 to 99, so it leaves first.
    if (batch.isEmpty())
        return;
    const int first = int(m_list.size());
    beginInsertRows({}, first, first + int(batch.size()) - 1);
    m_list.append(batch);
    endInsertRows();
}

void ResultListModel::append(const QString &location, const QString &filename)
{
    const int row = int(m_list.size());
    beginInsertRows({}, row, row);
    m_list.append(location, filename);
    endInsertRows();
}

void ResultListModel::replace(const ResultList &batch)
{
    // The old rows may only go once the reset has begun. The exchange then leaves m_list empty,
    // ready for the batch.
    beginResetModel();
    // Hundreds of thousands of results are freed on a helper: a keystroke that replaces
    // them does not wait for that.
    WorkerThreads::freeLater(std::exchange(m_list, ResultList()));
    m_cutRanges.clear();
    m_list.append(batch);
    endResetModel();
}

void ResultListModel::clear()
{
    beginResetModel();
    WorkerThreads::freeLater(std::exchange(m_list, ResultList()));
    m_cutRanges.clear();
    endResetModel();
}

void ResultListModel::completeRows(int first, int last)
{
    // A range that reaches outside the list is refused whole, not clipped.
    if (first < 0 || first > last || last >= int(m_list.size()))
        return;
    // Details are read here on the calling thread, row by row, so the cost grows with the range.
    for (int row = first; row <= last; ++row) {
        ResultDetails details;
        // A result whose file has gone keeps what it showed last.
        if (!ReadResultDetails(m_list.at(row), details))
            continue;
        m_list.complete(row, iconIndex(details.iconName), details.sizekb, details.typeName, details.isFolder);
    }
    emit dataChanged(index(first, 0), index(last, 3));
}

void ResultListModel::setCutRanges(std::vector<std::pair<int, int>> ranges)
{
    // isCut looks at a single range per row, so the stored ranges must be sorted and must not
    // overlap. After sorting, only the last merged range can touch the next one, and the + 1 joins
    // neighbours too: {5,7}, {0,2}, {3,4} become {0,7}. The max keeps {0,9} whole when {2,3}
    // follows it.
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto &[first, last] : ranges) {
        if (!merged.empty() && first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, last);
        else
            merged.push_back({ first, last });
    }
    // Merged ranges have one form for the same set of rows, so setting the same marks again
    // repaints nothing.
    if (merged == m_cutRanges)
        return;
    m_cutRanges = std::move(merged);
    // Every row is announced, as rows may have lost the mark as well as gained it.
    if (!m_list.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_list.size()) - 1, 0), { Qt::DecorationRole, Qt::UserRole });
}

bool ResultListModel::isCut(int row) const
{
    // Finds the first range that starts after the row; only the one before it can hold the row.
    // With {0,2} and {5,7}, row 6 is checked against {5,7} and is cut, while row 3 is checked
    // against {0,2} and is not. A row ahead of all ranges, or an empty list of them, gives begin
    // and so false.
    const auto after = std::upper_bound(m_cutRanges.begin(), m_cutRanges.end(), row,
        [](int r, const std::pair<int, int> &range) { return r < range.first; });
    return after != m_cutRanges.begin() && row <= (after - 1)->second;
}

QIcon ResultListModel::icon(int index) const
{
    return index > 0 ? FileIcons::icon(index) : QIcon();
}

int ResultListModel::iconIndex(const QString &iconName)
{
    // Index 0 of the process's list is the empty name: no icon.
    return SystemImageList::indexOf(iconName);
}
