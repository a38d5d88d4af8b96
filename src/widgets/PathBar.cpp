#include "widgets/PathBar.h"

#include "core/system/DirectoryReader.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/PathParts.h"
#include "core/navigation/PathBarModel.h"
#include "core/settings/ShareWidths.h"
#include "core/navigation/UserHome.h"
#include "core/system/Workers.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QToolTip>
#include <QTreeWidget>

namespace {

constexpr int BarHeight = 18;
const char TagProperty[] = "Tag";

int sumOf(const std::vector<int> &widths)
{
    int sum = 0;
    for (int w : widths)
        sum += w;
    return sum;
}

// A segment that can be narrower than its text: it shows the text elided in
// the middle, so the end of a name and its "/" stay in sight.
class SegmentLabel final : public QLabel
{
public:
    using QLabel::QLabel;

    QString shownText() const { return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width()); }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        style()->drawItemText(
            &painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
    }
};

} // namespace

PathBar::PathBar(QWidget *dropListHost, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PathBar"));
    setFixedHeight(BarHeight);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    Button1 = new QPushButton(QStringLiteral(".."), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(22, 16);
    Button1->setFocusPolicy(Qt::NoFocus);
    row->addWidget(Button1, 0, Qt::AlignVCenter);
    connect(Button1, &QPushButton::clicked, this, &PathBar::dropListRequested);

    Panel10 = new QWidget(this);
    Panel10->setObjectName(QStringLiteral("Panel10"));
    Panel10->setContextMenuPolicy(Qt::CustomContextMenu);
    // The bar takes what the row gives it and asks for nothing: the segments are
    // placed by hand (placeSegments), never by a layout that would widen the window.
    Panel10->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Panel10->installEventFilter(this);
    row->addWidget(Panel10, 1);
    for (int tag = 0; tag < SegmentCount; ++tag) {
        auto *label = new SegmentLabel(Panel10);
        label->setObjectName(QStringLiteral("Label%1").arg(tag + 2));
        label->setProperty(TagProperty, tag);
        // Folder names are shown as they are, never read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setCursor(Qt::PointingHandCursor);
        label->setVisible(false);
        label->installEventFilter(this);
        m_labels.append(label);
        setSegmentColour(tag, Qt::black);
    }

    PathEdit = new QLineEdit(this);
    PathEdit->setObjectName(QStringLiteral("PathEdit"));
    PathEdit->setFixedHeight(BarHeight);
    PathEdit->setFrame(false);
    PathEdit->setPlaceholderText(QStringLiteral("输入路径，按 Enter 打开，按 Tab 补全文件夹名，按 Esc 取消"));
    PathEdit->hide();
    PathEdit->installEventFilter(this);
    row->addWidget(PathEdit, 1);
    connect(PathEdit, &QLineEdit::returnPressed, this,
        [this] {
            // The field shows names as the bar does: what was left of them keeps their bytes, and
            // escapes typed or completed are read back, so a folder not named in text is reached.
            emit pathEntered(PathEdit->text() == m_startText ? shownPath()
                                                             : NameDisplay::fromEdited(shownPath(), PathEdit->text()));
        });
    connect(PathEdit, &QLineEdit::textEdited, this, [this] {
        m_cycle.clear();
        if (!m_editMessage.isEmpty()) {
            m_editMessage.clear();
            QToolTip::hideText();
        }
    });

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    N1 = PopupMenu2->addAction(QStringLiteral("复制路径"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PopupMenu2->addAction(QStringLiteral("粘贴路径"));
    N2->setObjectName(QStringLiteral("N2"));
    connect(N1, &QAction::triggered, this, &PathBar::copyPathRequested);
    connect(N2, &QAction::triggered, this, &PathBar::pastePathRequested);
    connect(Panel10, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &pos) { PopupMenu2->popup(Panel10->mapToGlobal(pos)); });

    ListView1 = new QTreeWidget(dropListHost ? dropListHost : this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setFixedSize(310, 209);
    ListView1->setColumnCount(1);
    ListView1->setHeaderHidden(true);
    ListView1->header()->setStretchLastSection(false);
    ListView1->setColumnWidth(0, 275);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setTextElideMode(Qt::ElideNone);
    ListView1->hide();
    ListView1->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);
}

void PathBar::ShowPathBar(const QString &path)
{
    const QStringList captions = PathBarModel::segments(path);
    m_captions = captions;
    for (int tag = 0; tag < SegmentCount; ++tag) {
        QLabel *label = m_labels[tag];
        // Shown readably; the segment still stands for the folder's real name.
        label->setText(NameDisplay::shown(captions[tag]));
        // An empty segment takes no room.
        label->setVisible(!captions[tag].isEmpty());
    }
    placeSegments();
}

void PathBar::placeSegments()
{
    std::vector<int> wanted;
    int last = -1;
    for (int tag = 0; tag < SegmentCount; ++tag) {
        const bool shown = m_labels[tag]->isVisibleTo(Panel10);
        wanted.push_back(shown ? m_labels[tag]->sizeHint().width() : 0);
        if (shown)
            last = tag;
    }
    // The folder shown keeps up to a third of the bar; the levels above it share the rest.
    const int room = Panel10->width();
    const int lastWidth = last > 0 ? std::min(wanted[size_t(last)], room / 3) : 0;
    if (last > 0)
        wanted[size_t(last)] = 0;
    std::vector<int> widths = shareWidths(wanted, room - lastWidth);
    if (last > 0)
        widths[size_t(last)]
            = std::min(lastWidth + std::max(0, room - lastWidth - sumOf(widths)), m_labels[last]->sizeHint().width());
    int x = 0;
    for (int tag = 0; tag < SegmentCount; ++tag) {
        m_labels[tag]->setGeometry(x, 0, widths[size_t(tag)], Panel10->height());
        x += widths[size_t(tag)];
    }
}

QString PathBar::shownText(int tag) const
{
    const auto *label = static_cast<const SegmentLabel *>(segment(tag));
    return label ? label->shownText() : QString();
}

QLabel *PathBar::segment(int tag) const
{
    return tag >= 0 && tag < SegmentCount ? m_labels[tag] : nullptr;
}

QString PathBar::levelText(int tag) const
{
    QStringList captions = m_captions;
    while (captions.size() < SegmentCount)
        captions.append(QString());
    return PathBarModel::levelText(captions, tag);
}

QString PathBar::shownPath() const
{
    return levelText(SegmentCount - 1);
}

void PathBar::showDropList(const QStringList &historyOldestFirst, const QPoint &topLeft)
{
    ListView1->clear();
    QList<QTreeWidgetItem *> rows;
    for (auto it = historyOldestFirst.crbegin(); it != historyOldestFirst.crend(); ++it)
        rows.append(new QTreeWidgetItem(QStringList { NameDisplay::shown(*it) }));
    ListView1->addTopLevelItems(rows);
    ListView1->clearSelection();
    ListView1->setCurrentItem(nullptr);
    ListView1->move(topLeft);
    ListView1->show();
    ListView1->raise();
}

void PathBar::setFolders(const QString &home, const QString &shown)
{
    m_home = home;
    m_shownFolder = shown;
}

void PathBar::startEditing()
{
    m_startText = NameDisplay::shown(shownPath());
    PathEdit->setText(m_startText);
    m_editMessage.clear();
    m_cycle.clear();
    Panel10->hide();
    PathEdit->show();
    PathEdit->selectAll();
    PathEdit->setFocus(Qt::ShortcutFocusReason);
}

void PathBar::stopEditing()
{
    if (!isEditing())
        return;
    QToolTip::hideText();
    m_editMessage.clear();
    PathEdit->hide();
    Panel10->show();
    placeSegments();
}

bool PathBar::isEditing() const
{
    return PathEdit->isVisibleTo(this);
}

void PathBar::showEditMessage(const QString &message)
{
    m_editMessage = message;
    QToolTip::showText(PathEdit->mapToGlobal(QPoint(0, PathEdit->height())), message, PathEdit);
    PathEdit->setFocus(Qt::OtherFocusReason);
}

void PathBar::completeFolderName()
{
    const QString typed = PathEdit->text();
    if (!m_cycle.isEmpty() && typed == m_cycled) {
        // Tab again: the next of the matches.
        m_cycleAt = (m_cycleAt + 1) % int(m_cycle.size());
        const QString head = typed.left(typed.lastIndexOf(QLatin1Char('/'), typed.size() - 2) + 1);
        m_cycled = head + m_cycle[m_cycleAt] + QLatin1Char('/');
        PathEdit->setText(m_cycled);
        return;
    }
    const qsizetype slash = typed.lastIndexOf(QLatin1Char('/'));
    // The folder is found ("~name" asks the user database) and read on a worker; the field
    // takes the completion if nothing was typed meanwhile.
    QPointer<PathBar> bar(this);
    QThread *worker = QThread::create([bar, slash, typed, home = m_home, shown = m_shownFolder] {
        QStringList names;
        const auto post = [&] {
            QMetaObject::invokeMethod(
                qApp,
                [bar, typed, names] {
                    if (bar)
                        bar->applyCompletion(typed, names);
                },
                Qt::QueuedConnection);
        };
        if (slash < 0 && typed.startsWith(QLatin1Char('~'))) {
            // "~" or "~name" alone: the home it names is the one match, completed with its "/".
            const QString folder = PathBarModel::resolveTyped(typed, home, shown, UserHome::of);
            if (folder.startsWith(QLatin1Char('/')) && DirectoryReader::isFolder(FileName::encode(folder)))
                names << typed;
            post();
            return;
        }
        // A name without a "/" is completed in the folder shown.
        const QString folder
            = slash < 0 ? shown : PathBarModel::resolveTyped(typed.left(slash + 1), home, shown, UserHome::of);
        if (!folder.startsWith(QLatin1Char('/')))
            return;
        std::vector<DirectoryEntry> entries;
        DirectoryReader::list(FileName::encode(folder), entries);
        const QByteArray prefix = PathParts::withFinalSlash(FileName::encode(folder));
        for (const DirectoryEntry &e : entries) {
            const QByteArray path = prefix + e.name;
            if (e.type == DirectoryEntry::Type::Folder
                || (e.type == DirectoryEntry::Type::FolderLink && DirectoryReader::isFolder(path)))
                names << FileName::decode(e.name);
        }
        post();
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    Workers::track(worker, {});
    worker->start();
}

void PathBar::applyCompletion(const QString &typed, const QStringList &folderNames)
{
    if (!isEditing() || PathEdit->text() != typed)
        return;
    // Completed in the names as they are shown; the text is read back as typed.
    QStringList shownNames;
    for (const QString &n : folderNames)
        shownNames << NameDisplay::shown(n);
    QStringList matches;
    const QString completed = PathBarModel::completeTyped(typed, shownNames, &matches);
    if (matches.isEmpty()) {
        QApplication::beep();
        return;
    }
    PathEdit->setText(completed);
    if (matches.size() > 1 && completed == typed) {
        // Nothing more in common: each Tab from now on shows the next one.
        m_cycle = matches;
        m_cycleAt = 0;
        m_cycled = typed.left(typed.lastIndexOf(QLatin1Char('/')) + 1) + matches.front() + QLatin1Char('/');
        PathEdit->setText(m_cycled);
    } else {
        m_cycle.clear();
    }
}

bool PathBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PathEdit) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
                completeFolderName();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                stopEditing();
                emit editingCancelled();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // A message box about the text takes the focus for a moment; the field stays then.
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && m_editMessage.isEmpty())
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (!PathEdit->hasFocus())
                            stopEditing();
                    },
                    Qt::QueuedConnection);
        }
        return false;
    }
    if (watched == Panel10) {
        if (event->type() == QEvent::Resize)
            placeSegments();
        // A click beside the segments opens the path as text.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            QWidget *under = Panel10->childAt(at);
            if (!under || !under->isVisible())
                startEditing();
        }
        return false;
    }
    if (ListView1 && watched == ListView1) {
        if (event->type() == QEvent::Enter)
            ListView1->setFocus(Qt::MouseFocusReason);
        else if (event->type() == QEvent::Leave)
            ListView1->hide();
        return false;
    }
    if (ListView1 && watched == ListView1->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton)
                ListView1Click(mouse->position().toPoint());
        }
        return false;
    }

    auto *label = qobject_cast<QLabel *>(watched);
    const int tag = label ? m_labels.indexOf(label) : -1;
    if (tag < 0)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        Label10MouseEnter(tag);
        break;
    case QEvent::Leave:
        Label10MouseLeave(tag);
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
            && label->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
            emit segmentClicked(tag);
        break;
    default:
        break;
    }
    return false;
}

void PathBar::Label10MouseEnter(int tag)
{
    if (m_labels[tag]->text().isEmpty())
        return;
    for (int k = 0; k <= tag; ++k)
        setSegmentColour(k, Qt::red);
}

void PathBar::Label10MouseLeave(int tag)
{
    for (int k = 0; k <= tag; ++k)
        setSegmentColour(k, Qt::black);
}

void PathBar::ListView1Click(const QPoint &viewportPos)
{
    const int rows = ListView1->topLevelItemCount();
    QTreeWidgetItem *item = ListView1->itemAt(viewportPos);
    const int row = item ? ListView1->indexOfTopLevelItem(item) : -1;
    ListView1->hide();
    if (row >= 0)
        emit historyEntryChosen(rows - row - 1);
}

void PathBar::setSegmentColour(int tag, const QColor &colour)
{
    QLabel *label = m_labels[tag];
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}
