/*
 * Checks which folders count as system folders and, following from that, whether settings go
 * beside the program or into the user's configuration folder. Temporary trees stand for the user's
 * own folders, and XDG_CONFIG_HOME is redirected for the test.
 */
#include "core/settings/AppPaths.h"

#include "TempTree.h"
#include "core/fileops/FileSystemOps.h"

#include <QDir>
#include <gtest/gtest.h>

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
