#include "tarnwick/MainWindow.h"

#include "core/settings/AppPaths.h"
#include "core/namespace/ClassIds.h"
#include "core/settings/IniFile.h"
#include "core/namespace/NameDisplay.h"
#include "core/settings/PrivateFile.h"
#include "core/folderinfo/FolderInfoThread.h"
#include "core/system/Workers.h"
#include "core/navigation/TabCaption.h"
#include "core/system/UserPrompts.h"
#include "core/system/VolumeList.h"
#include "core/settings/WindowPlacement.h"
#include "widgets/CategoryButtons.h"
#include "widgets/TShellListView.h"
#include "widgets/TStatusBar.h"
#include "widgets/TTabControl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QString kConf = QStringLiteral("mainform");

int roundHalfEven(double value)
{
    return int(std::nearbyint(value)); // the default rounding mode goes to even
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tarnwick"));
    setWindowIcon(QIcon(QStringLiteral(":/logo.png")));
    buildControls();
    setUpTabs();

    // The design-time folder: the list shows it before the start-up sequence runs,
    // and its notification arrives before the histories exist (PathEventsArmed).
    connect(ShellListView1, &TShellListView::Onpathchange, this, &MainWindow::ShellListView1pathchange);
    // Hidden items are shown unless the user hid them last time (Ctrl+H).
    ShellListView1->setObjectTypes(TShellListView::otFolders | TShellListView::otNonFolders
        | (hiddenItemsStored() ? TShellListView::otHidden : 0u));
    ShellListView1->setViewStyle(TShellListView::ViewStyle::vsReport);
    ShellListView1->setGridLines(true);
    ShellListView1->setRoot(QDir::homePath());

    FormCreate();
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
    auto *button = new QToolButton(ToolBar2);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setIcon(QIcon::fromTheme(icon));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(31, 31);
    button->setAutoRaise(true);
    ToolBar2->addWidget(button);
    return button;
}

void MainWindow::buildToolbar()
{
    ToolBar2 = new QToolBar(Panel4);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setIconSize(QSize(24, 24));
    ToolBar2->setMovable(false);
    ToolBar2->setFixedHeight(35);
    ToolBar2->setStyleSheet(QStringLiteral("QToolBar { border: none; spacing: 0px; }"));
    auto separator = [this](const QString &name) {
        auto *gap = new QWidget(ToolBar2);
        gap->setObjectName(name);
        gap->setFixedWidth(8);
        ToolBar2->addWidget(gap);
    };
    ToolButton0 = addToolButton(QStringLiteral("ToolButton0"), QStringLiteral("后退"), QStringLiteral("go-previous"));
    ToolButton1 = addToolButton(QStringLiteral("ToolButton1"), QStringLiteral("前进"), QStringLiteral("go-next"));
    btnBack = addToolButton(QStringLiteral("btnBack"), QStringLiteral("向上"), QStringLiteral("go-up"));
    separator(QStringLiteral("ToolButton2"));
    btnLargeIcons = addToolButton(QStringLiteral("btnLargeIcons"), QStringLiteral("大图标"), QStringLiteral("view-grid-symbolic"));
    btnSmallIcons = addToolButton(QStringLiteral("btnSmallIcons"), QStringLiteral("小图标"), QStringLiteral("view-app-grid-symbolic"));
    btnList = addToolButton(QStringLiteral("btnList"), QStringLiteral("列表"), QStringLiteral("view-list-symbolic"));
    btnReport = addToolButton(QStringLiteral("btnReport"), QStringLiteral("详细信息"), QStringLiteral("format-justify-fill"));
    for (QToolButton *b : {btnLargeIcons, btnSmallIcons, btnList, btnReport})
        b->setCheckable(true);
    btnReport->setChecked(true);
    separator(QStringLiteral("ToolButton3"));
    ToolButton4 = addToolButton(QStringLiteral("ToolButton4"), QStringLiteral("剪切"), QStringLiteral("edit-cut"));
    ToolButton5 = addToolButton(QStringLiteral("ToolButton5"), QStringLiteral("复制"), QStringLiteral("edit-copy"));
    ToolButton6 = addToolButton(QStringLiteral("ToolButton6"), QStringLiteral("粘贴"), QStringLiteral("edit-paste"));
    ToolButton7 = addToolButton(QStringLiteral("ToolButton7"), QStringLiteral("删除"), QStringLiteral("edit-delete"));
    separator(QStringLiteral("ToolButton8"));
    ToolButton9 = addToolButton(QStringLiteral("ToolButton9"), QStringLiteral("预览"), QStringLiteral("document-print-preview"));
    ToolButton10 = addToolButton(QStringLiteral("ToolButton10"), QStringLiteral("搜索"), QStringLiteral("system-search"));
    ToolButton11 = addToolButton(QStringLiteral("ToolButton11"), QStringLiteral("文件列表"), QStringLiteral("x-office-document"));
    // Hidden until the first complete index rebuild.
    ToolBar2->actions().at(ToolBar2->actions().size() - 2)->setVisible(false);

    connect(ToolButton0, &QToolButton::clicked, this, &MainWindow::ToolButton0Click);
    connect(ToolButton1, &QToolButton::clicked, this, &MainWindow::ToolButton1Click);
    connect(btnBack, &QToolButton::clicked, this, &MainWindow::btnBackClick);
    connect(btnLargeIcons, &QToolButton::clicked, this, &MainWindow::btnLargeIconsClick);
    connect(btnSmallIcons, &QToolButton::clicked, this, &MainWindow::btnSmallIconsClick);
    connect(btnList, &QToolButton::clicked, this, &MainWindow::btnListClick);
    connect(btnReport, &QToolButton::clicked, this, &MainWindow::btnReportClick);
}

void MainWindow::buildControls()
{
    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    setCentralWidget(central);

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(2);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setStyleSheet(QStringLiteral("QSplitter::handle { background: palette(highlight); }"));
    outer->addWidget(Splitter1, 1);

    // Left: logo, drives, special folders.
    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1Layout = new QVBoxLayout(Panel1);
    Panel1Layout->setContentsMargins(0, 0, 0, 0);
    Panel1Layout->setSpacing(0);
    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(78);
    Panel2->installEventFilter(this);
    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/logo.png")));
    Image1->setGeometry(0, 0, 80, 80);
    Image1->setCursor(Qt::PointingHandCursor);
    Panel1Layout->addWidget(Panel2);
    CategoryButtons1 = new CategoryButtons(Panel1);
    CategoryButtons1->setObjectName(QStringLiteral("CategoryButtons1"));
    CategoryButtons2 = new CategoryButtons(Panel1);
    CategoryButtons2->setObjectName(QStringLiteral("CategoryButtons2"));
    Panel1Layout->addWidget(CategoryButtons1);
    Panel1Layout->addWidget(CategoryButtons2, 1);
    Splitter1->addWidget(Panel1);

    // Right: toolbar, path bar and tabs above; the list and the quick-launch bar below.
    auto *right = new QWidget(Splitter1);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    Panel4 = new QWidget(right);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedHeight(80);
    auto *top = new QVBoxLayout(Panel4);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    buildToolbar();
    top->addWidget(ToolBar2);
    Panel7 = new QWidget(Panel4);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    Panel7->setFixedHeight(18);
    Panel7Layout = new QHBoxLayout(Panel7);
    Panel7Layout->setContentsMargins(0, 0, 0, 0);
    Panel7Layout->setSpacing(0);
    top->addWidget(Panel7);
    TabControl1 = new TTabControl(Panel4);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setFixedHeight(25);
    TabControl1->setExpanding(false);
    TabControl1->setDrawBase(true);
    // Captions are shortened to the tab's width; one shown in full (a lost folder at start) is elided as it is drawn.
    TabControl1->setElideMode(Qt::ElideMiddle);
    TabControl1->setUsesScrollButtons(false);
    for (int t = 0; t < TabHistory::TabCount; ++t)
        TabControl1->addTab(QString());
    top->addWidget(TabControl1);
    top->addStretch(1);
    rightLayout->addWidget(Panel4);

    Splitter2 = new QSplitter(Qt::Horizontal, right);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(2);
    Splitter2->setChildrenCollapsible(false);
    Splitter2->setStyleSheet(QStringLiteral("QSplitter::handle { background: palette(dark); }"));
    Panel6 = new QWidget(Splitter2);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    auto *listLayout = new QVBoxLayout(Panel6);
    listLayout->setContentsMargins(0, 0, 0, 0);
    ShellListView1 = new TShellListView(Panel6);
    ShellListView1->setObjectName(QStringLiteral("ShellListView1"));
    listLayout->addWidget(ShellListView1);
    Panel5 = new QWidget(Splitter2);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5Layout = new QVBoxLayout(Panel5);
    Panel5Layout->setContentsMargins(0, 0, 0, 0);
    Splitter2->addWidget(Panel6);
    Splitter2->addWidget(Panel5);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    rightLayout->addWidget(Splitter2, 1);
    Splitter1->addWidget(right);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);

    StatusBar1 = new TStatusBar(central);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar2 = new TStatusBar(central);
    StatusBar2->setObjectName(QStringLiteral("StatusBar2"));
    outer->addWidget(StatusBar1);
    outer->addWidget(StatusBar2);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    connect(ShellListView1, &TShellListView::contextPopup, this, [this](const QPoint &at) {
        if (!PopupMenu1->isEmpty())
            PopupMenu1->popup(at);
    });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(600000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);

    connect(TabControl1, &QTabBar::currentChanged, this, &MainWindow::TabControl1Change);
}

int MainWindow::currentTab() const
{
    return TabControl1->currentIndex() < 0 ? 0 : TabControl1->currentIndex();
}

void MainWindow::Panel2Resize()
{
    Image1->move(roundHalfEven(Panel2->width() / 2.0) - 40, Image1->y());
}

// conf.ini keeps the outer size; the window's frame is known only once the
// desktop has framed it, so the inner size is corrected then, once.
void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_outerSizeFitted)
        return;
    QTimer::singleShot(0, this, &MainWindow::fitOuterSize);
    QTimer::singleShot(300, this, &MainWindow::fitOuterSize);
}

void MainWindow::fitOuterSize()
{
    const QSize frame = frameGeometry().size() - size();
    if (m_outerSizeFitted || frame.isEmpty() || (frame.width() <= 0 && frame.height() <= 0))
        return;
    m_outerSizeFitted = true;
    resize(size() - frame);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Panel2 && event->type() == QEvent::Resize)
        Panel2Resize();
    return QMainWindow::eventFilter(watched, event);
}

QString MainWindow::displayPath(const QString &entry) const
{
    if (!ClassIds::isVirtual(entry))
        return entry;
    // A virtual folder shows its display name.
    QString error;
    std::unique_ptr<TShellFolder> item(MakeRootItem(entry, &error));
    return item ? item->ShownName() : entry;
}

void MainWindow::setTabCaption(int tab, const QString &path, bool shorten)
{
    QString shown = NameDisplay::shown(displayPath(path));
    if (shorten)
        shown = tabCaptionFor(shown);
    TabControl1->setTabText(tab, shown);
}

bool MainWindow::navigate(const QString &path, QString *error)
{
    return ShellListView1->setRoot(path, error);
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
                    .arg(QDir::toNativeSeparators(path), reason, QDir::toNativeSeparators(aside)));
        } else {
            UserPrompts::instance().error(
                QStringLiteral("无法读取设置文件“%1”：%2\n%3\n本次使用默认设置，关闭时不会写入它。")
                    .arg(QDir::toNativeSeparators(path), reason, asideError));
        }
    }
}

void MainWindow::FormCreate()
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
            Splitter1->handleWidth() + Splitter2->handleWidth());
    const int panel1 = panels[0];
    const int panel5 = panels[1];
    Splitter1->setSizes({ panel1, placed.width() - panel1 - Splitter1->handleWidth() });
    Splitter2->setSizes(
        { placed.width() - panel1 - panel5 - Splitter1->handleWidth() - Splitter2->handleWidth(), panel5 });

    // 3. Six one-entry histories, each the whole history of the last run where it was kept.
    for (int t = 0; t < TabHistory::TabCount; ++t) {
        QString stored = conf.readString(QStringLiteral("path"), QString::number(t), QString());
        if (stored.isEmpty())
            stored = ShellListView1->Root();
        m_history.reset(t, stored);
    }
    restoreTabSessions(conf);
    for (int t = 0; t < TabHistory::TabCount; ++t)
        setTabCaption(t, m_history.current(t), true);

    // 4. Quick-launch bar.
    LoadLaunchBar();
    // 5. Folder watcher.
    setUpFileCommands();
    // 6. Drive and special-folder buttons.
    setUpPanels();
    BuildDriveButtons();
    BuildSpecialFolderButtons();
    // 7. Drive index writer.
    setUpIndex();

    // 8. Show tab 0's folder, in its view style.
    if (m_tabStyles[0] != int(ShellListView1->viewStyle()))
        setViewStyle(m_tabStyles[0]);
    SuppressHistory = true;
    const QString first = m_history.current(0);
    ShowPathBar(displayPath(first));
    QString error;
    if (!navigate(first, &error)) {
        UserPrompts::instance().ask(QStringLiteral("上次保存的目录不存在！"), QString(), UserPrompts::Buttons::Ok,
                                    UserPrompts::Icon::None);
        m_history.reset(0, ShellListView1->Root());
        ShowPathBar(displayPath(ShellListView1->Root()));
        setTabCaption(0, ShellListView1->Root(), false);
    }
    SuppressHistory = false;
    dropVanishedHistoryEntries();
    emit created();
}

void MainWindow::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    emit closing();
    // 1. Geometry and panel widths, and 2. the folder each tab shows now, in one rewrite.
    const QRect frame = frameGeometry();
    std::vector<IniFile::Entry> paths;
    for (int t = 0; t < TabHistory::TabCount; ++t)
        paths.push_back({ QString::number(t), nearestStorableFolder(m_history.current(t)) });
    IniFile conf(AppPaths::confIni());
    std::vector<IniFile::Section> sections {
        { kConf,
            { { QStringLiteral("width"), QString::number(frame.width()) },
                { QStringLiteral("Height"), QString::number(frame.height()) },
                { QStringLiteral("top"), QString::number(frame.top()) },
                { QStringLiteral("left"), QString::number(frame.left()) } } },
        { QStringLiteral("panel1"), { { QStringLiteral("Width"), QString::number(Panel1->width()) } } },
        { QStringLiteral("panel5"), { { QStringLiteral("Width"), QString::number(Panel5->width()) } } },
        { QStringLiteral("path"), paths },
    };
    // Each tab's whole history, its view style and the hidden items, beside them.
    for (IniFile::Section &section : sessionSections())
        sections.push_back(std::move(section));
    const bool stored = conf.writeSections(sections);
    if (!stored)
        UserPrompts::instance().error(QStringLiteral("设置未能保存。\n%1").arg(conf.lastError()));
    // 3. Quick-launch bar files.
    SaveLaunchBar();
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

void MainWindow::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void MainWindow::setViewStyle(int style)
{
    // A new view style re-reads nothing the history should see.
    SuppressHistory = true;
    ShellListView1->setViewStyle(TShellListView::ViewStyle(style));
    SuppressHistory = false;
    m_tabStyles[currentTab()] = style;
    btnLargeIcons->setChecked(style == 0);
    btnSmallIcons->setChecked(style == 1);
    btnList->setChecked(style == 2);
    btnReport->setChecked(style == 3);
}

void MainWindow::btnLargeIconsClick() { setViewStyle(0); }
void MainWindow::btnSmallIconsClick() { setViewStyle(1); }
void MainWindow::btnListClick() { setViewStyle(2); }
void MainWindow::btnReportClick() { setViewStyle(3); }
