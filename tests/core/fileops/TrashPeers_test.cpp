// The Trash is shared with every other program of the desktop: what one trashes, the others list
// and restore. These tests run the real peers (GIO's gio, Debian's trash-cli).
#include "core/fileops/Trash.h"
#include "core/namespace/FileName.h"

#include "ScratchVolume.h"
#include "TempTree.h"
#include "TrashFixtures.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <memory>

using namespace TrashFixtures;

namespace {

struct PeerRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out, err;
};

PeerRun run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // XDG_DATA_HOME as the test set it
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    PeerRun r;
    r.finished = p.waitForFinished(60000);
    if (!r.finished)
        p.kill();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

bool have(const char *program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The original paths a peer lists, as bytes.
QByteArrayList listedByTrashCli()
{
    QByteArrayList paths;
    for (const QByteArray &line : run("trash-list", {}).out.split('\n')) {
        // "2024-01-02 03:04:05 /the/original/path"
        if (line.size() > 20)
            paths << line.mid(20);
    }
    return paths;
}

QByteArrayList listedByGio(QByteArray *error = nullptr)
{
    // The trash:// location lives in a desktop service: give gio a session bus of its own.
    const PeerRun r = run("dbus-run-session", { "--", "gio", "trash", "--list" });
    if (error)
        *error = r.exitCode == 0 ? QByteArray() : r.err.trimmed();
    QByteArrayList paths;
    for (const QByteArray &line : r.out.split('\n')) {
        // "trash:///name<TAB>/the/original/path"
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            paths << line.mid(tab + 1);
    }
    return paths;
}

// How each peer writes a path: trash-cli as UTF-8 with U+FFFD for other bytes, gio with "\xNN" for every byte
// beyond ASCII.
QByteArray asTrashCliShows(const QByteArray &path)
{
    return QString::fromUtf8(path).toUtf8();
}

QByteArray asGioShows(const QByteArray &path)
{
    QByteArray shown;
    for (char c : path) {
        if (uchar(c) < 0x80)
            shown.append(c);
        else
            shown.append("\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0'));
    }
    return shown;
}

enum class Peer { TrashCli, Gio };

// Why the peer cannot be used here, or empty.
QString missing(Peer peer)
{
    if (peer == Peer::TrashCli)
        return have("trash-put") && have("trash-list") ? QString() : "trash-cli is not installed (Debian trash-cli)";
    if (!have("gio"))
        return "gio is not installed (Debian libglib2.0-bin)";
    if (!have("dbus-run-session"))
        return "dbus-run-session is not installed (Debian dbus)";
    return QString();
}

struct TrashPeers : ::testing::Test
{
    TempTree t;
    HomeTrashIn home { t.path("data") };

    // gio refuses to trash on a tmpfs and leaves its trash out of the list: it counts as the system's.
    template <typename Body> void onEachPlace(Peer peer, Body body)
    {
        const Place home { "home", std::nullopt }, ext4 { "ext4", ScratchVolume::Kind::Ext4Image },
            tmpfs { "tmpfs", ScratchVolume::Kind::Tmpfs };
        if (peer == Peer::TrashCli)
            TrashFixtures::onEachPlace({ home, ext4, tmpfs }, t.path("docs"), body);
        else
            TrashFixtures::onEachPlace({ home, ext4 }, t.path("docs"), body);
    }

    void peersListWhatWeTrash(Peer peer)
    {
        if (const QString why = missing(peer); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        const QByteArray names[] = {
            "a b.txt",
            "quo\"te's %.txt",
            "报告 终稿.txt",
            "bad\xff.txt",
            QByteArray(251, 'l') + ".txt",
            QByteArray("\xE6\x8A\xA5").repeated(85),
        };
        onEachPlace(peer, [&](const Place &, const QString &root) {
            QByteArrayList expected;
            for (const QByteArray &name : names) {
                const QString file = writeFile(root + "/dir/" + FileName::decode(name), name);
                ASSERT_TRUE(Trash::moveToTrash(file)) << name.toStdString();
                expected << FileName::encode(file);
            }
            QByteArray error;
            const QByteArrayList listed = peer == Peer::TrashCli ? listedByTrashCli() : listedByGio(&error);
            if (peer == Peer::Gio && !error.isEmpty())
                GTEST_SKIP() << "gio cannot list the trash here (it needs Debian's gvfs): " << error.toStdString();
            for (const QByteArray &path : expected) {
                const QByteArray shown = peer == Peer::TrashCli ? asTrashCliShows(path) : asGioShows(path);
                EXPECT_TRUE(listed.contains(shown)) << shown.toStdString() << "\nnot in\n"
                                                    << listed.join('\n').toStdString();
            }
        });
    }

    void weRestoreWhatPeersTrash(Peer peer)
    {
        if (const QString why = missing(peer); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        QByteArrayList names { "a b.txt", "quo\"te's %.txt", "报告 终稿.txt", "100%41.txt" };
        // trash-cli stops on a name that is no UTF-8: only gio can put one into the trash.
        if (peer == Peer::Gio)
            names << "bad\xff.txt";
        onEachPlace(peer, [&](const Place &, const QString &root) {
            for (const QByteArray &name : names) {
                SCOPED_TRACE(name.toStdString());
                const QString file = writeFile(root + "/dir/" + FileName::decode(name), "content of " + name);
                writeFile(root + "/dir/sub/inner.txt", "inner");
                const QString folder = root + "/dir/sub";
                for (const QString &path : { file, folder }) {
                    // Arguments of a QProcess are text: xargs hands the peer the path's own bytes.
                    const QString list = writeFile(t.path("argument"), FileName::encode(path));
                    const PeerRun r = peer == Peer::TrashCli ? run("xargs", { "-0", "-a", list, "trash-put" })
                                                             : run("xargs", { "-0", "-a", list, "gio", "trash" });
                    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
                    ASSERT_FALSE(exists(path));
                }
                // The folder the file was in is gone too: restore makes it again.
                ::rmdir(FileName::encode(root + "/dir").constData());
                for (const Trash::Entry &e : Trash::entries()) {
                    if (!isBelow(e.originalPath, root))
                        continue;
                    EXPECT_FALSE(e.damaged) << e.infoPath.toStdString();
                    ASSERT_TRUE(Trash::restore(e)) << e.originalPath.toStdString();
                }
                EXPECT_EQ(readFile(file), "content of " + name);
                EXPECT_EQ(readFile(folder + "/inner.txt"), "inner");
                for (const Trash::Entry &e : Trash::entries())
                    EXPECT_FALSE(isBelow(e.originalPath, root)) << "still listed: " << e.originalPath.toStdString();
                ::unlink(FileName::encode(file).constData());
            }
        });
    }

    static bool isBelow(const QString &path, const QString &folder)
    {
        return FileName::encode(path).startsWith(FileName::encode(folder) + '/');
    }
};

TEST_F(TrashPeers, TrashCliListsWhatWeTrash)
{
    peersListWhatWeTrash(Peer::TrashCli);
}

TEST_F(TrashPeers, GioListsWhatWeTrash)
{
    peersListWhatWeTrash(Peer::Gio);
}

TEST_F(TrashPeers, WeRestoreWhatTrashPutTrashed)
{
    weRestoreWhatPeersTrash(Peer::TrashCli);
}

TEST_F(TrashPeers, WeRestoreWhatGioTrashed)
{
    weRestoreWhatPeersTrash(Peer::Gio);
}

} // namespace
