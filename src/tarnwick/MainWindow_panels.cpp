// The left column's drive and special-folder buttons and the two status lines.
#include "tarnwick/MainWindow.h"

#include "core/folderinfo/Cpu.h"
#include "core/folderinfo/FolderInfoThread.h"
#include "core/folderinfo/MemoryStatus.h"
#include "core/folderinfo/StatusTexts.h"
#include "core/namespace/SpecialFolders.h"
#include "core/settings/UiLocale.h"
#include "core/system/UserPrompts.h"
#include "core/system/VolumeMonitor.h"
#include "widgets/CategoryButtons.h"
#include "widgets/PanelButtons.h"
#include "widgets/TStatusBar.h"

void MainWindow::setUpPanels()
{
    PanelButtons::setUpDrivePanel(m_driveButtons);
    PanelButtons::setUpSpecialFolderPanel(m_specialFolderButtons);
    connect(m_driveButtons, &CategoryButtons::buttonClicked, this, &MainWindow::openDrive);
    connect(m_specialFolderButtons, &CategoryButtons::buttonClicked, this, &MainWindow::openSpecialFolder);

    m_upperStatus->setPanelWidths({ 10, 350, 250, 200 });
    // A long mount point gives way; the label and the figures of space stay.
    m_upperStatus->setPanelFitter(1, [](const QString &text, int width, const QFontMetrics &metrics) {
        return StatusTexts::fitDriveText(
            text, width, [&metrics](const QString &t) { return metrics.horizontalAdvance(t); });
    });
    m_upperStatus->setPanelText(3, QStringLiteral("Tarnwick 文件管理器"));
    m_lowerStatus->setPanelWidths({ 10, 120, 700, 350 });

    m_volumeMonitor = new VolumeMonitor(this);
    m_volumeMonitor->setObjectName(QStringLiteral("VolumeMonitor1"));
    connect(m_volumeMonitor, &VolumeMonitor::volumesChanged, this, &MainWindow::fillDriveButtons);
    setUpDevices();

    connect(m_loadTimer, &QTimer::timeout, this, &MainWindow::showSystemLoad);
    m_loadTimer->start();
}

void MainWindow::fillDriveButtons()
{
    m_driveVolumes = m_volumeMonitor->volumes();
    PanelButtons::fillDriveButtons(m_driveButtons, m_driveVolumes);
}

void MainWindow::fillSpecialFolderButtons()
{
    PanelButtons::fillSpecialFolderButtons(m_specialFolderButtons, SpecialFolders::resolve(&SpecialFolders::targetOf));
}

void MainWindow::openDrive(int index)
{
    // A volume not mounted is mounted by the click, then shown.
    if (index >= 0 && index < int(m_driveVolumes.size()) && !m_driveVolumes[size_t(index)].mounted) {
        mountAndShow(m_driveVolumes[size_t(index)]);
        return;
    }
    QString error;
    if (!navigate(m_driveButtons->button(index).target, &error))
        UserPrompts::instance().error(error);
}

void MainWindow::openSpecialFolder(int index)
{
    // A special folder that cannot be shown is passed over in silence.
    QString error;
    // The error text is only there to be filled in; unlike openDrive(), nothing shows it.
    navigate(m_specialFolderButtons->button(index).target, &error);
}

void MainWindow::showFolderInfo(const QString &path)
{
    // The callback holds the status bar rather than the window, and the thread names the panel for
    // each text.
    FolderInfoThread::start(
        path, m_upperStatus, [bar = m_upperStatus](int panel, const QString &text) { bar->setPanelText(panel, text); });
}

void MainWindow::showSystemLoad()
{
    // The error box of a lasting failure must not pile up under the next ticks.
    if (m_reportingLoadError)
        return;
    Cpu &cpu = Cpu::instance();
    QString error;
    double usage = 0;
    // The sample must be taken before usage is read from it; if taking it fails, the second call
    // is skipped. Instances count from 0, so with five of them number 4, the last, is read.
    if (!cpu.CollectCpuSample(&error) || !cpu.GetCpuInstanceUsage(cpu.GetCpuInstanceCount() - 1, usage, &error)) {
        // The timer keeps ticking while the error box is open, and the flag turns those ticks
        // away. It is cleared when the box closes, so a failure that lasts is reported again at a
        // later tick.
        m_reportingLoadError = true;
        UserPrompts::instance().error(error);
        m_reportingLoadError = false;
        return;
    }
    const QLocale locale = uiLocale();
    // The usage is a fraction and the text wants a percentage: 0.25 becomes 25.
    m_lowerStatus->setPanelText(1, StatusTexts::cpuLoadText(usage * 100, locale));
    m_lowerStatus->setPanelText(2, StatusTexts::memoryText(MemoryStatus::current(), locale));
}
