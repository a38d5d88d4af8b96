#include "vindle/SearchWindow.h"

#include "core/settings/AppPaths.h"
#include "core/fileops/ClipboardFiles.h"
#include "core/system/ElideText.h"
#include "core/fileops/FileOperation.h"
#include "core/fileops/FileOperationThread.h"
#include "core/system/Workers.h"
#include "core/settings/IniFile.h"
#include "core/system/Launcher.h"
#include "core/fileops/PathList.h"
#include "core/search/TextSearchThread.h"
#include "core/search/NameSearchThread.h"
#include "core/system/UserPrompts.h"
#include "core/system/VolumeMonitor.h"
#include "widgets/TStatusBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kStop = QStringLiteral("停    止");
const QString kSearch = QStringLiteral("搜    索");
const QString kOptions = QStringLiteral("----------------- 选项----------------");

template <typename W>
W *place(QWidget *parent, int left, int top, int width, int height)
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

constexpr int MountRole = Qt::UserRole;
constexpr int LabelRole = Qt::UserRole + 1;

// A row of the drive list: a long mount point gives way in its middle, so the
// label stays in sight, and no row is wider than the list.
class DriveRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString shownText(QStyleOptionViewItem option, const QModelIndex &index) const
    {
        initStyleOption(&option, index);
        return option.text;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            size.setWidth(view->viewport()->width());
        return size;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QWidget *widget = option->widget;
        const QStyle *style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const int room = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget).width() - 2 * margin;
        const QFontMetrics metrics(option->font);
        option->text = ElideText::keepingEnds(QString(), index.data(MountRole).toString(),
            QLatin1Char('(') + index.data(LabelRole).toString() + QLatin1Char(')'), room,
            [&metrics](const QString &t) { return metrics.horizontalAdvance(t); });
    }
};

QString driveIconName(const Volume &volume)
{
    if (volume.network)
        return QStringLiteral("network-server");
    return volume.removable ? QStringLiteral("drive-removable-media") : QStringLiteral("drive-harddisk");
}

} // namespace

SearchWindow::SearchWindow(VolumeSource volumes, QWidget *parent)
    : QMainWindow(parent)
    , m_volumes(std::move(volumes))
{
    setWindowTitle(QStringLiteral("搜索"));
    buildControls();
    FormCreate();
}

SearchWindow::~SearchWindow()
{
    if (!m_closed)
        FormClose();
    // The children outlive this part of the window: they must not call back into it.
    for (QObject *watched : {static_cast<QObject *>(Edit1), static_cast<QObject *>(Edit2),
                             static_cast<QObject *>(ListView1), static_cast<QObject *>(ListView1->viewport())})
        watched->removeEventFilter(this);
    disconnect(ListView1->verticalScrollBar(), nullptr, this, nullptr);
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

    Panel1 = new QWidget(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(217);
    row->addWidget(Panel1);

    GroupBox1 = place<QGroupBox>(Panel1, 18, 16, 193, 353);
    GroupBox1->setTitle(QStringLiteral("搜索文件"));
    Edit1 = place<QLineEdit>(GroupBox1, 14, 32, 161, 21);
    Label2 = label(GroupBox1, 16, 59, kOptions);
    CheckBox4 = place<QCheckBox>(GroupBox1, 16, 78, 97, 17);
    CheckBox4->setText(QStringLiteral("区分大小写"));
    Label1 = label(GroupBox1, 16, 104, QStringLiteral("磁盘列表："));
    CheckBox1 = place<QCheckBox>(GroupBox1, 123, 103, 52, 17);
    CheckBox1->setText(QStringLiteral("全选"));
    CheckBox1->setChecked(true);
    ListView2 = place<QListWidget>(GroupBox1, 16, 126, 161, 190);
    ListView2->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView2->setIconSize(QSize(16, 16));
    // One column as wide as the list: captions are fitted, never scrolled to.
    ListView2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListView2->setResizeMode(QListView::Adjust);
    ListView2->setItemDelegate(new DriveRowDelegate(ListView2));
    Button4 = place<QPushButton>(GroupBox1, 19, 322, 75, 25);
    Button4->setText(kStop);
    Button1 = place<QPushButton>(GroupBox1, 100, 322, 75, 25);
    Button1->setText(kSearch);
    Button1->setDefault(true);

    GroupBox2 = place<QGroupBox>(Panel1, 18, 375, 193, 176);
    GroupBox2->setTitle(QStringLiteral("搜索文本"));
    Edit2 = place<QLineEdit>(GroupBox2, 16, 18, 161, 21);
    Label3 = label(GroupBox2, 20, 45, kOptions);
    Label4 = label(GroupBox2, 20, 67, QStringLiteral("不大于：                 MB的文件"));
    Edit4 = place<QLineEdit>(GroupBox2, 74, 64, 39, 21);
    Edit4->setText(QStringLiteral("10"));
    CheckBox2 = place<QCheckBox>(GroupBox2, 16, 86, 155, 29);
    CheckBox2->setText(QStringLiteral("指定格式"));
    CheckBox2->setChecked(true);
    Edit3 = place<QLineEdit>(GroupBox2, 16, 115, 159, 21);
    Edit3->setText(QStringLiteral(".txt|.bat|.ini|.pas"));
    Button3 = place<QPushButton>(GroupBox2, 19, 142, 75, 25);
    Button3->setText(kStop);
    Button2 = place<QPushButton>(GroupBox2, 100, 142, 75, 25);
    Button2->setText(kSearch);

    m_results = new ResultListModel(this);
    ListView1 = new QTableView(client);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(m_results);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setShowGrid(false);
    ListView1->setWordWrap(false);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->verticalHeader()->hide();
    // Fixed row heights keep a list of hundreds of thousands of rows cheap.
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListView1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    ListView1->horizontalHeader()->setHighlightSections(false);
    ListView1->horizontalHeader()->setStretchLastSection(false);
    const int widths[] = {250, 250, 80, 100};
    for (int i = 0; i < 4; ++i)
        ListView1->setColumnWidth(i, widths[i]);
    row->addWidget(ListView1, 1);

    StatusBar1 = new TStatusBar(client);
    // 200 pixels, or what the longest count text takes in this font: CJK glyphs are
    // wider than the 200 pixels were meant for.
    const QFontMetrics metrics(StatusBar1->font());
    const int countWidth = metrics.horizontalAdvance(SearchTexts::nameSearchDone(9999999)) + 12;
    StatusBar1->setPanelWidths({std::max(200, countWidth), 500});
    column->addWidget(StatusBar1);

    PopupMenu1 = new QMenu(this);
    N1 = PopupMenu1->addAction(QStringLiteral("打开所在文件夹"));
    PopupMenu1->addSeparator();
    N3 = PopupMenu1->addAction(QStringLiteral("剪          切"));
    N4 = PopupMenu1->addAction(QStringLiteral("复          制"));
    N5 = PopupMenu1->addAction(QStringLiteral("删          除"));

    connect(CheckBox1, &QCheckBox::clicked, this, &SearchWindow::CheckBox1Click);
    connect(Button1, &QPushButton::clicked, this, &SearchWindow::Button1Click);
    connect(Button4, &QPushButton::clicked, this, &SearchWindow::Button4Click);
    connect(Button2, &QPushButton::clicked, this, &SearchWindow::Button2Click);
    m_chooseFolder = [](QWidget *owner) {
        return QFileDialog::getExistingDirectory(owner, QStringLiteral("请选择存放路径："), QString(),
                                                 QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
    };
    connect(Button3, &QPushButton::clicked, this, &SearchWindow::Button3Click);
    connect(ListView1, &QTableView::doubleClicked, this, &SearchWindow::ListView1DblClick);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at)); });
    connect(N1, &QAction::triggered, this, &SearchWindow::N1Click);
    connect(N3, &QAction::triggered, this, &SearchWindow::N3Click);
    connect(N4, &QAction::triggered, this, &SearchWindow::N4Click);
    connect(N5, &QAction::triggered, this, &SearchWindow::N5Click);

    // Enter anywhere in the window presses the name search's button, as a default button does.
    for (QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &SearchWindow::Button1Click);
    }

    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    ListView1->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);
    connect(ListView1->verticalScrollBar(), &QScrollBar::valueChanged, this, &SearchWindow::scheduleHint);
    connect(m_results, &QAbstractItemModel::rowsInserted, this, &SearchWindow::scheduleHint);
    connect(m_results, &QAbstractItemModel::modelReset, this, &SearchWindow::scheduleHint);

    resize(907, 577);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void SearchWindow::FormCreate()
{
    FillDriveList();
    if (!m_volumes) {
        m_monitor = new VolumeMonitor(this);
        // A volume that comes or goes refills the list, every row checked again.
        connect(m_monitor, &VolumeMonitor::volumesChanged, this, &SearchWindow::FillDriveList);
    }
    IniFile conf(AppPaths::confIni());
    Edit3->setText(conf.readString(QStringLiteral("seach"), QStringLiteral("seachtype"), QString()));
}

void SearchWindow::FormClose()
{
    m_closed = true;
    stopSearches();
    // Stopped workers end before their next hit or file; waiting here keeps them
    // from outliving the window at exit.
    if (m_nameThread)
        m_nameThread->wait(5000);
    if (m_textThread)
        m_textThread->wait(5000);
    clearResults();
    IniFile conf(AppPaths::confIni());
    if (!conf.writeString(QStringLiteral("seach"), QStringLiteral("seachtype"), Edit3->text()))
        UserPrompts::instance().error(QStringLiteral("设置未能保存。\n%1").arg(conf.lastError()));
}

void SearchWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) {
        Edit1->setFocus();
        Edit1->selectAll();
    }
    scheduleHint();
}

void SearchWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closed)
        FormClose();
    QMainWindow::closeEvent(event);
}

bool SearchWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1) {
        if (event->type() == QEvent::MouseButtonRelease)
            Edit1Click();
        else if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, Edit1, &QLineEdit::selectAll);
    } else if (watched == Edit2 && event->type() == QEvent::MouseButtonRelease) {
        Edit2Click();
    } else if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool control = key->modifiers() == Qt::ControlModifier;
        if (control && key->key() == Qt::Key_A) {
            selectAllResults();
            return true;
        }
        if (control && key->key() == Qt::Key_C) {
            N4Click();
            return true;
        }
        if (control && key->key() == Qt::Key_X) {
            N3Click();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            N5Click();
            return true;
        }
    } else if (watched == ListView1->viewport() && event->type() == QEvent::Resize) {
        scheduleHint();
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- drive list

void SearchWindow::FillDriveList()
{
    ListView2->clear();
    const std::vector<Volume> volumes = m_volumes ? m_volumes() : VolumeList::current();
    for (const Volume &volume : volumes) {
        auto *item = new QListWidgetItem(volume.mountPoint + QLatin1Char('(') + volume.label + QLatin1Char(')'));
        item->setData(MountRole, volume.mountPoint);
        item->setData(LabelRole, volume.label);
        item->setToolTip(item->text());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setIcon(QIcon::fromTheme(driveIconName(volume)));
        ListView2->addItem(item);
    }
}

QString SearchWindow::shownDriveCaption(int row) const
{
    QListWidgetItem *item = ListView2->item(row);
    auto *delegate = static_cast<DriveRowDelegate *>(ListView2->itemDelegate());
    if (!item)
        return QString();
    QStyleOptionViewItem option;
    option.initFrom(ListView2->viewport());
    option.widget = ListView2;
    option.font = ListView2->font();
    option.rect = ListView2->visualItemRect(item);
    option.decorationSize = ListView2->iconSize();
    return delegate->shownText(option, ListView2->indexFromItem(item));
}

QStringList SearchWindow::driveMountPoints() const
{
    QStringList points;
    for (int i = 0; i < ListView2->count(); ++i)
        points << ListView2->item(i)->data(Qt::UserRole).toString();
    return points;
}

void SearchWindow::CheckBox1Click()
{
    const bool all = CheckBox1->isChecked();
    for (int i = 0; i < ListView2->count(); ++i)
        ListView2->item(i)->setCheckState(all ? Qt::Checked : Qt::Unchecked);
    if (!all)
        clearResults();
}

// ---------------------------------------------------------------- searches

bool SearchWindow::nameSearchRunning() const
{
    return m_nameThread && !m_nameThread->stopRequested() && !m_nameThread->isFinished();
}

bool SearchWindow::textSearchRunning() const
{
    return m_textThread && !m_textThread->stopRequested() && !m_textThread->isFinished();
}

void SearchWindow::stopSearches()
{
    Button4Click();
    Button3Click();
}

void SearchWindow::Button1Click()
{
    if (Edit1->text().isEmpty())
        return;
    stopSearches();
    NameQuery query;
    query.text = Edit1->text();
    query.caseSensitive = CheckBox4->isChecked();
    for (int i = 0; i < ListView2->count(); ++i) {
        if (ListView2->item(i)->checkState() == Qt::Checked)
            query.mountPoints << ListView2->item(i)->data(Qt::UserRole).toString();
    }
    query.indexFolder = AppPaths::indexFolder();
    resultcount = 0;
    auto *thread = new NameSearchThread(query);
    m_nameThread = thread;
    // Whatever a stopped worker still had queued is dropped here.
    auto current = [this, thread] { return m_nameThread == thread && !thread->stopRequested(); };
    connect(thread, &NameSearchThread::beginning, this, [this, current] {
        if (current())
            clearResults();
    });
    connect(thread, &NameSearchThread::found, this, [this, current](const ResultList &batch) {
        if (!current())
            return;
        m_results->append(batch);
        resultcount += batch.size();
    });
    connect(thread, &NameSearchThread::searchFinished, this, [this, current](qsizetype) {
        if (!current())
            return;
        StatusBar1->setPanelText(0, SearchTexts::nameSearchDone(m_results->resultlist().size()));
        StatusBar1->setPanelText(1, QString());
        Edit1->selectAll();
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    Workers::track(thread, [thread] { thread->stop(); });
    thread->start();
    StatusBar1->setPanelText(0, SearchTexts::searching());
}

void SearchWindow::Button4Click()
{
    if (m_nameThread)
        m_nameThread->stop();
}

void SearchWindow::Button2Click()
{
    const QString folder = m_chooseFolder(this);
    if (folder.isEmpty() || Edit2->text().isEmpty() || !QFileInfo(folder).isDir())
        return;
    stopSearches();
    if (!parseSizeLimit(Edit4->text(), sizelimit)) {
        UserPrompts::instance().error(sizeLimitError(Edit4->text()));
        return;
    }
    resultcount = 0;
    const QString extensions = CheckBox2->isChecked() ? Edit3->text() : QStringLiteral(".*");
    auto *thread = new TextSearchThread(folder, Edit2->text(), extensions, sizelimit);
    m_textThread = thread;
    // Whatever a stopped worker still had queued is dropped here.
    auto current = [this, thread] { return m_textThread == thread && !thread->stopRequested(); };
    connect(thread, &TextSearchThread::beginning, this, [this, current] {
        if (current())
            clearResults();
    });
    connect(thread, &TextSearchThread::examining, this, [this, current](const QString &path) {
        if (current())
            StatusBar1->setPanelText(1, TextSearch::examiningText(path));
    });
    connect(thread, &TextSearchThread::found, this, [this, current](const QString &filename, const QString &location) {
        if (current())
            addResult(filename, location);
    });
    connect(thread, &TextSearchThread::searchFinished, this, [this, current] {
        if (!current())
            return;
        StatusBar1->setPanelText(0, TextSearch::doneText(m_results->resultlist().size()));
        StatusBar1->setPanelText(1, QString());
        Edit3->selectAll();
    });
    Workers::track(thread, [thread] { thread->stop(); });
    thread->start();
    Edit2->selectAll();
    StatusBar1->setPanelText(0, SearchTexts::searching());
}

void SearchWindow::Button3Click()
{
    if (m_textThread)
        m_textThread->stop();
}

void SearchWindow::addResult(const QString &filename, const QString &location)
{
    m_results->append(location, filename);
    ++resultcount;
}

void SearchWindow::clearResults()
{
    m_results->clear();
}

void SearchWindow::setStatusText(int panel, const QString &text)
{
    StatusBar1->setPanelText(panel, text);
}

void SearchWindow::Edit1Click()
{
    Edit1->selectAll();
}

void SearchWindow::Edit2Click()
{
    // The clicked box's own text, so a second search text replaces the first at once.
    Edit2->selectAll();
}

// ---------------------------------------------------------------- result list

void SearchWindow::scheduleHint()
{
    if (m_hintScheduled)
        return;
    m_hintScheduled = true;
    QTimer::singleShot(0, this, &SearchWindow::hintVisibleRows);
}

void SearchWindow::hintVisibleRows()
{
    m_hintScheduled = false;
    const int rows = m_results->rowCount();
    if (rows == 0 || !ListView1->isVisible())
        return;
    const int first = ListView1->rowAt(0);
    if (first < 0)
        return;
    int last = ListView1->rowAt(ListView1->viewport()->height() - 1);
    if (last < 0)
        last = rows - 1;
    m_results->ListView1DataHint(first, last);
}

QStringList SearchWindow::selectedPaths() const
{
    QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList paths;
    paths.reserve(rows.size());
    for (const QModelIndex &index : rows)
        paths << m_results->resultlist().path(index.row());
    return paths;
}

void SearchWindow::selectAllResults()
{
    ListView1->selectAll();
}

void SearchWindow::ListView1DblClick()
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    const QString &path = paths.first();
    if (QFileInfo(path).isDir())
        Launcher::instance().openFolder(path);
    else
        Launcher::instance().openFile(path);
}

void SearchWindow::N1Click()
{
    QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    int first = rows.first().row();
    for (const QModelIndex &index : rows)
        first = std::min(first, index.row());
    Launcher::instance().openFolder(m_results->resultlist().location(first));
}

void SearchWindow::N3Click()
{
    PutFilesOnClipboard(PathList::fromPaths(selectedPaths()), true);
    QList<int> rows;
    for (const QModelIndex &index : ListView1->selectionModel()->selectedRows())
        rows << index.row();
    m_results->setCutRows(rows);
}

void SearchWindow::N4Click()
{
    PutFilesOnClipboard(PathList::fromPaths(selectedPaths()), false);
    m_results->setCutRows({});
}

void SearchWindow::N5Click()
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    // The rows stay: a deleted result keeps what it showed last.
    FileOperationThread::start(FileOperationKind::Delete, paths, QString(), this);
}
