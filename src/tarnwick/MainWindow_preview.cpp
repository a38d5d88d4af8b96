#include "tarnwick/MainWindow.h"

#include "tarnwick/PreviewWindow.h"
#include "widgets/TShellListView.h"

#include <QPointer>
#include <QShortcut>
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
    // F3 in the preview comes back to the list, as F3 here goes there.
    auto *back = new QShortcut(QKeySequence(Qt::Key_F3), m_preview);
    back->setContext(Qt::WindowShortcut);
    connect(back, &QShortcut::activated, this, [this] {
        raise();
        activateWindow();
    });
    returnHereWhenClosed(m_preview);
}

void MainWindow::previewByKey()
{
    if (!m_preview)
        return;
    if (!m_preview->isVisible())
        m_preview->show();
    m_preview->loadItem(m_list->SelectedShellItem());
    m_preview->takeKeys();
}

// A tool window of ours that closes while it has the keys hands them back to this window, not
// to whatever window the desktop picks.
void MainWindow::returnHereWhenClosed(QWidget *window)
{
    class ReturnOnClose final : public QObject
    {
    public:
        ReturnOnClose(MainWindow *form, QObject *parent)
            : QObject(parent)
            , m_form(form)
        {
        }
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Close && static_cast<QWidget *>(watched)->isActiveWindow()) {
                QPointer<MainWindow> form = m_form;
                QMetaObject::invokeMethod(
                    form,
                    [form] {
                        if (form && form->isVisible()) {
                            form->raise();
                            form->activateWindow();
                        }
                    },
                    Qt::QueuedConnection);
            }
            return false;
        }

    private:
        MainWindow *m_form;
    };
    window->installEventFilter(new ReturnOnClose(this, window));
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
