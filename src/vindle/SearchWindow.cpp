#include "vindle/SearchWindow.h"
#include "core/namespace/NameDisplay.h"
#include "core/system/PostedCall.h"
#include "vindle/DriveRowDelegate.h"

#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/ClipboardStore.h"
#include "core/fileops/FileOperation.h"
#include "core/fileops/FileOperationThread.h"
#include "core/fileops/PathList.h"
#include "core/search/NameSearchThread.h"
#include "core/search/TextSearchThread.h"
#include "core/settings/AppPaths.h"
#include "core/settings/IniFile.h"
#include "core/system/IndexedPathCheck.h"
#include "core/system/Launcher.h"
#include "core/system/UserPrompts.h"
#include "core/system/VolumeMonitor.h"
#include "core/system/WorkerThreads.h"
#include "core/system/Workers.h"
#include "widgets/Announcer.h"
#include "widgets/FolderChooser.h"
#include "widgets/TStatusBar.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

const QString kStop = QStringLiteral("停    止");
const QString kSearch = QStringLiteral("搜    索");
const QString kOptions = QStringLiteral("----------------- 选项----------------");

// The parent owns the control, so callers may keep the bare pointer. The position is relative to
// that parent, not to the window.
template <typename W> W *place(QWidget *parent, int left, int top, int width, int height)
{
    auto *w = new W(parent);
    w->setGeometry(left, top, width, height);
    return w;
}

QLabel *label(QWidget *parent, int left, int top, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->move(left, top);
    l->adjustSize();
    return l;
}

QString driveIconName(const Volume &volume)
{
    // Network is asked first, so a volume marked both network and removable gets the network icon.
    if (volume.network)
        return QStringLiteral("network-server");
    return volume.removable ? QStringLiteral("drive-removable-media") : QStringLiteral("drive-harddisk");
}

} // namespace

SearchWindow::SearchWindow(VolumeSource volumes, QWidget *parent)
    : QMainWindow(parent)
    , m_volumes(std::move(volumes))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("搜索"));
    setWindowIcon(QIcon::fromTheme(AppPaths::vindleAppId(), QIcon(QStringLiteral(":/vindle.png"))));
    buildControls();
    initialise();
}

SearchWindow::~SearchWindow()
{
    // A window that was closed has done this already; one destroyed without closing does it here,
    // while its members are still whole.
    if (!m_closed)
        shutDown();
    // The children outlive this part of the window: they must not call back into it.
    for (QObject *watched : { static_cast<QObject *>(m_nameQuery), static_cast<QObject *>(m_textQuery),
             static_cast<QObject *>(m_resultView), static_cast<QObject *>(m_resultView->viewport()) })
        watched->removeEventFilter(this);
    // The scroll bar and the model are the senders wired to scheduleHint(). A new connection from
    // a child to this window needs its own line here if the child can still emit while it is
    // destroyed.
    disconnect(m_resultView->verticalScrollBar(), nullptr, this, nullptr);
    disconnect(m_results, nullptr, this, nullptr);
}

void SearchWindow::buildControls()
{
    auto *client = new QWidget(this);
    setCentralWidget(client);
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row, 1);

    auto *panel = new QWidget(client);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedWidth(217);
    row->addWidget(panel);
    const auto named = [](auto *control, const char *name) {
        control->setObjectName(QString::fromLatin1(name));
        return control;
    };

    auto *nameBox = named(place<QGroupBox>(panel, 18, 16, 193, 353), "GroupBox1");
    nameBox->setTitle(QStringLiteral("搜索文件"));
    m_nameQuery = named(place<QLineEdit>(nameBox, 14, 32, 161, 21), "Edit1");
    named(label(nameBox, 16, 59, kOptions), "Label2");
    m_caseSensitive = named(place<QCheckBox>(nameBox, 16, 78, 97, 17), "CheckBox4");
    m_caseSensitive->setText(QStringLiteral("区分大小写"));
    m_instantSearch = named(place<QCheckBox>(nameBox, 113, 78, 74, 17), "InstantSearch");
    m_instantSearch->setText(QStringLiteral("即时搜索"));
    m_instantSearch->setToolTip(QStringLiteral("输入时立即搜索文件名"));
    named(label(nameBox, 16, 104, QStringLiteral("磁盘列表：")), "Label1");
    m_allDrives = named(place<QCheckBox>(nameBox, 123, 103, 52, 17), "CheckBox1");
    m_allDrives->setText(QStringLiteral("全选"));
    m_allDrives->setChecked(true);
    m_drives = named(place<QListWidget>(nameBox, 16, 126, 161, 190), "ListView2");
    m_drives->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_drives->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_drives->setIconSize(QSize(16, 16));
    // One column as wide as the list: captions are fitted, never scrolled to.
    m_drives->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_drives->setResizeMode(QListView::Adjust);
    m_drives->setItemDelegate(new DriveRowDelegate(m_drives));
    m_stopNameButton = named(place<QPushButton>(nameBox, 19, 322, 75, 25), "Button4");
    m_stopNameButton->setText(kStop);
    m_nameSearchButton = named(place<QPushButton>(nameBox, 100, 322, 75, 25), "Button1");
    m_nameSearchButton->setText(kSearch);
    m_nameSearchButton->setDefault(true);

    auto *textBox = named(place<QGroupBox>(panel, 18, 375, 193, 176), "GroupBox2");
    textBox->setTitle(QStringLiteral("搜索文本"));
    m_textQuery = named(place<QLineEdit>(textBox, 16, 18, 161, 21), "Edit2");
    named(label(textBox, 20, 45, kOptions), "Label3");
    named(label(textBox, 20, 67, QStringLiteral("不大于：                 MB的文件")), "Label4");
    m_sizeLimit = named(place<QLineEdit>(textBox, 74, 64, 39, 21), "Edit4");
    m_sizeLimit->setText(QStringLiteral("10"));
    m_onlyExtensions = named(place<QCheckBox>(textBox, 16, 86, 155, 29), "CheckBox2");
    m_onlyExtensions->setText(QStringLiteral("指定格式"));
    m_onlyExtensions->setChecked(true);
    m_extensions = named(place<QLineEdit>(textBox, 16, 115, 159, 21), "Edit3");
    m_extensions->setText(QStringLiteral(".txt|.bat|.ini|.pas"));
    m_stopTextButton = named(place<QPushButton>(textBox, 19, 142, 75, 25), "Button3");
    m_stopTextButton->setText(kStop);
    m_textSearchButton = named(place<QPushButton>(textBox, 100, 142, 75, 25), "Button2");
    m_textSearchButton->setText(kSearch);

    m_results = new ResultListModel(this);
    m_resultView = new QTableView(client);
    m_resultView->setObjectName(QStringLiteral("ListView1"));
    m_resultView->setModel(m_results);
    m_resultView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_resultView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_resultView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_resultView->setShowGrid(false);
    m_resultView->setWordWrap(false);
    // Rows are what the keyboard moves between; Tab goes on to the next control.
    m_resultView->setTabKeyNavigation(false);
    m_resultView->setIconSize(QSize(16, 16));
    m_resultView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_resultView->verticalHeader()->hide();
    // Fixed row heights keep a list of hundreds of thousands of rows cheap.
    m_resultView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_resultView->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_resultView->horizontalHeader()->setHighlightSections(false);
    // A header asks at every paint whether each column is wholly selected, which walks every
    // row: 60-80 ms a paint with two million rows selected. The headers mark no selection
    // here, so they are given one of their own that stays empty.
    m_resultView->horizontalHeader()->setSelectionModel(new QItemSelectionModel(m_results, m_resultView));
    m_resultView->verticalHeader()->setSelectionModel(new QItemSelectionModel(m_results, m_resultView));
    m_resultView->horizontalHeader()->setStretchLastSection(false);
    const int widths[] = { 250, 250, 80, 100 };
    for (int i = 0; i < 4; ++i)
        m_resultView->setColumnWidth(i, widths[i]);
    row->addWidget(m_resultView, 1);

    m_status = named(new TStatusBar(client), "StatusBar1");
    // 200 pixels, or what the longest count text takes in this font: CJK glyphs are
    // wider than the 200 pixels were meant for.
    const QFontMetrics metrics(m_status->font());
    const int countWidth = metrics.horizontalAdvance(SearchTexts::nameSearchDone(9999999)) + 12;
    m_status->setPanelWidths({ std::max(200, countWidth), 500 });
    column->addWidget(m_status);

    m_resultMenu = named(new QMenu(this), "PopupMenu1");
    QAction *openFolderAction = named(m_resultMenu->addAction(QStringLiteral("打开所在文件夹")), "N1");
    m_resultMenu->addSeparator();
    QAction *cutAction = named(m_resultMenu->addAction(QStringLiteral("剪          切")), "N3");
    QAction *copyAction = named(m_resultMenu->addAction(QStringLiteral("复          制")), "N4");
    QAction *deleteAction = named(m_resultMenu->addAction(QStringLiteral("删          除")), "N5");
    // The result list's own keys, shown beside the entries (the list takes them).
    cutAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    copyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    deleteAction->setShortcut(QKeySequence(Qt::Key_Delete));

    // What a screen reader reads for controls whose caption is elsewhere or spaced out.
    m_nameQuery->setAccessibleName(QStringLiteral("要搜索的文件名"));
    m_textQuery->setAccessibleName(QStringLiteral("要搜索的文本"));
    m_sizeLimit->setAccessibleName(QStringLiteral("文件大小上限（MB）"));
    m_extensions->setAccessibleName(QStringLiteral("指定的格式"));
    m_drives->setAccessibleName(QStringLiteral("磁盘列表"));
    m_resultView->setAccessibleName(QStringLiteral("搜索结果"));
    m_stopNameButton->setAccessibleName(QStringLiteral("停止搜索文件"));
    m_nameSearchButton->setAccessibleName(QStringLiteral("搜索文件"));
    m_stopTextButton->setAccessibleName(QStringLiteral("停止搜索文本"));
    m_textSearchButton->setAccessibleName(QStringLiteral("搜索文本"));
    m_status->setAccessibleName(QStringLiteral("搜索状态"));
    for (QLabel *caption : panel->findChildren<QLabel *>()) {
        if (caption->objectName() == QLatin1String("Label1"))
            caption->setBuddy(m_drives);
        else if (caption->objectName() == QLatin1String("Label4"))
            caption->setBuddy(m_sizeLimit);
    }

    connect(m_allDrives, &QCheckBox::clicked, this, &SearchWindow::checkAllDrives);
    connect(m_nameSearchButton, &QPushButton::clicked, this, &SearchWindow::startNameSearch);
    connect(m_nameQuery, &QLineEdit::textChanged, this, &SearchWindow::searchAsTyped);
    connect(m_caseSensitive, &QCheckBox::toggled, this, &SearchWindow::searchAsTyped);
    connect(m_instantSearch, &QCheckBox::clicked, this, &SearchWindow::storeInstantSearch);
    connect(m_instantSearch, &QCheckBox::toggled, this, &SearchWindow::searchAsTyped);
    connect(m_stopNameButton, &QPushButton::clicked, this, &SearchWindow::stopNameSearch);
    connect(m_textSearchButton, &QPushButton::clicked, this, &SearchWindow::startTextSearch);
    m_chooseFolder
        = [](QWidget *owner) { return ::FolderChooser::choose(owner, QStringLiteral("请选择存放路径："), QString()); };
    connect(m_stopTextButton, &QPushButton::clicked, this, &SearchWindow::stopTextSearch);
    connect(m_resultView, &QTableView::doubleClicked, this, &SearchWindow::openSelectedResult);
    connect(m_resultView, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &at) { m_resultMenu->popup(m_resultView->viewport()->mapToGlobal(at)); });
    connect(openFolderAction, &QAction::triggered, this, &SearchWindow::openResultFolder);
    connect(cutAction, &QAction::triggered, this, &SearchWindow::cutSelectedResults);
    connect(copyAction, &QAction::triggered, this, &SearchWindow::copySelectedResults);
    connect(deleteAction, &QAction::triggered, this, &SearchWindow::deleteSelectedResults);

    m_nameQuery->installEventFilter(this);
    m_textQuery->installEventFilter(this);
    m_resultView->installEventFilter(this);
    m_resultView->viewport()->installEventFilter(this);
    connect(m_resultView->verticalScrollBar(), &QScrollBar::valueChanged, this, &SearchWindow::scheduleHint);
    connect(m_results, &QAbstractItemModel::rowsInserted, this, &SearchWindow::scheduleHint);
    connect(m_results, &QAbstractItemModel::modelReset, this, &SearchWindow::scheduleHint);

    resize(907, 577);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// FormCreate
void SearchWindow::initialise()
{
    FillDriveList();
    if (!m_volumes) {
        m_monitor = new VolumeMonitor(this);
        // A volume that comes or goes refills the list, every row checked again.
        connect(m_monitor, &VolumeMonitor::volumesChanged, this, &SearchWindow::FillDriveList);
    }
    // The index is read before the first search asks for it, and again once Tarnwick
    // writes a new one: a keystroke never waits for a file to be read.
    m_textTake = new QTimer(this);
    m_textTake->setSingleShot(true);
    connect(m_textTake, &QTimer::timeout, this, &SearchWindow::takeTextResults);
    m_holdTimer = new QTimer(this);
    m_holdTimer->setSingleShot(true);
    m_holdTimer->setInterval(300);
    connect(m_holdTimer, &QTimer::timeout, this, &SearchWindow::holdIndexes);
    // The folder is made private once: a chmod of it on every hold is a change the watch below
    // reports, and would start the next hold.
    m_indexFolder = AppPaths::indexFolder();
    m_indexWatch = new QFileSystemWatcher(this);
    if (QFileInfo(m_indexFolder).isDir())
        m_indexWatch->addPath(m_indexFolder);
    connect(m_indexWatch, &QFileSystemWatcher::directoryChanged, m_holdTimer, qOverload<>(&QTimer::start));
    // Once at once, without start(0), which would keep the timer at no delay for every change.
    QTimer::singleShot(0, this, &SearchWindow::holdIndexes);
    IniFile conf(AppPaths::confIni());
    m_extensions->setText(conf.readString(QStringLiteral("seach"), QStringLiteral("seachtype"), QString()));
    {
        const QSignalBlocker quiet(m_instantSearch);
        m_instantSearch->setChecked(conf.readBool(QStringLiteral("seach"), QStringLiteral("instant"), false));
    }
}

// FormClose
void SearchWindow::shutDown()
{
    // Set first, so that neither closeEvent() nor the destructor runs this a second time.
    m_closed = true;
    // Both workers are told to stop before either is waited for, so they wind down side by side.
    // Each wait ends after five seconds at the latest.
    stopSearches();
    // Stopped workers end before their next hit or file; waiting here keeps them
    // from outliving the window at exit.
    if (m_nameThread)
        m_nameThread->wait(5000);
    if (m_textThread)
        m_textThread->wait(5000);
    clearResults();
    IniFile conf(AppPaths::confIni());
    if (!conf.writeString(QStringLiteral("seach"), QStringLiteral("seachtype"), m_extensions->text()))
        UserPrompts::instance().error(QStringLiteral("设置未能保存。\n%1").arg(conf.lastError()));
}

void SearchWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising. The
    // focus and the selection are then left as the user had them.
    if (!event->spontaneous()) {
        m_nameQuery->setFocus();
        m_nameQuery->selectAll();
    }
    // A pass that ran while the table was hidden did nothing, so the rows in view are asked for
    // again now.
    scheduleHint();
}

// Enter anywhere in the window presses the name search's button, as a default button does,
// except in the result list, which opens the result. Taken as the key comes up to the window
// rather than as a shortcut: a screen reader holds each key until it has heard it, and a
// shortcut, matched before that, would search for the letters that had got through so far.
void SearchWindow::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        startNameSearch();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void SearchWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closed)
        shutDown();
    QMainWindow::closeEvent(event);
}

bool SearchWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_nameQuery) {
        if (event->type() == QEvent::MouseButtonRelease)
            selectNameQuery();
        else if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, m_nameQuery, &QLineEdit::selectAll);
    } else if (watched == m_textQuery && event->type() == QEvent::MouseButtonRelease) {
        selectTextQuery();
    } else if (watched == m_resultView && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            openSelectedResult();
            return true;
        }
        const bool control = key->modifiers() == Qt::ControlModifier;
        if (control && key->key() == Qt::Key_A) {
            selectAllResults();
            return true;
        }
        if (control && key->key() == Qt::Key_C) {
            copySelectedResults();
            return true;
        }
        if (control && key->key() == Qt::Key_X) {
            cutSelectedResults();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            deleteSelectedResults();
            return true;
        }
    } else if (watched == m_resultView->viewport() && event->type() == QEvent::Resize) {
        scheduleHint();
    } else if (watched == m_resultView->viewport() && event->type() == QEvent::Paint && m_showPending) {
        // Told once this paint is done, so the rows are on screen by then.
        m_showPending = false;
        QMetaObject::invokeMethod(this, &SearchWindow::resultsShown, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- drive list

void SearchWindow::FillDriveList()
{
    m_drives->clear();
    const std::vector<Volume> volumes = m_volumes ? m_volumes() : VolumeList::current();
    for (const Volume &volume : volumes) {
        // A remote place by its address: its FUSE folder is long, and says nothing to the user.
        const QString where = volume.address.isEmpty() ? NameDisplay::shown(volume.mountPoint) : volume.address;
        auto *item
            = new QListWidgetItem(where + QLatin1Char('(') + NameDisplay::shown(volume.label) + QLatin1Char(')'));
        item->setData(DriveRowDelegate::MountRole, volume.mountPoint);
        item->setData(DriveRowDelegate::LabelRole, NameDisplay::shown(volume.label));
        item->setData(DriveRowDelegate::WhereRole, where);
        item->setToolTip(item->text());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setIcon(QIcon::fromTheme(driveIconName(volume)));
        m_drives->addItem(item);
    }
    // Every row checked again: 全选 says so too, or a click on it would take them all away.
    if (m_allDrives)
        m_allDrives->setChecked(true);
    if (m_holdTimer)
        m_holdTimer->start();
}

void SearchWindow::holdIndexes()
{
    if (m_closed)
        return;
    QStringList mountPoints;
    for (int i = 0; i < m_drives->count(); ++i)
        mountPoints << m_drives->item(i)->data(DriveRowDelegate::MountRole).toString();
    // Close stops it between two files or within the filter's making, and waits for it.
    auto stop = std::make_shared<std::atomic_bool>(false);
    auto ticket = std::make_shared<Workers::Ticket>([stop] { stop->store(true); });
    WorkerThreads::helpers().start([folder = m_indexFolder, mountPoints, stop, ticket]() mutable {
        WorkerThreads::lowerPriority();
        HoldIndexes(folder, mountPoints, stop.get());
        ticket.reset();
    });
}

// CheckBox1Click
void SearchWindow::checkAllDrives()
{
    const bool all = m_allDrives->isChecked();
    for (int i = 0; i < m_drives->count(); ++i)
        m_drives->item(i)->setCheckState(all ? Qt::Checked : Qt::Unchecked);
    // Only clearing the box empties the results; ticking it leaves them alone.
    if (!all)
        clearResults();
}

// ---------------------------------------------------------------- searches

void SearchWindow::stopSearches()
{
    if (m_nameThread)
        m_nameThread->stop();
    if (m_textThread)
        m_textThread->stop();
    m_nameRunning = m_textRunning = false;
}

void SearchWindow::tellStopped(const QString &text)
{
    m_status->setPanelText(0, text);
    m_status->setPanelText(1, QString());
    Announcer::tell(this, text);
}

// Button1Click
void SearchWindow::searchNameFor(const QString &text)
{
    m_nameQuery->setText(text);
    startNameSearch();
}

void SearchWindow::startNameSearch()
{
    runNameSearch(Replacing::ClearFirst);
}

void SearchWindow::searchAsTyped()
{
    if (!m_instantSearch->isChecked() || m_closed)
        return;
    if (m_nameQuery->text().isEmpty()) {
        // Nothing typed finds nothing: what the last text found goes with it.
        if (m_nameThread)
            m_nameThread->stop();
        ++m_searchSerial;
        m_nameThread = nullptr;
        clearResults();
        m_status->setPanelText(0, QString());
        return;
    }
    runNameSearch(Replacing::AsResultsCome);
}

void SearchWindow::storeInstantSearch()
{
    IniFile conf(AppPaths::confIni());
    if (!conf.writeInteger(QStringLiteral("seach"), QStringLiteral("instant"), m_instantSearch->isChecked() ? 1 : 0))
        UserPrompts::instance().error(QStringLiteral("设置未能保存。\n%1").arg(conf.lastError()));
}

// Each keystroke of 即时搜索 starts a search of its own, the one before stopped and its
// late results dropped, so the newest text wins; the window never waits for a worker.
// Its results replace the last text's when they come, so the list never flashes empty.
void SearchWindow::runNameSearch(Replacing replacing)
{
    if (m_nameQuery->text().isEmpty())
        return;
    stopSearches();
    NameQuery query;
    query.text = m_nameQuery->text();
    query.caseSensitive = m_caseSensitive->isChecked();
    for (int i = 0; i < m_drives->count(); ++i) {
        if (m_drives->item(i)->checkState() == Qt::Checked)
            query.mountPoints << m_drives->item(i)->data(Qt::UserRole).toString();
    }
    query.indexFolder = m_indexFolder;
    resultcount = 0;
    m_resultsFromIndex = true;
    auto *thread = new NameSearchThread(query);
    m_nameThread = thread;
    // Whatever a stopped worker still had queued is dropped here.
    auto current = [this, thread] { return m_nameThread == thread && !thread->stopRequested(); };
    auto replaced = std::make_shared<bool>(replacing == Replacing::ClearFirst);
    connect(thread, &NameSearchThread::beginning, this, [this, current, replaced] {
        if (current() && *replaced)
            clearResults();
    });
    connect(thread, &NameSearchThread::found, this, [this, thread, current, replaced](const ResultList &batch) {
        PostedCall::takeOver(thread);
        if (!current())
            return;
        if (*replaced) {
            m_results->append(batch);
        } else {
            m_results->replace(batch);
            *replaced = true;
        }
        resultcount += batch.size();
        m_showPending = true;
        m_resultView->viewport()->update();
    });
    connect(thread, &NameSearchThread::searchFinished, this, [this, current, replaced, replacing](qsizetype) {
        if (!current())
            return;
        if (!*replaced)
            clearResults();
        m_nameRunning = false;
        m_status->setPanelText(0, SearchTexts::nameSearchDone(m_results->resultlist().size()));
        m_status->setPanelText(1, QString());
        Announcer::tell(this, m_status->panelText(0));
        // Typing goes on where it was: only a search from the button selects the text.
        if (replacing == Replacing::ClearFirst)
            m_nameQuery->selectAll();
    });
    tellEndOf(thread);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    Workers::track(thread, [thread] { thread->stop(); });
    thread->start();
    m_nameRunning = true;
    m_status->setPanelText(0, SearchTexts::searching());
}

// Button4Click
void SearchWindow::stopNameSearch()
{
    if (!m_nameThread || !m_nameRunning)
        return;
    m_nameThread->stop();
    m_nameRunning = false;
    tellStopped(SearchTexts::nameSearchStopped(m_results->resultlist().size()));
}

// Button2Click
void SearchWindow::startTextSearch()
{
    const QString folder = m_chooseFolder(this);
    if (folder.isEmpty() || m_textQuery->text().isEmpty() || !QFileInfo(folder).isDir())
        return;
    stopSearches();
    if (!parseSizeLimit(m_sizeLimit->text(), sizelimit)) {
        UserPrompts::instance().error(sizeLimitError(m_sizeLimit->text()));
        return;
    }
    resultcount = 0;
    const QString extensions = m_onlyExtensions->isChecked() ? m_extensions->text() : QStringLiteral(".*");
    auto *thread = new TextSearchThread(folder, m_textQuery->text(), extensions, sizelimit);
    m_textThread = thread;
    // Whatever a stopped worker still had queued is dropped here.
    auto current = [this, thread] { return m_textThread == thread && !thread->stopRequested(); };
    connect(thread, &TextSearchThread::beginning, this, [this, current] {
        if (!current())
            return;
        clearResults();
        m_resultsFromIndex = false;
    });
    m_textOutbox = thread->outbox();
    connect(thread, &TextSearchThread::resultsWaiting, this, [this, outbox = m_textOutbox] {
        if (outbox != m_textOutbox || m_textTake->isActive())
            return;
        // At most one take each interval: rows and the file examined come in batches.
        const qint64 since = m_lastTextTake.isValid() ? m_lastTextTake.elapsed() : kTextTakeEvery;
        if (since >= kTextTakeEvery)
            takeTextResults();
        else
            m_textTake->start(int(kTextTakeEvery - since));
    });
    connect(thread, &TextSearchThread::searchFinished, this, [this, current] {
        if (!current())
            return;
        m_textTake->stop();
        takeTextResults();
        m_textRunning = false;
        m_status->setPanelText(0, TextSearch::doneText(m_results->resultlist().size()));
        m_status->setPanelText(1, QString());
        Announcer::tell(this, m_status->panelText(0));
        m_extensions->selectAll();
    });
    tellEndOf(thread);
    Workers::track(thread, [thread] { thread->stop(); });
    thread->start();
    m_textRunning = true;
    m_textQuery->selectAll();
    m_status->setPanelText(0, SearchTexts::searching());
}

// Delivered after all the worker sent, so the list is whole when this is told. The
// search is known by its number, not by its worker: a text search's worker deletes
// itself as it ends and may be gone, its pointer cleared, by then.
void SearchWindow::tellEndOf(QThread *thread)
{
    // Both kinds of search draw from one counter. If a name search has number 1 and a text search
    // then takes 2, the end of 1 is passed over and only the end of 2 is told. A search stopped
    // with none after it still reports its end.
    connect(thread, &QThread::finished, this, [this, serial = ++m_searchSerial] {
        if (serial == m_searchSerial)
            emit searchEnded();
    });
}

// Button3Click
void SearchWindow::stopTextSearch()
{
    if (!m_textThread || !m_textRunning)
        return;
    m_textThread->stop();
    m_textRunning = false;
    m_textTake->stop();
    tellStopped(TextSearch::stoppedText(m_results->resultlist().size()));
}

void SearchWindow::takeTextResults()
{
    if (!m_textOutbox)
        return;
    TextSearchOutbox::Taken taken = m_textOutbox->take();
    m_lastTextTake.start();
    if (!m_textThread || m_textThread->stopRequested())
        return; // what a stopped search still had is dropped
    if (!taken.found.isEmpty()) {
        m_results->append(taken.found);
        resultcount += taken.found.size();
    }
    if (!taken.examining.isEmpty())
        m_status->setPanelText(1, TextSearch::examiningText(taken.examining));
}

void SearchWindow::clearResults()
{
    m_results->clear();
}

// Edit1Click
void SearchWindow::selectNameQuery()
{
    m_nameQuery->selectAll();
}

// Edit2Click
void SearchWindow::selectTextQuery()
{
    // The clicked box's own text, so a second search text replaces the first at once.
    m_textQuery->selectAll();
}

// ---------------------------------------------------------------- result list

void SearchWindow::scheduleHint()
{
    // Many batches or scroll steps in one turn of the event loop end in a single pass.
    if (m_hintScheduled)
        return;
    m_hintScheduled = true;
    QTimer::singleShot(0, this, &SearchWindow::hintVisibleRows);
}

void SearchWindow::hintVisibleRows()
{
    // Cleared before the work, so a change that arrives from now on gets a pass of its own.
    m_hintScheduled = false;
    const int rows = m_results->rowCount();
    if (rows == 0 || !m_resultView->isVisible())
        return;
    const int first = m_resultView->rowAt(0);
    if (first < 0)
        return;
    // Asks which row holds the lowest visible pixel. With rows of 20 pixels, a viewport 400 high
    // and the list at its top, pixel 399 lies in row 19. If there are only 5 rows, nothing is
    // there, the answer is -1 and the last row, 4, is taken.
    int last = m_resultView->rowAt(m_resultView->viewport()->height() - 1);
    if (last < 0)
        last = rows - 1;
    m_results->completeRows(first, last);
}

int SearchWindow::firstSelectedRow() const
{
    const std::vector<std::pair<int, int>> ranges = selectedRanges();
    return ranges.empty() ? -1 : ranges.front().first;
}

void SearchWindow::selectAllResults()
{
    m_resultView->selectAll();
}

// ListView1DblClick
void SearchWindow::openSelectedResult()
{
    const int row = firstSelectedRow();
    if (row < 0)
        return;
    // A result knows whether it is a folder once its row was shown; one not shown yet is
    // opened as a file, which the desktop opens as what it is.
    const bool folder = m_results->resultlist().filename(row).isEmpty() || m_results->isFolder(row);
    actOnChecked(m_results->resultlist().path(row), QStringLiteral("打开"), [folder](const QString &path) {
        if (folder)
            Launcher::instance().openFolder(path);
        else
            Launcher::instance().openFile(path);
    });
}

// N1Click
void SearchWindow::openResultFolder()
{
    // Shown in its folder, selected, as a file manager shows a found file.
    const int row = firstSelectedRow();
    if (row >= 0)
        actOnChecked(m_results->resultlist().path(row), QStringLiteral("打开"),
            [](const QString &path) { Launcher::instance().showItem(path); });
}

void SearchWindow::actOnChecked(const QString &path, const QString &verb, std::function<void(const QString &)> act)
{
    // The check reads the file system, which a stalled volume can hold: on a worker.
    auto ticket = std::make_shared<Workers::Ticket>(std::function<void()>());
    QPointer<SearchWindow> window = this;
    WorkerThreads::helpers().start(
        [window, ticket, path, verb, act = std::move(act), fromIndex = m_resultsFromIndex]() mutable {
            const bool refused = fromIndex && IndexedPathCheck().reach(path) == IndexedPathCheck::Reach::Elsewhere;
            postCall(qApp, [window, path, verb, refused, act = std::move(act)] {
                if (!window || window->m_closed)
                    return;
                if (refused)
                    UserPrompts::instance().error(IndexedPathCheck::refusedText({ path }, verb));
                else
                    act(path);
            });
            ticket.reset();
        });
}

std::vector<std::pair<int, int>> SearchWindow::selectedRanges() const
{
    std::vector<std::pair<int, int>> ranges;
    const int rows = m_results->rowCount();
    for (const QItemSelectionRange &range : m_resultView->selectionModel()->selection()) {
        const int first = std::max(0, range.top()), last = std::min(range.bottom(), rows - 1);
        if (first <= last)
            ranges.push_back({ first, last });
    }
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

void SearchWindow::putSelectionOnClipboard(bool cut)
{
    const std::vector<std::pair<int, int>> ranges = selectedRanges();
    qsizetype count = 0;
    for (const auto &[first, last] : ranges)
        count += last - first + 1;
    // The paths are made on a worker from a copy of the list, which shares its records
    // and texts with the window's until one of them changes: a million results go on
    // the clipboard while the window goes on.
    // Each path is checked there too, and a result that leads off its volume is left out and told.
    auto refused = std::make_shared<QStringList>();
    auto make = [list = m_results->resultlist(), ranges, count, refused, fromIndex = m_resultsFromIndex] {
        NativePathList out;
        out.ends.reserve(std::size_t(count));
        std::optional<IndexedPathCheck> check;
        if (fromIndex)
            check.emplace();
        for (const auto &[first, last] : ranges) {
            for (int row = first; row <= last; ++row) {
                if (check && check->reach(list.path(row)) == IndexedPathCheck::Reach::Elsewhere) {
                    *refused << list.path(row);
                    continue;
                }
                const std::string_view location = list.locationBytes(row);
                out.bytes.append(location.data(), qsizetype(location.size()));
                const std::string_view name = list.filenameBytes(row);
                out.append(QByteArrayView(name.data(), qsizetype(name.size())));
            }
        }
        return out;
    };
    const quint64 put = ++m_clipboardPuts;
    // What the worker makes takes a moment for many rows: the status line says so until then.
    if (count > 2000)
        m_status->setPanelText(1, QStringLiteral("正在将 %1 项放到剪贴板……").arg(count));
    QPointer<SearchWindow> window = this;
    const ClipboardFiles::Transfer transfer = cut ? ClipboardFiles::Transfer::Cut : ClipboardFiles::Transfer::Copy;
    ClipboardStore::setContentsLater(
        [make = std::move(make), transfer] { return ClipboardFiles::contentsFor(make(), transfer); },
        [window, put, cut, ranges, refused](const ClipboardContents &) {
            if (!window || put != window->m_clipboardPuts)
                return;
            // The rows are marked as the clipboard takes them, and only then.
            window->m_results->setCutRanges(cut ? ranges : std::vector<std::pair<int, int>>());
            if (window->m_status->panelText(1).startsWith(QStringLiteral("正在将")))
                window->m_status->setPanelText(1, QString());
            if (!refused->isEmpty())
                UserPrompts::instance().askLater(
                    IndexedPathCheck::refusedText(*refused, QStringLiteral("放到剪贴板")), QString(),
                    UserPrompts::Buttons::Ok, UserPrompts::Icon::Warning, [](UserPrompts::Answer) {}, window);
        });
}

// N3Click
void SearchWindow::cutSelectedResults()
{
    putSelectionOnClipboard(true);
}

// N4Click
void SearchWindow::copySelectedResults()
{
    putSelectionOnClipboard(false);
}

// N5Click
void SearchWindow::deleteSelectedResults()
{
    const std::vector<std::pair<int, int>> ranges = selectedRanges();
    if (ranges.empty() || m_preparingDelete)
        return;
    // The paths of a large selection are made on a worker; a second Delete meanwhile is the
    // same request. The rows stay: a deleted result keeps what it showed last.
    m_preparingDelete = true;
    auto ticket = std::make_shared<Workers::Ticket>(std::function<void()>());
    QPointer<SearchWindow> window = this;
    WorkerThreads::helpers().start(
        [window, ticket, ranges, list = m_results->resultlist(), fromIndex = m_resultsFromIndex]() mutable {
            QStringList paths, refused;
            std::optional<IndexedPathCheck> check;
            if (fromIndex)
                check.emplace();
            for (const auto &[first, last] : ranges) {
                for (int row = first; row <= last; ++row) {
                    QString path = list.path(row);
                    if (check && check->reach(path) == IndexedPathCheck::Reach::Elsewhere)
                        refused << std::move(path);
                    else
                        paths << std::move(path);
                }
            }
            postCall(qApp, [window, paths = std::move(paths), refused = std::move(refused)] {
                if (!window || window->m_closed)
                    return;
                window->m_preparingDelete = false;
                if (!refused.isEmpty())
                    UserPrompts::instance().error(IndexedPathCheck::refusedText(refused, QStringLiteral("删除")));
                if (!paths.isEmpty())
                    FileOperationThread::start(FileOperationKind::Delete, paths, QString(), window);
            });
            ticket.reset();
        });
}
