#include "widgets/FileIcons.h"

#include "core/namespace/SystemImageList.h"
#include "widgets/ThemeIcons.h"

#include <QCoreApplication>
#include <array>
#include <optional>
#include <vector>

namespace {

// Each name is looked up in the theme once, found or not: a lookup stats the theme's folders.
// Another icon theme or palette may answer otherwise: the cache starts again then.
std::vector<std::array<std::optional<QIcon>, 2>> &cacheOfIcons()
{
    static std::vector<std::array<std::optional<QIcon>, 2>> cache;
    static const bool watched = [] {
        ThemeIcons::onThemeOrPaletteChange(qApp, [] { cache.clear(); });
        return true;
    }();
    Q_UNUSED(watched);
    return cache;
}

} // namespace

namespace FileIcons {

void renew()
{
    cacheOfIcons().clear();
}

QIcon icon(int index, bool folder)
{
    if (index < 0)
        return {};
    std::vector<std::array<std::optional<QIcon>, 2>> &cache = cacheOfIcons();
    if (std::size_t(index) >= cache.size())
        cache.resize(std::size_t(index) + 1);
    std::optional<QIcon> &slot = cache[std::size_t(index)][folder ? 1 : 0];
    if (slot)
        return *slot;
    // Themes lack many specific type icons ("image-jpeg"); the family's generic one stands in.
    const QString name = SystemImageList::nameAt(index);
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    QStringList candidates { name };
    if (dash > 0)
        candidates << name.left(dash) + QStringLiteral("-x-generic");
    candidates << (folder ? QStringLiteral("folder") : QStringLiteral("text-x-generic"));
    QIcon found;
    for (const QString &candidate : candidates) {
        found = QIcon::fromTheme(candidate);
        if (!found.isNull())
            break;
    }
    slot = found;
    return found;
}

QIcon forName(const QString &iconName, bool folder)
{
    return icon(SystemImageList::indexOf(iconName), folder);
}

} // namespace FileIcons
