/*
 * Runs the launcher against a made-up desktop and checks what the started programs receive. A
 * global environment builds a temporary folder of desktop entries, associations and a recording
 * script, and points the XDG variables at it. The entries, and the copies of the script that stand
 * in for Tarnwick, write their working directory and arguments to one file, "out". A test
 * therefore clears that file, asks the launcher to start something, then waits for the file and
 * compares it. The folder, the record and the process environment are shared, so launches are
 * checked one after another.
 */
#include "core/system/Launcher.h"

#include "core/fileops/ClipboardFiles.h"
#include "core/navigation/OpenRequest.h"
#include "core/settings/AppPaths.h"
#include "core/system/InstanceChannel.h"

#include <QSignalSpy>

#include <QDir>
#include <QFile>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

// GIO reads the desktop entries and the associations from the XDG folders once,
// so the fake folders are in place before the first test runs, and after the test
// main has pointed the user's folders at its own.
namespace {

// Builds the tree first and sets the variables last, then returns the root that the tests and the
// cleanup work from.
QString makeFakeDesktop()
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/nav-gio-XXXXXX";
    QString root = QString::fromLocal8Bit(mkdtemp(pattern));
    QDir(root).mkpath(QStringLiteral("data/applications"));
    QDir(root).mkpath(QStringLiteral("sys"));
    QDir(root).mkpath(QStringLiteral("config"));
    QDir(root).mkpath(QStringLiteral("etc"));
    // The MIME database stays the system's; the applications are only ours.
    QFile::link(QStringLiteral("/usr/share/mime"), root + QStringLiteral("/sys/mime"));

    auto write = [](const QString &path, const QByteArray &text) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    };
    // The script writes to "out.part" and renames it, so whoever sees "out" sees a finished
    // record. It names /bin/sh and /bin/mv in full because a later test replaces PATH with a
    // folder that holds neither. Its output path is absolute, so a copy of the script placed
    // elsewhere still records here.
    QByteArray script = root.toUtf8() + "/record.sh";
    // NUL-separated: working directory, argument count, then every argument.
    write(QString::fromUtf8(script),
        "#!/bin/sh\n"
        "out=\""
            + root.toUtf8()
            + "/out\"\n"
              "printf '%s\\0' \"$PWD\" \"$#\" \"$@\" > \"$out.part\" && /bin/mv \"$out.part\" \"$out\"\n");
    QFile::setPermissions(
        QString::fromUtf8(script), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // This entry adds no word of its own: a record with just the path means that the recorder was
    // chosen, while the other entries put "other" or "installed" in front.
    write(root + QStringLiteral("/data/applications/nav-recorder.desktop"),
        "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script
            + " %f\nMimeType=text/plain;inode/directory;\n");
    // Tarnwick as installed, valid while its program is there (TryExec).
    write(root + QStringLiteral("/data/applications/org.tarnwick.Tarnwick.desktop"),
        "[Desktop Entry]\nType=Application\nName=Tarnwick\nTryExec=" + root.toUtf8()
            + "/installed-tarnwick\nExec=" + script + " installed %U\nMimeType=inode/directory;\n");
    write(root + QStringLiteral("/data/applications/nav-other.desktop"),
        "[Desktop Entry]\nType=Application\nName=Other\nExec=" + script + " other %f\nMimeType=text/plain;\n");
    // GIO reads the types of the entries from the cache that the desktop's tools keep.
    write(root + QStringLiteral("/data/applications/mimeinfo.cache"),
        "[MIME Cache]\ntext/plain=nav-recorder.desktop;nav-other.desktop;\ninode/directory=nav-recorder.desktop;\n");
    // Makes the recorder the default for text files and folders. It lies in the folder that
    // becomes XDG_CONFIG_HOME, so a change of default is written here and not to the user's own
    // list.
    write(root + QStringLiteral("/config/mimeapps.list"),
        "[Default Applications]\ntext/plain=nav-recorder.desktop\ninode/directory=nav-recorder.desktop\n");

    setenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_DIRS", (root + QStringLiteral("/sys")).toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_DIRS", (root + QStringLiteral("/etc")).toLocal8Bit().constData(), 1);
    setenv("XDG_CURRENT_DESKTOP", "", 1);
    return root;
}

// Empty until the environment's SetUp has run, so it may be read inside tests but not while
// globals are initialised.
QString g_root;

struct FakeDesktop : ::testing::Environment
{
    void SetUp() override { g_root = makeFakeDesktop(); }
    void TearDown() override { QDir(g_root).removeRecursively(); }
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object and deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment *const g_fakeDesktop = ::testing::AddGlobalTestEnvironment(new FakeDesktop);

// What the recorder saw: its working directory and its arguments.
struct Recorded
{
    QString folder;
    QStringList arguments;
};

// Needed before a launch whose record is read: waitForRecord accepts any "out" it finds, also one
// left by the launch before.
void clearRecord()
{
    QFile::remove(g_root + QStringLiteral("/out"));
}

// Keeps the event loop running for up to 10 seconds until the record appears. On a timeout the
// result is empty, so the caller's comparison of folder or arguments fails instead of the test
// hanging.
Recorded waitForRecord()
{
    QString out = g_root + QStringLiteral("/out");
    if (!QTest::qWaitFor([&] { return QFile::exists(out); }, 10000))
        return {};
    QFile file(out);
    file.open(QIODevice::ReadOnly);
    // "/tmp", "1" and "a", each ended by a NUL, split into four parts, the last one empty.
    // Splitting at NUL rather than at line ends keeps a file name with a newline in one piece.
    QList<QByteArray> parts = file.readAll().split('\0');
    parts.removeLast(); // after the last NUL
    Recorded result;
    if (parts.size() < 2)
        return result;
    result.folder = QFile::decodeName(parts[0]);
    int count = parts[1].toInt();
    for (int i = 2; i < parts.size(); ++i)
        result.arguments << QFile::decodeName(parts[i]);
    // The shell's own count must match what was split: a start without arguments records "0" and
    // leaves just two parts, hence an empty list.
    EXPECT_EQ(count, result.arguments.size());
    return result;
}

// Returns the full path. The file is closed when the function returns, so its content is written
// before a launched program or the type detection looks at it.
QString makeFile(const QString &folder, const QString &name, const QByteArray &content)
{
    QDir().mkpath(folder);
    QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    return path;
}

// Names that come apart if a command line is put together as text: spaces and quotes split them,
// dollar signs and backticks expand, a semicolon ends the command, a dash looks like an option,
// and %f or %u look like field codes of a desktop entry.
const QStringList hostileNames = {
    QStringLiteral("with space.txt"),
    QStringLiteral("quote'single\"double.txt"),
    QStringLiteral("dollar$HOME$(id)`id`.txt"),
    QStringLiteral("semi;touch pwned;.txt"),
    QStringLiteral("-leading-dash.txt"),
    QStringLiteral("new\nline.txt"),
    QStringLiteral("percent %f %u.txt"),
    QStringLiteral("中文 名字.txt"),
};

} // namespace

TEST(GioLauncher, openFileGivesTheFileAsOneArgumentInItsFolder)
{
    QString folder = g_root + QStringLiteral("/files/a b;c");
    for (const QString &name : hostileNames) {
        SCOPED_TRACE(name.toStdString());
        QString path = makeFile(folder, name, "plain text\n");
        clearRecord();
        ASSERT_EQ(Launcher::instance().openFile(path), Launcher::Result::Started);
        Recorded seen = waitForRecord();
        EXPECT_EQ(seen.arguments, QStringList { path });
        EXPECT_EQ(seen.folder, folder);
    }
    // Had a shell run the name "semi;touch pwned;.txt", the new file would be in the working
    // directory, which was just checked to be this folder.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/pwned")));
}

TEST(GioLauncher, customCommandGetsTheFileAsOneArgument)
{
    QString folder = g_root + QStringLiteral("/cmd");
    for (const QString &name : hostileNames) {
        SCOPED_TRACE(name.toStdString());
        QString path = makeFile(folder, name, "plain text\n");
        clearRecord();
        // The command is split into the program and its own words, and the file is added as the
        // last argument. The lone percent sign must arrive as it is, not be taken for a field
        // code.
        ASSERT_EQ(Launcher::instance().openWithCommand(g_root + QStringLiteral("/record.sh mark 100%"), path),
            Launcher::Result::Started);
        Recorded seen = waitForRecord();
        EXPECT_EQ(seen.arguments, (QStringList { QStringLiteral("mark"), QStringLiteral("100%"), path }));
        EXPECT_EQ(seen.folder, folder);
    }
}

TEST(GioLauncher, fileOfATypeWithoutApplicationIsReportedSo)
{
    // The length is given because the content starts with a NUL, at which a plain C string would
    // end and leave the file empty.
    QString path
        = makeFile(g_root + QStringLiteral("/bin"), QStringLiteral("blob.zzq"), QByteArray("\x00\x01\x02\xff", 4));
    EXPECT_EQ(Launcher::instance().openFile(path), Launcher::Result::NoApplication);
    EXPECT_TRUE(Launcher::instance().applicationsFor(path).empty());
    // A blank command is a failure, while an unknown application id counts as no application:
    // callers can tell the two apart.
    EXPECT_EQ(Launcher::instance().openWithCommand(QStringLiteral("   "), path), Launcher::Result::Failed);
    EXPECT_EQ(
        Launcher::instance().openWith(QStringLiteral("no-such-app.desktop"), path), Launcher::Result::NoApplication);
}

// A folder, or an item to show in its folder, goes to Tarnwick: the one that runs, else a new
// one beside this program, on the PATH or installed, and only without any to the browser.
TEST(GioLauncher, foldersOpenInTarnwickAndInTheDesktopsBrowserOnlyWithoutOne)
{
    // The stages go down the order of preference, and each one removes its Tarnwick before the
    // next, since one left behind would be picked first.
    const QString folder = g_root + QStringLiteral("/browse me/中文 $x");
    const QString file = makeFile(folder, QStringLiteral("chosen 'one'.txt"), "x");
    // The channel's socket lies in this folder, so the test neither finds nor disturbs a Tarnwick
    // that really runs.
    AppPaths::setIndexFolderOverride(g_root + QStringLiteral("/runtime"));
    QDir().mkpath(g_root + QStringLiteral("/runtime"));
    using Kind = OpenRequest::Target::Kind;

    // Running, in this process: its window gets the folder, or the item, by its bytes.
    {
        InstanceChannel::Delivery delivery;
        // Nobody listens in the fresh folder, so the claim returns the channel itself. It goes
        // away at the end of this block, and the later stages find no listener.
        std::unique_ptr<InstanceChannel> running = InstanceChannel::claim(QByteArray(), true, &delivery);
        ASSERT_NE(running, nullptr);
        running->start();
        QSignalSpy requests(running.get(), &InstanceChannel::requested);
        clearRecord();
        ASSERT_EQ(Launcher::instance().openFolder(folder), Launcher::Result::Started);
        ASSERT_EQ(Launcher::instance().showItem(file), Launcher::Result::Started);
        QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 2, 5000);
        EXPECT_EQ(OpenRequest::decode(requests[0].at(0).toByteArray())->targets,
            (QList<OpenRequest::Target> { { Kind::Path, folder } }));
        EXPECT_EQ(OpenRequest::decode(requests[1].at(0).toByteArray())->targets,
            (QList<OpenRequest::Target> { { Kind::Path, file } }));
        // That nothing was started can only be seen by waiting a while; the record was cleared
        // before both calls.
        QTest::qWait(200);
        EXPECT_FALSE(QFile::exists(g_root + QStringLiteral("/out"))) << "nothing else started";
    }

    // Beside this program, then on the PATH: a new Tarnwick, given the URI, in the folder.
    const QString beside = g_root + QStringLiteral("/beside");
    const QString onPath = g_root + QStringLiteral("/path");
    QDir().mkpath(beside);
    QDir().mkpath(onPath);
    const QByteArray savedPath = qgetenv("PATH");
    // PATH holds only the test's own folder, so a Tarnwick installed on the machine is not found.
    qputenv("PATH", QFile::encodeName(onPath));
    AppPaths::setProgramFolderOverride(beside);
    const QString uriOfFolder = QString::fromLatin1(ClipboardFiles::uriOf(folder));
    const QString uriOfFile = QString::fromLatin1(ClipboardFiles::uriOf(file));
    for (const QString &place : { beside, onPath }) {
        SCOPED_TRACE(place.toStdString());
        // The copy keeps the script's execute permission. It is removed at the end of the round,
        // so the second round has only the one on the PATH to find.
        QFile::copy(g_root + QStringLiteral("/record.sh"), place + QStringLiteral("/tarnwick"));
        clearRecord();
        ASSERT_EQ(Launcher::instance().openFolder(folder), Launcher::Result::Started);
        Recorded seen = waitForRecord();
        EXPECT_EQ(seen.arguments, QStringList { uriOfFolder });
        EXPECT_EQ(seen.folder, folder);
        clearRecord();
        ASSERT_EQ(Launcher::instance().showItem(file), Launcher::Result::Started);
        seen = waitForRecord();
        EXPECT_EQ(seen.arguments, QStringList { uriOfFile });
        EXPECT_EQ(seen.folder, folder);
        QFile::remove(place + QStringLiteral("/tarnwick"));
    }

    // Installed where no PATH reaches: its desktop entry, which stands only while its program does.
    QFile::copy(g_root + QStringLiteral("/record.sh"), g_root + QStringLiteral("/installed-tarnwick"));
    // The copy above only satisfies TryExec. What runs is the entry's Exec line, whose word
    // "installed" shows that the start came through the entry.
    clearRecord();
    ASSERT_EQ(Launcher::instance().openFolder(folder), Launcher::Result::Started);
    const QStringList installed = waitForRecord().arguments;
    ASSERT_EQ(installed.size(), 2) << installed.join(" ").toStdString();
    EXPECT_EQ(installed[0], QStringLiteral("installed"));
    // GIO hands a local file to %U as its path.
    EXPECT_EQ(installed[1], folder);
    QFile::remove(g_root + QStringLiteral("/installed-tarnwick"));

    // No Tarnwick anywhere: the desktop's default file browser, given the folder.
    clearRecord();
    ASSERT_EQ(Launcher::instance().openFolder(folder), Launcher::Result::Started);
    Recorded seen = waitForRecord();
    EXPECT_EQ(seen.arguments, QStringList { folder });
    EXPECT_EQ(seen.folder, folder);
    clearRecord();
    ASSERT_EQ(Launcher::instance().showItem(file), Launcher::Result::Started);
    // The browser gets the folder and not the file, as its entry is only known to open folders.
    EXPECT_EQ(waitForRecord().arguments, QStringList { folder });

    // PATH and both overrides hold for the whole process, so they are put back for the tests that
    // follow.
    qputenv("PATH", savedPath);
    AppPaths::setProgramFolderOverride(QString());
    AppPaths::setIndexFolderOverride(QString());
}

TEST(GioLauncher, listsApplicationsAndChangesTheDefault)
{
    QString path = makeFile(g_root + QStringLiteral("/def"), QStringLiteral("note.txt"), "text\n");
    auto ids = [](const std::vector<Launcher::Application> &apps) {
        QStringList result;
        for (const auto &app : apps)
            result << app.id;
        return result;
    };
    // The default comes first, then the others for the type. The list of all applications below
    // lacks Tarnwick, because the program its TryExec names does not exist now.
    auto forType = Launcher::instance().applicationsFor(path);
    ASSERT_EQ(ids(forType).join(' ').toStdString(), "nav-recorder.desktop nav-other.desktop");
    EXPECT_EQ(forType[0].name, QStringLiteral("Recorder"));
    // All applications are sorted by shown name.
    EXPECT_EQ(
        ids(Launcher::instance().allApplications()).join(' ').toStdString(), "nav-other.desktop nav-recorder.desktop");

    // The new default outlasts this test, and the openFile test, which expects the recorder for
    // text files, is defined before it.
    ASSERT_TRUE(Launcher::instance().setDefaultApplication(QStringLiteral("nav-other.desktop"), path));
    EXPECT_EQ(ids(Launcher::instance().applicationsFor(path)).value(0), QStringLiteral("nav-other.desktop"));
    clearRecord();
    ASSERT_EQ(Launcher::instance().openFile(path), Launcher::Result::Started);
    EXPECT_EQ(waitForRecord().arguments, (QStringList { QStringLiteral("other"), path }));

    clearRecord();
    // An application named by its id is used even though another one is the default by now: the
    // record lacks the word "other".
    ASSERT_EQ(Launcher::instance().openWith(QStringLiteral("nav-recorder.desktop"), path), Launcher::Result::Started);
    EXPECT_EQ(waitForRecord().arguments, QStringList { path });
    EXPECT_FALSE(Launcher::instance().setDefaultApplication(QStringLiteral("no-such-app.desktop"), path));
}

TEST(GioLauncher, startsAProgramInTheGivenFolder)
{
    QString folder = g_root + QStringLiteral("/start here");
    QDir().mkpath(folder);
    clearRecord();
    ASSERT_EQ(
        Launcher::instance().startProgram(g_root + QStringLiteral("/record.sh"), folder), Launcher::Result::Started);
    Recorded seen = waitForRecord();
    EXPECT_TRUE(seen.arguments.isEmpty());
    EXPECT_EQ(seen.folder, folder);
    EXPECT_EQ(Launcher::instance().startProgram(g_root + QStringLiteral("/missing"), folder), Launcher::Result::Failed);
}
