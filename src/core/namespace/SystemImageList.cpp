/*
 * Gives each distinct icon name a number that stays valid for the life of the process, because
 * names are only appended. The vector and the hash are inverses of each other, so one mutex covers
 * both.
 */
#include "core/namespace/SystemImageList.h"

#include <QHash>
#include <mutex>
#include <vector>

namespace SystemImageList {

namespace {
std::mutex g_mutex;
// Index 0 is the empty name, which lists store as "no icon".
std::vector<QString> g_names { QString() };
QHash<QString, int> g_index { { QString(), 0 } };
} // namespace

int indexOf(const QString &iconName)
{
    std::lock_guard lock(g_mutex);
    auto it = g_index.constFind(iconName);
    if (it != g_index.constEnd())
        return *it;
    // The size before the push is the new slot: the first name after the empty one gets 1.
    int index = int(g_names.size());
    g_names.push_back(iconName);
    g_index.insert(iconName, index);
    return index;
}

QString nameAt(int index)
{
    std::lock_guard lock(g_mutex);
    return index >= 0 && index < int(g_names.size()) ? g_names[std::size_t(index)] : QString();
}

int count()
{
    std::lock_guard lock(g_mutex);
    return int(g_names.size());
}

} // namespace SystemImageList
