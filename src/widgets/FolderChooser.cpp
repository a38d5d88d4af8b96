#include "widgets/FolderChooser.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QToolButton>
#include <memory>

namespace {

// The dialog's model writes its dates in the system's locale, which on a desktop set to
// English or C gives English months inside a Chinese window: the interface's locale instead.
class LocalDates : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == kModifiedColumn) {
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel())) {
                const QDateTime modified = files->lastModified(mapToSource(index));
                if (modified.isValid())
                    return QLocale().toString(modified, QLocale::ShortFormat);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kModifiedColumn = 3;
};

} // namespace

namespace FolderChooser {

QFileDialog *make(QWidget *owner, const QString &prompt, const QString &start)
{
    auto *dialog = new QFileDialog(owner, prompt, start);
    dialog->setFileMode(QFileDialog::Directory);
    // A desktop's own chooser always offers to make a folder; Qt's can be told not to.
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    dialog->setProxyModel(new LocalDates(dialog));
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
