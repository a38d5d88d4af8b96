#pragma once

#include "core/settings/IniFile.h"
#include "core/navigation/TabHistory.h"
#include "core/fileops/UndoJob.h"

#include <QMainWindow>
#include <QMap>
#include <QSet>
#include <QTimer>
#include <array>
#include <optional>

class QFrame;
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

// Tarnwick's main window: the file list with its six folder tabs, the path bar,
// the side panels and the two status lines. Handlers carry the names of the
// controls and events they serve; each group of handlers lives in its own file
// (MainWindow_<area>.cpp).
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence; the constructor runs it once the controls exist.
    void FormCreate();
    // The close sequence; runs once, from closeEvent or a termination signal.
    void FormClose();

    // The smallest outer size stored geometry may give the window (its controls may ask for more).
    static constexpr int MinimumWidth = 640;
    static constexpr int MinimumHeight = 480;
    // What the side panels leave the file list at least, at start.
    static constexpr int ListMinimumWidth = 300;

    TShellListView *shellList() const { return ShellListView1; }
    const TabHistory &tabHistory() const { return m_history; }
    int currentTab() const;

    // Controls, named as in the window's design.
    QWidget *Panel1 = nullptr;       // left: logo, drives, special folders
    QVBoxLayout *Panel1Layout = nullptr;
    QWidget *Panel2 = nullptr;       // logo area, 78 pixels
    QLabel *Image1 = nullptr;        // the 80 x 80 logo
    CategoryButtons *CategoryButtons1 = nullptr; // drive buttons
    CategoryButtons *CategoryButtons2 = nullptr; // special-folder buttons
    QSplitter *Splitter1 = nullptr;
    QWidget *Panel4 = nullptr;       // top of the right side: toolbar, path bar, tabs
    QToolBar *ToolBar2 = nullptr;
    QToolButton *ToolButton0 = nullptr;   // back
    QToolButton *ToolButton1 = nullptr;   // forward
    QToolButton *btnBack = nullptr;       // up
    QToolButton *btnLargeIcons = nullptr;
    QToolButton *btnSmallIcons = nullptr;
    QToolButton *btnList = nullptr;
    QToolButton *btnReport = nullptr;
    QToolButton *ToolButton4 = nullptr;   // cut
    QToolButton *ToolButton5 = nullptr;   // copy
    QToolButton *ToolButton6 = nullptr;   // paste
    QToolButton *ToolButton7 = nullptr;   // delete
    QToolButton *ToolButton9 = nullptr;   // preview
    QToolButton *ToolButton10 = nullptr;  // search, hidden until the first complete index
    QToolButton *ToolButton11 = nullptr;  // file list export
    QWidget *Panel7 = nullptr;            // path bar row, 18 pixels
    QHBoxLayout *Panel7Layout = nullptr;
    QTabBar *TabControl1 = nullptr;
    QSplitter *Splitter2 = nullptr;
    QWidget *Panel5 = nullptr;            // quick-launch bar
    QVBoxLayout *Panel5Layout = nullptr;
    QWidget *Panel6 = nullptr;            // the file list
    TShellListView *ShellListView1 = nullptr;
    QMenu *PopupMenu1 = nullptr;          // background menu of the file list
    TStatusBar *StatusBar1 = nullptr;
    TStatusBar *StatusBar2 = nullptr;
    QTimer *Timer1 = nullptr;             // index refresh, 600000 ms
    QTimer *Timer2 = nullptr;             // system load, 1000 ms
    VolumeMonitor *VolumeMonitor1 = nullptr; // the mount table: drive buttons and the index follow it
    PreviewWindow *Form2 = nullptr;              // the preview window, made hidden at start

    // Main window state.
    TabHistory m_history;
    bool SuppressHistory = false;
    bool PathEventsArmed = false;

    // The path bar row inside Panel7: Button1, Panel10 with Label2..Label21, ListView1, PopupMenu2.
    PathBar *PathBar1 = nullptr;

public slots:
    // The preview window (MainWindow_preview.cpp).
    void setPreviewForm(PreviewWindow *form);
    void ToolButton9Click();
    void ShellListView1Click();
    void closePreview();

    void ShellListView1pathchange(TShellListView *sender);
    void TabControl1Change(int index);
    void ToolButton0Click();
    void ToolButton1Click();
    void btnBackClick();
    void btnLargeIconsClick();
    void btnSmallIconsClick();
    void btnListClick();
    void btnReportClick();
    void Panel2Resize();

    // Quick-launch bar, file list export and About (MainWindow_launchbar.cpp).
    // Builds the bar and the two windows, then reads the bar's files (start-up step 4).
    void LoadLaunchBar();
    void SaveLaunchBar(); // close step 3
    void ButtonGroup1ButtonClicked(int index);
    bool ButtonGroup1DragOver(const QObject *source) const;
    void ToolButton11Click();
    void Image1Click();

public:
    TButtonGroup *ButtonGroup1 = nullptr; // the quick-launch bar, filling Panel5
    FileListExportWindow *Form3 = nullptr;              // file list export, hidden until ToolButton11
    AboutWindow *Form4 = nullptr;              // About, shown modally from Image1

public slots:

    // Drive and special-folder buttons, folder information, system load (MainWindow_panels.cpp).
    void BuildDriveButtons();
    void BuildSpecialFolderButtons();
    void CategoryButtons1ButtonClicked(int index);
    void CategoryButtons2ButtonClicked(int index);
    void Timer2Timer();
    // Starts the folder information of the upper status line for the folder now shown.
    void ShowFolderInfo(const QString &path);

    // The volume index and the start of vindle (MainWindow_index.cpp).
    void setUpIndex(); // start-up step 7
    void closeIndex(); // close step 6: stops runs, deletes the index files
    void Timer1Timer();
    void ToolButton10Click();
    void WMDeviceChange(const QString &mountPoint);
    void startIndexRun(bool removableOnly);
    void showSearchButton();
    void showIndexFailures();

public:
    QString m_indexFolder; // fixed at start-up
    // Volumes whose index could not be written, with the system's reason; a volume
    // leaves when its index is written again. Shown in the lower status line.
    QMap<QString, QString> m_indexFailures;

public slots:
    // Tabs, their histories and the path bar (MainWindow_tabs.cpp).
    void TabControl1Resize();
    void TabControl1MouseMove(const QPoint &pos);
    bool TabControl1DragOver(QObject *source) const;
    void TabControl1DragDrop(const QPoint &pos);
    void selectTab(int tab);
    void ShowPathBar(const QString &path);
    void Label10Click(int tag);
    void Button1Click();
    void ListView1Click(int position);
    void N1Click();
    void N2Click();

    // File commands, the background menu, keys and drops of the file list, the folder watcher (MainWindow_commands.cpp).
    void setUpFileCommands(); // start-up step 5
    void stopFolderWatcher(); // close step 4
    void removeLeftoversOf(const QString &folder);
    // The shown folder was renamed or moved by another program: show it where it is now.
    void followMovedFolder(const QString &from, const QString &to);
    void CutSelection();
    void CopySelection();
    void putSelectionOnClipboard(bool cut);
    void PasteInto(const QString &destination);
    void DeleteSelection();
    void ToolButton4Click();
    void ToolButton5Click();
    void ToolButton6Click();
    void ToolButton7Click();
    void N7Click();
    void N6Click();
    void N9Click();
    void N10Click();
    void N11Click();
    void N12Click();
    void N14Click();
    void N15Click();
    void N16Click();
    void N17Click();
    void N19Click();
    bool ShellListView1KeyPress(QKeyEvent *event); // true when consumed
    // Shift+Delete: the selection deleted for good, after its own question.
    void EraseSelection();
    // Undo and redo of the last file step (Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y, PopupMenu1).
    void UndoClick();
    void RedoClick();
    // Ctrl+H: hidden items shown or not, for every tab; kept for the next run.
    void ToggleHiddenItems();
    // Ctrl+L: the path bar as a text field; Return there opens what it names.
    void EditPath();
    void PathEntered(const QString &text);
    bool ShellListView1DragOver(const QObject *source) const;
    void ShellListView1DragDrop(QWidget *viewport, const QPoint &pos);
    void ATFileNotification1Changed();

public:
    QAction *actUndo = nullptr; // PopupMenu1: "撤销 复制 3 项"
    QAction *actRedo = nullptr;
    TShellChangeNotifier *ATFileNotification1 = nullptr; // owned; deleted by stopFolderWatcher
    QTimer *m_watchCoalesce = nullptr;
    int m_lastRefreshMs = 0;

signals:
    // After the start-up sequence, and before the close sequence writes its files.
    void created();
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The session beside the specified keys (MainWindow_session.cpp).
    static bool hiddenItemsStored();
    void restoreTabSessions(const IniFile &conf);
    std::vector<IniFile::Section> sessionSections() const;
    void dropVanishedHistoryEntries();
    // Each tab's view style (0 large icons .. 3 details), which the list takes when the tab is shown.
    std::array<int, TabHistory::TabCount> m_tabStyles { 3, 3, 3, 3, 3, 3 };

    bool textFieldHasFocus() const;
    // The typed path is looked up on a worker; only the newest look-up is acted on.
    quint64 m_pathLookup = 0;
    void showUndoCaptions();
    // A new folder or file: an undo step, and rename mode once the list shows it.
    void newItemMade(const QString &path, UndoKind kind, bool rename);
    QString m_renameWhenListed;

    // Stops every worker thread this window started and waits for them: called
    // once by the close sequence and again by the destructor.
    void stopWorkers();
    void setAsideUnreadableSettings();
    void fitOuterSize();
    void showHistoryEntry(const std::optional<QString> &entry);
    bool m_outerSizeFitted = false;
    void buildControls();
    void setUpTabs();
    QString tabCaptionFor(const QString &displayPath) const;
    // Tabs whose captions are still those measured at start, before the window had its size.
    unsigned m_startCaptionTabs = (1u << TabHistory::TabCount) - 1;
    void buildToolbar();
    QToolButton *addToolButton(const QString &name, const QString &hint, const QString &icon);
    void setViewStyle(int style);
    void setTabCaption(int tab, const QString &path, bool shorten);
    QString displayPath(const QString &entry) const;
    bool navigate(const QString &path, QString *error);

    bool m_closed = false;
    void setUpPanels();
    bool m_reportingLoadError = false;
};
