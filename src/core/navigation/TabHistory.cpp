/*
 * Keeps a list of folders and a position for each tab, changed together so that the position stays
 * inside the list. A visit cuts the list after the position and appends, while stepping or jumping
 * moves the position alone, so later entries survive until the next visit. Reading the current
 * entry relies on that rule and checks only the tab.
 */
#include "core/navigation/TabHistory.h"

namespace {

// Exactly the entries 0..index remain.
void truncateAfter(QStringList &list, int index)
{
    while (list.size() > index + 1)
        list.removeLast();
}

} // namespace

TabHistory::TabHistory()
{
    // An empty text is the first entry, so position 0 exists before any reset.
    for (QStringList &list : m_entries)
        list.append(QString());
}

void TabHistory::reset(int tab, const QString &folder)
{
    if (!validTab(tab))
        return;
    m_entries[tab] = QStringList { folder };
    m_index[tab] = 0;
}

void TabHistory::restore(int tab, const QStringList &entries, int index)
{
    if (!validTab(tab) || index < 0 || index >= int(entries.size()))
        return;
    m_entries[tab] = entries;
    m_index[tab] = index;
}

void TabHistory::dropEntries(int tab, const std::function<bool(const QString &)> &gone)
{
    if (!validTab(tab))
        return;
    // A reference into m_entries that is still read below, so the new list is stored only at the
    // end.
    const QStringList &list = m_entries[tab];
    QStringList kept;
    int index = -1;
    for (int i = 0; i < int(list.size()); ++i) {
        if (gone(list[i]))
            continue;
        kept << list[i];
        // With A, B, C, D at position 2 and B and C gone, A sets 0 and D, past the position,
        // leaves it.
        if (i <= m_index[tab])
            index = int(kept.size()) - 1;
    }
    if (kept.isEmpty()) {
        kept << list[m_index[tab]];
        index = 0;
    }
    // Everything up to the position went: the first one after it.
    m_index[tab] = std::max(0, index);
    m_entries[tab] = kept;
}

void TabHistory::record(int tab, const QString &folder)
{
    if (!validTab(tab))
        return;
    QStringList &list = m_entries[tab];
    truncateAfter(list, m_index[tab]);
    list.append(folder);
    m_index[tab] = int(list.size()) - 1;
}

std::optional<QString> TabHistory::back(int tab)
{
    if (!validTab(tab) || m_index[tab] < 1)
        return std::nullopt;
    return m_entries[tab].at(--m_index[tab]);
}

std::optional<QString> TabHistory::forward(int tab)
{
    if (!validTab(tab) || m_index[tab] >= int(m_entries[tab].size()) - 1)
        return std::nullopt;
    return m_entries[tab].at(++m_index[tab]);
}

std::optional<QString> TabHistory::jump(int tab, int position)
{
    if (!validTab(tab) || position < 0 || position >= int(m_entries[tab].size()))
        return std::nullopt;
    m_index[tab] = position;
    return m_entries[tab].at(position);
}

const QStringList &TabHistory::entries(int tab) const
{
    // Static, since a reference to it is returned.
    static const QStringList none;
    return validTab(tab) ? m_entries[tab] : none;
}

int TabHistory::index(int tab) const
{
    return validTab(tab) ? m_index[tab] : 0;
}

QString TabHistory::current(int tab) const
{
    return validTab(tab) ? m_entries[tab].at(m_index[tab]) : QString();
}
