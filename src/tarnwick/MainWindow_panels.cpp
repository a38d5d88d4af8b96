// The left column's drive and special-folder buttons and the two status lines.
#include "tarnwick/MainWindow.h"

#include "core/folderinfo/Cpu.h"
#include "core/folderinfo/MemoryStatus.h"
#include "core/namespace/SpecialFolders.h"
#include "core/folderinfo/StatusTexts.h"
#include "core/folderinfo/FolderInfoThread.h"
#include "core/settings/UiLocale.h"
#include "core/system/UserPrompts.h"
#include "core/system/VolumeMonitor.h"
#include "widgets/CategoryButtons.h"
#include "widgets/PanelButtons.h"
#include "widgets/TStatusBar.h"

void MainWindow::setUpPanels()
{
    PanelButtons::setUpDrivePanel(CategoryButtons1);
    PanelButtons::setUpSpecialFolderPanel(CategoryButtons2);
    connect(CategoryButtons1, &CategoryButtons::buttonClicked, this, &MainWindow::CategoryButtons1ButtonClicked);
    connect(CategoryButtons2, &CategoryButtons::buttonClicked, this, &MainWindow::CategoryButtons2ButtonClicked);

    StatusBar1->setPanelWidths({ 10, 350, 250, 200 });
    // A long mount point gives way; the label and the figures of space stay.
    StatusBar1->setPanelFitter(1, [](const QString &text, int width, const QFontMetrics &metrics) {
        return StatusTexts::fitDriveText(
            text, width, [&metrics](const QString &t) { return metrics.horizontalAdvance(t); });
    });
    StatusBar1->setPanelText(3, QStringLiteral("Tarnwick 文件管理器"));
    StatusBar2->setPanelWidths({ 10, 120, 700, 350 });

    VolumeMonitor1 = new VolumeMonitor(this);
    connect(VolumeMonitor1, &VolumeMonitor::volumesChanged, this, &MainWindow::BuildDriveButtons);

    connect(Timer2, &QTimer::timeout, this, &MainWindow::Timer2Timer);
    Timer2->start();
}

void MainWindow::BuildDriveButtons()
{
    PanelButtons::fillDriveButtons(CategoryButtons1, VolumeMonitor1->volumes());
}

void MainWindow::BuildSpecialFolderButtons()
{
    PanelButtons::fillSpecialFolderButtons(CategoryButtons2, SpecialFolders::resolve(&SpecialFolders::targetOf));
}

void MainWindow::CategoryButtons1ButtonClicked(int index)
{
    QString error;
    if (!navigate(CategoryButtons1->button(index).target, &error))
        UserPrompts::instance().error(error);
}

void MainWindow::CategoryButtons2ButtonClicked(int index)
{
    // A special folder that cannot be shown is passed over in silence.
    QString error;
    navigate(CategoryButtons2->button(index).target, &error);
}

void MainWindow::ShowFolderInfo(const QString &path)
{
    FolderInfoThread::start(
        path, StatusBar1, [bar = StatusBar1](int panel, const QString &text) { bar->setPanelText(panel, text); });
}

void MainWindow::Timer2Timer()
{
    // The error box of a lasting failure must not pile up under the next ticks.
    if (m_reportingLoadError)
        return;
    Cpu &cpu = Cpu::instance();
    QString error;
    double usage = 0;
    if (!cpu.CollectCpuSample(&error) || !cpu.GetCpuInstanceUsage(cpu.GetCpuInstanceCount() - 1, usage, &error)) {
        m_reportingLoadError = true;
        UserPrompts::instance().error(error);
        m_reportingLoadError = false;
        return;
    }
    const QLocale locale = uiLocale();
    StatusBar2->setPanelText(1, StatusTexts::cpuLoadText(usage * 100, locale));
    StatusBar2->setPanelText(2, StatusTexts::memoryText(MemoryStatus::current(), locale));
}
