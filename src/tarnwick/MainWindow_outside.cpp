// What comes to the main window from outside the program: the folders of the command line,
// those that later starts and other programs hand to the running window, and files dropped
// from other programs.
#include "tarnwick/MainWindow.h"

#include "core/system/UserPrompts.h"
#include "core/system/Workers.h"
#include "widgets/TShellListView.h"

#include <QApplication>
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
        QMetaObject::invokeMethod(
            qApp,
            [form, shown] {
                if (form && !form->m_closed)
                    form->showAskedFolders(shown, false);
            },
            Qt::QueuedConnection);
    });
    worker->setObjectName(QStringLiteral("RequestedPathCheck"));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    Workers::track(worker, {});
    worker->start();
}

void MainWindow::selectWhenListed(const QString &path)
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
