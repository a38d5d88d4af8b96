#include "widgets/TShellListView.h"

#include "core/AppPaths.h"
#include "core/ClassIds.h"
#include "core/CollationKey.h"
#include "core/IniFile.h"
#include "core/UserPrompts.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QStackedLayout>
#include <QSemaphore>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <QThread>

namespace {

// Shared by every list view: the sort and width state of config.ini.
struct ColumnState
{
    bool loaded = false;
    int widths[10] = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
    int sortColumn = 2;
    bool sortAscending = true;
    bool firstItemIsVirtual = false;
};
ColumnState g_columns;

QString arrowSuffix(bool ascending)
{
    return ascending ? QStringLiteral(" ↑") : QStringLiteral(" ↓");
}

class ReportView final : public QTreeView
{
public:
    explicit ReportView(TShellListView *owner) : QTreeView(owner), m_owner(owner) {}
    void keyboardSearch(const QString &search) override;
    bool editing() const { return state() == EditingState; }

private:
    TShellListView *m_owner;
};

class IconView final : public QListView
{
public:
    explicit IconView(TShellListView *owner) : QListView(owner), m_owner(owner) {}
    void keyboardSearch(const QString &search) override;
    bool editing() const { return state() == EditingState; }

private:
    TShellListView *m_owner;
};

// Typing picks the first row whose name begins with what was typed within the key interval.
void incrementalSearch(TShellListView *owner, QAbstractItemView *view, const QString &typed, QString &buffer, qint64 &stamp)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - stamp > QApplication::keyboardInputInterval())
        buffer.clear();
    stamp = now;
    buffer += typed;
    int start = std::max(0, view->currentIndex().row());
    int row = owner->FindRow(buffer, start, true);
    if (row < 0)
        return;
    QModelIndex index = view->model()->index(row, 0);
    view->setCurrentIndex(index);
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index);
}

// Runs task(0) .. task(count - 1) at once: on the pool's threads, which stay alive
// between folder reads, and on the calling thread, which takes task 0.
template <typename Task>
void runTogether(std::size_t count, const Task &task)
{
    QSemaphore done;
    for (std::size_t i = 1; i < count; ++i)
        QThreadPool::globalInstance()->start([&task, &done, i] {
            task(i);
            done.release();
        });
    if (count > 0)
        task(0);
    if (count > 1)
        done.acquire(int(count - 1));
}

} // namespace

// The search buffers live on the list view so both views type into one search.
struct SearchState
{
    QString buffer;
    qint64 stamp = 0;
};
static SearchState g_search;

void ReportView::keyboardSearch(const QString &search)
{
    incrementalSearch(m_owner, this, search, g_search.buffer, g_search.stamp);
}

void IconView::keyboardSearch(const QString &search)
{
    incrementalSearch(m_owner, this, search, g_search.buffer, g_search.stamp);
}

namespace {

// Sort keys of many rows, made on the pool's threads while the caller goes on.
// Each row is reduced to what decides its place: the number, the rank of the
// text's collation key among the folder's few distinct texts, then the name's
// collation key followed by the name itself, so that names equal but for case
// still sort the same way every time. The first sixteen bytes of the name's key
// live in the row, which settles most comparisons without leaving it.
class RowSorter
{
public:
    RowSorter(ShellFolderPtr folder, int column, std::vector<PCItemIdList> items)
        : m_folder(std::move(folder))
        , m_column(column)
        , m_items(std::move(items))
        , m_rows(m_items.size())
        , m_keys(m_items.size())
    {
        const std::size_t n = m_items.size();
        m_parts = n < 4000 ? 1 : std::min<std::size_t>(8, std::size_t(std::max(1, QThread::idealThreadCount())));
        m_chunk = (n + m_parts - 1) / m_parts;
        m_texts.resize(m_parts);
    }

    void start()
    {
        if (m_parts == 1) {
            prepare(0);
            m_done.release();
            return;
        }
        for (std::size_t t = 0; t < m_parts; ++t)
            QThreadPool::globalInstance()->start([this, t] {
                prepare(t);
                m_done.release();
            });
    }

    // Waits for the keys and answers the rows' order.
    std::vector<std::uint32_t> finish(bool ascending)
    {
        m_done.acquire(int(m_parts));
        rankTexts();
        auto less = [ascending](const Row &a, const Row &b) {
            if (a.isFolder != b.isFolder)
                return a.isFolder; // folders first in either direction
            int c = 0;
            if (a.head != b.head)
                c = a.head < b.head ? -1 : 1;
            else if (a.rank != b.rank)
                c = a.rank < b.rank ? -1 : 1;
            else if (a.prefix[0] != b.prefix[0])
                c = a.prefix[0] < b.prefix[0] ? -1 : 1;
            else if (a.prefix[1] != b.prefix[1])
                c = a.prefix[1] < b.prefix[1] ? -1 : 1;
            else if ((c = std::memcmp(a.rest, b.rest, std::min(a.restSize, b.restSize))) == 0)
                c = a.restSize == b.restSize ? 0 : (a.restSize < b.restSize ? -1 : 1);
            return ascending ? c < 0 : c > 0;
        };
        const std::size_t n = m_rows.size();
        // Each thread sorts a run; runs are then merged pairwise, also in parallel.
        std::vector<std::size_t> bounds;
        for (std::size_t t = 0; t <= m_parts; ++t)
            bounds.push_back(std::min(n, t * m_chunk));
        runTogether(bounds.size() - 1,
                    [&](std::size_t t) { std::sort(m_rows.begin() + bounds[t], m_rows.begin() + bounds[t + 1], less); });
        std::vector<Row> buffer(n);
        while (bounds.size() > 2) {
            // Runs 2k and 2k + 1 merge into one; an odd last run is copied as it is.
            const std::size_t runs = bounds.size() - 1;
            std::vector<std::size_t> merged;
            for (std::size_t i = 0; i < runs; i += 2)
                merged.push_back(bounds[i]);
            merged.push_back(n);
            runTogether((runs + 1) / 2, [&](std::size_t k) {
                const std::size_t i = 2 * k;
                if (i + 1 < runs)
                    std::merge(m_rows.begin() + bounds[i], m_rows.begin() + bounds[i + 1], m_rows.begin() + bounds[i + 1],
                               m_rows.begin() + bounds[i + 2], buffer.begin() + bounds[i], less);
                else
                    std::copy(m_rows.begin() + bounds[i], m_rows.begin() + bounds[i + 1], buffer.begin() + bounds[i]);
            });
            m_rows.swap(buffer);
            bounds.swap(merged);
        }
        std::vector<std::uint32_t> order(n);
        for (std::size_t i = 0; i < n; ++i)
            order[i] = m_rows[i].index;
        return order;
    }

private:
    struct TextSlot
    {
        std::string key;
        std::uint32_t rank = 0;
    };
    struct Row
    {
        quint64 head = 0;
        std::uint32_t rank = 0;
        bool isFolder = false;
        quint64 prefix[2] = {0, 0};
        const char *rest = nullptr; // the name key past its first sixteen bytes
        std::uint32_t restSize = 0;
        std::uint32_t index = 0;
        TextSlot *slot = nullptr;
    };

    static quint64 bigEndian(const std::string &bytes, std::size_t at)
    {
        quint64 v = 0;
        for (std::size_t b = 0; b < 8; ++b)
            v = (v << 8) | (at + b < bytes.size() ? quint8(bytes[at + b]) : 0);
        return v;
    }

    void prepare(std::size_t part)
    {
        CollationKeyMaker maker;
        auto &textSlots = m_texts[part];
        const std::size_t n = m_items.size();
        for (std::size_t i = std::min(n, part * m_chunk); i < std::min(n, (part + 1) * m_chunk); ++i) {
            PCItemIdList id = m_items[i];
            ShellFolderIntf::SortKey key = m_folder->GetSortKey(m_column, id);
            Row &r = m_rows[i];
            r.head = quint64(key.number) ^ (quint64(1) << 63); // signed order as unsigned
            auto [slot, added] = textSlots.try_emplace(key.text);
            if (added)
                maker.append(key.text, slot->second.key);
            r.slot = &slot->second;
            std::string &bytes = m_keys[i];
            bytes.reserve(80);
            maker.append(key.name, bytes);
            bytes.append(reinterpret_cast<const char *>(key.name.utf16()), std::size_t(key.name.size()) * 2);
            r.prefix[0] = bigEndian(bytes, 0);
            r.prefix[1] = bigEndian(bytes, 8);
            if (bytes.size() > 16) {
                r.rest = bytes.data() + 16;
                r.restSize = std::uint32_t(bytes.size() - 16);
            }
            r.index = std::uint32_t(i);
            r.isFolder = m_folder->GetAttributesOf(id, SFGAO::Folder) & SFGAO::Folder;
        }
    }

    // The distinct texts of all threads ranked together: equal keys share a rank.
    void rankTexts()
    {
        std::vector<TextSlot *> order;
        for (auto &perPart : m_texts)
            for (auto &entry : perPart)
                order.push_back(&entry.second);
        std::sort(order.begin(), order.end(), [](const TextSlot *a, const TextSlot *b) { return a->key < b->key; });
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i]->rank = i > 0 && order[i]->key == order[i - 1]->key ? order[i - 1]->rank : std::uint32_t(i);
        for (Row &r : m_rows)
            r.rank = r.slot->rank;
    }

    ShellFolderPtr m_folder;
    int m_column;
    std::vector<PCItemIdList> m_items;
    std::vector<Row> m_rows;
    std::vector<std::string> m_keys;
    // Node-based maps: the rows keep pointers to their slots.
    std::vector<std::unordered_map<QString, TextSlot>> m_texts;
    std::size_t m_parts = 1;
    std::size_t m_chunk = 0;
    QSemaphore m_done;
};

} // namespace

// ---- model -----------------------------------------------------------------

ShellListModel::ShellListModel(TShellListView *view)
    : QAbstractTableModel(view)
    , m_view(view)
{
}

int ShellListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_view->count();
}

int ShellListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : std::max<int>(1, int(m_view->m_columns.size()));
}

QVariant ShellListModel::data(const QModelIndex &index, int role) const
{
    TShellFolder *item = m_view->FolderAt(index.row());
    if (!item)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (column == 0)
            return item->ShownName();
        if (m_view->viewStyle() == TShellListView::ViewStyle::vsReport) {
            item->LoadColumnDetails(m_view->RootItem(), columnCount());
            QString text;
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
        return item->ParsingName();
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
    if (role == Qt::TextAlignmentRole && section < int(m_view->m_columns.size()) && m_view->m_columns[std::size_t(section)].alignRight)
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
    m_view->Edit(index.row(), value.toString());
    return true;
}

QStringList ShellListModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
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
        TShellFolder *item = m_view->FolderAt(row);
        if (!item)
            continue;
        QString path = item->ParsingName();
        paths << path;
        if (!ClassIds::isVirtual(path))
            urls << QUrl::fromLocalFile(path);
    }
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    mime->setText(paths.join(QLatin1Char('\n')));
    return mime;
}

// ---- list view -------------------------------------------------------------

TShellListView::TShellListView(QWidget *parent)
    : QWidget(parent)
{
    loadColumnSettings();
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
    m_report->setRootIsDecorated(false);
    m_report->setItemsExpandable(false);
    m_report->setUniformRowHeights(true); // lets the view ask only the rows it paints
    m_report->setAllColumnsShowFocus(true);
    m_report->setSortingEnabled(false);
    m_report->header()->setSectionsClickable(true);
    m_report->header()->setSortIndicatorShown(false);
    m_report->header()->setStretchLastSection(false);
    m_report->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_icons->setUniformItemSizes(true);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setMovement(QListView::Static);
    m_icons->setWordWrap(true);
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(m_report), static_cast<QAbstractItemView *>(m_icons)}) {
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setDragEnabled(true);
        v->setDragDropMode(QAbstractItemView::DragDrop);
        v->setDefaultDropAction(Qt::CopyAction);
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
        connect(v, &QAbstractItemView::clicked, this, [this] { emit itemClicked(); });
        connect(v, &QAbstractItemView::customContextMenuRequested, this, [this, v](const QPoint &p) {
            if (!DoContextPopup(v->viewport()->mapTo(this, p)))
                emit contextPopup(v->viewport()->mapToGlobal(p));
        });
    }
    connect(m_report->header(), &QHeaderView::sectionClicked, this, &TShellListView::HeaderClick);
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
    if (m_viewStyle == ViewStyle::vsReport)
        writeColumnSettings();
    // The views ask the model for headers while they are torn down; they go
    // first, while the rows and columns they ask about still exist.
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(m_report), static_cast<QAbstractItemView *>(m_icons)}) {
        v->removeEventFilter(this);
        v->viewport()->removeEventFilter(this);
    }
    // The icon view borrows the report view's selection model, so it goes first.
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
        g_columns.widths[p] = ini.readInteger(QStringLiteral("columns"), QStringLiteral("columnswidth%1").arg(p), 100);
    g_columns.sortColumn = ini.readInteger(QStringLiteral("columns"), QStringLiteral("sortindex"), 2);
    g_columns.sortAscending = ini.readInteger(QStringLiteral("columns"), QStringLiteral("sorttype"), 1) != 0;
    g_columns.loaded = true;
}

void TShellListView::writeColumnSettings() const
{
    std::vector<IniFile::Entry> entries;
    for (int p = 0; p < int(m_columns.size()); ++p)
        entries.push_back({QStringLiteral("columnswidth%1").arg(p), QString::number(m_report->columnWidth(p))});
    entries.push_back({QStringLiteral("sortindex"), QString::number(g_columns.sortColumn)});
    entries.push_back({QStringLiteral("sorttype"), g_columns.sortAscending ? QStringLiteral("1") : QStringLiteral("0")});
    IniFile ini(AppPaths::configIni());
    if (!ini.writeSection(QStringLiteral("columns"), entries))
        UserPrompts::instance().error(QStringLiteral("文件列表的列设置未能保存。\n%1").arg(ini.lastError()));
}

int TShellListView::SortColumn() { return g_columns.sortColumn; }
bool TShellListView::SortAscending() { return g_columns.sortAscending; }
bool TShellListView::FirstItemIsVirtual() { return g_columns.firstItemIsVirtual; }
int TShellListView::ColumnWidth(int position) { return position >= 0 && position < 10 ? g_columns.widths[position] : 100; }

TShellFolder *TShellListView::FolderAt(int i) const
{
    return i >= 0 && i < int(m_folders.size()) ? m_folders[std::size_t(i)].get() : nullptr;
}

std::vector<int> TShellListView::selectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex &i : m_report->selectionModel()->selectedRows(0))
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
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
    int index = item->IconIndex(m_viewStyle == ViewStyle::vsIcon);
    if (index >= int(m_iconCache.size()))
        m_iconCache.resize(std::size_t(index) + 1);
    QIcon &icon = m_iconCache[std::size_t(index)];
    if (icon.isNull()) {
        // Themes lack many specific type icons ("image-jpeg"); the family's generic one stands in.
        const QString name = SystemImageList::nameAt(index);
        const QString family = name.section(QLatin1Char('-'), 0, 0) + QStringLiteral("-x-generic");
        for (const QString &candidate : {name, family, item->IsFolderItem() ? QStringLiteral("folder") : QStringLiteral("text-x-generic")}) {
            icon = QIcon::fromTheme(candidate);
            if (!icon.isNull())
                break;
        }
    }
    return icon;
}

bool TShellListView::sameRootText(const QString &a, const QString &b)
{
    // File names differ by case here; the names of virtual and special folders do not.
    const bool named = ClassIds::isVirtual(a) || SpecialFolderCsidl(a) >= 0;
    return a.compare(b, named ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

bool TShellListView::setRoot(const QString &text, QString *error)
{
    if (sameRootText(text, m_root))
        return true;
    m_oldRoot = m_root;
    QString message;
    TShellFolder *item = MakeRootItem(text, &message);
    if (!item) {
        if (error)
            *error = message;
        return false;
    }
    m_root = text;
    m_model->beginReset();
    m_folders.clear(); // rows point into the old root item
    m_rootItem.reset(item);
    m_model->endReset();
    ApplyRoot();
    return true;
}

void TShellListView::GoToId(PCItemIdList fullId)
{
    if (m_updating)
        return;
    if (m_rootItem && SameIdList(m_rootItem->FullId(), fullId))
        return;
    PItemIdList copy = DuplicateIdList(fullId);
    m_model->beginReset();
    m_folders.clear();
    m_rootItem.reset(ItemForFullId(copy));
    m_model->endReset();
    ReleaseIdList(copy);
    ApplyRoot();
}

void TShellListView::GoUp()
{
    if (!m_rootItem || IdItemSize(m_rootItem->FullId()) == 0)
        return;
    PItemIdList copy = DuplicateIdList(m_rootItem->FullId());
    DropLastIdItem(copy);
    GoToId(copy);
    ReleaseIdList(copy);
}

void TShellListView::ApplyRoot()
{
    if (m_updating)
        return;
    m_updating = true;
    const bool refresh = m_autoRefresh;
    setAutoRefresh(false);
    ReadFolder();
    if (m_viewStyle == ViewStyle::vsReport)
        BuildColumns();
    setAutoRefresh(refresh);
    m_root = m_rootItem->ParsingName();
    emit Onpathchange(this);
    m_updating = false;
}

void TShellListView::ReleaseItems()
{
    m_folders.clear();
}

void TShellListView::ReadFolder()
{
    if (!m_rootItem)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->beginReset();
    ReleaseItems();
    quint32 flags = 0;
    if (m_objectTypes & otFolders)
        flags |= SHCONTF::Folders;
    if (m_objectTypes & otNonFolders)
        flags |= SHCONTF::NonFolders;
    if (m_objectTypes & otHidden)
        flags |= SHCONTF::IncludeHidden;
    const ShellFolderPtr &folder = m_rootItem->ShellFolder();
    std::vector<IdListPtr> children;
    if (folder && folder->EnumObjects(flags, children)) {
        g_columns.firstItemIsVirtual = !children.empty()
            && ClassIds::isVirtual(folder->GetDisplayNameOf(children.front().get(), SHGDN::ForParsing));
        // Without a veto every child becomes a row, so the sort keys are made from
        // the children on other threads while the rows are being made here.
        std::unique_ptr<RowSorter> sorter;
        if (m_sorted && !m_onAddFolder && children.size() > 1) {
            std::vector<PCItemIdList> ids;
            ids.reserve(children.size());
            for (const IdListPtr &child : children)
                ids.push_back(child.get());
            sorter = std::make_unique<RowSorter>(folder, g_columns.firstItemIsVirtual ? 0 : g_columns.sortColumn,
                                                 std::move(ids));
            sorter->start();
        }
        m_folders.reserve(children.size());
        for (const IdListPtr &child : children) {
            ShellFolderPtr own;
            // Only folders have a folder of their own; asking a file is wasted work.
            if (folder->GetAttributesOf(child.get(), SFGAO::Folder) & SFGAO::Folder)
                own = folder->BindToObject(child.get());
            auto item = std::make_unique<TShellFolder>(m_rootItem.get(), child.get(), std::move(own));
            bool canAdd = true;
            if (m_onAddFolder)
                m_onAddFolder(item.get(), canAdd);
            if (canAdd)
                m_folders.push_back(std::move(item));
        }
        if (sorter)
            applyOrder(sorter->finish(g_columns.firstItemIsVirtual || g_columns.sortAscending));
        else if (m_sorted)
            sortFolders();
    } else {
        g_columns.firstItemIsVirtual = false;
    }
    m_model->endReset();
    QApplication::restoreOverrideCursor();
}

void TShellListView::sortFolders()
{
    const ShellFolderPtr &folder = m_rootItem->ShellFolder();
    if (!folder || m_folders.size() < 2)
        return;
    std::vector<PCItemIdList> ids;
    ids.reserve(m_folders.size());
    for (const auto &item : m_folders)
        ids.push_back(item->ItemId());
    RowSorter sorter(folder, g_columns.firstItemIsVirtual ? 0 : g_columns.sortColumn, std::move(ids));
    sorter.start();
    applyOrder(sorter.finish(g_columns.firstItemIsVirtual || g_columns.sortAscending));
}

void TShellListView::applyOrder(const std::vector<std::uint32_t> &order)
{
    std::vector<std::unique_ptr<TShellFolder>> sorted(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        sorted[i] = std::move(m_folders[order[i]]);
    m_folders.swap(sorted);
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
            if (!details->GetColumnHeading(i, heading))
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
            built.push_back({heading.caption, i, heading.alignRight, false});
        }
    } else if (m_rootItem->hasTrait(TShellFolder::Trait::FileSystem)) {
        built = {{QStringLiteral("Name"), 0, false, true}, {QStringLiteral("Size"), 1, true, true},
                 {QStringLiteral("Type"), 2, false, true}, {QStringLiteral("Modified"), 3, false, true}};
    } else {
        built = {{QStringLiteral("Name"), 0, false, true}};
    }
    m_model->beginReset();
    m_columns = std::move(built);
    m_model->endReset();
    applyColumnsToHeader();
}

void TShellListView::applyColumnsToHeader()
{
    static const int fixedChars[] = {25, 10, 10, 14};
    const int x = m_report->fontMetrics().horizontalAdvance(QLatin1Char('X'));
    for (int p = 0; p < int(m_columns.size()); ++p) {
        const Column &c = m_columns[std::size_t(p)];
        int width = c.fixed ? fixedChars[std::min(p, 3)] * x : (c.shellIndex < 10 ? g_columns.widths[c.shellIndex] : 100);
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

void TShellListView::HeaderClick(int position)
{
    if (position == g_columns.sortColumn)
        g_columns.sortAscending = !g_columns.sortAscending;
    else {
        g_columns.sortColumn = position;
        g_columns.sortAscending = true;
    }
    Reload();
}

void TShellListView::Reload()
{
    if (!m_rootItem)
        return;
    QStringList selected;
    for (int row : selectedRows())
        selected << m_folders[std::size_t(row)]->ParsingName();
    clearSelection();
    PItemIdList copy = DuplicateIdList(m_rootItem->FullId());
    m_model->beginReset();
    m_folders.clear();
    m_rootItem.reset();
    m_model->endReset();
    GoToId(copy);
    ReleaseIdList(copy);
    if (!selected.isEmpty())
        restoreSelection(selected);
}

void TShellListView::restoreSelection(const QStringList &names)
{
    QSet<QString> wanted;
    for (const QString &n : names)
        wanted.insert(n.toCaseFolded());
    QItemSelection selection;
    for (int row = 0; row < count(); ++row)
        if (wanted.contains(m_folders[std::size_t(row)]->ParsingName().toCaseFolded()))
            selection.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
    m_report->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

int TShellListView::FindRow(const QString &text, int start, bool wrap) const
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
    int row = std::clamp(start, 0, n - 1);
    for (int visited = 0; visited < n; ++visited) {
        if (begins(m_folders[std::size_t(row)]->ShownName()))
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
    if (m_rootItem)
        ApplyRoot();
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
    return QWidget::eventFilter(watched, event);
}
