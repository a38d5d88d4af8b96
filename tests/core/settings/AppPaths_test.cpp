#include "core/settings/AppPaths.h"

#include "TempTree.h"
#include "core/fileops/FileSystemOps.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(AppPaths, SystemFoldersAreTold)
{
    TempTree tree;
    const QString link = tree.symlink("to-usr", "/usr/bin");
    // Folders need not exist to be judged, and a link counts as what it points to. Matching goes
    // by whole path components: /usr/bin is a system folder, /usrx/bin is not.
    const struct
    {
        QString folder;
        bool system;
    } cases[] = {
        { "/usr/bin", true },
        { "/usr/local/bin", true },
        { "/bin", true },
        { "/opt/tarnwick", true },
        { "/opt/not/there/yet", true },
        { "/", true },
        { "/etc/x", true },
        { link, true },
        { tree.root(), false },
        { "/usrx/bin", false },
        { "/home/me/apps", false },
        { "/media/me/USB/tarnwick", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppPaths::isSystemFolder(c.folder), c.system) << c.folder.toStdString();
}

TEST(AppPaths, SettingsStayBesideTheProgramOnlyInTheUsersOwnFolder)
{
    TempTree home;
    TempTree program;
    // A null result means the variable was unset, which differs from set but empty; the end of the
    // test restores either state.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.root()));
    const QString config = home.path("tarnwick");

    EXPECT_EQ(AppPaths::settingsFolderFor(program.root()), program.root());
    // Root may write /usr/bin, but the settings of one user do not belong there.
    EXPECT_EQ(AppPaths::settingsFolderFor("/usr/bin"), config);
    EXPECT_EQ(AppPaths::settingsFolderFor("/opt/tarnwick"), config);
    EXPECT_EQ(FileSystemOps::entryOf(config).mode & 0777, 0700u);

    // A folder made earlier with open permissions is closed again.
    ::chmod(QFile::encodeName(config).constData(), 0755);
    AppPaths::settingsFolderFor("/usr/bin");
    EXPECT_EQ(FileSystemOps::entryOf(config).mode & 0777, 0700u);

    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

// Someone may have put a link where the runtime folder's "tarnwick" goes: the index folder is
// then elsewhere, and the folder the link names keeps its mode.
TEST(AppPaths, TheIndexFolderIsNeverMadePrivateThroughALink)
{
    TempTree tree;
    const QString other = tree.folder("someone-elses");
    ASSERT_EQ(::chmod(QFile::encodeName(other).constData(), 0777), 0);
    const QString runtime = tree.folder("run");
    tree.symlink("run/tarnwick", other);
    const QString cache = tree.folder("cache");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR"), savedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    const QString folder = AppPaths::indexFolder();
    // A folder of one's own is made private as before.
    const QString own = tree.folder("own");
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0755), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own));
    const QString ownFolder = AppPaths::indexFolder();
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("XDG_CACHE_HOME", savedCache);

    EXPECT_EQ(folder, cache + "/tarnwick");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_EQ(ownFolder, own + "/tarnwick");
    ASSERT_EQ(::stat(QFile::encodeName(ownFolder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}
