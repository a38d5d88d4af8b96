/*
 * Translates between the addresses of remote places and the local folders they are mounted at, and
 * keeps the process's lists of mounted places, user-typed spellings and network entries. The
 * translating functions work only on their arguments: a caller takes a snapshot from places() and
 * passes it to addressOf or folderOf. The lists are replaced or copied whole under one mutex, and
 * places() merges the typed spellings over the mounted ones.
 */
#include "core/system/RemotePlaces.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

// Guards the three lists below. It is not recursive, so a function holding it must not call
// another one here that locks.
std::mutex g_mutex;
std::vector<RemotePlaces::Place> g_mounted;
// The user's spellings; each lasts until its place has been seen mounted and then is not.
struct Typed
{
    RemotePlaces::Place place;
    // Keeps a spelling remembered before its mount shows up from being dropped by a list that does
    // not have it yet.
    bool seenMounted = false;
};
std::vector<Typed> g_typed;
std::vector<RemotePlaces::NetworkEntry> g_network;

// "%xx" runs decoded as UTF-8; every other character stays as it is.
QString percentDecoded(const QString &text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        QByteArray bytes;
        qsizetype j = i;
        // A whole run of escapes is gathered before decoding, since one character may span
        // several: "%E4%BD%A0" is three bytes but one character. A "%" without two hex digits
        // after it, as in "100%", ends the run and is copied as it is.
        while (j + 2 < text.size() && text.at(j) == QLatin1Char('%')
            && std::isxdigit(static_cast<unsigned char>(text.at(j + 1).toLatin1()))
            && std::isxdigit(static_cast<unsigned char>(text.at(j + 2).toLatin1()))) {
            bytes.append(char(text.mid(j + 1, 2).toInt(nullptr, 16)));
            j += 3;
        }
        if (bytes.isEmpty()) {
            out.append(text.at(i));
            ++i;
        } else {
            out.append(QString::fromUtf8(bytes));
            i = j;
        }
    }
    return out;
}

// "scheme://authority" and the decoded path after it ("" for none, never a final "/").
struct Split
{
    QString schemeAndHost;
    QString path;
    bool ok = false;
};

Split split(const QString &text)
{
    Split s;
    const qsizetype mark = text.indexOf(QLatin1String("://"));
    if (mark <= 0)
        return s;
    const qsizetype slash = text.indexOf(QLatin1Char('/'), mark + 3);
    s.schemeAndHost = slash < 0 ? text : text.left(slash);
    QString path = slash < 0 ? QString() : percentDecoded(text.mid(slash));
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    s.path = path;
    s.ok = s.schemeAndHost.size() > mark + 3;
    return s;
}

// The separator check keeps "/mnt/ab" from counting as below "/mnt/a". at() stays in range because
// a path that starts with folder and differs from it is longer.
bool isAtOrBelow(const QString &path, const QString &folder)
{
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

} // namespace

namespace RemotePlaces {

bool isRemoteAddress(const QString &text)
{
    static const char *const schemes[] = { "sftp", "ssh", "smb", "ftp", "ftps", "dav", "davs", "afp", "nfs" };
    const Split s = split(text.trimmed());
    if (!s.ok)
        return false;
    const QString scheme = s.schemeAndHost.section(QLatin1String("://"), 0, 0);
    return std::any_of(std::begin(schemes), std::end(schemes),
        [&](const char *known) { return scheme.compare(QLatin1String(known), Qt::CaseInsensitive) == 0; });
}

// The deepest folder holding the path wins, so a place mounted inside another is preferred. Empty
// when no place holds it.
QString addressOf(const QString &path, const std::vector<Place> &places)
{
    const Place *best = nullptr;
    for (const Place &p : places)
        if (!p.folder.isEmpty() && isAtOrBelow(path, p.folder) && (!best || p.folder.size() > best->folder.size()))
            best = &p;
    // A "%" of a name is written "%25", so that the address names the same file when typed back.
    return best ? best->address + QString(path.mid(best->folder.size())).replace(QLatin1Char('%'), QLatin1String("%25"))
                : QString();
}

QString folderOf(const QString &address, const std::vector<Place> &places)
{
    const Split wanted = split(address);
    if (!wanted.ok)
        return QString();
    const Place *best = nullptr;
    // Starts below zero so that a place with an empty path, which matches everything on its host,
    // can still be chosen; a longer matching path then beats it.
    qsizetype bestLength = -1;
    for (const Place &p : places) {
        const Split have = split(p.address);
        if (!have.ok || have.schemeAndHost.compare(wanted.schemeAndHost, Qt::CaseInsensitive) != 0)
            continue;
        if ((have.path.isEmpty() || isAtOrBelow(wanted.path, have.path)) && have.path.size() > bestLength) {
            best = &p;
            bestLength = have.path.size();
        }
    }
    return best ? best->folder + wanted.path.mid(bestLength) : QString();
}

QString nameOf(const QString &address)
{
    const Split s = split(address);
    if (!s.ok)
        return address;
    QString authority = s.schemeAndHost.mid(s.schemeAndHost.indexOf(QLatin1String("://")) + 3);
    QString user;
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        // Only what stands before the first colon is shown, so a password in the address never
        // reaches the name.
        user = percentDecoded(authority.left(at).section(QLatin1Char(':'), 0, 0));
        authority = authority.mid(at + 1);
    }
    // The port is no part of the name; an IPv6 address keeps its colons inside its brackets.
    QString host = authority;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    // In "[::1]:22" the last colon follows the bracket and the port is cut; in "[::1]" it precedes
    // the bracket and nothing is.
    if (colon > host.lastIndexOf(QLatin1Char(']')))
        host.truncate(colon);
    const QString scheme = s.schemeAndHost.section(QLatin1String("://"), 0, 0).toLower();
    // The path begins with "/", so field 0 is empty and field 1 is its first folder, which for smb
    // is the share.
    const QString share = s.path.section(QLatin1Char('/'), 1, 1);
    if (scheme == QLatin1String("smb") && !share.isEmpty())
        return QStringLiteral("%1 上的 %2").arg(host, share);
    return user.isEmpty() ? host : QStringLiteral("%1 上的 %2").arg(host, user);
}

Place placeOf(const QString &typed, const QString &resolved, const QString &root, const QString &rootAddress)
{
    Place place { root, rootAddress.trimmed() };
    while (place.address.endsWith(QLatin1Char('/')))
        place.address.chop(1);
    const Split t = split(typed);
    if (!t.ok || !isAtOrBelow(resolved, root))
        return place;
    const QString below = resolved.mid(root.size());
    if (t.path.endsWith(below))
        place.address = t.schemeAndHost + t.path.left(t.path.size() - below.size());
    return place;
}

void setNetworkEntries(std::vector<NetworkEntry> entries)
{
    std::lock_guard lock(g_mutex);
    g_network = std::move(entries);
}

std::vector<NetworkEntry> networkEntries()
{
    std::lock_guard lock(g_mutex);
    return g_network;
}

void setMounted(std::vector<Place> places)
{
    std::lock_guard lock(g_mutex);
    g_mounted = std::move(places);
    // Marks must be updated from the new list before the erase below reads them; a spelling goes
    // only once its folder was seen in some list and is absent from this one.
    for (Typed &typed : g_typed)
        typed.seenMounted = typed.seenMounted || std::any_of(g_mounted.begin(), g_mounted.end(), [&](const Place &m) {
            return m.folder == typed.place.folder;
        });
    g_typed.erase(std::remove_if(g_typed.begin(), g_typed.end(),
                      [](const Typed &typed) {
                          return typed.seenMounted
                              && std::none_of(g_mounted.begin(), g_mounted.end(),
                                  [&](const Place &m) { return m.folder == typed.place.folder; });
                      }),
        g_typed.end());
}

void rememberTyped(const Place &place)
{
    std::lock_guard lock(g_mutex);
    // One spelling per folder: the latest typed replaces the earlier.
    g_typed.erase(
        std::remove_if(g_typed.begin(), g_typed.end(), [&](const Typed &t) { return t.place.folder == place.folder; }),
        g_typed.end());
    // A place already mounted counts as seen at once, so the next list without it drops the
    // spelling.
    const bool mounted
        = std::any_of(g_mounted.begin(), g_mounted.end(), [&](const Place &m) { return m.folder == place.folder; });
    g_typed.push_back(Typed { place, mounted });
}

std::vector<Place> places()
{
    std::lock_guard lock(g_mutex);
    // A typed spelling first: addressOf takes the first of two places with one folder.
    std::vector<Place> all;
    for (const Typed &t : g_typed)
        all.push_back(t.place);
    // A mounted place is left out when a typed spelling has the same folder, so each such folder
    // appears under the user's address alone.
    for (const Place &m : g_mounted)
        if (std::none_of(g_typed.begin(), g_typed.end(), [&](const Typed &t) { return t.place.folder == m.folder; }))
            all.push_back(m);
    return all;
}

} // namespace RemotePlaces
