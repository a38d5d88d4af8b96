/*
 * Reads one path's metadata with a single statx and fills an ItemProperties from it, looking up
 * owner and group names only when asked. A failure leaves the error code set and the other fields
 * at their defaults. Links are described as themselves, with their target read in a second step.
 */
#include "core/folderinfo/ItemProperties.h"
#include "core/namespace/FileName.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Fractions below a millisecond are cut: 5 s and 250999999 ns give 5250.
QDateTime timeOf(const struct statx_timestamp &t)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

// The user database's name for a number; empty when it has none. getpwuid_r and getgrgid_r,
// since several workers may ask at once.
template <typename Record, typename Lookup> QString nameOf(quint32 id, Lookup lookup, char *Record::*field)
{
    std::vector<char> buffer(1024);
    for (;;) {
        Record record;
        Record *found = nullptr;
        const int error = lookup(id, &record, buffer.data(), buffer.size(), &found);
        // ERANGE means the buffer was too small: it grows fourfold from 1024 to at most 1048576
        // bytes, after which the name stays empty.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        // The record's strings point into buffer, so the name is copied out before buffer goes.
        return error == 0 && found ? QString::fromLocal8Bit(found->*field) : QString();
    }
}

} // namespace

ItemProperties ItemProperties::read(const QString &path, Names names)
{
    ItemProperties p;
    // A NUL inside the path would end the C string early and describe another item.
    if (path.isEmpty() || path.contains(QChar(0))) {
        p.error = EINVAL;
        return p;
    }
    const QByteArray native = FileName::encode(path);
    struct statx st;
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, mask, &st) != 0) {
        p.error = errno;
        return p;
    }
    const mode_t type = st.stx_mode & S_IFMT;
    p.kind = type == S_IFREG ? Kind::File
        : type == S_IFDIR    ? Kind::Folder
        : type == S_IFLNK    ? Kind::Link
                             : Kind::Special;
    p.size = qint64(st.stx_size);
    p.mode = st.stx_mode & 07777;
    p.ownerId = st.stx_uid;
    p.groupId = st.stx_gid;
    if (st.stx_mask & STATX_BTIME)
        p.created = timeOf(st.stx_btime);
    p.modified = timeOf(st.stx_mtime);
    p.accessed = timeOf(st.stx_atime);
    if (names == Names::Read) {
        p.owner = nameOf<struct passwd>(p.ownerId, ::getpwuid_r, &passwd::pw_name);
        p.group = nameOf<struct group>(p.groupId, ::getgrgid_r, &group::gr_name);
    }
    if (p.kind == Kind::Link) {
        // Some links, as in /proc, report size 0, so at least 256 bytes are offered; readlink adds
        // no terminator and n gives the length.
        std::vector<char> target(std::size_t(std::max<qint64>(p.size, 255)) + 1);
        const ssize_t n = ::readlink(native.constData(), target.data(), target.size());
        if (n >= 0)
            p.linkTarget = FileName::decode(QByteArrayView(target.data(), qsizetype(n)));
        struct stat followed;
        p.linksToFolder = ::stat(native.constData(), &followed) == 0 && S_ISDIR(followed.st_mode);
    }
    return p;
}
