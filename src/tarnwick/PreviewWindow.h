#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class PreViewer;
class QTabBar;
class TShellFolder;

// The preview window: five tabs over the viewer. Created hidden at start;
// every close hides it, stores its geometry and unloads the file.
class PreviewWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget *parent = nullptr);
    ~PreviewWindow() override;

    void FormCreate();
    void FormClose();
    void TabControl1Change(int index);
    // Selects the tab of the viewer's mode without running TabControl1Change.
    void SyncTabWithMode();
    // The load step: a file item is opened in the viewer and the tabs follow;
    // a folder item or none changes nothing.
    void LoadShellItem(TShellFolder *item);

    PreViewer *viewer() const { return m_viewer; }

    // The frame the desktop puts around the window; known only some time after
    // the window is first shown. Tests put a frame of their own here.
    void setFrameProbe(std::function<QMargins()> probe) { m_frameProbe = std::move(probe); }
    // The outer geometry as it is stored.
    QRect outerGeometry() const;

    QTabBar *TabControl1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    PreViewer *m_viewer = nullptr;
    QMargins frame() const;
    void applyStoredSize();

    // The stored outer size until the frame is known and it can be applied.
    std::optional<QSize> m_pendingOuterSize;
    QSize m_requestedSize; // the inner size this window last asked for
    std::function<QMargins()> m_frameProbe;
};
