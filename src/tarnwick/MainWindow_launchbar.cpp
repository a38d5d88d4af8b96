#include "tarnwick/MainWindow.h"

#include "core/settings/AppPaths.h"
#include "core/system/UserPrompts.h"
#include "tarnwick/FileListExportWindow.h"
#include "tarnwick/AboutWindow.h"
#include "widgets/TButtonGroup.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The logo is a plain picture; a click on it opens the About window.
class LogoClick final : public QObject
{
public:
    LogoClick(MainWindow *form, QObject *parent)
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
            if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint())) {
                m_form->Image1Click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MainWindow *m_form;
};

} // namespace

void MainWindow::LoadLaunchBar()
{
    if (!ButtonGroup1) {
        ButtonGroup1 = new TButtonGroup(Panel5);
        Panel5Layout->addWidget(ButtonGroup1);
        ButtonGroup1->setSourceFilter([this](const QObject *source) { return ButtonGroup1DragOver(source); });
        connect(ButtonGroup1, &TButtonGroup::buttonClicked, this, &MainWindow::ButtonGroup1ButtonClicked);
        // Tarnwick is the file manager: a folder of the bar opens here, in the current tab.
        ButtonGroup1->setFolderHandler([this](const QString &folder) {
            QString error;
            if (!navigate(folder, &error))
                UserPrompts::instance().error(error);
        });

        Form3 = new FileListExportWindow(this);
        Form4 = new AboutWindow(this);
        connect(ToolButton11, &QToolButton::clicked, this, &MainWindow::ToolButton11Click);
        Image1->installEventFilter(new LogoClick(this, Image1));
    }
    // A file that cannot be read leaves its part of the bar empty; it was set
    // aside, and the user is told where, and the start goes on.
    const QuickLaunchStore::LoadReport report = ButtonGroup1->load(AppPaths::settingsFolder());
    for (const QuickLaunchStore::FileReport &file : { report.icons, report.buttons }) {
        if (file.state != QuickLaunchStore::FileState::Damaged)
            continue;
        QString reason = file.reason;
        if (!reason.endsWith(QStringLiteral("。")))
            reason += QStringLiteral("。");
        const QString text
            = QStringLiteral("无法读取快速启动栏文件“%1”：%2").arg(QDir::toNativeSeparators(file.path), reason);
        if (!file.asidePath.isEmpty()) {
            UserPrompts::instance().error(
                text + QStringLiteral("\n它已改名为“%1”保存。").arg(QDir::toNativeSeparators(file.asidePath)));
        } else {
            UserPrompts::instance().error(
                text + QStringLiteral("\n%1\n本次关闭时不会保存快速启动栏，以免覆盖它。").arg(file.asideError));
        }
    }
}

void MainWindow::SaveLaunchBar()
{
    if (!ButtonGroup1)
        return;
    const QuickLaunchStore::SaveReport report = ButtonGroup1->save(AppPaths::settingsFolder());
    if (!report.ok)
        UserPrompts::instance().error(QStringLiteral("快速启动栏未能保存。\n%1").arg(report.reason));
}

void MainWindow::ButtonGroup1ButtonClicked(int index)
{
    ButtonGroup1->open(index);
}

bool MainWindow::ButtonGroup1DragOver(const QObject *source) const
{
    return TButtonGroup::isFileListSource(source);
}

void MainWindow::ToolButton11Click()
{
    if (!Form3->isVisible())
        Form3->show();
}

void MainWindow::Image1Click()
{
    Form4->exec();
}
