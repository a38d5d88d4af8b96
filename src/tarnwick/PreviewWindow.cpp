#include "tarnwick/PreviewWindow.h"

#include "core/namespace/TShellFolder.h"
#include "core/settings/AppPaths.h"
#include "core/settings/IniFile.h"
#include "core/settings/WindowPlacement.h"
#include "viewer/PreViewer.h"
#include "widgets/Accessibility.h"
#include "widgets/Application.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kSection = QStringLiteral("previewform");
// The smallest outer size a stored one is raised to: the tabs and a few rows still show.
constexpr QSize kLeast(160, 120);
constexpr int kFar = 1 << 20;

} // namespace

PreviewWindow::PreviewWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool)
{
    Accessibility::install();
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("  预  览"));
    QFont font = Application::windowFont();
    font.setPixelSize(11);
    setFont(font);
    resize(435, 340);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("TabControl1"));
    m_tabs->setFixedHeight(25);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    for (const char *caption : { "文        本", "二  进  制", "十六进制", "多  媒  体", "网        页" })
        m_tabs->addTab(QString::fromUtf8(caption));
    m_tabs->setCurrentIndex(0);
    layout->addWidget(m_tabs);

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

    connect(m_tabs, &QTabBar::currentChanged, this, &PreviewWindow::showTabMode);
    placeFromSettings();
}

PreviewWindow::~PreviewWindow() = default;

// FormCreate
void PreviewWindow::placeFromSettings()
{
    IniFile conf(AppPaths::confIni());
    // A size of nothing is no size: the default stands for it, as for a missing key. Figures
    // beyond any desktop are cut first so that no rectangle of them overflows.
    const auto size = [&](const char *key, int fallback, int least) {
        const int stored = conf.readInteger(kSection, QString::fromLatin1(key), fallback);
        return stored <= 0 ? fallback : std::clamp(stored, least, kFar);
    };
    const auto edge = [&](const char *key) {
        return std::clamp(conf.readInteger(kSection, QString::fromLatin1(key), 10), -kFar, kFar);
    };
    const int width = size("width", 400, kLeast.width());
    const int height = size("Height", 500, kLeast.height());
    const int topEdge = edge("top");
    const int leftEdge = edge("left");
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QRect outer = WindowPlacement::ontoScreens(QRect(leftEdge, topEdge, width, height), screens);
    // The stored size is the outer one: the frame comes off it once the desktop has said how wide it is.
    m_pendingOuterSize = outer.size();
    m_storedTopLeft = outer.topLeft();
    m_requestedSize = outer.size() - QSize(frame().left() + frame().right(), frame().top() + frame().bottom());
    resize(m_requestedSize);
    move(outer.topLeft());
    applyStoredSize();
}

QMargins PreviewWindow::frame() const
{
    if (m_frameProbe)
        return m_frameProbe();
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
        outer.bottom() - inner.bottom());
}

QRect PreviewWindow::outerGeometry() const
{
    const QMargins margins = frame();
    const QSize outer = m_pendingOuterSize
        ? *m_pendingOuterSize
        : size() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    return QRect(pos(), outer);
}

// Until the window is framed its outer size is not known; the stored one stands. The place is
// given again with the size: a resize asks for the place the window has at that moment, and the
// desktop's first report of a window may give it another one for a moment (the corner of the
// screen, after a paste from another program's clipboard).
void PreviewWindow::applyStoredSize()
{
    if (!m_pendingOuterSize || !isVisible())
        return;
    const QMargins margins = frame();
    if (margins.isNull())
        return;
    const QSize outer = *m_pendingOuterSize;
    m_pendingOuterSize.reset();
    m_requestedSize = outer - QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    move(m_storedTopLeft);
    resize(m_requestedSize);
}

// FormClose
void PreviewWindow::storePlacementAndUnload()
{
    const QRect outer = outerGeometry();
    IniFile conf(AppPaths::confIni());
    conf.writeSection(kSection,
        { { QStringLiteral("width"), QString::number(outer.width()) },
            { QStringLiteral("Height"), QString::number(outer.height()) },
            { QStringLiteral("top"), QString::number(outer.top()) },
            { QStringLiteral("left"), QString::number(outer.left()) } });
    m_viewer->open(QString());
}

// TabControl1Change
void PreviewWindow::showTabMode(int index)
{
    m_viewer->setMode(viewerModeForTab(index));
}

void PreviewWindow::SyncTabWithMode()
{
    const QSignalBlocker quiet(m_tabs);
    m_tabs->setCurrentIndex(tabForViewerMode(m_viewer->mode(), m_tabs->currentIndex()));
}

// LoadShellItem
void PreviewWindow::loadItem(TShellFolder *item)
{
    if (!item || item->IsFolderItem())
        return;
    m_viewer->open(item->ParsingName());
    SyncTabWithMode();
}

void PreviewWindow::closeEvent(QCloseEvent *event)
{
    storePlacementAndUnload();
    event->accept();
}

void PreviewWindow::takeKeys()
{
    raise();
    activateWindow();
    QWidget *page = m_viewer->currentPage();
    if (page && page->focusPolicy() != Qt::NoFocus && page->isVisible())
        page->setFocus(Qt::ActiveWindowFocusReason);
    else if (!focusWidget())
        m_tabs->setFocus(Qt::ActiveWindowFocusReason);
}

void PreviewWindow::keyPressEvent(QKeyEvent *event)
{
    // A tool window closes on Escape, as the button would close it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// However the program hides the window, nothing stays loaded or playing behind
// it; a minimised window (hidden by the desktop) keeps its file.
void PreviewWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_viewer->open(QString());
}

void PreviewWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyStoredSize();
}

// The desktop frames a window after it is shown and moves it to say so.
void PreviewWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    applyStoredSize();
}

void PreviewWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Sized by the user or the program before the frame was known: that size stands.
    if (event->size() != m_requestedSize)
        m_pendingOuterSize.reset();
    applyStoredSize();
}
