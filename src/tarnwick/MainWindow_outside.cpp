// What comes to the main window from outside the program: the folders of the command line,
// those that later starts and other programs hand to the running window, and files dropped
// from other programs.
#include "core/system/PostedCall.h"
#include "tarnwick/MainWindow.h"

#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/PasteThread.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/FileName.h"
#include "core/namespace/TShellFolder.h"
#include "core/system/DirectoryReader.h"
#include "core/system/UserPrompts.h"
#include "core/system/Workers.h"
#include "widgets/TButtonGroup.h"
#include "widgets/TShellListView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTabBar>
#include <QThread>
#include <QTimer>

bool MainWindow::showAskedFolders(const QList<OpenRequest::Shown> &shown, bool atStart)
{
    QStringList problems;
    const QString told = OpenRequest::problemMessage(shown);
    if (!told.isEmpty())
        problems << told;
    bool firstShown = false;
    int tab = currentTab();
    bool first = true;
    for (const OpenRequest::Shown &s : shown) {
        if (s.folder.isEmpty())
            continue;
        if (first) {
            first = false;
            // A visit of the current tab, after the folder it showed (at start, its stored one).
            const bool visit = m_history.current(tab) != s.folder;
            const bool suppress = m_suppressHistory;
            m_suppressHistory = !visit;
            QString error;
            const bool sameFolder = TShellListView::sameRootText(s.folder, m_list->Root());
            if (navigate(s.folder, &error)) {
                firstShown = true;
                // The list showed it already, so it raised no change: the visit is made here.
                if (sameFolder) {
                    if (visit)
                        m_history.record(tab, s.folder);
                    showPathBar(displayPath(s.folder));
                    setTabCaption(tab, s.folder, true);
                }
                selectWhenListed(s.select);
            } else {
                problems << error;
            }
            m_suppressHistory = suppress;
            continue;
        }
        // Further folders go to the tabs after it, each as a visit, shown when the tab is chosen.
        tab = (tab + 1) % TabHistory::TabCount;
        if (tab == currentTab())
            break;
        m_history.record(tab, s.folder);
        setTabCaption(tab, s.folder, true);
    }
    if (!problems.isEmpty()) {
        const QString message = problems.join(QLatin1Char('\n'));
        // At start the message waits for the window; later it is said at once.
        if (atStart)
            QTimer::singleShot(0, this, [message] { UserPrompts::instance().error(message); });
        else
            UserPrompts::instance().error(message);
    }
    return firstShown;
}

void MainWindow::showRequested(const QList<OpenRequest::Target> &targets)
{
    if (m_closed)
        return;
    bringToFront();
    if (targets.isEmpty())
        return;
    // A name on a volume that went away can block: looked up on a worker, like a typed path.
    QPointer<MainWindow> form(this);
    QThread *worker = QThread::create([form, targets] {
        QList<OpenRequest::Shown> shown;
        for (const OpenRequest::Target &target : targets)
            shown << OpenRequest::lookUp(target);
        postCall(qApp, [form, shown] {
            if (form && !form->m_closed)
                form->showAskedFolders(shown, false);
        });
    });
    worker->setObjectName(QStringLiteral("RequestedPathCheck"));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    Workers::track(worker, {});
    worker->start();
}

void MainWindow::selectWhenListed(QString path)
{
    m_selectWhenListed = path;
    if (path.isEmpty() || m_list->isLoading())
        return;
    // Read whole already (the folder was shown, or its load just ended): selected now or never.
    m_selectWhenListed.clear();
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->pathAt(row) == path) {
            m_list->clearSelection();
            m_list->selectRow(row, true);
            m_list->currentView()->scrollTo(m_list->model()->index(row, 0));
            // A preview opened while the folder was still read shows the item once it is there.
            previewClickedItem();
            return;
        }
    }
}

void MainWindow::bringToFront()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

bool MainWindow::isOutsideDrop(const QDropEvent *event)
{
    return !event->source() && event->mimeData() && event->mimeData()->hasFormat(ClipboardFiles::uriListFormat);
}

QString MainWindow::outsideDropTarget(QWidget *viewport, const QPoint &pos) const
{
    auto *view = viewport ? qobject_cast<QAbstractItemView *>(viewport->parentWidget()) : nullptr;
    const QModelIndex index = view ? view->indexAt(pos) : QModelIndex();
    if (TShellFolder *item = index.isValid() ? m_list->FolderAt(index.row()) : nullptr; item && item->IsFolderItem()) {
        const QString folder = item->ParsingName();
        return ClassIds::isVirtual(folder) ? QString() : folder;
    }
    // Beside the rows, or on a file: into the folder shown.
    const QString shown = m_list->Root();
    return ClassIds::isVirtual(shown) || !shown.startsWith(QLatin1Char('/')) ? QString() : shown;
}

void MainWindow::dropFromOutside(const QString &target, const QByteArray &uriList)
{
    if (target.isEmpty() || m_closed)
        return;
    // Checked as a paste checks what the clipboard offers: only whole local paths, the others named.
    const ClipboardFiles::FileOffer offer
        = ClipboardFiles::offerIn(ClipboardFiles::droppedFiles(uriList, ClipboardFiles::Transfer::Copy));
    if (offer.paths.isEmpty()) {
        if (!offer.refused.isEmpty())
            UserPrompts::instance().error(ClipboardFiles::refusedMessage(offer, true));
        return;
    }
    const auto answer = UserPrompts::instance().ask(QStringLiteral("请选择移动还是复制，移动点击是，复制点击否"),
        QStringLiteral("是要移动（剪切-粘贴）吗？"), UserPrompts::Buttons::YesNoCancel, UserPrompts::Icon::Question);
    if (answer != UserPrompts::Answer::Yes && answer != UserPrompts::Answer::No)
        return;
    // The paste's engine, but not the clipboard: it keeps what the user put there.
    new PasteThread(target,
        ClipboardFiles::droppedFiles(uriList,
            answer == UserPrompts::Answer::Yes ? ClipboardFiles::Transfer::Cut : ClipboardFiles::Transfer::Copy));
}

void MainWindow::dropFromOutsideOnTab(int tab, const QByteArray &uriList)
{
    if (!TabHistory::validTab(tab))
        return;
    const QString target = m_history.current(tab);
    if (ClassIds::isVirtual(target) || !DirectoryReader::isFolder(FileName::encode(target)))
        return;
    dropFromOutside(target, uriList);
}

void MainWindow::dropFromOutsideOnLaunchBar(const QByteArray &uriList)
{
    // One button per drop, for the first item, as for a drag from the list.
    const ClipboardFiles::FileOffer offer
        = ClipboardFiles::offerIn(ClipboardFiles::droppedFiles(uriList, ClipboardFiles::Transfer::Copy));
    if (!offer.refused.isEmpty())
        UserPrompts::instance().error(ClipboardFiles::refusedMessage(offer, true));
    if (!offer.paths.isEmpty())
        m_launchBar->addPath(offer.paths.first());
}
