/*
 * Fallbacks for folders that override no more than they must: listing goes through EnumObjects and
 * comparing through sortKey. The stat variants ignore the stat and ask the folder directly, while
 * renaming and parsing answer null.
 */
#include "core/namespace/ShellFolderIntf.h"
#include "core/settings/UiLocale.h"

#include "core/namespace/CollationKey.h"

#include <QLocale>
#include <algorithm>

int ShellFolderIntf::CompareIDs(int column, PCItemIdList a, PCItemIdList b)
{
    SortKey ka = sortKey(column, a);
    SortKey kb = sortKey(column, b);
    if (ka.number != kb.number)
        return ka.number < kb.number ? -1 : 1;
    // The same collation keys the file list sorts its rows by.
    CollationKeyMaker maker;
    // The text's key and the name's key form one byte string, so the name decides only where the
    // texts' keys are the same.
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
    // EnumObjects has read all the children before the first add, so stopping early saves no
    // reading and still answers true.
    for (IdListPtr &child : children)
        if (!add(std::move(child)))
            break;
    return true;
}

void ShellFolderIntf::statChildren(const PCItemIdList *, std::size_t count, ChildStat *out)
{
    // A default ChildStat has size -1, so known() is false for each child.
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
