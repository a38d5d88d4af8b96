/*
 * Holds the fixed list of panel entries and works out which of them lead somewhere on this
 * machine. The table is built on first call and shared afterwards; resolve walks it on every call
 * and caches nothing. Entries without a target are dropped, so a position in the result need not
 * match the position in the table.
 */
#include "core/namespace/SpecialFolders.h"

namespace SpecialFolders {

const std::vector<Entry> &table()
{
    static const std::vector<Entry> entries = {
        { QStringLiteral("回收站"), BitBucket },
        { QStringLiteral("控制面板"), Controls },
        { QStringLiteral("桌面"), Desktop },
        { QStringLiteral("我的电脑"), Drives },
        { QStringLiteral("网上邻居"), Network },
        { QStringLiteral("我的文档"), Personal },
        { QStringLiteral("程序组"), Programs },
        { QStringLiteral("最近打开文档"), Recent },
        { QStringLiteral("打印机"), Printers },
        { QStringLiteral("我的最爱"), Favorites },
        { QStringLiteral("启动项"), Startup },
        { QStringLiteral("开始菜单"), StartMenu },
        { QStringLiteral("我的图片"), MyPictures },
        { QStringLiteral("我的音乐"), MyMusic },
        { QStringLiteral("网上邻居"), NetHood },
        { QStringLiteral("INTERNET缓存"), InternetCache },
        { QStringLiteral("COOKIES"), Cookies },
    };
    return entries;
}

std::vector<Folder> resolve(const std::function<QString(Code)> &targetOf)
{
    std::vector<Folder> out;
    for (const Entry &e : table()) {
        // The parameter hides the namespace function of the same name, so the caller's callback is
        // what runs.
        QString target = targetOf(e.code);
        if (!target.isEmpty())
            out.push_back({ e.name, e.code, target });
    }
    return out;
}

} // namespace SpecialFolders
