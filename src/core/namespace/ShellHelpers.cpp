/*
 * Answers questions about a path by asking the namespace's folder objects. The desktop folder
 * parses the path into an absolute item list; GetFileInfo then finds the folder holding the last
 * item and asks that folder about it, since a folder describes its children. Names pass through
 * one clean-up on their way out. The list helper at the end is independent of all this.
 */
#include "core/namespace/ShellHelpers.h"
#include "core/namespace/NameDisplay.h"

#include "core/namespace/FileTypes.h"
#include "core/namespace/TShellFolder.h"

namespace {

// A name the folder marks with "?" before a digit loses every "?".
QString cleanedName(QString text)
{
    // "?12?a" becomes "12a", while "?a?" stays as it is.
    if (text.size() >= 2 && text[0] == QLatin1Char('?') && text[1].isDigit())
        text.remove(QLatin1Char('?'));
    return text;
}

// Empty when no column has the caption or the folder gives no details, so that GetFileInfo falls
// back to another type name.
QString typeColumnText(const ShellFolderPtr &folder, PCItemIdList child)
{
    ColumnHeading heading;
    for (int column = 0; folder->columnHeading(column, heading); ++column) {
        if (heading.caption == QLatin1String("类型")) {
            QString text;
            if (folder->GetDetailsOf(child, column, text))
                return text;
            break;
        }
    }
    return QString();
}

} // namespace

void GetFileInfo(const QString &path, bool /*small*/, ShellFileInfo &record)
{
    // Reset first, so the early returns below leave an empty record, not the caller's old values.
    record = ShellFileInfo();
    const IdListPtr list = PathToIdList(path);
    if (!list)
        return;
    ShellFolderPtr desktop = DesktopFolderIntf();
    ShellFolderPtr parent = desktop;
    const IdListPtr last = LastIdItem(list.get());
    // An empty list is the desktop itself. A one-item list has an empty parent list, so the
    // desktop stays the parent; only longer lists need binding.
    if (IdItemSize(list.get()) != 0) {
        const IdListPtr parentList = ParentIdList(list.get());
        if (IdItemSize(parentList.get()) != 0)
            parent = desktop->BindToObject(parentList.get());
    }
    if (!parent)
        return;
    const quint32 all = 0xFFFFFFFFu;
    record.attributes = IdItemSize(list.get()) == 0 ? quint32(SFGAO::Folder) : parent->GetAttributesOf(last.get(), all);
    record.displayName = cleanedName(parent->GetDisplayNameOf(last.get(), SHGDN::Normal)).left(260);
    record.iconName
        = IdItemSize(list.get()) == 0 ? QStringLiteral("user-desktop") : parent->iconNameOf(last.get(), false);
    record.iconIndex = SystemImageList::indexOf(record.iconName);
    QString type = IdItemSize(list.get()) == 0 ? QString() : typeColumnText(parent, last.get());
    if (type.isEmpty()) {
        const bool folder = record.attributes & SFGAO::Folder;
        // The desktop carries only the Folder bit, so it takes the second branch.
        type = (record.attributes & SFGAO::FileSystem) ? FileTypes::typeName(record.displayName, folder)
                                                       : QStringLiteral("系统文件夹");
    }
    record.typeName = type.left(80);
}

QString DisplayNameOf(const ShellFolderPtr &folder, PCItemIdList list, quint32 flags)
{
    if (!folder)
        return QStringLiteral("parentfolder = nil");
    return cleanedName(folder->GetDisplayNameOf(list, flags));
}

IdListPtr PathToIdList(const QString &path, QString *error)
{
    ShellFolderPtr desktop = DesktopFolderIntf();
    IdListPtr list = desktop ? desktop->ParseDisplayName(path) : nullptr;
    if (!list) {
        if (error)
            *error = QStringLiteral("系统找不到指定的路径。\n%1").arg(NameDisplay::shown(path));
        return nullptr;
    }
    return list;
}

void TruncateAfter(QStringList &list, int index)
{
    if (list.size() < 2)
        return;
    // Going from the end keeps the remaining indexes valid: with four entries and index 1, entry 3
    // goes, then 2.
    for (int i = int(list.size()) - 1; i > index && i >= 0; --i)
        list.removeAt(i);
}
