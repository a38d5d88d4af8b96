// A copy keeps what `cp -a` keeps: the same tree, made side by side by the engine and by
// `cp -a`, must read the same in everything a user or a program can see of it.
#include "core/fileops/FileOperation.h"

#include "FakeFileOperationPrompts.h"
#include "FatVolume.h"
#include "ScratchVolume.h"
#include "TempTree.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString xattrsOf(const QString &path)
{
    char names[4096];
    const ssize_t n = ::llistxattr(native(path).constData(), names, sizeof names);
    QStringList out;
    for (ssize_t i = 0; i < n; i += ssize_t(std::strlen(names + i)) + 1) {
        char value[256];
        const ssize_t v = ::lgetxattr(native(path).constData(), names + i, value, sizeof value);
        out << QString::fromLatin1(names + i) + QLatin1Char('=') + QString::fromLatin1(value, int(qMax<ssize_t>(v, 0)));
    }
    out.sort();
    return out.join(QLatin1Char(','));
}

// Per relative path: kind, mode, owner, size, blocks in use, times, attributes and which other
// path (if any) it shares its inode with.
QMap<QString, QString> fullSnapshot(const QString &root)
{
    QMap<QString, QString> out;
    QMap<ino_t, QString> firstName;
    QStringList paths { root };
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    for (const QString &path : paths) {
        struct stat st;
        if (::lstat(native(path).constData(), &st) != 0)
            continue;
        const QString rel = path.mid(root.size());
        QString line = QStringLiteral("type=%1 mode=%2 owner=%3:%4 xattr=%5")
                           .arg(st.st_mode & S_IFMT, 0, 8)
                           .arg(st.st_mode & 07777, 0, 8)
                           .arg(st.st_uid)
                           .arg(st.st_gid)
                           .arg(xattrsOf(path));
        if (!S_ISLNK(st.st_mode))
            line += QStringLiteral(" mtime=%1.%2").arg(qint64(st.st_mtim.tv_sec)).arg(qint64(st.st_mtim.tv_nsec));
        if (S_ISREG(st.st_mode)) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            line += QStringLiteral(" size=%1 blocks=%2 sum=%3")
                        .arg(qint64(st.st_size))
                        .arg(qint64(st.st_blocks))
                        .arg(qHash(f.readAll()));
            if (st.st_nlink > 1) {
                if (firstName.contains(st.st_ino))
                    line += QStringLiteral(" same-as=") + firstName.value(st.st_ino);
                else
                    firstName.insert(st.st_ino, rel);
            }
        }
        out.insert(rel, line);
    }
    return out;
}

void makeTree(TempTree &t)
{
    t.file("src/tree/plain.txt", "plain\n");
    // A sparse file: 64 MB of which only two small pieces hold data.
    const QString sparse = t.path("src/tree/sparse.img");
    int fd = ::open(native(sparse).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::pwrite(fd, "head", 4, 0);
    ::pwrite(fd, "middle", 6, 20 * 1024 * 1024);
    ::ftruncate(fd, 64 * 1024 * 1024);
    ::close(fd);
    // Hard links: three names of one file, one of them in another folder of the tree.
    const QString linked = t.file("src/tree/linked-a", "shared content");
    t.folder("src/tree/sub");
    ::link(native(linked).constData(), native(t.path("src/tree/linked-b")).constData());
    ::link(native(linked).constData(), native(t.path("src/tree/sub/linked-c")).constData());
    // A program of another user that runs with its owner's rights, and a shared group folder.
    const QString program = t.file("src/tree/tool", "#!/bin/sh\n");
    ::chown(native(program).constData(), 1234, 1234);
    ::chmod(native(program).constData(), 04755);
    const QString group = t.folder("src/tree/group");
    ::chown(native(group).constData(), 1234, 1234);
    ::chmod(native(group).constData(), 02775);
    ::setxattr(native(t.path("src/tree/plain.txt")).constData(), "user.origin", "web", 3, 0);
    ::setxattr(native(t.path("src/tree/sub")).constData(), "user.tag", "red", 3, 0);
    t.symlink("src/tree/sub/up", "../plain.txt");
    struct timespec times[2] = { { 1000000000, 0 }, { 1234567890, 123456789 } };
    ::utimensat(AT_FDCWD, native(t.path("src/tree/sub")).constData(), times, 0);
    for (const QString &folder : { t.root(), t.path("src"), t.path("src/tree"), t.path("src/tree/sub") })
        ::chmod(native(folder).constData(), 0755);
}

struct AsUser
{
    explicit AsUser(uid_t uid)
        : m_active(uid != 0)
    {
        if (m_active) {
            EXPECT_EQ(::setegid(gid_t(uid)), 0);
            EXPECT_EQ(::seteuid(uid), 0);
        }
    }
    ~AsUser()
    {
        if (m_active) {
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
        }
    }
    bool m_active;
};

TEST(FileOperationFidelity, CopyReadsLikeCpA)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of another user";
    // As root owners and set-ID bits are kept; as a user, set-ID bits of others' files are dropped.
    for (uid_t user : { uid_t(0), uid_t(65534) }) {
        SCOPED_TRACE(user);
        TempTree t;
        makeTree(t);
        for (const char *folder : { "engine", "cp" }) {
            const QString path = t.folder(folder);
            ::chown(native(path).constData(), user, user);
        }
        {
            QProcess cp;
            QStringList args { "cp", "-a", t.path("src/tree"), t.path("cp") };
            if (user != 0)
                args = QStringList { "--reuid=65534", "--regid=65534", "--clear-groups" } + args;
            cp.start(user != 0 ? "setpriv" : args.takeFirst(), args);
            ASSERT_TRUE(cp.waitForFinished(60000));
        }
        FakeFileOperationPrompts prompts;
        {
            AsUser as(user);
            FileOperationJob job(FileOperationKind::Copy, { t.path("src/tree") }, t.path("engine"), prompts);
            job.run();
        }
        EXPECT_EQ(prompts.errors, QStringList());
        const auto engine = fullSnapshot(t.path("engine/tree"));
        const auto cp = fullSnapshot(t.path("cp/tree"));
        EXPECT_EQ(engine.keys(), cp.keys());
        for (const QString &key : cp.keys())
            EXPECT_EQ(engine.value(key), cp.value(key)) << key.toStdString();
    }
}

} // namespace

namespace {

// Names of one file in two selected items stay names of one file, as `cp -a a b dir DEST`
// keeps them, on this volume and across volumes; a volume without hard links (FAT) gets a
// copy for each name, without an error.
TEST(FileOperationFidelity, SelectedItemsSharingAFileKeepSharingIt)
{
    ScratchVolume other(ScratchVolume::Kind::Tmpfs, 16);
    FatVolume fat(FatVolume::Kind::ExFat);
    if (!other.mounted() || !fat.mounted())
        GTEST_SKIP() << "needs root to mount a second volume: " << fat.whyNot().toStdString();
    struct Case
    {
        const char *what;
        FileOperationKind kind;
        QString destination;
        bool linksKept;
    };
    TempTree place;
    const Case cases[] = {
        { "copy on one volume", FileOperationKind::Copy, place.folder("here"), true },
        { "move across volumes", FileOperationKind::Move, other.root(), true },
        { "copy onto exFAT", FileOperationKind::Copy, fat.root(), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree t;
        const QString a = t.file("src/a.txt", "shared");
        ::link(native(a).constData(), native(t.path("src/b.txt")).constData());
        t.folder("src/dir");
        ::link(native(a).constData(), native(t.path("src/dir/c.txt")).constData());
        ::link(native(a).constData(), native(t.path("src/dir/d.txt")).constData());
        const QStringList sources { t.path("src/a.txt"), t.path("src/b.txt"), t.path("src/dir") };
        FakeFileOperationPrompts prompts;
        FileOperationJob job(c.kind, sources, c.destination, prompts);
        EXPECT_TRUE(job.run());
        EXPECT_EQ(prompts.errors, QStringList());
        struct stat sa, sb, sc;
        ASSERT_EQ(::lstat(native(c.destination + "/a.txt").constData(), &sa), 0);
        ASSERT_EQ(::lstat(native(c.destination + "/b.txt").constData(), &sb), 0);
        ASSERT_EQ(::lstat(native(c.destination + "/dir/c.txt").constData(), &sc), 0);
        EXPECT_EQ(sa.st_ino == sb.st_ino && sa.st_ino == sc.st_ino, c.linksKept);
        EXPECT_EQ(sa.st_nlink, c.linksKept ? 4u : 1u);
        for (const char *name : { "/a.txt", "/b.txt", "/dir/c.txt", "/dir/d.txt" }) {
            QFile f(c.destination + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), "shared");
        }
        if (c.linksKept && c.kind == FileOperationKind::Copy) {
            QProcess cp;
            cp.start("cp", { "-a", sources[0], sources[1], sources[2], place.folder("cp") });
            ASSERT_TRUE(cp.waitForFinished(60000));
            auto engine = fullSnapshot(c.destination), cpA = fullSnapshot(place.path("cp"));
            engine.remove(QString()); // the two folders themselves
            cpA.remove(QString());
            EXPECT_EQ(engine, cpA);
        }
        QDir(c.destination + "/dir").removeRecursively();
        QFile::remove(c.destination + "/a.txt");
        QFile::remove(c.destination + "/b.txt");
    }
}

} // namespace
