/*
 * Looks up a user's home directory in the system's password database, answering an empty string
 * when the name is unusable or unknown, or its home is not absolute.
 */
#include "core/navigation/UserHome.h"

#include "core/namespace/FileName.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace UserHome {

QString of(const QString &user)
{
    if (user.isEmpty() || user.contains(QLatin1Char('/')) || user.contains(QChar(0)))
        return QString();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    struct passwd entry;
    struct passwd *found = nullptr;
    // ERANGE means the buffer was too small, so it doubles and retries: 16384 bytes reach the 1
    // MiB cap after six doublings.
    while (::getpwnam_r(FileName::encode(user).constData(), &entry, buffer.data(), buffer.size(), &found) == ERANGE
        && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir || found->pw_dir[0] != '/')
        return QString();
    return FileName::decode(QByteArray(found->pw_dir));
}

} // namespace UserHome
