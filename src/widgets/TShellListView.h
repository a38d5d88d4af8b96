#pragma once

#include "core/IdList.h"
#include "core/TShellChangeNotifier.h"
#include "core/TShellFolder.h"
#include "widgets/ShellMenu.h"

#include <QAbstractTableModel>
#include <QListView>
#include <QTreeView>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QStackedLayout;
class TShellListView;

// Rows of the shown folder, fetched only when the view paints them.
class ShellListModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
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

    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    void headersChanged(int count) { emit headerDataChanged(Qt::Horizontal, 0, count - 1); }
    void rowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }

private:
    TShellListView *m_view;
};

// The file list: a virtual list over one folder of the namespace, the shown folder.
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
    };

    explicit TShellListView(QWidget *parent = nullptr);
    ~TShellListView() override;

    // The shown folder: what was asked for until the change completes, then its parsing name.
    QString Root() const { return m_root; }
    QString path() const { return m_root; }
    // Navigates; false with "Error setting path: ..." when the text names no folder.
    bool setRoot(const QString &text, QString *error = nullptr);
    bool setPath(const QString &text, QString *error = nullptr) { return setRoot(text, error); }
    // Whether assigning a names what the list shows already (no folder change, no event).
    static bool sameRootText(const QString &a, const QString &b);
    void GoToId(PCItemIdList fullId);
    void GoUp();
    void Reload();

    TShellFolder *RootItem() const { return m_rootItem.get(); }
    int count() const { return int(m_folders.size()); }
    TShellFolder *FolderAt(int i) const;
    TShellFolder *SelectedShellItem() const;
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

    // The optional veto of each item while a folder is read.
    void setOnAddFolder(std::function<void(TShellFolder *, bool &canAdd)> hook) { m_onAddFolder = std::move(hook); }

    void ReadFolder();
    void BuildColumns();
    const std::vector<Column> &columns() const { return m_columns; }
    QString columnHeader(int position) const; // with the arrow
    void HeaderClick(int position);
    // The first row from start (wrapping when asked) whose name begins with text, letters a-z without case; -1 when none.
    int FindRow(const QString &text, int start, bool wrap) const;

    QAbstractItemView *currentView() const;
    QTreeView *reportView() const { return m_report; }
    QListView *iconView() const { return m_icons; }
    ShellListModel *model() const { return m_model; }
    QIcon iconForRow(int row) const;
    bool isEditing() const;

    // Unit-level sort and width state, shared by every list view.
    static int SortColumn();
    static bool SortAscending();
    static bool FirstItemIsVirtual();
    static int ColumnWidth(int position);
    // Re-reads config.ini into the shared state (done once at the first construction).
    static void loadColumnSettings();
    void writeColumnSettings() const;

    // Navigation and commands of the list (TShellListView_commands.cpp).
    void DblClick();
    bool KeyDown(QKeyEvent *event); // true when consumed
    bool DoContextPopup(const QPoint &pos);
    void StartRename();
    void Edit(int row, const QString &newText);
    void BeforeVerb(const QString &verb, bool &handled) override;
    void AfterVerb(const QString &verb, bool succeeded) override;

signals:
    void Onpathchange(TShellListView *sender);
    void itemClicked();
    void itemDoubleClicked();
    void keyPressed(QKeyEvent *event);
    // Right click with no handled context menu: the owner shows its own popup menu.
    void contextPopup(const QPoint &globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ShellListModel;
    void ApplyRoot();
    void ReleaseItems();
    void sortFolders();
    void applyOrder(const std::vector<std::uint32_t> &order);
    void applyColumnsToHeader();
    void restoreSelection(const QStringList &names);

    QString m_root;
    QString m_oldRoot;
    std::unique_ptr<TShellFolder> m_rootItem;
    std::vector<std::unique_ptr<TShellFolder>> m_folders;
    std::vector<Column> m_columns;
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
    QTreeView *m_report = nullptr;
    QListView *m_icons = nullptr;
    QStackedLayout *m_stack = nullptr;
    mutable std::vector<QIcon> m_iconCache;
    QString m_searchText;
    qint64 m_searchStamp = 0;
};
