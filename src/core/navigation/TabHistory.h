#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

// The folders visited in each of the six folder tabs, oldest first, and each
// tab's position in them. Every tab always holds at least one entry and its
// position always names one of them; calls with a tab outside 0..5 or a
// position outside the list change nothing.
class TabHistory
{
public:
    static constexpr int TabCount = 6;

    TabHistory();

    // A one-entry history at position 0 (start-up, and its fallback folder).
    void reset(int tab, const QString &folder);

    // A whole history with its position (a session brought back); an empty list or a position
    // outside it changes nothing.
    void restore(int tab, const QStringList &entries, int index);

    // Drops the entries gone says are gone. The position stays on its entry, or moves to the
    // nearest earlier one that stays (the first one left when none does); the entry at the
    // position stays when all would go.
    void dropEntries(int tab, const std::function<bool(const QString &)> &gone);

    // A new visit: the entries after the position go, the folder is appended
    // and becomes the position. Entries are not de-duplicated.
    void record(int tab, const QString &folder);

    // Move the position by one and answer the entry there; nothing at either end.
    std::optional<QString> back(int tab);
    std::optional<QString> forward(int tab);

    // Move the position to an existing entry without losing any.
    std::optional<QString> jump(int tab, int position);

    const QStringList &entries(int tab) const;
    int index(int tab) const;
    QString current(int tab) const;

    static bool validTab(int tab) { return tab >= 0 && tab < TabCount; }

private:
    std::array<QStringList, TabCount> m_entries;
    std::array<int, TabCount> m_index {};
};
