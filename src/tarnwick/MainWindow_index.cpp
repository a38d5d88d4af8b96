#include "tarnwick/MainWindow.h"

#include "core/index/IndexFormat.h"
#include "core/index/IndexRebuildThread.h"
#include "core/settings/AppPaths.h"
#include "core/system/Launcher.h"
#include "core/system/UserPrompts.h"
#include "core/system/VolumeMonitor.h"
#include "widgets/TStatusBar.h"

#include <QAction>
#include <QDir>
#include <QToolBar>
#include <QToolButton>

void MainWindow::setUpIndex()
{
    // Fixed once: the index must stay where vindle looks, whatever happens later.
    m_indexFolder = AppPaths::indexFolder();
    m_indexUse = std::make_unique<IndexUse>(m_indexFolder);
    connect(m_indexTimer, &QTimer::timeout, this, &MainWindow::rebuildIndex, Qt::UniqueConnection);
    connect(m_searchButton, &QToolButton::clicked, this, &MainWindow::openSearchProgram, Qt::UniqueConnection);
    if (m_volumeMonitor)
        connect(m_volumeMonitor, &VolumeMonitor::volumeArrived, this, &MainWindow::indexRemovableVolumes,
            Qt::UniqueConnection);
    m_indexTimer->start();
    startIndexRun(false);
}

void MainWindow::closeIndex()
{
    m_indexTimer->stop();
    // A run still walking would write its file after the deletion below.
    IndexRebuildThread::stopAllRuns(3000);
    // Another Tarnwick still running keeps them: only the last to close removes them.
    if (m_indexUse)
        m_indexUse->leave([this] { ::DeleteIndexFiles(m_indexFolder); });
}

void MainWindow::startIndexRun(bool removableOnly)
{
    if (m_indexFolder.isEmpty())
        return;
    const auto scope
        = removableOnly ? IndexRebuildThread::Scope::RemovableVolumes : IndexRebuildThread::Scope::AllVolumes;
    IndexRebuildThread *run = IndexRebuildThread::startRun(scope, m_indexFolder);
    connect(run, &IndexRebuildThread::runFinished, this, [this, removableOnly](bool complete) {
        if (complete && !removableOnly)
            showSearchButton();
    });
    // Each volume is reported once, when it starts failing, and leaves the report
    // when it is written again: a timer run does not repeat what the line says.
    connect(run, &IndexRebuildThread::volumeFailed, this, [this](const QString &mountPoint, const QString &reason) {
        if (m_indexFailures.value(mountPoint) == reason)
            return;
        m_indexFailures.insert(mountPoint, reason);
        showIndexFailures();
    });
    connect(run, &IndexRebuildThread::volumeWritten, this, [this](const QString &mountPoint) {
        if (m_indexFailures.remove(mountPoint) > 0)
            showIndexFailures();
    });
    if (removableOnly) {
        connect(run, &IndexRebuildThread::writeFailed, this,
            [](const QString &message) { UserPrompts::instance().error(message); });
    }
}

void MainWindow::showIndexFailures()
{
    QStringList parts;
    for (auto it = m_indexFailures.cbegin(); it != m_indexFailures.cend(); ++it)
        parts << it.key() + QStringLiteral("（") + it.value() + QStringLiteral("）");
    m_lowerStatus->setPanelText(
        3, parts.isEmpty() ? QString() : QStringLiteral("索引未能写入：") + parts.join(QStringLiteral("；")));
}

void MainWindow::showSearchButton()
{
    toolBarActionOf(QStringLiteral("ToolButton10"))->setVisible(true);
}

void MainWindow::rebuildIndex()
{
    startIndexRun(false);
}

void MainWindow::openSearchProgram()
{
    startIndexRun(false);
    // vindle reads the index of the last run, or the files this run replaces one by one.
    Launcher::instance().startProgram(AppPaths::programFolder() + QStringLiteral("/vindle"), QDir::currentPath());
}

void MainWindow::indexRemovableVolumes(const QString &)
{
    // Every removable volume present now, not only the one that arrived.
    startIndexRun(true);
}
