#include "tarnwick/MainWindow.h"

#include "tarnwick/PreviewWindow.h"
#include "widgets/TShellListView.h"

#include <QToolButton>
#include <QWindow>

void MainWindow::setPreviewWindow(PreviewWindow *form)
{
    m_preview = form;
    // A desktop keeps a tool window above the window it belongs to only when told which one that
    // is; untold, the preview belongs to the program's hidden leader window and sinks behind the
    // main window at its first click. Read by the desktop whenever the preview is shown.
    winId();
    m_preview->winId();
    m_preview->windowHandle()->setTransientParent(windowHandle());
    connect(m_previewButton, &QToolButton::clicked, this, &MainWindow::togglePreview);
    connect(m_list, &TShellListView::itemClicked, this, &MainWindow::previewClickedItem);
}

void MainWindow::togglePreview()
{
    if (!m_preview)
        return;
    if (m_preview->isVisible()) {
        m_preview->close();
        return;
    }
    m_preview->show();
    m_preview->loadItem(m_list->SelectedShellItem());
}

void MainWindow::previewClickedItem()
{
    TShellFolder *item = m_list->SelectedShellItem();
    if (!item || !m_preview || !m_preview->isVisible())
        return;
    m_preview->loadItem(item);
}

void MainWindow::closePreview()
{
    if (m_preview && m_preview->isVisible())
        m_preview->close();
}
