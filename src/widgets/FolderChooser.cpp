#include "widgets/FolderChooser.h"

#include <QFileDialog>
#include <QToolButton>
#include <memory>

namespace FolderChooser {

QFileDialog *make(QWidget *owner, const QString &prompt, const QString &start)
{
    auto *dialog = new QFileDialog(owner, prompt, start);
    dialog->setFileMode(QFileDialog::Directory);
    // A desktop's own chooser always offers to make a folder; Qt's can be told not to.
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    // Hidden, the button takes its entry out of the list's menu too.
    if (auto *newFolder = dialog->findChild<QToolButton *>(QStringLiteral("newFolderButton")))
        newFolder->hide();
    return dialog;
}

QString choose(QWidget *owner, const QString &prompt, const QString &start)
{
    std::unique_ptr<QFileDialog> dialog(make(owner, prompt, start));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().front();
}

} // namespace FolderChooser
