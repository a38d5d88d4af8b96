#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class PreViewer;
class QTabBar;
class TShellFolder;

// The preview window (design TForm2, object "Form2"): five tabs over the viewer.
// Created hidden at start; every close hides it, stores its geometry and unloads
// the file. The tabs carry the object name "TabControl1", the viewer "PreViewer".
class PreviewWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget *parent = nullptr);
    ~PreviewWindow() override;

    // The load step (LoadShellItem): a file item is opened in the viewer and the
    // tabs follow; a folder item or none changes nothing.
    void loadItem(TShellFolder *item);
    // Brought up by the keyboard: the window takes the keys, the view of the file has them.
    void takeKeys();

    // The frame the desktop puts around the window; known only some time after
    // the window is first shown. Tests put a frame of their own here.
    void setFrameProbe(std::function<QMargins()> probe) { m_frameProbe = std::move(probe); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void showTabMode(int index); // TabControl1Change

private:
    void placeFromSettings(); // FormCreate
    void storePlacementAndUnload(); // FormClose
    // Selects the tab of the viewer's mode without running showTabMode.
    void SyncTabWithMode();
    // The outer geometry as it is stored.
    QRect outerGeometry() const;
    QMargins frame() const;
    void applyStoredSize();

    QTabBar *m_tabs = nullptr; // TabControl1
    PreViewer *m_viewer = nullptr;
    // The stored outer size until the frame is known and it can be applied.
    std::optional<QSize> m_pendingOuterSize;
    QPoint m_storedTopLeft; // the outer place it was given
    QSize m_requestedSize; // the inner size this window last asked for
    std::function<QMargins()> m_frameProbe;
};
