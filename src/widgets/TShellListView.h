#pragma once

#include "core/fileops/ClipboardStore.h"
#include "core/fileops/PathList.h"
#include "core/namespace/FolderLoad.h"
#include "core/namespace/IdList.h"
#include "core/namespace/TShellChangeNotifier.h"
#include "core/namespace/TShellFolder.h"
#include "widgets/ShellMenu.h"

#include <QAbstractTableModel>
#include <QListView>
#include <QMap>
#include <QSet>
#include <QTableView>
#include <QTreeView>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class ListThumbnails;
class QLabel;
class ThumbnailProvider;
class QTimer;
class QStackedLayout;
class TShellListView;

// The rows of the shown folder: the model owns one item per row, and keeps what the
// stat of its file said beside it; texts and icons are asked of the items only when
// the view paints them. Items stay where they were stored while rows come, go and
// change their order: the rows are an order over the store, which a reader thread
// works out, so a new order is swapped in without visiting every row.
class ShellListModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    using Rows = FolderLoad::Items;
    using Stat = ShellFolderIntf::ChildStat;
    using Stats = PageVector<Stat>;
    using Order = FolderLoad::Order;
    // The row's full parsing name, exactly as the item names it.
    static constexpr int PathRole = Qt::UserRole + 1;

    explicit ShellListModel(TShellListView *view);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction; }

    int count() const { return int(m_order.size()); }
    TShellFolder *at(int row) const
    {
        return row >= 0 && row < count() ? m_items[m_order[std::size_t(row)]].get() : nullptr;
    }
    Stat statAt(int row) const;
    // Where each row's item is stored, and how many places the store has.
    const Order &order() const { return m_order; }
    std::size_t storeSize() const { return m_items.size(); }

    // Every row goes (a folder newly shown); the items are handed back to be freed.
    Rows takeAll();
    // What takeAll left of the order and the stats, to be freed off this thread as well.
    std::pair<Order, Stats> takeLeftovers();
    // New rows at the end, stored after the others, with what their stat said.
    void append(Rows items, Stats stats);
    // New items stored after the others; those vetoed take their place in the store
    // but show no row. The others become rows at the end. Vetoed items are handed back.
    Rows appendStored(Rows items, const std::vector<char> &vetoed);
    // Rows first to last go; their items are handed back.
    Rows removeRange(int first, int last);
    // What the stat of every stored item said, by its place in the store.
    void replaceStats(Stats stats);
    // Row i shows the item stored at order[i]. rowAfter tells where a row of now goes
    // (-1: it goes), so that selection, current row and an open editor follow their
    // rows. Items of rows left out stay stored until taken.
    void setOrder(Order order, const std::function<int(int)> &rowAfter);
    // The items stored at these places leave the store.
    Rows takeStored(const Order &places);
    // The items changed on disk: the rows shown are painted again with their new texts.
    void allChanged();
    void headersChanged() { emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1); }
    void rowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }
    // Replaces the report view's columns without touching the rows.
    void setColumnCount(int count, const std::function<void()> &apply);

private:
    void compactIfSparse();

    TShellListView *m_view;
    Rows m_items; // the store; the place of an item that went is empty
    Stats m_stats; // by place in the store
    Order m_order; // row -> place in the store
    std::size_t m_empty = 0; // empty places in the store
    std::pair<Order, Stats> m_leftovers;
    quint32 m_detailsStamp = 0; // column texts loaded before the last refresh are stale
};

// The file list: a virtual list over one folder of the namespace, the shown folder.
// Members are Qt camelCase; the capitalised ones (Root, GoToId, ReadFolder, FolderAt,
// SelectedShellItem, Onpathchange, ...) are the design's routine and property names,
// kept so that the design's account of the list finds its code.
class TShellListView : public QWidget, public IShellVerbHook
{
    Q_OBJECT
public:
    enum class ViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
    enum ObjectType : unsigned { otFolders = 1, otNonFolders = 2, otHidden = 4 };
    using ObjectTypes = unsigned;

    struct Column
    {
        QString caption; // without the arrow
        int shellIndex = 0;
        bool alignRight = false;
        bool fixed = false;
        int widthChars = 20;
        QString sample = {}; // a typical text, which the default width shows whole
    };

    explicit TShellListView(QWidget *parent = nullptr);
    ~TShellListView() override;

    // The shown folder (the design's Root, whose second name is path): what was asked for
    // until the change completes, then its parsing name.
    QString Root() const { return m_root; }
    // Navigates; false with "无法转到…" when the text names no folder.
    bool setRoot(const QString &text, QString *error = nullptr);
    // Whether assigning a names what the list shows already (no folder change, no event).
    static bool sameRootText(const QString &a, const QString &b);
    void GoToId(PCItemIdList fullId);
    void GoUp();
    void Reload();

    TShellFolder *RootItem() const { return m_rootItem.get(); }
    int count() const;
    TShellFolder *FolderAt(int i) const;
    TShellFolder *SelectedShellItem() const;
    // The row's parsing name, as its item's ParsingName says, made without asking the
    // namespace for a file-system folder's rows.
    QString pathAt(int row) const;
    // The same onto the end of out.
    void appendPathAt(int row, QString &out) const;
    // The selected rows' paths as their bytes, in the order of the selection's ranges, to be
    // made where they are needed.
    NativePathSource selectedPaths() const;
    std::vector<int> selectedRows() const;
    void selectRow(int row, bool selected);
    void clearSelection();
    void selectAll();
    int currentRow() const;

    bool Sorted() const { return m_sorted; }
    void setSorted(bool sorted);
    ObjectTypes objectTypes() const { return m_objectTypes; }
    void setObjectTypes(ObjectTypes types);
    ViewStyle viewStyle() const { return m_viewStyle; }
    void setViewStyle(ViewStyle style);
    bool AutoNavigate() const { return m_autoNavigate; }
    void setAutoNavigate(bool on) { m_autoNavigate = on; }
    bool AutoContextMenus() const { return m_autoContextMenus; }
    void setAutoContextMenus(bool on) { m_autoContextMenus = on; }
    bool AutoRefresh() const { return m_autoRefresh; }
    void setAutoRefresh(bool on);
    bool isUpdating() const { return m_updating; }
    // True while the shown folder is still being read (rows may still arrive or move).
    bool isLoading() const { return m_load != nullptr; }
    // True while the folder shown is read again to bring its rows up to date.
    bool isRefreshing() const { return m_load != nullptr && m_loadIsRefresh; }
    // True while Onpathchange is raised for a re-read of the folder already shown.
    bool isReloading() const { return m_reloading; }
    // The text shown in the list's place when the folder cannot be read; empty otherwise.
    QString placeholderText() const;
    // A message shown whole over the rows (what became of the folder shown before),
    // until the next change of folder or for some seconds; empty hides it.
    void showNotice(const QString &text);
    QString noticeText() const { return m_notice; }
    bool gridLines() const { return m_gridLines; }
    void setGridLines(bool on);
    // Rows whose items are on the clipboard as a cut are drawn ghosted.
    bool isCut(const QString &path) const { return m_cutPaths.contains(path); }
    bool hasCutMarks() const { return !m_cutPaths.isEmpty(); }
    // Reads the clipboard again: it holds our cut, someone else's, or a copy.
    void refreshCutMarks();
    // What a put of ours is giving the clipboard: the files it cuts are marked without
    // reading the offer back.
    void takeCutMarks(const ClipboardContents &contents);

    // The optional veto of each item while a folder is read.
    void setOnAddFolder(std::function<void(TShellFolder *, bool &canAdd)> hook) { m_onAddFolder = std::move(hook); }

    void ReadFolder();
    void BuildColumns();
    const std::vector<Column> &columns() const { return m_columns; }
    QString columnHeader(int position) const; // with the arrow
    // Whether the rows go by the column at position: 1 rising, -1 falling, 0 not by it.
    int sortDirectionAt(int position) const;
    void headerClick(int position);
    // The first row from start (wrapping when asked) whose name begins with text, letters a-z without case; -1 when
    // none.
    int findRow(const QString &text, int start, bool wrap) const;

    QAbstractItemView *currentView() const;
    QTableView *reportView() const { return m_report; }
    QListView *iconView() const { return m_icons; }
    ShellListModel *model() const { return m_model; }
    QIcon iconForRow(int row) const;
    // Pictures, films and documents show thumbnails in the icon views when a provider
    // makes them (it outlives the list, or is cleared first); none: type icons.
    void setThumbnailProvider(ThumbnailProvider *provider);
    ThumbnailProvider *thumbnailProvider() const;
    ListThumbnails *thumbnails() const { return m_thumbnails; }
    bool isEditing() const;

    // Unit-level sort and width state, shared by every list view.
    static int SortColumn();
    static bool SortAscending();
    static bool FirstItemIsVirtual();
    static int columnWidth(int position);
    // Re-reads config.ini into the shared state (done once at the first construction).
    static void loadColumnSettings();
    void writeColumnSettings() const;

    // Navigation and commands of the list (TShellListView_commands.cpp).
    void DblClick();
    // Opens an item; one that must be mounted first is asked for (mountRequested).
    void openItem(TShellFolder *item);
    bool KeyDown(QKeyEvent *event); // true when consumed
    bool DoContextPopup(const QPoint &pos);
    void StartRename();
    void Edit(int row, const QString &newText);
    void BeforeVerb(const QString &verb, bool &handled) override;
    void AfterVerb(const QString &verb, bool succeeded) override;

signals:
    void Onpathchange(TShellListView *sender);
    // The folder has been read: every row is there, in its order.
    void loadFinished();
    // The shown folder went away; the list shows the nearest folder that exists instead.
    void folderGone(const QString &gone, const QString &shownInstead);
    // A row was renamed in place: the item's full path before and after.
    void itemRenamed(const QString &from, const QString &to);
    void itemClicked();
    void itemDoubleClicked();
    void keyPressed(QKeyEvent *event);
    // Right click with no handled context menu: the owner shows its own popup menu.
    void contextPopup(const QPoint &globalPos);
    // A row that opens only once mounted was opened: target is what its folder names to mount
    // ("volume:" and a key, or an address).
    void mountRequested(const QString &target);
    // A device command of a row's menu (mount, unmount, eject); volume is the row's mount point,
    // or "volume:" and its key when it is not mounted.
    void deviceVerbRequested(const QString &verb, const QString &volume);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ShellListModel;
    friend class ListViewParts;
    void ApplyRoot();
    void goToIdSelecting(PCItemIdList fullId, QByteArray select);
    void ReleaseItems();
    void replaceRoot(std::shared_ptr<TShellFolder> item);
    void applyColumnsToHeader();
    int defaultColumnWidth(const Column &column) const;
    quint32 enumFlags() const;
    void startLoad(bool refresh);
    void takeLoad();
    void appendArrivals(ShellListModel::Rows items, ShellListModel::Stats stats);
    void finishLoad(FolderLoad::Piece &last);
    void finishRefresh(FolderLoad::Piece &last);
    bool loadFailed(const FolderLoad::Piece &last);
    void endLoad(int foundRow);
    void setPlaceholder(const QString &text);
    void showLoading(bool on);
    void placeNotice();
    void holdPainting(bool on);
    void editingEnded();
    void selectAfterLoad(int foundRow = -1);

    QString m_root;
    std::shared_ptr<TShellFolder> m_rootItem;
    QString m_rootPath; // the root item's parsing name when it is a file-system folder
    std::vector<Column> m_columns;
    std::unique_ptr<FolderLoad> m_load;
    quint64 m_loadGeneration = 0;
    bool m_loadIsRefresh = false;
    std::size_t m_arrived = 0; // items read so far by the load
    std::vector<int> m_arrivalPlace; // with a veto: each item's place in the store, -1 when vetoed
    FolderLoad::RowKeysPtr m_rowKeys; // the rows' keys as the last load left them
    // Rows renamed since: their row and key now, which the next refresh is told.
    std::vector<std::pair<std::uint32_t, QByteArray>> m_renamed;
    // Counts the changes to the rows made here rather than by a load: a refresh worked
    // out against rows that have changed since is read again.
    quint64 m_rowsVersion = 0;
    quint64 m_loadRowsVersion = 0;
    bool m_paintingHeld = false;
    void renamedRow(int row);
    // The row's relative identifier list; row must be in range.
    PCItemIdList rowId(int row) const;
    bool m_reloadPending = false;
    bool m_reloading = false;
    QByteArray m_selectAfterLoad; // the item to select once read (the folder we came up from)
    QString m_placeholder;
    QLabel *m_placeholderLabel = nullptr;
    QLabel *m_loadingLabel = nullptr;
    QString m_notice;
    QLabel *m_noticeLabel = nullptr;
    QTimer *m_noticeTimer = nullptr;
    bool m_gridLines = false;
    QSet<QString> m_cutPaths;
    QMap<QString, QByteArray> m_cutOffer; // the clipboard's file formats m_cutPaths was read from
    ObjectTypes m_objectTypes = otFolders | otNonFolders;
    ViewStyle m_viewStyle = ViewStyle::vsIcon;
    bool m_sorted = true;
    bool m_updating = false;
    bool m_autoNavigate = true;
    bool m_autoContextMenus = true;
    bool m_autoRefresh = false;
    std::function<void(TShellFolder *, bool &)> m_onAddFolder;
    QString m_savedDirectory;
    std::unique_ptr<TShellChangeNotifier> m_notifier; // while AutoRefresh is on

    ShellListModel *m_model = nullptr;
    QTableView *m_report = nullptr;
    QListView *m_icons = nullptr;
    QStackedLayout *m_stack = nullptr;
    ListThumbnails *m_thumbnails = nullptr;
};
