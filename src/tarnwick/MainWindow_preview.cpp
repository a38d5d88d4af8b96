#include "tarnwick/MainWindow.h"

#include "tarnwick/PreviewWindow.h"
#include "widgets/TShellListView.h"

#include <QToolButton>
#include <QWindow>

void MainWindow::setPreviewForm(PreviewWindow *form)
{
    Form2 = form;
    // A desktop keeps a tool window above the window it belongs to only when told which one that
    // is; untold, the preview belongs to the program's hidden leader window and sinks behind the
    // main window at its first click. Read by the desktop whenever the preview is shown.
    winId();
    Form2->winId();
    Form2->windowHandle()->setTransientParent(windowHandle());
    connect(ToolButton9, &QToolButton::clicked, this, &MainWindow::ToolButton9Click);
    connect(ShellListView1, &TShellListView::itemClicked, this, &MainWindow::ShellListView1Click);
}

void MainWindow::ToolButton9Click()
{
    if (!Form2)
        return;
    if (Form2->isVisible()) {
        Form2->close();
        return;
    }
    Form2->show();
    Form2->loadItem(ShellListView1->SelectedShellItem());
}

void MainWindow::ShellListView1Click()
{
    TShellFolder *item = ShellListView1->SelectedShellItem();
    if (!item || !Form2 || !Form2->isVisible())
        return;
    Form2->loadItem(item);
}

void MainWindow::closePreview()
{
    if (Form2 && Form2->isVisible())
        Form2->close();
}
