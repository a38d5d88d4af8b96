/*
 * Shows one file at a time in a tool window whose tabs choose how its bytes are displayed.
 * LoadShellItem() opens the file in the viewer and then moves the tab to the mode the viewer
 * reports; a tab picked by the user goes the other way and sets the viewer's mode. Place and size
 * are read when the window is built and written when it closes, measured with the frame.
 */
#include "tarnwick/TForm2.h"

#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "core/TShellFolder.h"
#include "viewer/PreViewer.h"
#include "widgets/Application.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("previewform");

} // namespace

TForm2::TForm2(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("  预  览"));
    QFont font = Application::windowFont();
    font.setPixelSize(11);
    setFont(font);
    resize(435, 340);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TabControl1 = new QTabBar(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setFixedHeight(25);
    TabControl1->setExpanding(false);
    TabControl1->setDrawBase(true);
    for (const char *caption : {"文        本", "二  进  制", "十六进制", "多  媒  体", "网        页"})
        TabControl1->addTab(QString::fromUtf8(caption));
    TabControl1->setCurrentIndex(0);
    layout->addWidget(TabControl1);

    m_viewer = new PreViewer(this);
    m_viewer->setObjectName(QStringLiteral("PreViewer"));
    QFont textFont = Application::fixedFont();
    textFont.setPixelSize(16);
    m_viewer->setTextFont(textFont);
    m_viewer->setModeDetect(true);
    m_viewer->setMediaLoop(false);
    m_viewer->setMediaShowControls(true);
    m_viewer->setMediaShowTracker(true);
    layout->addWidget(m_viewer, 1);

    // Connected once the tabs are filled and m_viewer exists: adding the first tab already emits
    // currentChanged, and the slot would then reach for a viewer not yet created.
    connect(TabControl1, &QTabBar::currentChanged, this, &TForm2::TabControl1Change);
    FormCreate();
}

TForm2::~TForm2() = default;

void TForm2::FormCreate()
{
    IniFile conf(AppPaths::confIni());
    const int width = conf.readInteger(kSection, QStringLiteral("width"), 400);
    const int height = conf.readInteger(kSection, QStringLiteral("Height"), 500);
    const int topEdge = conf.readInteger(kSection, QStringLiteral("top"), 10);
    const int leftEdge = conf.readInteger(kSection, QStringLiteral("left"), 10);
    // The stored size is the outer one; the frame is taken off once the window has one.
    m_storedOuterSize = QSize(width, height);
    resize(width, height);
    move(leftEdge, topEdge);
}

void TForm2::FormClose()
{
    const QRect frame = frameGeometry();
    IniFile conf(AppPaths::confIni());
    conf.writeSection(kSection, {{QStringLiteral("width"), QString::number(frame.width())},
                                 {QStringLiteral("Height"), QString::number(frame.height())},
                                 {QStringLiteral("top"), QString::number(frame.top())},
                                 {QStringLiteral("left"), QString::number(frame.left())}});
    m_viewer->open(QString());
}

void TForm2::TabControl1Change(int index)
{
    m_viewer->setMode(viewerModeForTab(index));
}

void TForm2::SyncTabWithMode()
{
    // Without the blocker, moving the tab would emit currentChanged, and TabControl1Change() would
    // set the mode the viewer has just reported.
    const QSignalBlocker quiet(TabControl1);
    TabControl1->setCurrentIndex(tabForViewerMode(m_viewer->mode(), TabControl1->currentIndex()));
}

void TForm2::LoadShellItem(TShellFolder *item)
{
    // A null item or a folder leaves the present preview as it is.
    if (!item || item->IsFolderItem())
        return;
    m_viewer->open(item->ParsingName());
    SyncTabWithMode();
}

void TForm2::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

// However the program hides the window, nothing stays loaded or playing behind
// it; a minimised window (hidden by the desktop) keeps its file.
void TForm2::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_viewer->open(QString());
}

void TForm2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_framed)
        return;
    m_framed = true;
    // The frame can be measured once the window is shown. With 400 by 500 stored and a frame that
    // adds 8 by 30, the inside becomes 392 by 470, so FormClose() writes 400 by 500 again instead
    // of a window grown by its frame.
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.width() > 0 || frame.height() > 0)
        resize(m_storedOuterSize - frame);
}
