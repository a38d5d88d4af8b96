#include "widgets/TShellListView.h"

#include "core/namespace/PathParts.h"
#include "core/system/PostedCall.h"
#include "widgets/Accessibility.h"
#include "widgets/FileIcons.h"
#include "widgets/FileListAccessible.h"
#include "widgets/ListThumbnails.h"

#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/ClipboardStore.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/FileName.h"
#include "core/namespace/FileSystemFolder.h"
#include "core/namespace/NameDisplay.h"
#include "core/settings/AppPaths.h"
#include "core/settings/IniFile.h"
#include "core/system/DirectoryReader.h"
#include "core/system/ElideText.h"
#include "core/system/RemotePlaces.h"
#include "core/system/UserPrompts.h"
#include "core/system/WorkerThreads.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// Shared by every list view: the sort and width state of config.ini. A width of -1 was
// never stored: the column gets one that fits its typical text in the list's font.
struct ColumnState
{
    bool loaded = false;
    int widths[10] = { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    int sortColumn = 2;
    bool sortAscending = true;
    bool firstItemIsVirtual = false;
};
ColumnState g_columns;

// Up to this many selected rows the selection model follows them through a new order itself.
constexpr std::size_t kFollowedSelection = 1000;

// How long the rows of the folder shown before stay on screen while a new one is read.
constexpr int kHoldPaintingMs = 60;
// How long a notice about the folder shown before stays above the rows.
constexpr int kNoticeMs = 20000;
// A small folder is read whole within this, and then shown at once and sorted; for
// a larger one the wait ends as soon as the reader can tell.
constexpr int kWaitForSmallFolderMs = 12;

QString arrowSuffix(bool ascending)
{
    return ascending ? QStringLiteral(" ↑") : QStringLiteral(" ↓");
}

QByteArrayView idBytes(PCItemIdList list)
{
    return QByteArrayView(reinterpret_cast<const char *>(list), qsizetype(IdListSize(list)));
}

// The same offer, told without comparing its bytes when both hold the same buffers.
bool sameFormats(const QMap<QString, QByteArray> &a, const QMap<QString, QByteArray> &b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i.key() != j.key() || !(i.value().isSharedWith(j.value()) || i.value() == j.value()))
            return false;
    return true;
}

// Frees items on a pool thread: a folder of many rows would otherwise hold the window.
void freeLater(ShellListModel::Rows rows, std::shared_ptr<TShellFolder> root,
    std::pair<ShellListModel::Order, ShellListModel::Stats> arrays = {})
{
    if (rows.empty() && arrays.first.empty() && arrays.second.empty())
        return;
    // Held by the task alone, so that the last reference goes on its thread.
    WorkerThreads::helpers().start(
        [doomed = std::make_shared<ShellListModel::Rows>(std::move(rows)),
            doomedArrays = std::make_shared<std::pair<ShellListModel::Order, ShellListModel::Stats>>(std::move(arrays)),
            root = std::move(root)]() mutable {
            WorkerThreads::lowerPriority();
            doomed.reset();
            doomedArrays.reset();
            root.reset(); // after the rows, which point to it
            // Their memory stays in the readers' heaps for the next folder. Not trimmed: that
            // holds the lock of every heap in turn, the window's too, from a thread of low
            // priority that a busy processor can stop while it holds it.
        });
}

} // namespace

// The pieces of the list view that need its private side.
class ListViewParts
{
public:
    static void editingEnded(TShellListView *view) { view->editingEnded(); }
};

namespace {

// An arrow, Home or End on the row the keyboard is already on, with nothing selected (the one
// row left after a delete), selects that row, as a move to it would: the commands act on it.
void selectLoneCurrent(QAbstractItemView *view, const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        break;
    default:
        return;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))
        return;
    QItemSelectionModel *selection = view->selectionModel();
    const QModelIndex current = view->currentIndex();
    if (selection && current.isValid() && !selection->hasSelection())
        selection->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The details view: a table, whose rows cost the same whatever their number. Rows
// have one height, taken from the style, so it never measures a row to lay them out.
class ReportView final : public QTableView
{
public:
    explicit ReportView(TShellListView *owner)
        : QTableView(owner)
        , m_owner(owner)
    {
        verticalHeader()->hide();
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        setShowGrid(false);
        setWordWrap(false);
        setCornerButtonEnabled(false);
        setTabKeyNavigation(false);
        horizontalHeader()->setHighlightSections(false);
        // A heading press sorts (sectionClicked); it selects no column.
        disconnect(horizontalHeader(), SIGNAL(sectionPressed(int)), this, SLOT(selectColumn(int)));
        disconnect(horizontalHeader(), SIGNAL(sectionEntered(int)), this, SLOT(_q_selectColumn(int)));
        fitRowHeight();
    }
    void keyboardSearch(const QString &search) override;
    bool editing() const { return state() == EditingState; }
    QHeaderView *header() const { return horizontalHeader(); }

protected:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        QTableView::closeEditor(editor, hint);
        ListViewParts::editingEnded(m_owner);
    }
    // A screen reader hears of moves from the list's own interface, not from the table's,
    // which numbers its cells another way and speaks while the view is hidden.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        QAbstractItemView::currentChanged(current, previous);
        FileListAccessible::currentChanged(this, current);
    }
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override
    {
        QAbstractItemView::selectionChanged(selected, deselected);
        FileListAccessible::selectionChanged(this, selected, deselected);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QTableView::focusInEvent(event);
        FileListAccessible::focusIn(this);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        QTableView::keyPressEvent(event);
        selectLoneCurrent(this, event);
    }
    // Keys move between rows, as in a list: Home and End go to the first and last row,
    // left and right scroll.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        const int rows = model() ? model()->rowCount() : 0;
        switch (action) {
        case MoveHome:
            return rows > 0 ? model()->index(0, 0) : QModelIndex();
        case MoveEnd:
            return rows > 0 ? model()->index(rows - 1, 0) : QModelIndex();
        case MoveLeft:
        case MoveRight:
            horizontalScrollBar()->triggerAction(
                action == MoveLeft ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
            return currentIndex();
        default: {
            const QModelIndex next = QTableView::moveCursor(action, modifiers);
            return next.isValid() ? next.siblingAtColumn(0) : next;
        }
        }
    }
    void changeEvent(QEvent *event) override
    {
        QTableView::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            fitRowHeight();
    }

private:
    // The height the delegate asks for a row with a small icon and a line of text.
    void fitRowHeight()
    {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
        option.text = QStringLiteral("Xg文");
        option.decorationSize = iconSize().isValid()
            ? iconSize()
            : QSize(style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this),
                style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this));
        const int height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
        verticalHeader()->setMinimumSectionSize(1);
        verticalHeader()->setDefaultSectionSize(std::max(height, fontMetrics().height() + 2));
    }

    TShellListView *m_owner;
};

class IconView final : public QListView
{
public:
    explicit IconView(TShellListView *owner)
        : QListView(owner)
        , m_owner(owner)
    {
    }
    void keyboardSearch(const QString &search) override;
    bool editing() const { return state() == EditingState; }

protected:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        QListView::closeEditor(editor, hint);
        ListViewParts::editingEnded(m_owner);
    }
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        QAbstractItemView::currentChanged(current, previous);
        FileListAccessible::currentChanged(this, current);
    }
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override
    {
        QAbstractItemView::selectionChanged(selected, deselected);
        FileListAccessible::selectionChanged(this, selected, deselected);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QListView::focusInEvent(event);
        FileListAccessible::focusIn(this);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        QListView::keyPressEvent(event);
        selectLoneCurrent(this, event);
    }

private:
    TShellListView *m_owner;
};

// Draws the rows of cut items ghosted, as a file manager shows what a paste will move.
class RowDelegate final : public QStyledItemDelegate
{
public:
    RowDelegate(TShellListView *owner, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_owner(owner)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString path = index.siblingAtColumn(0).data(ShellListModel::PathRole).toString();
        // Hidden items (a name that begins with ".") are drawn lighter, cut ones lighter still.
        const bool hidden = path.startsWith(QLatin1Char('/')) && PathParts::nameOf(path).startsWith(QLatin1Char('.'));
        const qreal opacity = m_owner->isCut(path) ? 0.45 : hidden ? 0.6 : 1.0;
        if (opacity < 1.0)
            painter->setOpacity(opacity);
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        if (index.column() == 0)
            keepNote(item);
        const QWidget *widget = item.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        if (opacity < 1.0)
            painter->setOpacity(1.0);
    }

private:
    // A GBK name too wide for its cell keeps its note, which tells it from the UTF-8 name of the
    // same characters: the name before the note gives way (in its middle, where it wraps).
    static void keepNote(QStyleOptionViewItem &item)
    {
        if (!item.text.endsWith(NameDisplay::GbkNote))
            return;
        if (item.features & QStyleOptionViewItem::WrapText) {
            item.textElideMode = Qt::ElideMiddle;
            return;
        }
        const QWidget *widget = item.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).width() - 2 * margin;
        const QFontMetrics metrics(item.font);
        item.text = ElideText::keepingNote(
            item.text, room, [&](const QString &text) { return metrics.horizontalAdvance(text); });
    }

    TShellListView *m_owner;
};

// Typing picks the first row whose name begins with what was typed within the key interval.
void incrementalSearch(
    TShellListView *owner, QAbstractItemView *view, const QString &typed, QString &buffer, qint64 &stamp)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - stamp > QApplication::keyboardInputInterval())
        buffer.clear();
    stamp = now;
    buffer += typed;
    int start = std::max(0, view->currentIndex().row());
    int row = owner->findRow(buffer, start, true);
    if (row < 0)
        return;
    QModelIndex index = view->model()->index(row, 0);
    view->setCurrentIndex(index);
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index);
}

// One search buffer for the process: the report and icon views of a list type into one
// search (as do the lists of other tabs, which the key interval keeps apart in practice).
struct SearchState
{
    QString buffer;
    qint64 stamp = 0;
};
SearchState g_search;

void ReportView::keyboardSearch(const QString &search)
{
    incrementalSearch(m_owner, this, search, g_search.buffer, g_search.stamp);
}

void IconView::keyboardSearch(const QString &search)
{
    incrementalSearch(m_owner, this, search, g_search.buffer, g_search.stamp);
}

// A file URI that carries the name's bytes, whatever they are.
QUrl fileUrl(const QString &path)
{
    return QUrl::fromEncoded("file://" + FileName::encode(path).toPercentEncoding("/"), QUrl::StrictMode);
}

} // namespace

// ---- model -----------------------------------------------------------------

ShellListModel::ShellListModel(TShellListView *view)
    : QAbstractTableModel(view)
    , m_view(view)
{
}

int ShellListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

int ShellListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : std::max<int>(1, int(m_view->m_columns.size()));
}

QVariant ShellListModel::data(const QModelIndex &index, int role) const
{
    TShellFolder *item = at(index.row());
    if (!item)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (column == 0)
            return NameDisplay::shown(item->ShownName());
        if (m_view->viewStyle() == TShellListView::ViewStyle::vsReport) {
            QString text;
            // What the reader thread's stat said makes the texts: painting reads no disk.
            const ShellFolderPtr source = m_view->RootItem() ? m_view->RootItem()->ShellFolder2() : nullptr;
            if (source && source->hasChildStat()) {
                if (source->detailsFromStat(item->ItemId(), column, statAt(index.row()), text))
                    return text;
                return {};
            }
            if (item->detailsStamp() != m_detailsStamp) {
                item->forgetColumnDetails();
                item->setDetailsStamp(m_detailsStamp);
            }
            item->LoadColumnDetails(m_view->RootItem(), columnCount());
            if (item->tryColumnText(column, text, nullptr))
                return text;
        }
        return {};
    case Qt::DecorationRole:
        return column == 0 ? QVariant(m_view->iconForRow(index.row())) : QVariant();
    case Qt::TextAlignmentRole:
        if (column < int(m_view->m_columns.size()) && m_view->m_columns[std::size_t(column)].alignRight)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        return NameDisplay::shown(item->ParsingName());
    case PathRole:
        return m_view->pathAt(index.row());
    default:
        return {};
    }
}

QVariant ShellListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return m_view->columnHeader(section);
    if (role == Qt::TextAlignmentRole && section < int(m_view->m_columns.size())
        && m_view->m_columns[std::size_t(section)].alignRight)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ShellListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ShellListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.column() != 0)
        return false;
    TShellFolder *item = at(index.row());
    if (!item)
        return false;
    // The editor showed the name as it is shown; what was left alone keeps its bytes.
    m_view->Edit(index.row(), NameDisplay::fromEdited(item->ShownName(), value.toString()));
    return true;
}

QStringList ShellListModel::mimeTypes() const
{
    return { QStringLiteral("text/uri-list") };
}

QMimeData *ShellListModel::mimeData(const QModelIndexList &indexes) const
{
    QList<QUrl> urls;
    QStringList paths;
    std::vector<int> rows;
    for (const QModelIndex &i : indexes)
        if (i.column() == 0)
            rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        TShellFolder *item = at(row);
        if (!item)
            continue;
        QString path = item->ParsingName();
        paths << path;
        if (!ClassIds::isVirtual(path))
            urls << fileUrl(path);
    }
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    // As the list shows them, one line each: a name's own text could hold a line break, or
    // bytes that are not text.
    mime->setText(ClipboardFiles::textFor(paths));
    return mime;
}

ShellListModel::Stat ShellListModel::statAt(int row) const
{
    if (row < 0 || row >= count())
        return {};
    const std::uint32_t place = m_order[std::size_t(row)];
    return place < m_stats.size() ? m_stats[place] : Stat();
}

ShellListModel::Rows ShellListModel::takeAll()
{
    beginResetModel();
    Rows rows;
    rows.swap(m_items);
    m_leftovers = { std::move(m_order), std::move(m_stats) };
    m_order = Order();
    m_stats = Stats();
    m_empty = 0;
    endResetModel();
    return rows;
}

std::pair<ShellListModel::Order, ShellListModel::Stats> ShellListModel::takeLeftovers()
{
    return std::exchange(m_leftovers, {});
}

void ShellListModel::append(Rows items, Stats stats)
{
    if (items.empty())
        return;
    beginInsertRows({}, count(), count() + int(items.size()) - 1);
    stats.resize(items.size());
    m_stats.resize(m_items.size()); // places of items that came without a stat
    for (std::size_t i = 0; i < items.size(); ++i) {
        m_order.push_back(std::uint32_t(m_items.size()));
        m_items.push_back(std::move(items[i]));
        m_stats.push_back(stats[i]);
    }
    endInsertRows();
}

ShellListModel::Rows ShellListModel::appendStored(Rows items, const std::vector<char> &vetoed)
{
    Rows refused;
    auto isVetoed = [&](std::size_t k) { return k < vetoed.size() && vetoed[k]; };
    std::size_t shown = 0;
    for (std::size_t k = 0; k < items.size(); ++k)
        shown += isVetoed(k) ? 0 : 1;
    if (shown > 0)
        beginInsertRows({}, count(), count() + int(shown) - 1);
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (isVetoed(k)) {
            refused.push_back(std::move(items[k]));
            m_items.emplace_back();
            ++m_empty;
        } else {
            m_order.push_back(std::uint32_t(m_items.size()));
            m_items.push_back(std::move(items[k]));
        }
    }
    if (shown > 0)
        endInsertRows();
    return refused;
}

ShellListModel::Rows ShellListModel::removeRange(int first, int last)
{
    beginRemoveRows({}, first, last);
    Rows doomed;
    doomed.reserve(std::size_t(last - first + 1));
    for (int r = first; r <= last; ++r)
        doomed.push_back(std::move(m_items[m_order[std::size_t(r)]]));
    m_empty += doomed.size();
    m_order.erase(m_order.begin() + first, m_order.begin() + last + 1);
    endRemoveRows();
    return doomed;
}

void ShellListModel::replaceStats(Stats stats)
{
    // A million rows' stats are pages of their own: giving them back is left to a helper.
    WorkerThreads::freeLater(std::exchange(m_stats, std::move(stats)));
}

void ShellListModel::setOrder(Order order, const std::function<int(int)> &rowAfter)
{
    // Many selected rows go over as marks on their places in the store and come back
    // as runs of the new order: the selection model would follow each with an index
    // of its own, which for a million rows holds the window for a second.
    QItemSelectionModel *selection = m_view->reportView()->selectionModel();
    const QItemSelection selected = selection->selection();
    std::size_t selectedCount = 0;
    for (const QItemSelectionRange &range : selected)
        selectedCount += std::size_t(range.height());
    const bool carry = selectedCount > kFollowedSelection;
    PageVector<char> selectedPlaces;
    if (carry) {
        selectedPlaces.assign(m_items.size(), 0);
        for (const QItemSelectionRange &range : selected)
            for (int r = std::max(0, range.top()); r <= range.bottom() && r < count(); ++r)
                selectedPlaces[m_order[std::size_t(r)]] = 1;
        const QSignalBlocker quiet(selection); // the rows are painted anew after the change
        selection->clearSelection();
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    const int newCount = int(order.size());
    for (const QModelIndex &i : before) {
        const int row = rowAfter(i.row());
        after << (row < 0 || row >= newCount ? QModelIndex() : createIndex(row, i.column()));
    }
    WorkerThreads::freeLater(std::exchange(m_order, std::move(order)));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    if (carry) {
        QItemSelection runs;
        const int lastColumn = columnCount() - 1;
        int start = -1;
        for (int r = 0; r <= count(); ++r) {
            const bool on = r < count() && m_order[std::size_t(r)] < selectedPlaces.size()
                && selectedPlaces[m_order[std::size_t(r)]];
            if (on && start < 0) {
                start = r;
            } else if (!on && start >= 0) {
                runs.append(QItemSelectionRange(index(start, 0), index(r - 1, lastColumn)));
                start = -1;
            }
        }
        selection->select(runs, QItemSelectionModel::Select);
    }
}

ShellListModel::Rows ShellListModel::takeStored(const Order &places)
{
    Rows taken;
    taken.reserve(places.size());
    for (std::uint32_t place : places) {
        if (place < m_items.size() && m_items[place]) {
            taken.push_back(std::move(m_items[place]));
            ++m_empty;
        }
    }
    compactIfSparse();
    return taken;
}

void ShellListModel::compactIfSparse()
{
    // Rows that went leave empty places; once they outnumber the rows, the store is
    // laid out again in row order. The rows stay as they are: views see nothing.
    if (m_empty <= 4096 || m_empty <= m_order.size())
        return;
    Rows items(m_order.size());
    Stats stats(m_order.size());
    for (std::size_t r = 0; r < m_order.size(); ++r) {
        items[r] = std::move(m_items[m_order[r]]);
        if (m_order[r] < m_stats.size())
            stats[r] = m_stats[m_order[r]];
        m_order[r] = std::uint32_t(r);
    }
    m_items.swap(items);
    m_stats.swap(stats);
    m_empty = 0;
}

void ShellListModel::allChanged()
{
    ++m_detailsStamp; // every row's texts are read again when next painted
    // Only the rows on screen are told: the others ask again when they are painted.
    QAbstractItemView *view = m_view->currentView();
    const QRect area = view->viewport()->rect();
    const QModelIndex first = view->indexAt(area.topLeft());
    const QModelIndex last = view->indexAt(area.bottomRight());
    if (first.isValid()) {
        const int end = last.isValid() ? std::max(last.row(), first.row()) : std::min(count() - 1, first.row() + 4096);
        emit dataChanged(index(first.row(), 0), index(end, columnCount() - 1));
    }
    view->viewport()->update();
}

void ShellListModel::setColumnCount(int newCount, const std::function<void()> &apply)
{
    const int old = columnCount();
    newCount = std::max(1, newCount);
    if (newCount > old) {
        beginInsertColumns({}, old, newCount - 1);
        apply();
        endInsertColumns();
    } else if (newCount < old) {
        beginRemoveColumns({}, newCount, old - 1);
        apply();
        endRemoveColumns();
    } else {
        apply();
    }
    headersChanged();
    ++m_detailsStamp;
    if (count() > 0)
        emit dataChanged(index(0, 0), index(count() - 1, columnCount() - 1));
}

// ---- list view -------------------------------------------------------------

TShellListView::TShellListView(QWidget *parent)
    : QWidget(parent)
{
    loadColumnSettings();
    Accessibility::install();
    m_model = new ShellListModel(this);
    m_report = new ReportView(this);
    m_icons = new IconView(this);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_report);
    m_stack->addWidget(m_icons);

    m_report->setModel(m_model);
    m_icons->setModel(m_model);
    m_icons->setSelectionModel(m_report->selectionModel());
    // The headings show no selection: with a selection of their own, painting one never
    // asks the rows' selection whether a whole column is selected, row by row.
    m_report->horizontalHeader()->setSelectionModel(new QItemSelectionModel(m_model, m_report->horizontalHeader()));
    m_report->setSortingEnabled(false);
    m_report->horizontalHeader()->setSectionsClickable(true);
    m_report->horizontalHeader()->setSortIndicatorShown(false);
    m_report->horizontalHeader()->setStretchLastSection(false);
    m_report->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_thumbnails = new ListThumbnails(this, m_icons);
    m_icons->setUniformItemSizes(true);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setMovement(QListView::Static);
    m_icons->setWordWrap(true);
    // A large folder is laid out a slice at a time, between which the window answers.
    m_icons->setLayoutMode(QListView::Batched);
    m_icons->setBatchSize(2000);
    for (QAbstractItemView *v :
        { static_cast<QAbstractItemView *>(m_report), static_cast<QAbstractItemView *>(m_icons) }) {
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setDragEnabled(true);
        v->setDragDropMode(QAbstractItemView::DragDrop);
        v->setDefaultDropAction(Qt::CopyAction);
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        v->setItemDelegate(new RowDelegate(this, v));
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
        connect(v, &QAbstractItemView::clicked, this, [this] { emit itemClicked(); });
        connect(v, &QAbstractItemView::customContextMenuRequested, this, [this, v](const QPoint &p) {
            if (!DoContextPopup(v->viewport()->mapTo(this, p)))
                emit contextPopup(v->viewport()->mapToGlobal(p));
        });
    }
    connect(m_report->horizontalHeader(), &QHeaderView::sectionClicked, this, &TShellListView::headerClick);

    // In the list's place when the folder cannot be read, and in its corner while it loads.
    m_placeholderLabel = new QLabel(this);
    m_placeholderLabel->setObjectName(QStringLiteral("placeholder"));
    m_placeholderLabel->setAlignment(Qt::AlignCenter);
    m_placeholderLabel->setWordWrap(true);
    m_placeholderLabel->setTextFormat(Qt::PlainText);
    m_placeholderLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholderLabel->hide();
    m_loadingLabel = new QLabel(QStringLiteral("正在读取文件夹…"), this);
    m_loadingLabel->setObjectName(QStringLiteral("loading"));
    m_loadingLabel->setAutoFillBackground(true);
    m_loadingLabel->setContentsMargins(6, 2, 6, 2);
    m_loadingLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_loadingLabel->hide();
    // What happened to the folder shown before, over the rows, until the next folder.
    m_noticeLabel = new QLabel(this);
    m_noticeLabel->setObjectName(QStringLiteral("notice"));
    m_noticeLabel->setWordWrap(true);
    m_noticeLabel->setTextFormat(Qt::PlainText);
    m_noticeLabel->setAutoFillBackground(true);
    m_noticeLabel->setBackgroundRole(QPalette::ToolTipBase);
    m_noticeLabel->setForegroundRole(QPalette::ToolTipText);
    m_noticeLabel->setFrameShape(QFrame::StyledPanel);
    m_noticeLabel->setContentsMargins(6, 4, 6, 4);
    m_noticeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_noticeLabel->hide();
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] { showNotice(QString()); });

    if (auto *clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this, clipboard] {
            // Only our own content is read back: reading another program's could wait on it.
            if (clipboard->ownsClipboard()) {
                refreshCutMarks();
            } else {
                WorkerThreads::freeLater(std::exchange(m_cutOffer, {}));
                if (!m_cutPaths.isEmpty()) {
                    WorkerThreads::freeLater(std::exchange(m_cutPaths, {}));
                    currentView()->viewport()->update();
                }
            }
        });

    setViewStyle(ViewStyle::vsIcon);
    setFocusProxy(m_report);

    // Construction shows the desktop, as the control does before its form sets a folder.
    m_root = QStringLiteral("rfDesktop");
    QString error;
    if (TShellFolder *item = MakeRootItem(m_root, &error))
        m_rootItem.reset(item);
}

TShellListView::~TShellListView()
{
    m_load.reset(); // before anything it could post to goes
    if (m_viewStyle == ViewStyle::vsReport)
        writeColumnSettings();
    // The views ask the model for headers while they are torn down; they go
    // first, while the rows and columns they ask about still exist.
    for (QAbstractItemView *v :
        { static_cast<QAbstractItemView *>(m_report), static_cast<QAbstractItemView *>(m_icons) }) {
        v->removeEventFilter(this);
        v->viewport()->removeEventFilter(this);
    }
    // The thumbnails look at the icon view; the icon view borrows the report view's
    // selection model, so it goes first.
    delete m_thumbnails;
    m_thumbnails = nullptr;
    delete m_icons;
    m_icons = nullptr;
    delete m_report;
    m_report = nullptr;
    delete m_model;
    m_model = nullptr;
}

void TShellListView::loadColumnSettings()
{
    IniFile ini(AppPaths::configIni());
    for (int p = 0; p < 10; ++p)
        g_columns.widths[p] = ini.readInteger(QStringLiteral("columns"), QStringLiteral("columnswidth%1").arg(p), -1);
    g_columns.sortColumn = ini.readInteger(QStringLiteral("columns"), QStringLiteral("sortindex"), 2);
    g_columns.sortAscending = ini.readInteger(QStringLiteral("columns"), QStringLiteral("sorttype"), 1) != 0;
    g_columns.loaded = true;
}

void TShellListView::writeColumnSettings() const
{
    std::vector<IniFile::Entry> entries;
    for (int p = 0; p < int(m_columns.size()); ++p)
        entries.push_back({ QStringLiteral("columnswidth%1").arg(p), QString::number(m_report->columnWidth(p)) });
    entries.push_back({ QStringLiteral("sortindex"), QString::number(g_columns.sortColumn) });
    entries.push_back(
        { QStringLiteral("sorttype"), g_columns.sortAscending ? QStringLiteral("1") : QStringLiteral("0") });
    IniFile ini(AppPaths::configIni());
    if (!ini.writeSection(QStringLiteral("columns"), entries))
        UserPrompts::instance().error(QStringLiteral("文件列表的列设置未能保存。\n%1").arg(ini.lastError()));
}

int TShellListView::SortColumn()
{
    return g_columns.sortColumn;
}
bool TShellListView::SortAscending()
{
    return g_columns.sortAscending;
}
bool TShellListView::FirstItemIsVirtual()
{
    return g_columns.firstItemIsVirtual;
}
int TShellListView::columnWidth(int position)
{
    return position >= 0 && position < 10 ? g_columns.widths[position] : -1;
}

int TShellListView::count() const
{
    return m_model->count();
}

TShellFolder *TShellListView::FolderAt(int i) const
{
    return m_model->at(i);
}

std::vector<int> TShellListView::selectedRows() const
{
    // From the ranges themselves: asking for the selected rows builds an index for each.
    std::vector<int> rows;
    for (const QItemSelectionRange &range : m_report->selectionModel()->selection())
        for (int r = std::max(0, range.top()); r <= range.bottom() && r < count(); ++r)
            rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QString TShellListView::pathAt(int row) const
{
    QString path;
    appendPathAt(row, path);
    return path;
}

void TShellListView::appendPathAt(int row, QString &out) const
{
    if (row < 0 || row >= count())
        return;
    const PCItemIdList id = rowId(row);
    if (!m_rootPath.isEmpty() && IdListCount(id) == 1) {
        out += m_rootPath;
        if (!m_rootPath.endsWith(QLatin1Char('/')))
            out += QLatin1Char('/');
        FileName::appendDecoded(out, IdItem::payloadBytes(id));
        return;
    }
    out += FolderAt(row)->ParsingName();
}

NativePathSource TShellListView::selectedPaths() const
{
    std::vector<std::pair<int, int>> ranges;
    qsizetype rows = 0;
    for (const QItemSelectionRange &range : m_report->selectionModel()->selection()) {
        const int first = std::max(0, range.top()), last = std::min(range.bottom(), count() - 1);
        if (first <= last) {
            ranges.push_back({ first, last });
            rows += last - first + 1;
        }
    }
    if (m_rootPath.isEmpty() || !m_rowKeys || int(m_rowKeys->size()) != count()) {
        // Rows of a virtual folder, or not all that was read: their items name them, here.
        NativePathList paths;
        for (const auto &[first, last] : ranges)
            for (int r = first; r <= last; ++r)
                paths.append(FileName::encode(pathAt(r)));
        return { rows, [paths = std::move(paths)] { return paths; } };
    }
    // The paths are made from the rows' keys as they are now, which no one changes, so a
    // worker makes a million of them while the window goes on.
    const QByteArray prefix = PathParts::withFinalSlash(FileName::encode(m_rootPath));
    return { rows, [prefix, rows, ranges = std::move(ranges), keys = m_rowKeys, renamed = m_renamed] {
                NativePathList paths;
                paths.ends.reserve(std::size_t(rows));
                paths.bytes.reserve(rows * (prefix.size() + 40));
                for (const auto &[first, last] : ranges) {
                    for (int r = first; r <= last; ++r) {
                        QByteArrayView key = keys->at(std::size_t(r));
                        for (const auto &[row, now] : renamed)
                            if (int(row) == r)
                                key = now;
                        paths.bytes.append(prefix);
                        paths.append(IdItem::payloadBytes(reinterpret_cast<PCItemIdList>(key.data())));
                    }
                }
                return paths;
            } };
}

void TShellListView::takeCutMarks(const ClipboardContents &contents)
{
    WorkerThreads::freeLater(std::exchange(m_cutOffer, contents.formats));
    if (contents.cutFiles.isEmpty() && m_cutPaths.isEmpty())
        return;
    WorkerThreads::freeLater(std::exchange(m_cutPaths, contents.cutFiles));
    m_report->viewport()->update();
    m_icons->viewport()->update();
}

PCItemIdList TShellListView::rowId(int row) const
{
    // The rows' lists lie end to end in the keys of the last reading: read there, not
    // from the items spread over the heap, unless a row was renamed since.
    if (m_rowKeys && int(m_rowKeys->size()) == count()
        && std::none_of(m_renamed.begin(), m_renamed.end(), [row](const auto &r) { return int(r.first) == row; }))
        return reinterpret_cast<PCItemIdList>(m_rowKeys->at(std::size_t(row)).data());
    return FolderAt(row)->ItemId();
}

TShellFolder *TShellListView::SelectedShellItem() const
{
    QModelIndex current = m_report->selectionModel()->currentIndex();
    if (current.isValid() && m_report->selectionModel()->isRowSelected(current.row(), {}))
        return FolderAt(current.row());
    std::vector<int> rows = selectedRows();
    return rows.empty() ? nullptr : FolderAt(rows.front());
}

int TShellListView::currentRow() const
{
    QModelIndex current = m_report->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TShellListView::selectRow(int row, bool selected)
{
    QModelIndex index = m_model->index(row, 0);
    if (!index.isValid())
        return;
    auto flags = (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows;
    m_report->selectionModel()->select(index, flags);
    if (selected)
        m_report->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void TShellListView::clearSelection()
{
    m_report->selectionModel()->clearSelection();
}

void TShellListView::selectAll()
{
    m_report->selectAll();
}

bool TShellListView::isEditing() const
{
    return static_cast<ReportView *>(m_report)->editing() || static_cast<IconView *>(m_icons)->editing();
}

QAbstractItemView *TShellListView::currentView() const
{
    return m_viewStyle == ViewStyle::vsReport ? static_cast<QAbstractItemView *>(m_report) : m_icons;
}

QIcon TShellListView::iconForRow(int row) const
{
    TShellFolder *item = FolderAt(row);
    if (!item)
        return {};
    if (m_thumbnails->active() && !item->IsFolderItem()) {
        const QPixmap thumbnail = m_thumbnails->pixmapFor(row);
        if (!thumbnail.isNull())
            return QIcon(thumbnail);
    }
    return FileIcons::icon(item->IconIndex(m_viewStyle == ViewStyle::vsIcon), item->IsFolderItem());
}

bool TShellListView::sameRootText(const QString &a, const QString &b)
{
    // File names differ by case here; the names of virtual and special folders do not.
    const bool named = ClassIds::isVirtual(a) || SpecialFolderCsidl(a) >= 0;
    return a.compare(b, named ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

void TShellListView::replaceRoot(std::shared_ptr<TShellFolder> item)
{
    m_load.reset();
    m_reloadPending = false;
    // The rows point into the old root item; both are freed off this thread.
    ShellListModel::Rows rows = m_model->takeAll();
    m_rowKeys.reset(); // they were the keys of these rows
    m_renamed.clear();
    freeLater(std::move(rows), std::move(m_rootItem), m_model->takeLeftovers());
    m_rootItem = std::move(item);
    m_rootPath = m_rootItem && dynamic_cast<FileSystemFolder *>(m_rootItem->ShellFolder().get())
        ? m_rootItem->ParsingName()
        : QString();
    // The new folder opens at its top. The views would only find out that the rows went
    // once they lay them out again, and by then the new rows are there and the old
    // scroll position still fits them.
    m_report->verticalScrollBar()->setValue(0);
    m_icons->verticalScrollBar()->setValue(0);
    m_icons->horizontalScrollBar()->setValue(0);
}

bool TShellListView::mayNotAnswer(const QString &text)
{
    return text.startsWith(QLatin1Char('/')) && !RemotePlaces::addressOf(text, RemotePlaces::places()).isEmpty();
}

void TShellListView::probeThen(const QString &path, std::function<void()> then)
{
    m_probing = true;
    const quint64 serial = ++m_probeSerial;
    showLoading(true);
    // Not a tracked worker: a server that stopped answering holds it in the system for as long
    // as it likes, and the close does not wait for that.
    QPointer<TShellListView> self(this);
    std::thread([self, native = FileName::encode(path), serial, then = std::move(then)]() mutable {
        (void)DirectoryReader::stat(native);
        postCall(qApp, [self, serial, then = std::move(then)] {
            if (!self || self->m_probeSerial != serial || !self->m_probing)
                return;
            self->m_probing = false;
            self->showLoading(false);
            then();
        });
    }).detach();
}

void TShellListView::cancelProbe()
{
    if (!m_probing)
        return;
    m_probing = false;
    ++m_probeSerial;
    showLoading(false);
}

void TShellListView::finishProbedRoot(const QString &text)
{
    if (sameRootText(text, m_probeFrom)) {
        ApplyRoot(); // the folder shown before, whose rows went when the probe began
        return;
    }
    m_root = m_probeFrom;
    m_probed = true;
    QString error;
    const bool shown = setRoot(text, &error);
    m_probed = false;
    if (!shown) {
        // The folder is not there after all: the one shown before comes back.
        ApplyRoot();
        showNotice(error);
    }
}

bool TShellListView::setRoot(const QString &text, QString *error)
{
    if (sameRootText(text, m_root))
        return true;
    if (!m_probed && mayNotAnswer(text)) {
        // Nothing of the folder before stays on screen, so nothing is done to it by mistake.
        if (!m_probing)
            m_probeFrom = m_root;
        m_load.reset();
        m_reloadPending = false;
        ReleaseItems();
        m_root = text;
        probeThen(text, [this, text] { finishProbedRoot(text); });
        emit rootPending(this);
        return true;
    }
    cancelProbe();
    QString message;
    TShellFolder *item = MakeRootItem(text, &message);
    if (!item) {
        if (error)
            *error = message;
        return false;
    }
    m_root = text;
    m_selectAfterLoad.clear();
    replaceRoot(std::shared_ptr<TShellFolder>(item));
    ApplyRoot();
    return true;
}

void TShellListView::GoToId(PCItemIdList fullId)
{
    goToIdSelecting(fullId, QByteArray());
}

void TShellListView::goToIdSelecting(PCItemIdList fullId, QByteArray select)
{
    if (m_updating)
        return;
    if (m_rootItem && SameIdList(m_rootItem->FullId(), fullId)) {
        if (m_probing) {
            // Back to the folder shown before the one still being asked: shown again.
            cancelProbe();
            m_selectAfterLoad = std::move(select);
            ApplyRoot();
        }
        return;
    }
    std::shared_ptr<TShellFolder> item(ItemForFullId(fullId));
    const QString path = item->ParsingName();
    if (!m_probed && mayNotAnswer(path)) {
        // Into a folder of a remote place, or up from one: asked first off this thread, as a
        // path is, since the watch and the read that follow wait on the server.
        if (!m_probing)
            m_probeFrom = m_root;
        m_load.reset();
        m_reloadPending = false;
        ReleaseItems();
        m_root = path;
        probeThen(path, [this, item, select = std::move(select)]() mutable {
            m_selectAfterLoad = std::move(select);
            replaceRoot(std::move(item));
            ApplyRoot();
        });
        emit rootPending(this);
        return;
    }
    cancelProbe();
    m_selectAfterLoad = std::move(select);
    replaceRoot(std::move(item));
    ApplyRoot();
}

void TShellListView::GoUp()
{
    if (!m_rootItem || IdItemSize(m_rootItem->FullId()) == 0)
        return;
    const IdListPtr parent = ParentIdList(m_rootItem->FullId());
    const IdListPtr from = LastIdItem(m_rootItem->FullId());
    // The folder we came from is selected once the parent is read.
    goToIdSelecting(parent.get(), idBytes(from.get()).toByteArray());
}

void TShellListView::ApplyRoot()
{
    if (m_updating)
        return;
    m_updating = true;
    setPlaceholder(QString());
    showNotice(QString());
    const bool refresh = m_autoRefresh;
    setAutoRefresh(false);
    if (m_viewStyle == ViewStyle::vsReport)
        BuildColumns();
    // Watch first, then read: a change made while the folder is read is not missed.
    setAutoRefresh(refresh);
    m_root = m_rootItem->ParsingName();
    // Raised once the folder is set and before its rows come: the window's watcher
    // moves to the folder before it is read, and no one waits for the reading.
    emit Onpathchange(this);
    m_updating = false;
    m_thumbnails->folderChanged();
    startLoad(false);
}

void TShellListView::ReleaseItems()
{
    ShellListModel::Rows rows = m_model->takeAll();
    m_rowKeys.reset();
    m_renamed.clear();
    freeLater(std::move(rows), m_rootItem, m_model->takeLeftovers());
}

quint32 TShellListView::enumFlags() const
{
    quint32 flags = 0;
    if (m_objectTypes & otFolders)
        flags |= SHCONTF::Folders;
    if (m_objectTypes & otNonFolders)
        flags |= SHCONTF::NonFolders;
    if (m_objectTypes & otHidden)
        flags |= SHCONTF::IncludeHidden;
    return flags;
}

void TShellListView::ReadFolder()
{
    if (!m_rootItem)
        return;
    startLoad(true);
}

void TShellListView::startLoad(bool refresh)
{
    m_load.reset();
    m_reloadPending = false;
    if (!m_rootItem)
        return;
    const quint64 generation = ++m_loadGeneration;
    FolderLoad::Request request;
    request.root = m_rootItem;
    request.flags = enumFlags();
    request.sorted = m_sorted;
    request.sortColumn = g_columns.sortColumn;
    request.ascending = g_columns.sortAscending;
    request.batches = !refresh;
    if (refresh) {
        if (m_rowKeys && int(m_rowKeys->size()) == count()) {
            request.previous = m_rowKeys;
            request.renamed = m_renamed;
        } else {
            // Rows left out by a veto: the keys are those of the rows there are.
            auto keys = std::make_shared<FolderLoad::RowKeys>();
            for (int r = 0; r < count(); ++r)
                keys->append(idBytes(FolderAt(r)->ItemId()));
            request.previous = std::move(keys);
        }
        request.previousOrder = m_model->order();
        request.storageSize = m_model->storeSize();
    }
    if (!m_onAddFolder)
        request.findKey = m_selectAfterLoad;
    m_loadIsRefresh = refresh;
    m_loadRowsVersion = m_rowsVersion;
    if (!refresh) {
        m_arrived = 0;
        m_arrivalPlace.clear();
        // The rows shown before stay on screen until the first rows of this folder are
        // there, or a moment has passed: a small folder replaces them without a flash.
        holdPainting(true);
        QTimer::singleShot(kHoldPaintingMs, this, [this, generation] {
            if (generation == m_loadGeneration)
                holdPainting(false);
        });
    }
    m_load = std::make_unique<FolderLoad>(std::move(request), [this, generation] {
        postCall(this, [this, generation] {
            if (generation == m_loadGeneration)
                takeLoad();
        });
    });
    if (m_load->waitFinishedIfSmall(kWaitForSmallFolderMs)) {
        takeLoad();
        if (!m_load || generation != m_loadGeneration)
            return;
    }
    showLoading(true);
}

void TShellListView::holdPainting(bool on)
{
    if (on == m_paintingHeld)
        return;
    m_paintingHeld = on;
    setUpdatesEnabled(!on);
}

void TShellListView::takeLoad()
{
    if (!m_load)
        return;
    const quint64 generation = m_loadGeneration;
    std::vector<FolderLoad::Piece> pieces = m_load->take();
    for (FolderLoad::Piece &piece : pieces) {
        if (!piece.done) {
            appendArrivals(std::move(piece.items), std::move(piece.stats));
            continue;
        }
        if (m_loadIsRefresh)
            finishRefresh(piece);
        else
            finishLoad(piece);
        if (generation != m_loadGeneration)
            return; // the end of the load moved the list elsewhere, or read it again
    }
    if (count() > 0 || !m_load)
        holdPainting(false);
    if (m_load && m_loadingLabel->isVisible())
        m_loadingLabel->setText(QStringLiteral("正在读取文件夹… 已读 %1 项").arg(m_arrived));
}

void TShellListView::appendArrivals(ShellListModel::Rows items, ShellListModel::Stats stats)
{
    m_arrived += items.size();
    if (!m_onAddFolder) {
        m_model->append(std::move(items), std::move(stats));
        return;
    }
    ShellListModel::Rows kept;
    ShellListModel::Stats keptStats;
    ShellListModel::Rows refused;
    kept.reserve(items.size());
    std::size_t place = m_model->storeSize();
    for (std::size_t i = 0; i < items.size(); ++i) {
        bool canAdd = true;
        m_onAddFolder(items[i].get(), canAdd);
        m_arrivalPlace.push_back(canAdd ? int(place++) : -1);
        if (canAdd) {
            kept.push_back(std::move(items[i]));
            keptStats.push_back(i < stats.size() ? stats[i] : ShellListModel::Stat());
        } else {
            refused.push_back(std::move(items[i]));
        }
    }
    freeLater(std::move(refused), m_rootItem);
    m_model->append(std::move(kept), std::move(keptStats));
}

bool TShellListView::loadFailed(const FolderLoad::Piece &last)
{
    if (last.ok)
        return false;
    g_columns.firstItemIsVirtual = false;
    m_load.reset();
    showLoading(false);
    holdPainting(false);
    if (!last.nearestFolder.isEmpty()) {
        // The shown folder is gone: its nearest parent that exists is shown instead.
        const QString gone = m_root;
        QString error;
        if (setRoot(last.nearestFolder, &error)) {
            emit folderGone(gone, m_root);
            return true;
        }
    }
    ReleaseItems();
    setPlaceholder(last.error ? folderReadErrorText(last.error) : QString());
    emit loadFinished();
    return true;
}

void TShellListView::finishLoad(FolderLoad::Piece &last)
{
    if (loadFailed(last))
        return;
    appendArrivals(std::move(last.items), std::move(last.stats));
    if (!last.order.empty()) {
        if (!m_onAddFolder) {
            // The items were stored as they were read, and the rows showed them so.
            const ShellListModel::Order rowOf = std::move(last.rowOf);
            m_model->setOrder(std::move(last.order),
                [&](int row) { return row < int(rowOf.size()) ? int(rowOf[std::size_t(row)]) : -1; });
        } else {
            // Some were vetoed: the order is made of the places of those kept.
            ShellListModel::Order order;
            order.reserve(std::size_t(count()));
            PageVector<int> rowOfPlace(m_model->storeSize(), -1);
            for (std::uint32_t arrival : last.order) {
                const int place = arrival < m_arrivalPlace.size() ? m_arrivalPlace[arrival] : -1;
                if (place < 0)
                    continue;
                rowOfPlace[std::size_t(place)] = int(order.size());
                order.push_back(std::uint32_t(place));
            }
            const ShellListModel::Order before = m_model->order();
            m_model->setOrder(std::move(order),
                [&](int row) { return row < int(before.size()) ? rowOfPlace[before[std::size_t(row)]] : -1; });
        }
    }
    g_columns.firstItemIsVirtual = last.firstItemIsVirtual;
    m_rowKeys = m_onAddFolder ? nullptr : last.keys; // with vetoes the rows are not all that was read
    m_renamed.clear();
    endLoad(m_onAddFolder ? -1 : last.foundRow);
}

void TShellListView::endLoad(int foundRow)
{
    m_model->headersChanged();
    m_load.reset();
    showLoading(false);
    holdPainting(false);
    selectAfterLoad(foundRow);
    emit loadFinished();
    if (m_reloadPending)
        Reload();
}

void TShellListView::renamedRow(int row)
{
    // The next refresh is told the row's new key; one worked out before it is read again.
    ++m_rowsVersion;
    if (row < 0)
        return;
    const QByteArray key = idBytes(FolderAt(row)->ItemId()).toByteArray();
    for (auto &entry : m_renamed) {
        if (entry.first == std::uint32_t(row)) {
            entry.second = key;
            return;
        }
    }
    m_renamed.push_back({ std::uint32_t(row), key });
}

void TShellListView::finishRefresh(FolderLoad::Piece &last)
{
    if (loadFailed(last))
        return;
    if (m_rowsVersion != m_loadRowsVersion) {
        // A row was renamed while the folder was read: what the worker made of the rows
        // no longer fits them. Read again, with the new name.
        freeLater(std::move(last.items), m_rootItem);
        startLoad(true);
        return;
    }
    g_columns.firstItemIsVirtual = last.firstItemIsVirtual;
    ShellListModel::Rows added = std::move(last.items);
    std::vector<char> vetoed;
    bool anyVetoed = false;
    if (m_onAddFolder) {
        vetoed.assign(added.size(), 0);
        for (std::size_t k = 0; k < added.size(); ++k) {
            bool canAdd = true;
            m_onAddFolder(added[k].get(), canAdd);
            vetoed[k] = canAdd ? 0 : 1;
            anyVetoed = anyVetoed || !canAdd;
        }
    }

    // Rows that went: as removals while they are few ranges, else with the new order.
    const std::size_t shown = std::size_t(count());
    const bool removeNow = last.removed.size() <= 32 && last.removed.size() * shown <= 8'000'000;
    ShellListModel::Order gonePlaces;
    if (removeNow) {
        for (const auto &range : last.removed)
            freeLater(m_model->removeRange(range.first, range.second), m_rootItem);
    } else {
        for (const auto &range : last.removed)
            for (int r = range.first; r <= range.second; ++r)
                gonePlaces.push_back(m_model->order()[std::size_t(r)]);
    }
    const int keptRows = count();
    m_model->replaceStats(std::move(last.stats));
    freeLater(m_model->appendStored(std::move(added), vetoed), m_rootItem);

    if (!last.sameOrder || !removeNow || anyVetoed) {
        ShellListModel::Order order = std::move(last.order);
        const PageVector<int> rowOfPrevious = std::move(last.rowOfPrevious);
        PageVector<int> rowOfNew = std::move(last.rowOfNew);
        // Rows of vetoed items leave the order; the rows after them move up.
        std::vector<int> shift;
        if (anyVetoed) {
            std::vector<char> dropRow(order.size(), 0);
            for (std::size_t k = 0; k < vetoed.size(); ++k)
                if (vetoed[k] && rowOfNew[k] >= 0)
                    dropRow[std::size_t(rowOfNew[k])] = 1;
            shift.resize(order.size() + 1, 0);
            ShellListModel::Order kept;
            for (std::size_t i = 0; i < order.size(); ++i) {
                shift[i + 1] = shift[i] + dropRow[i];
                if (!dropRow[i])
                    kept.push_back(order[i]);
            }
            order.swap(kept);
            PageVector<int> shownNew; // the new rows in the order they were appended
            for (std::size_t k = 0; k < vetoed.size(); ++k)
                if (!vetoed[k])
                    shownNew.push_back(rowOfNew[k]);
            rowOfNew.swap(shownNew);
        }
        auto adjust = [&](int row) { return row < 0 || shift.empty() ? row : row - shift[std::size_t(row)]; };
        const std::vector<std::pair<int, int>> &removed = last.removed;
        m_model->setOrder(std::move(order), [&](int row) {
            if (row >= keptRows) {
                const std::size_t k = std::size_t(row - keptRows);
                return k < rowOfNew.size() ? adjust(rowOfNew[k]) : -1;
            }
            int old = row;
            if (removeNow) {
                // Back to the row it was before the removals, which came bottom up.
                for (auto it = removed.rbegin(); it != removed.rend() && it->first <= old; ++it)
                    old += it->second - it->first + 1;
            }
            return old < int(rowOfPrevious.size()) ? adjust(rowOfPrevious[std::size_t(old)]) : -1;
        });
    }
    // Items of rows that went with the new order leave the store, which is laid out
    // again once most of its places are empty.
    freeLater(m_model->takeStored(gonePlaces), m_rootItem);
    m_rowKeys = anyVetoed || m_onAddFolder ? nullptr : last.keys;
    m_renamed.clear();
    m_model->allChanged();
    endLoad(m_onAddFolder ? -1 : last.foundRow);
}

void TShellListView::selectAfterLoad(int foundRow)
{
    if (m_selectAfterLoad.isEmpty())
        return;
    const QByteArray wanted = m_selectAfterLoad;
    m_selectAfterLoad.clear();
    int row = foundRow >= 0 && foundRow < count() && idBytes(FolderAt(foundRow)->ItemId()) == QByteArrayView(wanted)
        ? foundRow
        : -1;
    if (row < 0 && m_onAddFolder) {
        // With vetoes the reader's rows are not the list's: look for it here.
        for (int r = 0; r < count() && row < 0; ++r)
            if (idBytes(FolderAt(r)->ItemId()) == QByteArrayView(wanted))
                row = r;
    }
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row, 0);
    m_report->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    currentView()->scrollTo(index);
}

QString TShellListView::placeholderText() const
{
    return m_placeholder;
}

void TShellListView::setPlaceholder(const QString &text)
{
    m_placeholder = text;
    m_placeholderLabel->setText(text);
    m_placeholderLabel->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        m_placeholderLabel->setGeometry(rect().adjusted(20, 40, -20, -20));
        m_placeholderLabel->raise();
    }
}

void TShellListView::showNotice(const QString &text)
{
    m_notice = text;
    m_noticeLabel->setText(text);
    m_noticeLabel->setVisible(!text.isEmpty());
    if (text.isEmpty()) {
        m_noticeTimer->stop();
        return;
    }
    placeNotice();
    m_noticeLabel->raise();
    m_noticeTimer->start(kNoticeMs);
}

void TShellListView::placeNotice()
{
    // The whole text, wrapped to the list's width, at the foot of its rows, where it
    // hides the fewest of those one looks at first.
    const QWidget *viewport = currentView()->viewport();
    const QRect area(viewport->mapTo(this, QPoint(0, 0)), viewport->size());
    const int width = std::max(80, area.width() - 16);
    const int height = m_noticeLabel->heightForWidth(width);
    m_noticeLabel->setGeometry(area.left() + 8, std::max(area.top(), area.bottom() - 8 - height), width, height);
}

void TShellListView::showLoading(bool on)
{
    currentView()->viewport()->setCursor(on ? Qt::BusyCursor : Qt::ArrowCursor);
    if (!on) {
        m_loadingLabel->hide();
        return;
    }
    m_loadingLabel->setText(QStringLiteral("正在读取文件夹… 已读 %1 项").arg(m_arrived));
    m_loadingLabel->adjustSize();
    m_loadingLabel->resize(
        std::max(m_loadingLabel->width(),
            m_loadingLabel->fontMetrics().horizontalAdvance(QStringLiteral("正在读取文件夹… 已读 1000000 项")) + 16),
        m_loadingLabel->height());
    m_loadingLabel->move(width() - m_loadingLabel->width() - 20, height() - m_loadingLabel->height() - 20);
    m_loadingLabel->show();
    m_loadingLabel->raise();
}

void TShellListView::setGridLines(bool on)
{
    m_gridLines = on;
    m_report->setShowGrid(on);
}

void TShellListView::refreshCutMarks()
{
    const ClipboardSnapshot snapshot = ClipboardStore::instance().snapshot();
    // The same offer is read once: a cut of many rows is otherwise read back at every
    // change of the clipboard's owner and by each command that asks.
    if (!m_cutOffer.isEmpty() && sameFormats(m_cutOffer, snapshot.formats))
        return;
    WorkerThreads::freeLater(std::exchange(m_cutOffer, snapshot.formats));
    QSet<QString> cut;
    if (ClipboardFiles::offersCut(snapshot)) { // a copy's entries are not read at all
        const QStringList files = ClipboardFiles::offerIn(snapshot).paths;
        cut = QSet<QString>(files.begin(), files.end());
    }
    if (cut.isEmpty() && m_cutPaths.isEmpty())
        return;
    WorkerThreads::freeLater(std::exchange(m_cutPaths, std::move(cut)));
    m_report->viewport()->update();
    m_icons->viewport()->update();
}

void TShellListView::BuildColumns()
{
    if (!m_rootItem || !m_rootItem->ShellFolder())
        return;
    // Remember the widths of the columns being replaced, position by position.
    for (int p = 0; p < int(m_columns.size()) && p < 10; ++p)
        g_columns.widths[p] = m_report->columnWidth(p);
    std::vector<Column> built;
    QStringList captions;
    if (ShellFolderPtr details = m_rootItem->ShellFolder2()) {
        bool sawDefault = false;
        for (int i = 0;; ++i) {
            ColumnHeading heading;
            if (!details->columnHeading(i, heading))
                break;
            bool onByDefault = details->GetDefaultColumnState(i) & SHCOLSTATE::OnByDefault;
            if (sawDefault && !onByDefault)
                break;
            sawDefault = sawDefault || onByDefault;
            if (heading.caption.isEmpty())
                continue;
            if (captions.contains(heading.caption, Qt::CaseInsensitive))
                continue;
            captions << heading.caption;
            built.push_back({ heading.caption, i, heading.alignRight, false, heading.widthChars, heading.sample });
        }
    } else if (m_rootItem->hasTrait(TShellFolder::Trait::FileSystem)) {
        built = { { QStringLiteral("Name"), 0, false, true }, { QStringLiteral("Size"), 1, true, true },
            { QStringLiteral("Type"), 2, false, true }, { QStringLiteral("Modified"), 3, false, true } };
    } else {
        built = { { QStringLiteral("Name"), 0, false, true } };
    }
    const bool same = built.size() == m_columns.size()
        && std::equal(built.begin(), built.end(), m_columns.begin(), [](const Column &a, const Column &b) {
               return a.caption == b.caption && a.shellIndex == b.shellIndex && a.fixed == b.fixed;
           });
    if (same) {
        m_model->headersChanged(); // the arrow may have moved
    } else {
        // The rows stay, and with them the selection.
        const std::vector<int> selected = selectedRows();
        const int current = currentRow();
        m_model->setColumnCount(int(built.size()), [&] { m_columns = std::move(built); });
        QItemSelection selection;
        for (int row : selected)
            selection.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
        m_report->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        if (current >= 0)
            m_report->selectionModel()->setCurrentIndex(m_model->index(current, 0), QItemSelectionModel::NoUpdate);
    }
    applyColumnsToHeader();
}

int TShellListView::defaultColumnWidth(const Column &c) const
{
    const QFontMetrics metrics = m_report->fontMetrics();
    // Room for the cell's margins, the sort arrow in the heading, and the name's icon.
    const int margins = 2 * (m_report->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_report) + 1) + 12;
    int width = metrics.horizontalAdvance(c.caption + arrowSuffix(true)) + margins + 8;
    if (!c.sample.isEmpty())
        width = std::max(width, metrics.horizontalAdvance(c.sample) + margins);
    else
        width = std::max(width, c.widthChars * metrics.horizontalAdvance(QLatin1Char('0')));
    if (c.shellIndex == 0)
        width += m_report->iconSize().isValid() ? m_report->iconSize().width() + 8 : 24;
    return width;
}

void TShellListView::applyColumnsToHeader()
{
    static const int fixedChars[] = { 25, 10, 10, 14 };
    const int x = m_report->fontMetrics().horizontalAdvance(QLatin1Char('X'));
    for (int p = 0; p < int(m_columns.size()); ++p) {
        const Column &c = m_columns[std::size_t(p)];
        int width = 0;
        if (c.fixed)
            width = fixedChars[std::min(p, 3)] * x;
        else if (c.shellIndex < 10 && g_columns.widths[c.shellIndex] >= 0)
            width = g_columns.widths[c.shellIndex]; // stored widths win
        else
            width = defaultColumnWidth(c);
        m_report->setColumnWidth(p, width);
    }
}

QString TShellListView::columnHeader(int position) const
{
    if (position < 0 || position >= int(m_columns.size()))
        return position == 0 ? QStringLiteral("名称") : QString();
    const Column &c = m_columns[std::size_t(position)];
    if (!c.fixed && c.shellIndex == g_columns.sortColumn && !g_columns.firstItemIsVirtual)
        return c.caption + arrowSuffix(g_columns.sortAscending);
    return c.caption;
}

int TShellListView::sortDirectionAt(int position) const
{
    if (position < 0 || position >= int(m_columns.size()))
        return 0;
    const Column &c = m_columns[std::size_t(position)];
    if (c.fixed || c.shellIndex != g_columns.sortColumn || g_columns.firstItemIsVirtual)
        return 0;
    return g_columns.sortAscending ? 1 : -1;
}

void TShellListView::headerClick(int position)
{
    if (position == g_columns.sortColumn)
        g_columns.sortAscending = !g_columns.sortAscending;
    else {
        g_columns.sortColumn = position;
        g_columns.sortAscending = true;
    }
    m_model->headersChanged();
    Reload();
}

void TShellListView::Reload()
{
    if (!m_rootItem || m_updating || m_probing)
        return;
    if (!m_probed && mayNotAnswer(m_root)) {
        probeThen(m_root, [this] {
            m_probed = true;
            Reload();
            m_probed = false;
        });
        return;
    }
    // A name being typed is not thrown away, and one reading at a time: the refresh
    // runs once the edit or the reading is over.
    if (isEditing() || m_load) {
        m_reloadPending = true;
        return;
    }
    m_updating = true;
    m_reloading = true;
    setPlaceholder(QString());
    const bool refresh = m_autoRefresh;
    setAutoRefresh(false);
    if (m_viewStyle == ViewStyle::vsReport)
        BuildColumns();
    setAutoRefresh(refresh);
    m_root = m_rootItem->ParsingName();
    emit Onpathchange(this);
    m_reloading = false;
    m_updating = false;
    startLoad(true);
}

void TShellListView::editingEnded()
{
    if (!m_reloadPending || m_load)
        return;
    // After the edit has been committed and its editor is gone.
    QTimer::singleShot(0, this, [this] {
        if (m_reloadPending && !isEditing() && !m_load)
            Reload();
    });
}

int TShellListView::findRow(const QString &text, int start, bool wrap) const
{
    const int n = count();
    if (text.isEmpty() || n == 0)
        return -1;
    auto fold = [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QChar(c.unicode() + 32) : c; };
    auto begins = [&](const QString &name) {
        if (name.size() < text.size())
            return false;
        for (int i = 0; i < text.size(); ++i)
            if (fold(name[i]) != fold(text[i]))
                return false;
        return true;
    };
    // A file's name is shown beginning with the first character of its bytes when they
    // are valid UTF-8 and that character is no control: rows that cannot match are passed
    // over without making their names, which in a large folder would hold the window.
    const bool files = m_rootItem && dynamic_cast<FileSystemFolder *>(m_rootItem->ShellFolder().get());
    const char32_t head = QStringView(text).left(text[0].isHighSurrogate() ? 2 : 1).toUcs4().value(0);
    const char32_t foldedHead = head < 0x80 ? fold(QChar(head)).unicode() : head;
    auto mayBegin = [&](int row) {
        if (!files)
            return true;
        const PCItemIdList id = rowId(row);
        if (IdListCount(id) != 1)
            return true;
        const QByteArray name = IdItem::payloadBytes(id);
        if (name.isEmpty())
            return true;
        const uchar first = uchar(name[0]);
        if (first > 0x20 && first < 0x7F && first != '(')
            return char32_t(fold(QChar(first)).unicode()) == foldedHead;
        if (first < 0x80 || !QUtf8StringView(name).isValidUtf8())
            return true; // shown another way: the name itself decides
        const int length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
        char32_t c = first & (0x7F >> length);
        for (int i = 1; i < length && i < name.size(); ++i)
            c = (c << 6) | (uchar(name[i]) & 0x3F);
        return c == head || NameDisplay::mayBeEscaped(c);
    };
    int row = std::clamp(start, 0, n - 1);
    for (int visited = 0; visited < n; ++visited) {
        if (mayBegin(row) && begins(NameDisplay::shown(FolderAt(row)->ShownName())))
            return row;
        if (++row >= n) {
            if (!wrap)
                break;
            row = 0;
        }
    }
    return -1;
}

void TShellListView::setSorted(bool sorted)
{
    if (sorted == m_sorted)
        return;
    m_sorted = sorted;
    ReadFolder();
}

void TShellListView::setObjectTypes(ObjectTypes types)
{
    m_objectTypes = types;
    if (m_rootItem) {
        ReleaseItems();
        ApplyRoot();
    }
}

void TShellListView::setViewStyle(ViewStyle style)
{
    m_viewStyle = style;
    switch (style) {
    case ViewStyle::vsReport:
        m_stack->setCurrentWidget(m_report);
        break;
    case ViewStyle::vsIcon:
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setFlow(QListView::LeftToRight);
        m_icons->setWrapping(true);
        m_icons->setIconSize(QSize(32, 32));
        m_icons->setGridSize(QSize(84, 72));
        m_icons->setSpacing(0);
        m_stack->setCurrentWidget(m_icons);
        break;
    case ViewStyle::vsSmallIcon:
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setFlow(QListView::LeftToRight);
        m_icons->setWrapping(true);
        m_icons->setIconSize(QSize(16, 16));
        m_icons->setGridSize(QSize(180, 22));
        m_stack->setCurrentWidget(m_icons);
        break;
    case ViewStyle::vsList:
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setFlow(QListView::TopToBottom);
        m_icons->setWrapping(true);
        m_icons->setIconSize(QSize(16, 16));
        m_icons->setGridSize(QSize(200, 22));
        m_stack->setCurrentWidget(m_icons);
        break;
    }
    if (style == ViewStyle::vsReport)
        BuildColumns();
    setFocusProxy(currentView());
    m_thumbnails->schedule();
}

void TShellListView::setThumbnailProvider(ThumbnailProvider *provider)
{
    m_thumbnails->setProvider(provider);
}

ThumbnailProvider *TShellListView::thumbnailProvider() const
{
    return m_thumbnails->provider();
}

bool TShellListView::eventFilter(QObject *watched, QEvent *event)
{
    QAbstractItemView *view = currentView();
    if (watched == view && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        emit keyPressed(key);
        if (KeyDown(key))
            return true;
    }
    if (watched == view->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // A double-click on empty space clears the selection first, so it means "up".
            if (!view->indexAt(mouse->position().toPoint()).isValid())
                clearSelection();
            DblClick();
            emit itemDoubleClicked();
            return true;
        }
    }
    if (watched == view->viewport() && event->type() == QEvent::Resize) {
        if (!m_placeholder.isEmpty())
            m_placeholderLabel->setGeometry(rect().adjusted(20, 40, -20, -20));
        if (!m_notice.isEmpty())
            placeNotice();
    }
    return QWidget::eventFilter(watched, event);
}
