#include "tarnwick/MainWindow.h"

#include "core/system/RemotePlaces.h"

#include "core/folderinfo/FolderInfoThread.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/NameDisplay.h"
#include "core/navigation/TabCaption.h"
#include "core/settings/AppPaths.h"
#include "core/settings/IniFile.h"
#include "core/settings/PrivateFile.h"
#include "core/settings/WindowPlacement.h"
#include "core/system/UserPrompts.h"
#include "core/system/VolumeList.h"
#include "core/system/Workers.h"
#include "viewer/ThumbnailService.h"
#include "widgets/Application.h"
#include "widgets/CategoryButtons.h"
#include "widgets/PathBar.h"
#include "widgets/TButtonGroup.h"
#include "widgets/TShellListView.h"
#include "widgets/TStatusBar.h"
#include "widgets/TTabControl.h"
#include "widgets/ThemeIcons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Section of conf.ini with the window's geometry. The start sequence reads its four keys and the
// close sequence writes them, so a changed spelling on one side loses the stored value.
const QString kConf = QStringLiteral("mainform");

// Ties go to the even neighbour, so 125.5 becomes 126 and 126.5 also becomes 126. Adding a half
// and truncating would give 127 for the second.
int roundHalfEven(double value)
{
    return int(std::nearbyint(value)); // the default rounding mode goes to even
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : MainWindow(QList<OpenRequest::Shown>(), parent)
{
}

MainWindow::MainWindow(const QList<OpenRequest::Shown> &start, QWidget *parent)
    : QMainWindow(parent)
    , m_start(start)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tarnwick"));
    // The installed icon, which the desktop shows for the program too; else the program's own logo.
    setWindowIcon(QIcon::fromTheme(AppPaths::tarnwickAppId(), Application::logoIcon()));
    buildControls();
    setUpTabs();

    // The design-time folder: the list shows it before the start-up sequence runs,
    // and its notification arrives before the histories exist (PathEventsArmed).
    connect(m_list, &TShellListView::Onpathchange, this, &MainWindow::recordShownFolder);
    connect(m_list, &TShellListView::rootPending, this, &MainWindow::showPendingFolder);
    // Hidden items are shown unless the user hid them last time (Ctrl+H).
    m_list->setObjectTypes(TShellListView::otFolders | TShellListView::otNonFolders
        | (hiddenItemsStored() ? TShellListView::otHidden : 0u));
    m_list->setViewStyle(TShellListView::ViewStyle::vsReport);
    m_list->setGridLines(true);
    m_list->setRoot(QDir::homePath());

    runStartSequence();
}

MainWindow::~MainWindow()
{
    // Without a close event (a window destroyed by its owner) the watcher would
    // outlive the controls its change handler reaches: it goes first.
    stopFolderWatcher();
    stopWorkers();
}

QToolButton *MainWindow::addToolButton(const QString &name, const QString &hint, const QString &icon)
{
    auto *button = new QToolButton(m_toolBar);
    button->setObjectName(name);
    button->setToolTip(hint);
    // An icon alone names nothing: a screen reader reads the command.
    button->setAccessibleName(hint);
    button->setIcon(ThemeIcons::toolIcon(icon));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(31, 31);
    button->setAutoRaise(true);
    m_toolBar->addWidget(button);
    return button;
}

// A widget placed in a QToolBar is shown and hidden through the action that wraps it; calling
// setVisible on the button itself does not work there. The search compares object names, and an
// unknown name stops a debug build at the assertion.
QAction *MainWindow::toolBarActionOf(const QString &buttonName) const
{
    for (QAction *action : m_toolBar->actions()) {
        if (QWidget *widget = m_toolBar->widgetForAction(action); widget && widget->objectName() == buttonName)
            return action;
    }
    Q_ASSERT_X(false, "toolBarActionOf", "no such button");
    return nullptr;
}

void MainWindow::buildToolbar()
{
    m_toolBar = new QToolBar(m_topPanel);
    m_toolBar->setObjectName(QStringLiteral("ToolBar2"));
    m_toolBar->setIconSize(QSize(24, 24));
    m_toolBar->setMovable(false);
    m_toolBar->setFixedHeight(35);
    m_toolBar->setStyleSheet(QStringLiteral("QToolBar { border: none; spacing: 0px; }"));
    auto separator = [this](const QString &name) {
        auto *gap = new QWidget(m_toolBar);
        gap->setObjectName(name);
        gap->setFixedWidth(8);
        m_toolBar->addWidget(gap);
    };
    m_backButton = addToolButton(QStringLiteral("ToolButton0"), QStringLiteral("后退"), QStringLiteral("go-previous"));
    m_forwardButton = addToolButton(QStringLiteral("ToolButton1"), QStringLiteral("前进"), QStringLiteral("go-next"));
    m_upButton = addToolButton(QStringLiteral("btnBack"), QStringLiteral("向上"), QStringLiteral("go-up"));
    separator(QStringLiteral("ToolButton2"));
    m_largeIconsButton = addToolButton(
        QStringLiteral("btnLargeIcons"), QStringLiteral("大图标"), QStringLiteral("view-grid-symbolic"));
    m_smallIconsButton = addToolButton(
        QStringLiteral("btnSmallIcons"), QStringLiteral("小图标"), QStringLiteral("view-app-grid-symbolic"));
    m_listButton
        = addToolButton(QStringLiteral("btnList"), QStringLiteral("列表"), QStringLiteral("view-list-symbolic"));
    m_detailsButton
        = addToolButton(QStringLiteral("btnReport"), QStringLiteral("详细信息"), QStringLiteral("format-justify-fill"));
    for (QToolButton *b : { m_largeIconsButton, m_smallIconsButton, m_listButton, m_detailsButton })
        b->setCheckable(true);
    m_detailsButton->setChecked(true);
    separator(QStringLiteral("ToolButton3"));
    m_cutButton = addToolButton(QStringLiteral("ToolButton4"), QStringLiteral("剪切"), QStringLiteral("edit-cut"));
    m_copyButton = addToolButton(QStringLiteral("ToolButton5"), QStringLiteral("复制"), QStringLiteral("edit-copy"));
    m_pasteButton = addToolButton(QStringLiteral("ToolButton6"), QStringLiteral("粘贴"), QStringLiteral("edit-paste"));
    m_deleteButton
        = addToolButton(QStringLiteral("ToolButton7"), QStringLiteral("删除"), QStringLiteral("edit-delete"));
    separator(QStringLiteral("ToolButton8"));
    m_previewButton = addToolButton(
        QStringLiteral("ToolButton9"), QStringLiteral("预览"), QStringLiteral("document-print-preview"));
    m_searchButton
        = addToolButton(QStringLiteral("ToolButton10"), QStringLiteral("搜索"), QStringLiteral("system-search"));
    m_exportButton = addToolButton(
        QStringLiteral("ToolButton11"), QStringLiteral("文件列表"), QStringLiteral("x-office-document"));
    // Hidden until the first complete index rebuild.
    toolBarActionOf(QStringLiteral("ToolButton10"))->setVisible(false);

    connect(m_backButton, &QToolButton::clicked, this, &MainWindow::goBack);
    connect(m_forwardButton, &QToolButton::clicked, this, &MainWindow::goForward);
    connect(m_upButton, &QToolButton::clicked, this, &MainWindow::goUp);
    // One of the four is always on: turning one on, by a click or a screen reader's toggle,
    // shows its style; the one on cannot be turned off.
    const std::pair<QToolButton *, void (MainWindow::*)()> styleButtons[]
        = { { m_largeIconsButton, &MainWindow::showLargeIcons }, { m_smallIconsButton, &MainWindow::showSmallIcons },
              { m_listButton, &MainWindow::showList }, { m_detailsButton, &MainWindow::showDetails } };
    for (int style = 0; style < 4; ++style) {
        const auto [button, show] = styleButtons[style];
        connect(button, &QToolButton::toggled, this, [this, button = button, style, show = show](bool on) {
            const bool shown = int(m_list->viewStyle()) == style;
            if (on && !shown)
                (this->*show)();
            else if (!on && shown)
                button->setChecked(true);
        });
    }
}

void MainWindow::buildControls()
{
    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    setCentralWidget(central);

    m_sideSplitter = new QSplitter(Qt::Horizontal, central);
    m_sideSplitter->setObjectName(QStringLiteral("Splitter1"));
    m_sideSplitter->setHandleWidth(2);
    m_sideSplitter->setChildrenCollapsible(false);
    m_sideSplitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: palette(highlight); }"));
    outer->addWidget(m_sideSplitter, 1);

    // Left: logo, drives, special folders.
    m_leftPanel = new QWidget(m_sideSplitter);
    m_leftPanel->setObjectName(QStringLiteral("Panel1"));
    m_leftLayout = new QVBoxLayout(m_leftPanel);
    m_leftLayout->setContentsMargins(0, 0, 0, 0);
    m_leftLayout->setSpacing(0);
    m_logoPanel = new QWidget(m_leftPanel);
    m_logoPanel->setObjectName(QStringLiteral("Panel2"));
    m_logoPanel->setFixedHeight(78);
    m_logoPanel->installEventFilter(this);
    m_logo = new QLabel(m_logoPanel);
    m_logo->setObjectName(QStringLiteral("Image1"));
    m_logo->setPixmap(Application::logo(devicePixelRatioF()));
    m_logo->setGeometry(0, 0, 80, 80);
    m_logo->setCursor(Qt::PointingHandCursor);
    m_leftLayout->addWidget(m_logoPanel);
    m_driveButtons = new CategoryButtons(m_leftPanel);
    m_driveButtons->setObjectName(QStringLiteral("CategoryButtons1"));
    m_specialFolderButtons = new CategoryButtons(m_leftPanel);
    m_specialFolderButtons->setObjectName(QStringLiteral("CategoryButtons2"));
    m_leftLayout->addWidget(m_driveButtons);
    m_leftLayout->addWidget(m_specialFolderButtons, 1);
    m_sideSplitter->addWidget(m_leftPanel);

    // Right: toolbar, path bar and tabs above; the list and the quick-launch bar below.
    auto *right = new QWidget(m_sideSplitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    m_topPanel = new QWidget(right);
    m_topPanel->setObjectName(QStringLiteral("Panel4"));
    m_topPanel->setFixedHeight(80);
    auto *top = new QVBoxLayout(m_topPanel);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    buildToolbar();
    top->addWidget(m_toolBar);
    m_pathRow = new QWidget(m_topPanel);
    m_pathRow->setObjectName(QStringLiteral("Panel7"));
    m_pathRow->setFixedHeight(18);
    m_pathRowLayout = new QHBoxLayout(m_pathRow);
    m_pathRowLayout->setContentsMargins(0, 0, 0, 0);
    m_pathRowLayout->setSpacing(0);
    top->addWidget(m_pathRow);
    m_tabs = new TTabControl(m_topPanel);
    m_tabs->setObjectName(QStringLiteral("TabControl1"));
    m_tabs->setFixedHeight(25);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    // Captions are shortened to the tab's width; one shown in full (a lost folder at start) is elided as it is drawn.
    m_tabs->setElideMode(Qt::ElideMiddle);
    m_tabs->setUsesScrollButtons(false);
    for (int t = 0; t < TabHistory::TabCount; ++t)
        m_tabs->addTab(QString());
    top->addWidget(m_tabs);
    top->addStretch(1);
    rightLayout->addWidget(m_topPanel);

    m_listSplitter = new QSplitter(Qt::Horizontal, right);
    m_listSplitter->setObjectName(QStringLiteral("Splitter2"));
    m_listSplitter->setHandleWidth(2);
    m_listSplitter->setChildrenCollapsible(false);
    m_listSplitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: palette(dark); }"));
    m_listPanel = new QWidget(m_listSplitter);
    m_listPanel->setObjectName(QStringLiteral("Panel6"));
    auto *listLayout = new QVBoxLayout(m_listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new TShellListView(m_listPanel);
    m_list->setObjectName(QStringLiteral("ShellListView1"));
    m_list->setThumbnailProvider(new ThumbnailService(m_list));
    listLayout->addWidget(m_list);
    m_launchPanel = new QWidget(m_listSplitter);
    m_launchPanel->setObjectName(QStringLiteral("Panel5"));
    m_launchLayout = new QVBoxLayout(m_launchPanel);
    m_launchLayout->setContentsMargins(0, 0, 0, 0);
    m_listSplitter->addWidget(m_listPanel);
    m_listSplitter->addWidget(m_launchPanel);
    m_listSplitter->setStretchFactor(0, 1);
    m_listSplitter->setStretchFactor(1, 0);
    rightLayout->addWidget(m_listSplitter, 1);
    m_sideSplitter->addWidget(right);
    m_sideSplitter->setStretchFactor(0, 0);
    m_sideSplitter->setStretchFactor(1, 1);

    m_upperStatus = new TStatusBar(central);
    m_upperStatus->setObjectName(QStringLiteral("StatusBar1"));
    m_lowerStatus = new TStatusBar(central);
    m_lowerStatus->setObjectName(QStringLiteral("StatusBar2"));
    outer->addWidget(m_upperStatus);
    outer->addWidget(m_lowerStatus);

    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName(QStringLiteral("PopupMenu1"));
    connect(m_list, &TShellListView::contextPopup, this, [this](const QPoint &at) {
        if (!m_listMenu->isEmpty())
            m_listMenu->popup(at);
    });

    m_indexTimer = new QTimer(this);
    m_indexTimer->setObjectName(QStringLiteral("Timer1"));
    m_indexTimer->setInterval(600000);
    m_loadTimer = new QTimer(this);
    m_loadTimer->setObjectName(QStringLiteral("Timer2"));
    m_loadTimer->setInterval(1000);

    connect(m_tabs, &QTabBar::currentChanged, this, &MainWindow::showTabFolder);
}

// QTabBar reports -1 when it has no current tab. That becomes 0 here, so the result can index
// m_tabStyles directly, as setViewStyle does.
int MainWindow::currentTab() const
{
    return m_tabs->currentIndex() < 0 ? 0 : m_tabs->currentIndex();
}

// Half of the logo's 80 pixels is taken from the panel's middle: a panel 250 wide puts it at 125 -
// 40 = 85, one 255 wide at 128 - 40 = 88. A panel narrower than the logo gives a negative x, such
// as -10 at 60, and cuts both sides equally. The vertical position stays.
void MainWindow::centreLogo()
{
    m_logo->move(roundHalfEven(m_logoPanel->width() / 2.0) - 40, m_logo->y());
}

// conf.ini keeps the outer size; the window's frame is known only once the
// desktop has framed it, so the inner size is corrected then, once.
void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_outerSizeFitted)
        return;
    // The desktop may add the frame only some time after the show event, so the fit is tried on
    // the next turn of the event loop and once more after 300 ms. Whichever try succeeds sets
    // m_outerSizeFitted and turns the other into a no-op; if neither does, the next show event
    // tries again.
    QTimer::singleShot(0, this, &MainWindow::fitOuterSize);
    QTimer::singleShot(300, this, &MainWindow::fitOuterSize);
}

void MainWindow::fitOuterSize()
{
    const QSize frame = frameGeometry().size() - size();
    if (m_outerSizeFitted || frame.isEmpty() || (frame.width() <= 0 && frame.height() <= 0))
        return;
    m_outerSizeFitted = true;
    // runStartSequence passed the stored outer size to resize, which sets the inner one. With 1024
    // x 800 stored and a frame adding 2 x 30, the window stands at 1026 x 830 outside; shrinking
    // the inside to 1022 x 770 brings the outside back to 1024 x 800. The flag is set first
    // because a second pass would take the frame off again.
    resize(size() - frame);
}

// The panel already has its new width when the resize event arrives, so centreLogo can read it
// here. The base class decides the result, and the panel still gets its event.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_logoPanel && event->type() == QEvent::Resize)
        centreLogo();
    return QMainWindow::eventFilter(watched, event);
}

QString MainWindow::displayPath(const QString &entry) const
{
    if (!ClassIds::isVirtual(entry)) {
        // A remote place by its address, not by the FUSE folder that shows it.
        const QString address = RemotePlaces::addressOf(entry, RemotePlaces::places());
        return address.isEmpty() ? entry : address;
    }
    // A virtual folder shows its display name.
    QString error;
    std::unique_ptr<TShellFolder> item(MakeRootItem(entry, &error));
    return item ? item->ShownName() : entry;
}

void MainWindow::setTabCaption(int tab, const QString &path, bool shorten)
{
    const QString shown = NameDisplay::shown(displayPath(path));
    showTabText(tab, shorten ? tabCaptionFor(shown) : shown, shown);
}

void MainWindow::showTabText(int tab, const QString &caption, const QString &whole)
{
    m_tabs->setTabText(tab, caption);
    // Six shortened captions may read alike: a screen reader gets the tab's number and whole path.
    m_tabs->setAccessibleTabName(tab, QStringLiteral("标签 %1：%2").arg(tab + 1).arg(whole));
}

bool MainWindow::navigate(const QString &path, QString *error)
{
    // A remote place's address: its local folder when it is mounted; else it is mounted first,
    // and shown once it is.
    if (RemotePlaces::isRemoteAddress(path)) {
        const QString folder = RemotePlaces::folderOf(path, RemotePlaces::places());
        if (!folder.isEmpty())
            return m_list->setRoot(folder, error);
        openRemoteAddress(path.trimmed(), [this](bool, const QString &message) {
            if (!message.isEmpty())
                UserPrompts::instance().askLater(
                    message, QString(), UserPrompts::Buttons::Ok, UserPrompts::Icon::Error, {}, this);
        });
        return true;
    }
    return m_list->setRoot(path, error);
}

// Settings files that cannot be read are renamed aside at start, so the
// settings written at close never take their place.
void MainWindow::setAsideUnreadableSettings()
{
    for (const QString &path : { AppPaths::confIni(), AppPaths::configIni() }) {
        QString reason;
        if (!IniFile(path).isUnreadable(&reason))
            continue;
        QString aside, asideError;
        if (PrivateFile::trySetAside(path, &aside, &asideError)) {
            UserPrompts::instance().error(
                QStringLiteral("无法读取设置文件“%1”：%2\n它已改名为“%3”保存，本次使用默认设置。")
                    .arg(NameDisplay::shown(path), reason, NameDisplay::shown(aside)));
        } else {
            UserPrompts::instance().error(
                QStringLiteral("无法读取设置文件“%1”：%2\n%3\n本次使用默认设置，关闭时不会写入它。")
                    .arg(NameDisplay::shown(path), reason, asideError));
        }
    }
}

void MainWindow::runStartSequence()
{
    // 1. Double-buffered painting is Qt's default.
    setAsideUnreadableSettings();
    // 2. Geometry and panel widths, brought onto the screens there are now.
    IniFile conf(AppPaths::confIni());
    QList<QRect> screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const QRect placed = WindowPlacement::fitOntoScreens(conf.readInt64(kConf, QStringLiteral("left"), 10),
        conf.readInt64(kConf, QStringLiteral("top"), 10), conf.readInt64(kConf, QStringLiteral("width"), 1024),
        conf.readInt64(kConf, QStringLiteral("Height"), 800), screens,
        minimumSizeHint().expandedTo(QSize(MinimumWidth, MinimumHeight)));
    resize(placed.size());
    move(placed.topLeft());
    const std::vector<int> panels
        = WindowPlacement::fitSidePanels({ conf.readInteger(QStringLiteral("panel1"), QStringLiteral("Width"), 250),
                                             conf.readInteger(QStringLiteral("panel5"), QStringLiteral("Width"), 100) },
            placed.width(), std::min(ListMinimumWidth, placed.width() / 2),
            m_sideSplitter->handleWidth() + m_listSplitter->handleWidth());
    const int panel1 = panels[0];
    const int panel5 = panels[1];
    m_sideSplitter->setSizes({ panel1, placed.width() - panel1 - m_sideSplitter->handleWidth() });
    m_listSplitter->setSizes(
        { placed.width() - panel1 - panel5 - m_sideSplitter->handleWidth() - m_listSplitter->handleWidth(), panel5 });

    // 3. Six one-entry histories, each the whole history of the last run where it was kept.
    for (int t = 0; t < TabHistory::TabCount; ++t) {
        QString stored = conf.readString(QStringLiteral("path"), QString::number(t), QString());
        if (stored.isEmpty())
            stored = m_list->Root();
        m_history.reset(t, stored);
    }
    restoreTabSessions(conf);
    for (int t = 0; t < TabHistory::TabCount; ++t)
        setTabCaption(t, m_history.current(t), true);

    // 4. Quick-launch bar.
    loadLaunchBar();
    // 5. Folder watcher.
    setUpFileCommands();
    // 6. Drive and special-folder buttons.
    setUpPanels();
    fillDriveButtons();
    fillSpecialFolderButtons();
    // 7. Drive index writer.
    setUpIndex();
    setUpAccessibility();

    // 8. Show tab 0's folder, in its view style; or the folder the command line asked for.
    if (m_tabStyles[0] != int(m_list->viewStyle()))
        setViewStyle(m_tabStyles[0]);
    m_suppressHistory = true;
    if (!showAskedFolders(m_start, true)) {
        const QString first = m_history.current(0);
        showPathBar(displayPath(first));
        QString error;
        if (!navigate(first, &error)) {
            UserPrompts::instance().ask(
                QStringLiteral("上次保存的目录不存在！"), QString(), UserPrompts::Buttons::Ok, UserPrompts::Icon::None);
            m_history.reset(0, m_list->Root());
            showPathBar(displayPath(m_list->Root()));
            setTabCaption(0, m_list->Root(), false);
        }
    }
    m_start.clear();
    m_suppressHistory = false;
    dropVanishedHistoryEntries();
    emit created();
}

void MainWindow::setUpAccessibility()
{
    m_logo->setAccessibleName(QStringLiteral("关于 Tarnwick"));
    m_logo->setAccessibleDescription(QStringLiteral("F1"));
    m_toolBar->setAccessibleName(QStringLiteral("工具栏"));
    m_tabs->setAccessibleName(QStringLiteral("文件夹标签"));
    m_list->setAccessibleName(QStringLiteral("文件列表"));
    for (QAbstractItemView *view : { static_cast<QAbstractItemView *>(m_list->reportView()),
             static_cast<QAbstractItemView *>(m_list->iconView()) })
        view->setAccessibleName(QStringLiteral("文件列表"));
    m_upperStatus->setAccessibleName(QStringLiteral("文件夹信息"));
    m_lowerStatus->setAccessibleName(QStringLiteral("系统负载"));

    // The keys of the commands that have no key of their own, told beside the command's name.
    const struct
    {
        QToolButton *button;
        QKeySequence keys;
    } keys[] = {
        { m_backButton, QKeySequence(Qt::ALT | Qt::Key_Left) },
        { m_forwardButton, QKeySequence(Qt::ALT | Qt::Key_Right) },
        { m_upButton, QKeySequence(Qt::ALT | Qt::Key_Up) },
        { m_cutButton, QKeySequence(Qt::CTRL | Qt::Key_X) },
        { m_copyButton, QKeySequence(Qt::CTRL | Qt::Key_C) },
        { m_pasteButton, QKeySequence(Qt::CTRL | Qt::Key_V) },
        { m_deleteButton, QKeySequence(Qt::Key_Delete) },
        { m_previewButton, QKeySequence(Qt::Key_F3) },
        { m_searchButton, QKeySequence(Qt::CTRL | Qt::Key_F) },
        { m_exportButton, QKeySequence(Qt::CTRL | Qt::Key_E) },
    };
    for (const auto &k : keys)
        k.button->setAccessibleDescription(k.keys.toString(QKeySequence::NativeText));
    const auto bind = [this](const QKeySequence &keys, auto slot) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(kMainWindowKeys);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    bind(QKeySequence(Qt::Key_F3), &MainWindow::previewByKey);
    // The search program only once the index it reads is there, as its button.
    bind(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        if (toolBarActionOf(QStringLiteral("ToolButton10"))->isVisible())
            openSearchProgram();
    });
    bind(QKeySequence(Qt::CTRL | Qt::Key_E), &MainWindow::showFileListExport);
    bind(QKeySequence(Qt::Key_F1), &MainWindow::showAbout);
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), &MainWindow::newFolder);
    bind(QKeySequence(Qt::CTRL | Qt::Key_D), &MainWindow::addToLaunchBar);
}

QList<QWidget *> MainWindow::tabStops() const
{
    // As the eye goes: the left column, the tool bar, the path bar, the tabs, the list, the
    // quick-launch bar. Of the path bar's segments one takes Tab, the arrows the others.
    QList<QWidget *> stops { m_driveButtons, m_specialFolderButtons };
    for (QAction *action : m_toolBar->actions()) {
        if (QWidget *button = m_toolBar->widgetForAction(action); qobject_cast<QToolButton *>(button))
            stops << button;
    }
    stops << m_pathBar->findChild<QWidget *>(QStringLiteral("Button1"));
    if (auto *segments = m_pathBar->findChild<QWidget *>(QStringLiteral("Panel10")))
        stops << segments->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    stops << m_pathBar->findChild<QWidget *>(QStringLiteral("PathEdit")) << m_tabs << m_list->currentView()
          << m_launchBar;
    return stops;
}

bool MainWindow::focusNextPrevChild(bool next)
{
    const QList<QWidget *> stops = tabStops();
    QWidget *focus = QApplication::focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < stops.size() && at < 0; ++i) {
        if (focus && (focus == stops[i] || stops[i]->isAncestorOf(focus)))
            at = i;
    }
    if (at < 0)
        return QMainWindow::focusNextPrevChild(next);
    for (qsizetype step = 1; step <= stops.size(); ++step) {
        QWidget *candidate = stops[(at + (next ? step : stops.size() - step)) % stops.size()];
        if (candidate->isVisibleTo(this) && candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void MainWindow::runCloseSequence()
{
    if (m_closed)
        return;
    // Set before anything is written or stopped, so a second close event, even one arriving while
    // a message below is open, does not run the steps again.
    m_closed = true;
    emit closing();
    // 1. Geometry and panel widths, and 2. the folder each tab shows now, in one rewrite.
    const QRect frame = frameGeometry();
    std::vector<IniFile::Entry> paths;
    for (int t = 0; t < TabHistory::TabCount; ++t)
        paths.push_back({ QString::number(t), nearestStorableFolder(m_history.current(t)) });
    IniFile conf(AppPaths::confIni());
    // The outer frame is stored, not the inner size, because fitOuterSize takes the frame off
    // again at the next start. Position fits as well: QWidget::move places the frame's corner.
    std::vector<IniFile::Section> sections {
        { kConf,
            { { QStringLiteral("width"), QString::number(frame.width()) },
                { QStringLiteral("Height"), QString::number(frame.height()) },
                { QStringLiteral("top"), QString::number(frame.top()) },
                { QStringLiteral("left"), QString::number(frame.left()) } } },
        { QStringLiteral("panel1"), { { QStringLiteral("Width"), QString::number(m_leftPanel->width()) } } },
        { QStringLiteral("panel5"), { { QStringLiteral("Width"), QString::number(m_launchPanel->width()) } } },
        { QStringLiteral("path"), paths },
    };
    // Each tab's whole history, its view style and the hidden items, beside them.
    for (IniFile::Section &section : sessionSections())
        sections.push_back(std::move(section));
    // A failed write is reported and the close goes on; the steps below still have to stop the
    // watcher and the workers.
    const bool stored = conf.writeSections(sections);
    if (!stored)
        UserPrompts::instance().error(QStringLiteral("设置未能保存。\n%1").arg(conf.lastError()));
    // 3. Quick-launch bar files.
    saveLaunchBar();
    // 4. Folder watcher.
    stopFolderWatcher();
    // 5. Preview window.
    closePreview();
    // Every worker this window started ends here, before the index files go and
    // before the window's parts are taken down.
    stopWorkers();
    // 6. Index files.
    closeIndex();
}

void MainWindow::stopWorkers()
{
    // Runs still adding up folders show nothing more.
    FolderInfoThread::abandonAll();
    // Every worker of the program (pastes, deletes, index runs, folder reads) stops and is
    // waited for here, before the index files go and while the windows they report to exist.
    Workers::stopAll();
}

// The event is accepted whatever the sequence met, so unsaved settings do not keep the window
// open.
void MainWindow::closeEvent(QCloseEvent *event)
{
    runCloseSequence();
    event->accept();
}

// The style number serves as the list's ViewStyle, as the value kept for the current tab and as
// the choice of the checked button, 0 to 3 from large icons to details. The flag ends up lowered
// whatever it was before, so a caller that needs it raised must raise it after this call.
void MainWindow::setViewStyle(int style)
{
    // A new view style re-reads nothing the history should see.
    m_suppressHistory = true;
    m_list->setViewStyle(TShellListView::ViewStyle(style));
    m_suppressHistory = false;
    m_tabStyles[currentTab()] = style;
    m_largeIconsButton->setChecked(style == 0);
    m_smallIconsButton->setChecked(style == 1);
    m_listButton->setChecked(style == 2);
    m_detailsButton->setChecked(style == 3);
}

// The numbers passed by these four slots are stored per tab and compared with int(viewStyle()) at
// start, so they must stay in step with the order of TShellListView::ViewStyle.
void MainWindow::showLargeIcons()
{
    setViewStyle(0);
}
void MainWindow::showSmallIcons()
{
    setViewStyle(1);
}
void MainWindow::showList()
{
    setViewStyle(2);
}
void MainWindow::showDetails()
{
    setViewStyle(3);
}
