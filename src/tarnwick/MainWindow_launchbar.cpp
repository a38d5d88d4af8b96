/*
 * Connects the quick launch bar, the logo and the export button to the main window. The first
 * loadLaunchBar call builds the bar and the two extra windows, so it has to come before the
 * methods that show those windows. Clicks on the bar come back through openLaunchButton, folders
 * are opened in the current tab, and drops are passed on to the window's own handlers. Loading and
 * saving use the same settings folder, and problems with either are told to the user.
 */
#include "core/namespace/NameDisplay.h"
#include "tarnwick/MainWindow.h"

#include "core/settings/AppPaths.h"
#include "core/system/UserPrompts.h"
#include "tarnwick/AboutWindow.h"
#include "tarnwick/FileListExportWindow.h"
#include "widgets/TButtonGroup.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

// The logo is a plain picture; a click on it opens the About window.
class MainWindow::LogoClicks final : public QObject
{
public:
    // The form receives the call, while the parent only decides the lifetime: with the logo as
    // parent, the filter goes when the logo goes.
    LogoClicks(MainWindow *form, QObject *parent)
        : QObject(parent)
        , m_form(form)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            auto *widget = static_cast<QWidget *>(watched);
            // Qt sends the release to the widget that was pressed, even if the pointer has left
            // it. The test of the rectangle lets the user cancel a click by dragging off the logo.
            if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint())) {
                m_form->showAbout();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MainWindow *m_form;
};

void MainWindow::loadLaunchBar()
{
    // The setup is done once: a second pass would add another bar, other windows and a second
    // filter. Loading below happens on each call.
    if (!m_launchBar) {
        m_launchBar = new TButtonGroup(m_launchPanel);
        m_launchLayout->addWidget(m_launchBar);
        m_launchBar->setSourceFilter([this](const QObject *source) { return acceptsLaunchBarDrop(source); });
        m_launchBar->setOutsideDropHandler([this](const QByteArray &uriList) { dropFromOutsideOnLaunchBar(uriList); });
        connect(m_launchBar, &TButtonGroup::buttonClicked, this, &MainWindow::openLaunchButton);
        // Tarnwick is the file manager: a folder of the bar opens here, in the current tab.
        m_launchBar->setFolderHandler([this](const QString &folder) {
            QString error;
            if (!navigate(folder, &error))
                UserPrompts::instance().error(error);
        });

        m_exportWindow = new FileListExportWindow(this);
        m_aboutWindow = new AboutWindow(this);
        connect(m_exportButton, &QToolButton::clicked, this, &MainWindow::showFileListExport);
        m_logo->installEventFilter(new LogoClicks(this, m_logo));
    }
    // A file that cannot be read leaves its part of the bar empty; it was set
    // aside, and the user is told where, and the start goes on.
    const QuickLaunchStore::LoadReport report = m_launchBar->load(AppPaths::settingsFolder());
    // The icon file and the button file are judged separately, so one call can give two messages.
    // States other than Damaged are passed over without a word.
    for (const QuickLaunchStore::FileReport &file : { report.icons, report.buttons }) {
        if (file.state != QuickLaunchStore::FileState::Damaged)
            continue;
        QString reason = file.reason;
        // The reason may come with or without its full stop; adding it only when absent avoids a
        // double one before the next line.
        if (!reason.endsWith(QStringLiteral("。")))
            reason += QStringLiteral("。");
        const QString text
            = QStringLiteral("无法读取快速启动栏文件“%1”：%2").arg(NameDisplay::shown(file.path), reason);
        // A path here means that the damaged file was renamed and can be named to the user.
        // Without one it still lies in its place, so the message gives the cause and says that the
        // bar will not be saved this time.
        if (!file.asidePath.isEmpty()) {
            UserPrompts::instance().error(
                text + QStringLiteral("\n它已改名为“%1”保存。").arg(NameDisplay::shown(file.asidePath)));
        } else {
            UserPrompts::instance().error(
                text + QStringLiteral("\n%1\n本次关闭时不会保存快速启动栏，以免覆盖它。").arg(file.asideError));
        }
    }
}

void MainWindow::saveLaunchBar()
{
    // Without a bar nothing was loaded, so there is nothing to write.
    if (!m_launchBar)
        return;
    const QuickLaunchStore::SaveReport report = m_launchBar->save(AppPaths::settingsFolder());
    if (!report.ok)
        UserPrompts::instance().error(QStringLiteral("快速启动栏未能保存。\n%1").arg(report.reason));
}

void MainWindow::openLaunchButton(int index)
{
    m_launchBar->open(index);
}

// Asked by the bar's source filter for drags from within the program; drops from other programs go
// through the outside drop handler instead.
bool MainWindow::acceptsLaunchBarDrop(const QObject *source) const
{
    return TButtonGroup::isFileListSource(source);
}

void MainWindow::showFileListExport()
{
    if (!m_exportWindow->isVisible())
        m_exportWindow->show();
}

void MainWindow::showAbout()
{
    // Runs modally: the call, and with it the logo's event filter, returns only when the window is
    // closed.
    m_aboutWindow->exec();
}
