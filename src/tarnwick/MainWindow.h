#pragma once

#include "core/fileops/UndoJob.h"
#include "core/index/IndexUse.h"
#include "core/navigation/OpenRequest.h"
#include "core/navigation/TabHistory.h"
#include "core/settings/IniFile.h"
#include "core/system/VolumeList.h"

#include <QMainWindow>
#include <QMap>
#include <QSet>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QFrame;
class SelectionDelete;
class TButtonGroup;
class FileListExportWindow;
class AboutWindow;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QTabBar;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;
class TShellListView;
class PathBar;
class TStatusBar;
class CategoryButtons;
class VolumeMonitor;
class PreviewWindow;
class TShellChangeNotifier;
class QKeyEvent;
class QDropEvent;

// The context of the main window's keys: the keys in it only. 文件列表 and the preview are
// its tool windows, and a window-wide key there acts on the window behind them.
inline constexpr Qt::ShortcutContext kMainWindowKeys = Qt::WidgetWithChildrenShortcut;

// Tarnwick's main window (TForm1, object name "Form1"): the file list with its six folder tabs,
// the path bar, the side panels and the two status lines. Its controls keep their design names
// as object names ("ToolButton4", "ShellListView1", "N11"); each handler names the design
// handler it stands for in its comment. Each group of handlers lives in its own file
// (MainWindow_<area>.cpp).
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    // What the command line asked to show, looked up: the first folder takes tab 0 at start
    // (a visit after its stored folder), more go to the tabs after it, problems are told once
    // the window shows. The other tabs keep their stored folders.
    explicit MainWindow(const QList<OpenRequest::Shown> &start, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The smallest outer size stored geometry may give the window (its controls may ask for more).
    static constexpr int MinimumWidth = 640;
    static constexpr int MinimumHeight = 480;
    // What the side panels leave the file list at least, at start.
    static constexpr int ListMinimumWidth = 300;

    // The preview window (Form2), made hidden at start by whoever starts the program.
    void setPreviewWindow(PreviewWindow *preview);

    const TabHistory &tabHistory() const { return m_history; }
    int currentTab() const;

    // What a later start of Tarnwick, or another program, asks this window to show: looked up on
    // a worker, the first in the current tab, more in the tabs after it, as visits; the window
    // comes to the front (MainWindow_outside.cpp).
    void showRequested(const QList<OpenRequest::Target> &targets);

signals:
    // After the start-up sequence, and before the close sequence writes its files.
    void created();
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab and Shift+Tab through tabStops(), the order the window is seen in.
    bool focusNextPrevChild(bool next) override;

private slots:
    // The preview window (MainWindow_preview.cpp).
    void togglePreview(); // ToolButton9Click
    // F3: the preview shows the selected file and takes the keys; from the preview, back here.
    void previewByKey();
    void returnHereWhenClosed(QWidget *window);
    void previewClickedItem(); // ShellListView1Click
    void closePreview();

    // Tool bar and folder changes (MainWindow.cpp, MainWindow_tabs.cpp).
    void recordShownFolder(); // ShellListView1pathchange
    void showPendingFolder();
    void showTabFolder(int tab); // TabControl1Change
    void goBack(); // ToolButton0Click, Alt+Left, the mouse's back button
    void goForward(); // ToolButton1Click, Alt+Right, the mouse's forward button
    void goUp(); // btnBackClick, Alt+Up
    void showLargeIcons(); // btnLargeIconsClick, N14Click
    void showSmallIcons(); // btnSmallIconsClick, N15Click
    void showList(); // btnListClick, N16Click
    void showDetails(); // btnReportClick, N17Click
    void centreLogo(); // Panel2Resize

    // Quick-launch bar, file list export and About (MainWindow_launchbar.cpp).
    void openLaunchButton(int index); // ButtonGroup1ButtonClicked
    // Ctrl+D: what a drag of the selection onto the bar would add, or the folder shown.
    void addToLaunchBar();
    void showFileListExport(); // ToolButton11Click
    void showAbout(); // Image1Click

    // Drive and special-folder buttons, folder information, system load (MainWindow_panels.cpp).
    void fillDriveButtons(); // BuildDriveButtons
    void fillSpecialFolderButtons(); // BuildSpecialFolderButtons
    void openDrive(int index); // CategoryButtons1ButtonClicked
    void openSpecialFolder(int index); // CategoryButtons2ButtonClicked
    void showSystemLoad(); // Timer2Timer
    // Starts the folder information of the upper status line for the folder now shown.
    void showFolderInfo(const QString &path); // ShowFolderInfo

    // Devices and remote places (MainWindow_devices.cpp).
    // The drive panel's menu of a button: open, mount, unmount, eject.
    void showDriveMenu(int index, const QPoint &globalPos);
    // A volume not mounted or a network server was opened in the list: mounted, then shown.
    void mountTarget(const QString &target);
    // A volume went from the mount table (pulled out, or unmounted by another program).
    void leaveRemovedVolume(const QString &mountPoint);

    // The volume index and the start of vindle (MainWindow_index.cpp).
    void rebuildIndex(); // Timer1Timer
    void openSearchProgram(); // ToolButton10Click
    void indexRemovableVolumes(const QString &mountPoint); // WMDeviceChange
    void showSearchButton();
    void showIndexFailures();

    // Tabs, their histories and the path bar (MainWindow_tabs.cpp).
    void fitTabWidths(); // TabControl1Resize
    void showTabTip(const QPoint &pos); // TabControl1MouseMove
    void selectTab(int tab);
    void showPathBar(const QString &path); // ShowPathBar
    void openPathLevel(int tag); // Label10Click (Label2..Label21 of the path bar)
    void showHistoryList(); // Button1Click
    void openHistoryEntry(int position); // ListView1Click
    void copyShownPath(); // N1Click (PopupMenu2)
    void openPathFromClipboard(); // N2Click (PopupMenu2)
    // Ctrl+L: the path bar as a text field; Return there opens what it names.
    void editPath();
    void openTypedPath(const QString &text);
    // Ctrl+H: hidden items shown or not, for every tab; kept for the next run.
    void toggleHiddenItems();

    // File commands, the background menu, keys and drops of the file list, the folder watcher
    // (MainWindow_commands.cpp).
    void cutSelection(); // ToolButton4Click, Ctrl+X
    void copySelection(); // ToolButton5Click, Ctrl+C
    void pasteIntoShownFolder(); // ToolButton6Click, N6Click, Ctrl+V
    void deleteSelection(); // ToolButton7Click, Delete
    // Shift+Delete: the selection deleted for good, after its own question.
    void eraseSelection();
    void startDelete(FileOperationKind kind);
    void refreshList(); // N7Click, and ATFileNotification1Change once a burst of changes is over
    void newFolder(); // N9Click: made and renamed in place
    void newTextFile(); // N10Click: made and renamed in place
    void openNewFolder(); // N11Click: made and shown
    void openNewTextFile(); // N12Click: made and opened
    void showFolderProperties(); // N19Click
    // Undo and redo of the last file step (Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y, PopupMenu1).
    void undoLastStep();
    void redoLastStep();
    void showUndoCaptions();

private:
    // The event filters that pass the controls' events on to the handlers above.
    class FileListEvents;
    class TabBarEvents;
    class MouseHistoryButtons;
    class LogoClicks;
    // Tests reach the drop handlers through this: no drag carries a source under the offscreen
    // platform they run on, so no drop can reach them through the list or the tabs.
    friend struct MainWindowDrops;

    // The start-up sequence, run by the constructor once the controls exist (FormCreate).
    void runStartSequence();
    // The close sequence; runs once, from closeEvent (FormClose).
    void runCloseSequence();

    // Quick-launch bar: builds the bar and the two windows, then reads the bar's files
    // (start-up step 4, LoadLaunchBar); saveLaunchBar is close step 3 (SaveLaunchBar).
    void loadLaunchBar();
    void saveLaunchBar();
    bool acceptsLaunchBarDrop(const QObject *source) const; // ButtonGroup1DragOver

    void setUpIndex(); // start-up step 7
    void closeIndex(); // close step 6: stops runs, deletes the index files unless another program uses them
    void startIndexRun(bool removableOnly);

    void setUpFileCommands(); // start-up step 5
    // The background menu's sort entries: one a column of the details view, as its header.
    void fillSortMenu(QMenu *menu);
    void stopFolderWatcher(); // close step 4
    void removeLeftoversOf(const QString &folder);
    // The shown folder was renamed or moved by another program: show it where it is now.
    void followMovedFolder(const QString &from, const QString &to);
    void putSelectionOnClipboard(bool cut);
    void pasteInto(const QString &destination);
    bool handleListKey(QKeyEvent *event); // ShellListView1KeyPress; true when consumed
    bool acceptsListDrop(const QObject *source) const; // ShellListView1DragOver
    void dropOnListRow(QWidget *viewport, const QPoint &pos); // ShellListView1DragDrop
    bool acceptsTabDrop(const QObject *source) const; // TabControl1DragOver
    void dropOnTab(const QPoint &pos); // TabControl1DragDrop

    // What comes from outside: the command line's folders, those of later starts, drops from
    // other programs (MainWindow_outside.cpp).
    // True when the first folder was shown.
    bool showAskedFolders(const QList<OpenRequest::Shown> &shown, bool atStart);
    // Files dragged in from another program: a drag that comes from no widget of this one and
    // offers a URI list. They take the road of the program's own drags, the move-or-copy question
    // and the paste's engine, with the paste's checks of what is offered (ShellListView1DragDrop,
    // TabControl1DragDrop, ButtonGroup1DragDrop).
    static bool isOutsideDrop(const QDropEvent *event);
    // Where a drop at pos on the list goes: the folder row there, else the folder shown; empty
    // when that is no folder of the file system.
    QString outsideDropTarget(QWidget *viewport, const QPoint &pos) const;
    void dropFromOutside(const QString &target, const QByteArray &uriList);
    void dropFromOutsideOnTab(int tab, const QByteArray &uriList);
    void dropFromOutsideOnLaunchBar(const QByteArray &uriList);
    // Selects the item once the list shows it (at once when it already does).
    void selectWhenListed(QString path); // by value: it is given m_selectWhenListed, which it clears
    void bringToFront();

    // The session beside the specified keys (MainWindow_session.cpp).
    static bool hiddenItemsStored();
    void restoreTabSessions(const IniFile &conf);
    std::vector<IniFile::Section> sessionSections() const;
    void dropVanishedHistoryEntries();

    bool textFieldHasFocus() const;
    // A new folder or file: an undo step, and rename mode once the list shows it.
    void newItemMade(const QString &path, UndoKind kind, bool rename);

    // Stops every worker thread this window started and waits for them: called
    // once by the close sequence and again by the destructor.
    void stopWorkers();
    void setAsideUnreadableSettings();
    void fitOuterSize();
    void showHistoryEntry(const std::optional<QString> &entry);
    void buildControls();
    void setUpTabs();
    // Names for a screen reader where a control shows none, and Tab through the window in
    // the order it is seen: panels, tool bar, path bar, tabs, list, quick-launch bar.
    void setUpAccessibility();
    QList<QWidget *> tabStops() const;
    void setUpPanels();
    void setUpDevices();
    // The volume of a mount point, or of "volume:" and a key for one not mounted.
    Volume volumeNamed(const QString &name) const;
    void runDeviceVerb(const QString &verb, const Volume &volume);
    void mountAndShow(const Volume &volume);
    // Mounts the remote place of an address when it is not mounted, and shows it; done(shown, message),
    // the message empty when the user cancelled.
    void openRemoteAddress(const QString &address, std::function<void(bool, const QString &)> done);
    void reportForcedRelease(const Volume &volume, bool eject);
    // Lets go of everything of the window on the volume (tabs, preview, index walk), then runs then.
    void releaseVolume(const QString &mountPoint, std::function<void()> then);
    void readNetworkFolder();
    QString tabCaptionFor(const QString &displayPath) const;
    void buildToolbar();
    QToolButton *addToolButton(const QString &name, const QString &hint, const QString &icon);
    // The tool bar's action that holds the button of that object name.
    QAction *toolBarActionOf(const QString &buttonName) const;
    void setViewStyle(int style);
    void setTabCaption(int tab, const QString &path, bool shorten);
    // The caption drawn, and the whole path a screen reader reads for it.
    void showTabText(int tab, const QString &caption, const QString &whole);
    QString displayPath(const QString &entry) const;
    bool navigate(const QString &path, QString *error);

    // Controls; the object name of each is its name in the window's design.
    QWidget *m_leftPanel = nullptr; // Panel1: logo, drives, special folders
    QVBoxLayout *m_leftLayout = nullptr;
    QWidget *m_logoPanel = nullptr; // Panel2, 78 pixels
    QLabel *m_logo = nullptr; // Image1, the 80 x 80 logo
    CategoryButtons *m_driveButtons = nullptr; // CategoryButtons1
    CategoryButtons *m_specialFolderButtons = nullptr; // CategoryButtons2
    QSplitter *m_sideSplitter = nullptr; // Splitter1
    QWidget *m_topPanel = nullptr; // Panel4: tool bar, path bar, tabs
    QToolBar *m_toolBar = nullptr; // ToolBar2
    QToolButton *m_backButton = nullptr; // ToolButton0
    QToolButton *m_forwardButton = nullptr; // ToolButton1
    QToolButton *m_upButton = nullptr; // btnBack
    QToolButton *m_largeIconsButton = nullptr; // btnLargeIcons
    QToolButton *m_smallIconsButton = nullptr; // btnSmallIcons
    QToolButton *m_listButton = nullptr; // btnList
    QToolButton *m_detailsButton = nullptr; // btnReport
    QToolButton *m_cutButton = nullptr; // ToolButton4
    QToolButton *m_copyButton = nullptr; // ToolButton5
    QToolButton *m_pasteButton = nullptr; // ToolButton6
    QToolButton *m_deleteButton = nullptr; // ToolButton7
    QToolButton *m_previewButton = nullptr; // ToolButton9
    QToolButton *m_searchButton = nullptr; // ToolButton10, hidden until the first complete index
    QToolButton *m_exportButton = nullptr; // ToolButton11, file list export
    QWidget *m_pathRow = nullptr; // Panel7, 18 pixels
    QHBoxLayout *m_pathRowLayout = nullptr;
    // PathBar1, the path bar row inside Panel7: Button1, Panel10 with Label2..Label21, ListView1, PopupMenu2.
    PathBar *m_pathBar = nullptr;
    QTabBar *m_tabs = nullptr; // TabControl1
    QSplitter *m_listSplitter = nullptr; // Splitter2
    QWidget *m_launchPanel = nullptr; // Panel5, the quick-launch bar
    QVBoxLayout *m_launchLayout = nullptr;
    QWidget *m_listPanel = nullptr; // Panel6, the file list
    TShellListView *m_list = nullptr; // ShellListView1
    SelectionDelete *m_selectionDelete = nullptr; // the list's deletes, one at a time per selection
    QMenu *m_listMenu = nullptr; // PopupMenu1, background menu of the file list
    QAction *m_undoAction = nullptr; // actUndo in PopupMenu1: "撤销 复制 3 项"
    QAction *m_redoAction = nullptr; // actRedo
    TStatusBar *m_upperStatus = nullptr; // StatusBar1
    TStatusBar *m_lowerStatus = nullptr; // StatusBar2
    QTimer *m_indexTimer = nullptr; // Timer1, index refresh, 600000 ms
    QTimer *m_loadTimer = nullptr; // Timer2, system load, 1000 ms
    // VolumeMonitor1, the mount table and GIO's volumes: drive buttons and the index follow it.
    VolumeMonitor *m_volumeMonitor = nullptr;
    // The volumes of CategoryButtons1's buttons, in their order.
    std::vector<Volume> m_driveVolumes;
    QMenu *m_driveMenu = nullptr; // DriveMenu, a drive button's menu
    // Mount points the window is letting go of for an unmount or eject of its own.
    QSet<QString> m_releasing;
    TButtonGroup *m_launchBar = nullptr; // ButtonGroup1, the quick-launch bar, filling Panel5
    PreviewWindow *m_preview = nullptr; // Form2, not owned
    FileListExportWindow *m_exportWindow = nullptr; // Form3, hidden until ToolButton11
    AboutWindow *m_aboutWindow = nullptr; // Form4, shown modally from Image1
    // ATFileNotification1: owned; deleted by stopFolderWatcher.
    TShellChangeNotifier *m_folderWatcher = nullptr;
    QTimer *m_watchCoalesce = nullptr;

    // Main window state.
    TabHistory m_history;
    bool m_suppressHistory = false; // SuppressHistory
    QString m_pendingVisitless; // a folder the list waits for that was no visit (a tab switch)
    bool m_pathEventsArmed = false; // PathEventsArmed
    // A folder newly shown is told to a screen reader once its rows are read (with the tab,
    // when a tab was switched to): 0 nothing to tell, -1 a folder, 1 + t tab t's folder.
    int m_folderToTell = 0;
    void tellShownFolder();
    // Each tab's view style (0 large icons .. 3 details), which the list takes when the tab is shown.
    std::array<int, TabHistory::TabCount> m_tabStyles { 3, 3, 3, 3, 3, 3 };
    // The typed path is looked up on a worker; only the newest look-up is acted on.
    quint64 m_pathLookup = 0;
    QString m_renameWhenListed;
    QString m_selectWhenListed;
    // What the command line asked to show at start; used by the start-up sequence.
    QList<OpenRequest::Shown> m_start;
    int m_lastRefreshMs = 0;
    QString m_indexFolder; // fixed at start-up
    std::unique_ptr<IndexUse> m_indexUse; // this window's share of the index files
    // Volumes whose index could not be written, with the system's reason; a volume
    // leaves when its index is written again. Shown in the lower status line.
    QMap<QString, QString> m_indexFailures;
    bool m_outerSizeFitted = false;
    // Tabs whose captions are still those measured at start, before the window had its size.
    unsigned m_startCaptionTabs = (1u << TabHistory::TabCount) - 1;
    bool m_closed = false;
    bool m_reportingLoadError = false;
};
