// Moves to another file system that go wrong half-way. Whatever the cause, every file that
// was there before exists afterwards at the source or at the destination with its bytes,
// exactly what arrived has left the source, and nothing half-written stays behind.
#include "core/fileops/FileOperation.h"

#include "FakeFileOperationPrompts.h"
#include "ScratchVolume.h"
#include "TempTree.h"
#include "TreeSnapshot.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ErrorChoice = FileOperationPrompts::ErrorChoice;

// Relative path → content, for the regular files below root.
QMap<QString, QByteArray> filesBelow(const QString &root)
{
    // QMap keeps its keys sorted, so the lists taken from it come out in one fixed order, and the
    // expected lists in the cases must be written in that order.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // lstat looks at the entry itself, so a symbolic link is passed over even where it points
        // at a regular file. An entry gone since it was listed is skipped as well.
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue; // a pipe would block the reader
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // Cuts off the root and the slash after it: below "/x/src", "/x/src/A/a1" becomes "A/a1".
        // Source and destination thus share the same keys and can be compared directly.
        files.insert(path.mid(root.size() + 1), f.readAll());
    }
    return files;
}

QStringList namesBelow(const QString &root)
{
    QStringList names = filesBelow(root).keys();
    names.removeAll(QStringLiteral("lost+found"));
    return names;
}

// Deleting an entry takes write permission on the folder that holds it, so user 65534 could not
// move anything out of folders made by root without this.
void openUp(const QString &path)
{
    ::chmod(QFile::encodeName(path).constData(), 0777);
}

struct Fixture
{
    // Must stay the first member: src is initialised from it, and members are built in the order
    // they are declared.
    TempTree t;
    QString src = t.folder("src");
    // Has room for both 5 MiB files together but not for one of 17 MiB, which the "volume full"
    // cases count on. The mode lets user 65534 create entries in the volume's root.
    ScratchVolume volume { ScratchVolume::Kind::Tmpfs, 16, "mode=0777" };
    FakeFileOperationPrompts prompts;
    bool asNobody = false; // so that permissions apply as they do to a user

    Fixture()
    {
        t.file("src/A/big1", QByteArray(5 * 1024 * 1024, '1'));
        t.file("src/A/a1", "a1");
        t.file("src/B/big2", QByteArray(5 * 1024 * 1024, '2'));
        t.file("src/B/b1", "b1");
        for (const QString &folder : { t.root(), src, t.path("src/A"), t.path("src/B") })
            openUp(folder);
    }
    bool move()
    {
        // A comes before B, and several cases use that order: progress on "B" tells them that the
        // copy of A is done.
        FileOperationJob job(FileOperationKind::Move, { t.path("src/A"), t.path("src/B") }, volume.root(), prompts);
        if (!asNobody)
            return job.run();
        // Only the effective user changes. The real one stays root, which is what allows the
        // switch back to 0 after the run, so that the checks can read every file again.
        EXPECT_EQ(::seteuid(65534), 0);
        const bool ok = job.run();
        EXPECT_EQ(::seteuid(0), 0);
        return ok;
    }
};

// Filled by position, so a case that sets touched or told has to spell out succeeds before it. A
// new field belongs at the end.
struct Case
{
    const char *cause;
    std::function<void(Fixture &)> arrange;
    QStringList leftAtSource; // files still in the source afterwards
    QStringList atDestination;
    bool succeeds = false; // true only when the whole source left
    QString touched = {}; // a file the case itself changes: its new bytes stay at the source
    QString told = {}; // said in the closing message
};

// Sources of some age, as a user's files are: a copy written to since shows it by its time.
void ageSources(Fixture &f)
{
    // The access time comes first, then the modification time.
    const struct timespec old[2] = { { 981173106, 0 }, { 981173106, 0 } };
    for (const char *name : { "A/a1", "A/big1", "B/b1", "B/big2" })
        ::utimensat(AT_FDCWD, QFile::encodeName(f.t.path(QString("src/") + name)).constData(), old, 0);
}

// Can be called any number of times. A copy not there yet has size 0 and is left alone, an arrived
// "a1" has 2 bytes and gets the text, and from then on its 15 bytes keep further calls out.
void editAtDestination(Fixture &f, const QString &name)
{
    QFile copy(f.volume.root() + "/" + name);
    if (copy.size() == 2 && copy.open(QIODevice::Append))
        copy.write(" edited there");
}

TEST(FileOperationMove, WhatDidNotArriveStaysAndEverythingExistsSomewhere)
{
    const Case cases[] = {
        { "volume full, both big files skipped",
            [](Fixture &f) {
                // Takes the place of the fixture's 5 MiB file. At 17 MiB it cannot fit even on the
                // empty volume, so each big file fails by itself and uses up one of the two
                // answers.
                f.t.file("src/A/big1", QByteArray(17 * 1024 * 1024, '1'));
                f.t.file("src/B/big2", QByteArray(17 * 1024 * 1024, '2'));
                f.prompts.errorAnswers = { ErrorChoice::Skip, ErrorChoice::Skip };
            },
            { "A/big1", "B/big2" }, { "A/a1", "B/b1" } },
        { "volume full, skip for all",
            [](Fixture &f) {
                f.t.file("src/A/big1", QByteArray(17 * 1024 * 1024, '1'));
                f.t.file("src/B/big2", QByteArray(17 * 1024 * 1024, '2'));
                // A single answer, given for all, has to cover both failures.
                f.prompts.errorAnswers = { { ErrorChoice::Skip, true } };
            },
            { "A/big1", "B/big2" }, { "A/a1", "B/b1" } },
        { "a pipe cannot be copied",
            [](Fixture &f) {
                ::mkfifo(QFile::encodeName(f.t.path("src/B/pipe")).constData(), 0644);
                // The pipe does not show in the expected lists because filesBelow takes regular
                // files only; the case still expects the move to report failure.
                f.prompts.errorAnswers = { ErrorChoice::Skip };
            },
            {}, { "A/a1", "A/big1", "B/b1", "B/big2" } },
        { "an unreadable file",
            [](Fixture &f) {
                ::chmod(QFile::encodeName(f.t.file("src/A/secret", "s")).constData(), 0);
                f.prompts.errorAnswers = { ErrorChoice::Skip };
                // Root would read the file in spite of mode 0, and no error would come up.
                f.asNobody = true;
            },
            { "A/secret" }, { "A/a1", "A/big1", "B/b1", "B/big2" } },
        { "a folder that cannot be read",
            [](Fixture &f) {
                // Drops the last part of the path, leaving the folder "src/B/locked". With mode
                // 0700 and root as its owner, user 65534 can neither list nor enter it.
                const QString locked = f.t.file("src/B/locked/inside.txt", "kept").section('/', 0, -2);
                ::chmod(QFile::encodeName(locked).constData(), 0700);
                f.prompts.errorAnswers = { ErrorChoice::Skip };
                f.asNobody = true;
            },
            { "B/locked/inside.txt" }, { "A/a1", "A/big1", "B/b1", "B/big2" } },
        { "a file that changes while it is copied",
            [](Fixture &f) {
                f.prompts.errorAnswers = { ErrorChoice::Skip };
                // start lives on between calls in the mutable lambda. Comparing with the first
                // value seen for big2, not with zero, keeps bytes counted for earlier files from
                // setting off the edit before big2 is partly copied.
                f.prompts.onProgress = [&f, start = qint64(-1)](const FileOperationProgress &p) mutable {
                    if (p.currentName != QLatin1String("big2"))
                        return;
                    if (start < 0)
                        start = p.bytesDone; // its copy begins
                    else if (p.bytesDone > start) {
                        QFile big2(f.t.path("src/B/big2"));
                        // The size check lets the edit happen once: after "more" the file has
                        // 5242884 bytes and no longer matches.
                        if (big2.size() == 5 * 1024 * 1024 && big2.open(QIODevice::Append))
                            big2.write("more");
                    }
                };
            },
            { "B/big2" }, { "A/a1", "A/big1", "B/b1" }, false, "B/big2" },
        { "cancel while the first big file is copied",
            [](Fixture &f) {
                // Waits for the second step within big1, so A is only partly copied. Nothing of A
                // may then appear at the destination, not even the small a1.
                f.prompts.onProgress = [&f, start = qint64(-1)](const FileOperationProgress &p) mutable {
                    if (p.currentName != QLatin1String("big1"))
                        return;
                    if (start < 0)
                        start = p.bytesDone;
                    else if (p.bytesDone > start)
                        f.prompts.cancel = true;
                };
            },
            { "A/a1", "A/big1", "B/b1", "B/big2" }, {} },
        // A cancel stops the removals too: what is still at its place has no copy left behind.
        { "cancel once the first folder is in place",
            [](Fixture &f) {
                // A is complete at the destination by now but its source has not been removed, so
                // the cancel must take that copy away again.
                f.prompts.onProgress = [&f](const FileOperationProgress &p) {
                    if (p.currentName == QLatin1String("B"))
                        f.prompts.cancel = true;
                };
            },
            { "A/a1", "A/big1", "B/b1", "B/big2" }, {} },
        { "cancel once the first folder has left its place",
            [](Fixture &f) {
                // A missing source folder shows that the removal of A is finished. From there A
                // counts as moved, and the cancel can only hold back B, whose two files are the
                // ones the message reports as left.
                f.prompts.onCancelAsked = [&f] {
                    if (!QFileInfo::exists(f.t.path("src/A")))
                        f.prompts.cancel = true;
                };
            },
            { "B/b1", "B/big2" }, { "A/a1", "A/big1" }, false, {}, "移动已取消：已移动 2 项，其余 2 项留在原位置" },
        // Another program's work in a copy is its own: the copy stays, and so does the original.
        { "a copy changed at the destination by another program",
            [](Fixture &f) {
                ageSources(f);
                f.prompts.onCancelAsked = [&f] { editAtDestination(f, "A/a1"); }; // once it is in place
            },
            { "A/a1" }, { "A/a1", "A/big1", "B/b1", "B/big2" }, false, {},
            "复制之后在目标位置被其他程序修改了，原件已保留在原位置，两处的内容不同" },
        { "cancel after a copy was changed at the destination",
            [](Fixture &f) {
                ageSources(f);
                f.prompts.onCancelAsked = [&f] {
                    // Edit and cancel fall in the same call, after A has left. Withdrawing B must
                    // then spare the edited b1 and still remove the untouched copy of big2.
                    if (!QFileInfo::exists(f.t.path("src/A"))) {
                        editAtDestination(f, "B/b1");
                        f.prompts.cancel = true;
                    }
                };
            },
            { "B/b1", "B/big2" }, { "A/a1", "A/big1", "B/b1" }, false, {},
            "复制之后在目标位置被其他程序修改了，原件已保留在原位置，两处的内容不同" },
        { "a file added to a folder during the move",
            [](Fixture &f) {
                f.prompts.onProgress = [&f](const FileOperationProgress &p) {
                    // Written while A is being copied, and only once. The file is missing from the
                    // snapshot taken before the move, so the list of names left at the source is
                    // what proves it survived.
                    if (p.currentName == QLatin1String("big1") && !QFile::exists(f.t.path("src/A/new.txt")))
                        f.t.file("src/A/new.txt", "written during the move");
                };
            },
            { "A/new.txt" }, { "A/a1", "A/big1", "B/b1", "B/big2" } },
        { "a file changed after it was copied",
            [](Fixture &f) {
                f.prompts.onProgress = [&f](const FileOperationProgress &p) {
                    // At this point a1 has already been copied with its old 2 bytes. The longer
                    // original must stay, while the destination keeps the earlier content.
                    if (p.currentName == QLatin1String("B")) {
                        QFile a1(f.t.path("src/A/a1"));
                        if (a1.size() == 2 && a1.open(QIODevice::Append))
                            a1.write(" and more");
                    }
                };
            },
            { "A/a1" }, { "A/a1", "A/big1", "B/b1", "B/big2" }, false, "A/a1" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cause);
        // Each case gets its own tree, volume and answers, so nothing carries over from the one
        // before.
        Fixture f;
        if (!f.volume.mounted())
            GTEST_SKIP() << "needs root to mount a small volume";
        c.arrange(f);
        // Taken after arrange, so files a case adds or enlarges are covered too.
        const QMap<QString, QByteArray> before = filesBelow(f.src);
        const bool ok = f.move();
        EXPECT_EQ(ok, c.succeeds);

        const QMap<QString, QByteArray> source = filesBelow(f.src);
        const QMap<QString, QByteArray> destination = filesBelow(f.volume.root());
        EXPECT_EQ(QStringList(source.keys()), c.leftAtSource);
        EXPECT_EQ(namesBelow(f.volume.root()), c.atDestination);
        for (auto it = before.begin(); it != before.end(); ++it) {
            // value() gives empty bytes for a missing key, so a file that has to be proven kept
            // needs some content. The touched file is excused from matching because its earlier
            // bytes may exist nowhere any more; it only has to be at the source.
            const bool kept = source.value(it.key()) == it.value() || destination.value(it.key()) == it.value()
                || (it.key() == c.touched && source.contains(it.key()));
            EXPECT_TRUE(kept) << "lost: " << it.key().toStdString();
        }
        EXPECT_EQ(leftoverParts(f.volume.root()), QStringList());
        // namesBelow lists files only and would not notice an empty folder.
        EXPECT_FALSE(QFileInfo::exists(f.volume.root() + "/B/locked")) << "no empty stand-in of a skipped folder";
        if (c.succeeds) {
            EXPECT_EQ(f.prompts.messages, QStringList());
        }
        if (!c.told.isEmpty()) {
            EXPECT_TRUE(f.prompts.messages.join('\n').contains(c.told)) << f.prompts.messages.join('\n').toStdString();
            // A copy edited by another program must not be reported as data the volume failed to
            // store.
            EXPECT_FALSE(f.prompts.messages.join('\n').contains("没有保存"))
                << "the file system kept what it was given";
        }
    }
}

} // namespace
