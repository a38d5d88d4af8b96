#include "core/system/PostedCall.h"
#include "tarnwick/MainWindow.h"

#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/ClipboardStore.h"
#include "core/fileops/FileSystemOps.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/TShellFolder.h"
#include "core/navigation/PathBarModel.h"
#include "core/navigation/TabCaption.h"
#include "core/navigation/TypedPath.h"
#include "core/system/DirectoryReader.h"
#include "core/system/RemotePlaces.h"
#include "core/system/UserPrompts.h"
#include "core/system/VolumeList.h"
#include "core/system/Workers.h"
#include "widgets/Announcer.h"
#include "widgets/PathBar.h"
#include "widgets/TShellListView.h"
#include "widgets/TTabControl.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabBar>
#include <QTextEdit>
#include <QThread>
#include <memory>

namespace {

// The display path of a history entry: a virtual folder by its shown name.
// Null when the shell can no longer parse the entry.
std::optional<QString> displayPathOf(const QString &entry)
{
    if (!ClassIds::isVirtual(entry)) {
        // A remote place by its address, not by the FUSE folder that shows it.
        const QString address = RemotePlaces::addressOf(entry, RemotePlaces::places());
        return address.isEmpty() ? entry : address;
    }
    QString error;
    std::unique_ptr<TShellFolder> item(MakeRootItem(entry, &error));
    if (!item)
        return std::nullopt;
    return item->ShownName();
}

} // namespace

// The tab control's events that the main window handles, passed on by name.
class MainWindow::TabBarEvents final : public QObject
{
public:
    explicit TabBarEvents(MainWindow *form)
        : QObject(form)
        , m_form(form)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
            // The list beside it gets its new width later in the same layout pass.
            QMetaObject::invokeMethod(m_form, &MainWindow::fitTabWidths, Qt::QueuedConnection);
            break;
        case QEvent::MouseMove:
            m_form->showTabTip(static_cast<QMouseEvent *>(event)->position().toPoint());
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (m_form->acceptsTabDrop(drag->source())
                || (MainWindow::isOutsideDrop(drag) && m_form->m_tabs->tabAt(drag->position().toPoint()) >= 0)) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (MainWindow::isOutsideDrop(drop) && !m_form->acceptsTabDrop(drop->source())) {
                const int tab = m_form->m_tabs->tabAt(drop->position().toPoint());
                if (!TabHistory::validTab(tab))
                    return true;
                const QByteArray uriList = drop->mimeData()->data(ClipboardFiles::uriListFormat);
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                QMetaObject::invokeMethod(
                    m_form, [form = m_form, tab, uriList] { form->dropFromOutsideOnTab(tab, uriList); },
                    Qt::QueuedConnection);
                return true;
            }
            if (!m_form->acceptsTabDrop(drop->source()))
                return true;
            // The items travel through the clipboard, never through the drag itself.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // The question waits until the drag has ended.
            const QPoint at = drop->position().toPoint();
            QMetaObject::invokeMethod(
                m_form, [form = m_form, at] { form->dropOnTab(at); }, Qt::QueuedConnection);
            return true;
        }
        default:
            break;
        }
        return false;
    }

private:
    MainWindow *m_form;
};

// The mouse's back and forward buttons, anywhere over the main window.
class MainWindow::MouseHistoryButtons final : public QObject
{
public:
    explicit MouseHistoryButtons(MainWindow *form)
        : QObject(form)
        , m_form(form)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (button != Qt::BackButton && button != Qt::ForwardButton)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_form)
            return false;
        if (button == Qt::BackButton)
            m_form->goBack();
        else
            m_form->goForward();
        return true;
    }

private:
    MainWindow *m_form;
};

void MainWindow::setUpTabs()
{
    m_pathBar = new PathBar(this, m_pathRow);
    m_pathRowLayout->addWidget(m_pathBar);
    connect(m_pathBar, &PathBar::segmentClicked, this, &MainWindow::openPathLevel);
    connect(m_pathBar, &PathBar::dropListRequested, this, &MainWindow::showHistoryList);
    connect(m_pathBar, &PathBar::historyEntryChosen, this, &MainWindow::openHistoryEntry);
    connect(m_pathBar, &PathBar::copyPathRequested, this, &MainWindow::copyShownPath);
    connect(m_pathBar, &PathBar::pastePathRequested, this, &MainWindow::openPathFromClipboard);
    connect(m_pathBar, &PathBar::pathEntered, this, &MainWindow::openTypedPath);
    connect(m_pathBar, &PathBar::pathEdited, this, [this] { ++m_pathLookup; });
    connect(m_pathBar, &PathBar::editingCancelled, this, [this] { m_list->currentView()->setFocus(); });

    m_tabs->setMouseTracking(true);
    m_tabs->setAcceptDrops(true);
    m_tabs->installEventFilter(new TabBarEvents(this));

    // The keys every file manager has, on the same commands as the buttons.
    auto bind = [this](const QKeySequence &keys, auto slot) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(kMainWindowKeys);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    bind(QKeySequence(Qt::ALT | Qt::Key_Left), &MainWindow::goBack);
    bind(QKeySequence(Qt::ALT | Qt::Key_Right), &MainWindow::goForward);
    bind(QKeySequence(Qt::ALT | Qt::Key_Up), &MainWindow::goUp);
    auto next = [this] { selectTab((currentTab() + 1) % TabHistory::TabCount); };
    auto previous = [this] { selectTab((currentTab() + TabHistory::TabCount - 1) % TabHistory::TabCount); };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Tab), next);
    bind(QKeySequence(Qt::CTRL | Qt::Key_PageDown), next);
    bind(QKeySequence(Qt::CTRL | Qt::Key_PageUp), previous);
    // One sequence only: an X keyboard's Ctrl+Shift+Tab matches both Ctrl+Shift+Tab and
    // Ctrl+Backtab, and a press that two shortcuts match does nothing.
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), previous);
    for (int t = 0; t < TabHistory::TabCount; ++t)
        bind(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + t)), [this, t] { selectTab(t); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_L), &MainWindow::editPath);
    bind(QKeySequence(Qt::CTRL | Qt::Key_H), &MainWindow::toggleHiddenItems);
    qApp->installEventFilter(new MouseHistoryButtons(this));
}

bool MainWindow::textFieldHasFocus() const
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus->window() != this)
        return false;
    if (auto *combo = qobject_cast<QComboBox *>(focus))
        return combo->isEditable();
    return qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus)
        || qobject_cast<QAbstractSpinBox *>(focus);
}

void MainWindow::editPath()
{
    m_pathBar->setFolders(QDir::homePath(), m_list->Root());
    m_pathBar->startEditing();
}

void MainWindow::openTypedPath(const QString &text)
{
    // An address of a remote place is mounted through GIO (asking for a password as it must),
    // then shown through its local folder.
    if (RemotePlaces::isRemoteAddress(text)) {
        const quint64 ticket = ++m_pathLookup;
        QPointer<MainWindow> form(this);
        m_pathBar->showEditMessage(QStringLiteral("正在连接到“%1”…").arg(text.trimmed()));
        openRemoteAddress(text.trimmed(), [form, ticket, text](bool shown, const QString &message) {
            if (!form)
                return;
            const bool current = ticket == form->m_pathLookup && form->m_pathBar->isEditing();
            // Whatever the end, the bar goes back to name the folder the list shows: a typed
            // address left standing over another place's files reads as that place. What went
            // wrong is said where it stays, not in a tip that a mouse move takes away.
            if (current) {
                form->m_pathBar->stopEditing();
                form->m_list->currentView()->setFocus();
            }
            if (shown)
                return;
            if (!message.isEmpty())
                UserPrompts::instance().askLater(
                    message, QString(), UserPrompts::Buttons::Ok, UserPrompts::Icon::Error, {}, form);
            else if (current)
                form->m_list->showNotice(QStringLiteral("已取消连接到“%1”。").arg(text.trimmed()));
        });
        return;
    }
    // Whether the text names a folder is asked on a worker: a name on a volume that went away,
    // or a "~name" that asks a directory server, may take long.
    const quint64 ticket = ++m_pathLookup;
    QPointer<MainWindow> form(this);
    QThread *worker = QThread::create([form, ticket, text, home = QDir::homePath(), shown = m_list->Root()] {
        const TypedPath::Target target = TypedPath::lookUp(text, home, shown);
        postCall(qApp, [form, ticket, text, target] {
            if (!form || ticket != form->m_pathLookup || !form->m_pathBar->isEditing())
                return; // typed on, left the field, or pressed Return again since
            if (target.kind != TypedPath::Kind::Folder) {
                form->m_pathBar->showEditMessage(TypedPath::message(target, text));
                return;
            }
            if (!form->navigate(target.folder, nullptr)) {
                form->m_pathBar->showEditMessage(
                    QStringLiteral("无法打开“%1”。").arg(NameDisplay::shown(text.trimmed())));
                return;
            }
            form->m_pathBar->stopEditing();
            form->m_list->currentView()->setFocus();
        });
    });
    worker->setObjectName(QStringLiteral("TypedPathCheck"));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    Workers::track(worker, {});
    worker->start();
}

void MainWindow::toggleHiddenItems()
{
    if (textFieldHasFocus())
        return;
    // A re-read of the folder shown, no visit; the other tabs show it the same way.
    m_suppressHistory = true;
    m_list->setObjectTypes(m_list->objectTypes() ^ TShellListView::otHidden);
    m_suppressHistory = false;
}

void MainWindow::selectTab(int tab)
{
    m_tabs->setCurrentIndex(tab);
}

void MainWindow::showPathBar(const QString &path)
{
    m_pathBar->showPathBar(path);
}

QString MainWindow::tabCaptionFor(const QString &displayPath) const
{
    // The width the list has now: a resize of the tab strip may still be on its way.
    auto *tabs = qobject_cast<TTabControl *>(m_tabs);
    if (tabs)
        tabs->setTabWidth(TabWidthForListWidth(m_list->width()));
    // Measured against the room inside the tab, so no caption is clipped by the style's margins.
    const int room = tabs ? tabs->captionRoom() : TabWidthForListWidth(m_list->width());
    const QFontMetrics metrics(m_tabs->font());
    QString root = VolumeList::volumeRootOf(displayPath, VolumeList::current());
    // An address keeps the remote place's own address whole, as a path keeps its volume.
    if (!displayPath.startsWith(QLatin1Char('/')))
        for (const RemotePlaces::Place &place : RemotePlaces::places())
            if (displayPath.startsWith(place.address) && place.address.size() > root.size())
                root = place.address;
    const QString shortened = MinimizeName(
        displayPath, root, room, [&metrics](const QString &text) { return metrics.horizontalAdvance(text); });
    if (metrics.horizontalAdvance(shortened) <= room)
        return shortened;
    // Not even ".../name" fits: the name alone, elided in its middle if need be,
    // rather than a caption cut off mid-character. A display name is elided too.
    const bool path = displayPath.startsWith(QLatin1Char('/')) || displayPath.contains(QLatin1String("://"));
    const QString name = path && displayPath.size() > 1
        ? displayPath.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty)
        : displayPath;
    return metrics.elidedText(name, Qt::ElideMiddle, room);
}

// Each completed change of folder: record the visit and refresh what shows the folder.
void MainWindow::recordShownFolder()
{
    if (!m_pathEventsArmed) {
        m_pathEventsArmed = true;
        return;
    }
    const int t = currentTab();
    const QString root = m_list->Root();
    // A folder shown once its server answered keeps what its start was: a tab switch is no visit.
    const bool visitless = !m_pendingVisitless.isEmpty() && m_pendingVisitless == root;
    m_pendingVisitless.clear();
    // The list's own re-reads (F5, a heading click, a refresh) are no visit.
    if (!m_suppressHistory && !visitless && !m_list->isReloading())
        m_history.record(t, root);
    if (!m_list->isReloading() && m_folderToTell == 0)
        m_folderToTell = -1;
    showFolderInfo(root);
    // Another folder on screen ends a text still being typed (or turned down) in the bar.
    if (!m_list->isReloading())
        m_pathBar->stopEditing();

    // The display path fails only for a virtual folder the shell no longer
    // parses; the bar and the caption then keep their text.
    if (const auto shown = displayPathOf(m_history.current(t))) {
        showPathBar(*shown);
        showTabText(t, tabCaptionFor(NameDisplay::shown(*shown)), NameDisplay::shown(*shown));
        // Measured at the window's real width only once it shows.
        if (isVisible())
            m_startCaptionTabs &= ~(1u << t);
    }
    m_suppressHistory = false;
}

void MainWindow::showPendingFolder()
{
    // The bar names the folder the list waits for, never the one it showed before.
    m_pendingVisitless = m_suppressHistory ? m_list->Root() : QString();
    m_pathBar->stopEditing();
    if (const auto shown = displayPathOf(m_list->Root()))
        showPathBar(*shown);
}

// What a screen reader's user hears of a folder newly shown: its name and how many items it
// holds, and the tab when one was switched to (seen at a glance otherwise).
void MainWindow::tellShownFolder()
{
    const int told = m_folderToTell;
    m_folderToTell = 0;
    if (told == 0)
        return;
    const auto shown = displayPathOf(m_list->Root());
    QString name = shown ? NameDisplay::shown(*shown) : m_list->Root();
    if (name.size() > 1 && name.contains(QLatin1Char('/')))
        name = name.section(QLatin1Char('/'), -1);
    QString text = QStringLiteral("%1，%2 项").arg(name).arg(m_list->count());
    if (told > 0)
        text = QStringLiteral("标签 %1，").arg(told) + text;
    // What became of the folder shown before (gone, moved) comes first.
    if (!m_list->noticeText().isEmpty())
        text = m_list->noticeText() + text;
    Announcer::tell(m_list, text);
}

// Back and forward: the entry the history moved to is shown without a new visit;
// at either end there is only the beep.
void MainWindow::showHistoryEntry(const std::optional<QString> &entry)
{
    m_suppressHistory = true;
    if (entry) {
        QString error;
        if (!navigate(*entry, &error))
            UserPrompts::instance().error(error);
    } else {
        UserPrompts::instance().beep();
    }
    m_suppressHistory = false;
}

void MainWindow::goBack()
{
    showHistoryEntry(m_history.back(currentTab()));
}

void MainWindow::goForward()
{
    showHistoryEntry(m_history.forward(currentTab()));
}

void MainWindow::goUp()
{
    m_list->GoUp();
}

void MainWindow::showTabFolder(int index)
{
    if (!TabHistory::validTab(index))
        return;
    m_pathBar->stopEditing();
    m_suppressHistory = true;
    m_folderToTell = 1 + index;
    // A tab whose folder is gone is switched to silently; the list keeps its folder.
    navigate(m_history.current(index), nullptr);
    m_suppressHistory = false;
    // The same folder as the tab before: no rows to wait for.
    if (!m_list->isLoading())
        tellShownFolder();
    // Each tab keeps its own view style.
    if (m_tabStyles[index] != int(m_list->viewStyle()))
        setViewStyle(m_tabStyles[index]);
}

void MainWindow::fitTabWidths()
{
    if (auto *tabs = qobject_cast<TTabControl *>(m_tabs))
        tabs->setTabWidth(TabWidthForListWidth(m_list->width()));
    if (!m_startCaptionTabs || !isVisible())
        return;
    // The start-up captions were measured before the window had its size: the
    // ones shortened then are shortened again once, to the width it really has.
    const unsigned tabsToFit = m_startCaptionTabs;
    m_startCaptionTabs = 0;
    for (int t = 0; t < TabHistory::TabCount; ++t) {
        if (!(tabsToFit & (1u << t)))
            continue;
        const auto shown = displayPathOf(m_history.current(t));
        if (shown && m_tabs->tabText(t) != NameDisplay::shown(*shown))
            showTabText(t, tabCaptionFor(NameDisplay::shown(*shown)), NameDisplay::shown(*shown));
    }
}

void MainWindow::showTabTip(const QPoint &pos)
{
    const int tab = m_tabs->tabAt(pos);
    if (!TabHistory::validTab(tab))
        return;
    m_tabs->setToolTip(NameDisplay::shown(m_history.current(tab)));
}

bool MainWindow::acceptsTabDrop(const QObject *source) const
{
    for (const QObject *o = source; o; o = o->parent())
        if (qobject_cast<const TShellListView *>(o))
            return true;
    return false;
}

void MainWindow::dropOnTab(const QPoint &pos)
{
    const int tab = m_tabs->tabAt(pos);
    if (!TabHistory::validTab(tab))
        return;
    const QString target = m_history.current(tab);
    if (ClassIds::isVirtual(target) || !DirectoryReader::isFolder(FileName::encode(target)))
        return;
    const auto answer = UserPrompts::instance().ask(QStringLiteral("请选择移动还是复制，移动点击是，复制点击否"),
        QStringLiteral("是要移动（剪切-粘贴）吗？"), UserPrompts::Buttons::YesNoCancel, UserPrompts::Icon::Question);
    // Through the clipboard, as a cut or copy and a paste would go.
    if (answer == UserPrompts::Answer::Yes) {
        cutSelection();
        pasteInto(target);
    } else if (answer == UserPrompts::Answer::No) {
        copySelection();
        pasteInto(target);
    }
}

void MainWindow::openPathLevel(int tag)
{
    QString error;
    if (!navigate(m_pathBar->levelText(tag), &error))
        UserPrompts::instance().error(error);
}

void MainWindow::showHistoryList()
{
    const int top = m_pathRow->mapTo(this, QPoint(0, 0)).y() + 9;
    const int left = m_sideSplitter->handle(1)->mapTo(this, QPoint(0, 0)).x() + 12;
    m_pathBar->showDropList(m_history.entries(currentTab()), QPoint(left, top),
        [this](const QString &entry) { return displayPath(entry); });
}

void MainWindow::openHistoryEntry(int position)
{
    m_suppressHistory = true;
    if (const auto entry = m_history.jump(currentTab(), position)) {
        QString error;
        if (!navigate(*entry, &error))
            UserPrompts::instance().error(error);
    }
    m_suppressHistory = false;
}

// As the bar shows it: a name's own text could hold a line break, or bytes that are not text.
void MainWindow::copyShownPath()
{
    ClipboardStore::instance().setContents({}, NameDisplay::shown(m_pathBar->shownPath()));
}

void MainWindow::openPathFromClipboard()
{
    // As the text pasted into the field and Return: a line break, a file link or "~" read as
    // typed, looked up on a worker, and what is wrong said under the field.
    const ClipboardSnapshot clipboard = ClipboardStore::instance().snapshot();
    editPath();
    if (!clipboard.hasText || clipboard.text.trimmed().isEmpty()) {
        m_pathBar->showEditMessage(QStringLiteral("剪贴板中没有路径。"));
        return;
    }
    m_pathBar->enterText(clipboard.text);
}
