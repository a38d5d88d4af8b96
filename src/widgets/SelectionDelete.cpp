#include "widgets/SelectionDelete.h"

#include "core/fileops/FileOperationThread.h"
#include "core/system/UserPrompts.h"
#include "widgets/TShellListView.h"

#include <QDeadlineTimer>
#include <QItemSelectionModel>
#include <QTableView>

SelectionDelete::SelectionDelete(TShellListView *list)
    : QObject(list)
    , m_list(list)
{
    connect(
        list->reportView()->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ++m_selection; });
    connect(list, &TShellListView::Onpathchange, this, [this] { ++m_selection; });
}

bool SelectionDelete::busy() const
{
    // Ended when its worker has, even before the end is reported here.
    return m_running && m_thread && m_thread->isRunning() && m_runningSelection == m_selection;
}

bool SelectionDelete::start(FileOperationKind kind, std::function<void(bool)> done)
{
    // A delete declined a moment ago is still leaving its worker: a few milliseconds settle it.
    if (busy() && m_thread->wait(QDeadlineTimer(5)))
        m_running = false;
    if (busy()) {
        UserPrompts::instance().beep();
        return false;
    }
    NativePathSource paths = m_list->selectedPaths();
    if (paths.count == 0)
        return false;
    m_runningSelection = m_selection;
    const quint64 run = ++m_runs;
    m_running = true;
    m_thread = FileOperationThread::start(
        kind, std::move(paths), QString(), this, [this, run, done = std::move(done)](bool ok) {
            if (run == m_runs)
                m_running = false;
            if (done)
                done(ok);
        });
    return true;
}
