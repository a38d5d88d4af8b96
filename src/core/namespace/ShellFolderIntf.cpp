#include "core/namespace/ShellFolderIntf.h"
#include "core/settings/UiLocale.h"

#include "core/namespace/CollationKey.h"
#include "core/namespace/VirtualFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <algorithm>

int ShellFolderIntf::CompareIDs(int column, PCItemIdList a, PCItemIdList b)
{
    SortKey ka = sortKey(column, a);
    SortKey kb = sortKey(column, b);
    if (ka.number != kb.number)
        return ka.number < kb.number ? -1 : 1;
    // The same collation keys the file list sorts its rows by.
    CollationKeyMaker maker;
    auto keyOf = [&maker](const SortKey &k) {
        std::string bytes;
        maker.append(k.text, bytes);
        maker.append(k.name, bytes);
        return bytes;
    };
    if (int c = keyOf(ka).compare(keyOf(kb)))
        return c < 0 ? -1 : 1;
    // Names equal to the collation (case only) still name different items.
    return ka.name == kb.name ? 0 : (ka.name < kb.name ? -1 : 1);
}

bool ShellFolderIntf::enumObjectsEach(quint32 flags, const std::function<bool(IdListPtr)> &add, int *error)
{
    std::vector<IdListPtr> children;
    if (!EnumObjects(flags, children)) {
        if (error)
            *error = 0;
        return false;
    }
    for (IdListPtr &child : children)
        if (!add(std::move(child)))
            break;
    return true;
}

void ShellFolderIntf::statChildren(const PCItemIdList *, std::size_t count, ChildStat *out)
{
    std::fill(out, out + count, ChildStat());
}

bool ShellFolderIntf::detailsFromStat(PCItemIdList relative, int column, const ChildStat &, QString &text)
{
    return GetDetailsOf(relative, column, text);
}

ShellFolderIntf::SortKey ShellFolderIntf::sortKeyFromStat(int column, PCItemIdList relative, const ChildStat &)
{
    return sortKey(column, relative);
}

IdListPtr ShellFolderIntf::SetNameOf(PCItemIdList, const QString &, QString *reason)
{
    if (reason)
        *reason = QStringLiteral("此项目不能重命名。");
    return nullptr;
}

IdListPtr ShellFolderIntf::ParseDisplayName(const QString &)
{
    return nullptr;
}

ShellFolderPtr DesktopFolderIntf()
{
    static ShellFolderPtr desktop = std::make_shared<DesktopFolder>();
    return desktop;
}

bool SameIdList(PCItemIdList a, PCItemIdList b)
{
    return DesktopFolderIntf()->CompareIDs(0, a, b) == 0;
}


namespace {

QString existingFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir() ? QDir::cleanPath(path) : QString();
}

QString dataHome()
{
    QString d = qEnvironmentVariable("XDG_DATA_HOME");
    return d.isEmpty() || !QDir::isAbsolutePath(d) ? QDir::homePath() + QStringLiteral("/.local/share") : d;
}

QString configHome()
{
    QString d = qEnvironmentVariable("XDG_CONFIG_HOME");
    return d.isEmpty() || !QDir::isAbsolutePath(d) ? QDir::homePath() + QStringLiteral("/.config") : d;
}

QString userDir(QStandardPaths::StandardLocation location)
{
    QString dir = QStandardPaths::writableLocation(location);
    // A user folder that falls back to home is no special folder of its own.
    return QDir(dir) == QDir::home() ? QString() : existingFolder(dir);
}

} // namespace

IdListPtr SHGetSpecialFolderLocation(int csidl)
{
    QString path;
    switch (csidl) {
    case CSIDL::DESKTOP:
        return DesktopIdList();
    case CSIDL::DRIVES:
        return IdItem::make(IdItem::VirtualFolder, QStringLiteral("{20D04FE0-3AEA-1069-A2D8-08002B30309D}"));
    case CSIDL::NETWORK:
        return IdItem::make(IdItem::VirtualFolder, QStringLiteral("{208D2C60-3AEA-1069-A2D7-08002B30309D}"));
    case CSIDL::BITBUCKET:
        return IdItem::make(IdItem::VirtualFolder, QStringLiteral("{645FF040-5081-101B-9F08-00AA002F954E}"));
    case CSIDL::APPDATA: path = existingFolder(dataHome()); break;
    case CSIDL::COMMON_PROGRAMS:
    case CSIDL::COMMON_STARTMENU: path = existingFolder(QStringLiteral("/usr/share/applications")); break;
    case CSIDL::COMMON_STARTUP: path = existingFolder(QStringLiteral("/etc/xdg/autostart")); break;
    case CSIDL::DESKTOPDIRECTORY: path = userDir(QStandardPaths::DesktopLocation); break;
    case CSIDL::FONTS:
        path = existingFolder(dataHome() + QStringLiteral("/fonts"));
        if (path.isEmpty())
            path = existingFolder(QStringLiteral("/usr/share/fonts"));
        break;
    case CSIDL::PERSONAL: path = userDir(QStandardPaths::DocumentsLocation); break;
    case CSIDL::PROGRAMS:
    case CSIDL::STARTMENU: path = existingFolder(dataHome() + QStringLiteral("/applications")); break;
    case CSIDL::STARTUP: path = existingFolder(configHome() + QStringLiteral("/autostart")); break;
    case CSIDL::TEMPLATES: path = userDir(QStandardPaths::TemplatesLocation); break;
    default: return nullptr; // no counterpart on this system
    }
    if (path.isEmpty())
        return nullptr;
    return DesktopFolder::parsePath(path);
}
