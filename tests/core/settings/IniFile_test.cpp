/*
 * Checks IniFile against real files in a TempTree folder, and nearestStorableFolder() on plain
 * strings. A typical test lays down raw bytes, changes or reads them through IniFile, then judges
 * the result by its read methods and, where the exact bytes matter, by readAll(). Together the
 * tests hold three rules: a missing or malformed value gives the caller's default, a rewrite
 * leaves the other keys and lines as they were, and a file that cannot be read is not replaced.
 * The last test forks several processes onto one file, so the rewrites must exclude each other
 * between processes as well as between objects.
 */
#include "TempTree.h"
#include "core/fileops/FileSystemOps.h"
#include "core/settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Gives the bytes on disk without IniFile's parsing, so a test can see quoting, line ends and
// lines IniFile does not understand.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST(IniFile, AbsentFileAndKeysGiveDefaults)
{
    TempTree tree;
    // Nothing has been written at this path, so reading must cope with a file that does not exist
    // and hand back the caller's value.
    IniFile ini(tree.path("conf.ini"));
    EXPECT_EQ(ini.readInteger("mainform", "width", 1024), 1024);
    EXPECT_EQ(ini.readString("path", "0", "fallback"), "fallback");
    EXPECT_FALSE(ini.hasKey("path", "0"));
}

TEST(IniFile, KeysAndSectionsMatchWithoutCase)
{
    TempTree tree;
    // The second key also has blanks around the equals sign and at the end of its line; both must
    // be trimmed, or "480 " would not match the plain number.
    tree.file("conf.ini", "[MainForm]\nWIDTH=640\nheight = 480 \n");
    IniFile ini(tree.path("conf.ini"));
    EXPECT_EQ(ini.readInteger("mainform", "width", 0), 640);
    EXPECT_EQ(ini.readInteger("mainform", "Height", 0), 480);
}

// readSection() must agree with readString() key by key, including which of two duplicates wins.
// The keys of the returned hash are in lower case: "0.Count" is found as "0.count".
TEST(IniFile, ASectionReadAtOnceGivesWhatEachKeyWouldGive)
{
    TempTree tree;
    // Six lines follow [Tabs], but 0.Count and 0.count are one key and the note is a comment,
    // which leaves the four entries expected below. The sections before and after hold k and
    // another 0.1, so a reader that ran past a section's bounds would give a wrong count or "no"
    // for 0.1.
    tree.file("conf.ini",
        "[other]\nk=x\n[Tabs]\n0.Count=2\n0.0=\" /with blanks \"\n0.1=/b\n0.count=9\n; note\n"
        "0.2=/\xD6\xD0\xCE\xC4\n[next]\n0.1=no\n");
    IniFile ini(tree.path("conf.ini"));
    const QHash<QString, QString> tabs = ini.readSection("TABS");
    EXPECT_EQ(tabs.size(), 4);
    // A folder whose name is not UTF-8 (found by the ini fuzz target): its bytes, as the key alone gives them.
    for (const char *key : { "0.count", "0.0", "0.1", "0.2" })
        EXPECT_EQ(tabs.value(key), ini.readString("tabs", key, "absent")) << key;
    // The quotes are taken off, and the blanks they protect stay.
    EXPECT_EQ(tabs.value("0.0"), " /with blanks ");
    EXPECT_TRUE(ini.readSection("missing").isEmpty());
}

TEST(IniFile, BadNumbersGiveTheDefault)
{
    struct Case
    {
        const char *value;
        int expected;
    };
    // A number counts only if the whole trimmed value is a decimal int: "12px" must not give 12,
    // nor "0x10" 16. 4294967296 is 2 to the 32nd, which would become 0 if a wider result were cut
    // to 32 bits. A key that is present but empty gives the default too.
    const Case cases[] = {
        { "12", 12 },
        { "-7", -7 },
        { " 33 ", 33 },
        { "abc", 5 },
        { "12px", 5 },
        { "", 5 },
        { "99999999999999999999", 5 },
        { "4294967296", 5 },
        { "0x10", 5 },
    };
    TempTree tree;
    for (const Case &c : cases) {
        tree.file("conf.ini", QByteArray("[s]\nk=") + c.value + "\n");
        IniFile ini(tree.path("conf.ini"));
        EXPECT_EQ(ini.readInteger("s", "k", 5), c.expected) << c.value;
    }
}

TEST(IniFile, WriteChangesOneKeyAndKeepsEverythingElse)
{
    TempTree tree;
    // Holds what a parser would be tempted to drop: a line with no equals sign, and bytes that are
    // not valid UTF-8. Here \xff\xfe stands in the middle of the file, so it is content and not a
    // byte order mark.
    QByteArray original
        = "garbage line without equals\n[seach]\nseachtype=2\n\xff\xfe binary \x01\n[mainform]\nwidth=1\n";
    tree.file("conf.ini", original);
    IniFile ini(tree.path("conf.ini"));
    ASSERT_TRUE(ini.writeInteger("mainform", "width", 900));
    // The file has no [path] section yet, so this write has to add one, while the write before it
    // replaces a line in place.
    ASSERT_TRUE(ini.writeString("path", "0", "/home/用户/a b"));
    QByteArray now = readAll(tree.path("conf.ini"));
    EXPECT_TRUE(now.contains("garbage line without equals"));
    EXPECT_TRUE(now.contains("seachtype=2"));
    EXPECT_TRUE(now.contains("\xff\xfe binary \x01"));
    EXPECT_TRUE(now.contains("width=900"));
    EXPECT_FALSE(now.contains("width=1\n"));
    EXPECT_EQ(ini.readString("path", "0", ""), "/home/用户/a b");
    EXPECT_EQ(ini.readInteger("seach", "seachtype", 0), 2);
}

TEST(IniFile, WriterKeepsTheKeysAnotherWriterAdded)
{
    TempTree tree;
    // Both objects exist before either writes. A rewrite must therefore start from what is on disk
    // now, not from what the object saw earlier: the third write, by first, would otherwise drop
    // the seachtype that second added.
    IniFile first(tree.path("conf.ini"));
    IniFile second(tree.path("conf.ini"));
    ASSERT_TRUE(first.writeInteger("mainform", "width", 1));
    ASSERT_TRUE(second.writeInteger("seach", "seachtype", 1));
    ASSERT_TRUE(first.writeInteger("mainform", "Height", 2));
    EXPECT_EQ(first.readInteger("seach", "seachtype", 0), 1);
    EXPECT_EQ(second.readInteger("mainform", "width", 0), 1);
    EXPECT_EQ(second.readInteger("mainform", "height", 0), 2);
}

TEST(IniFile, ValueWithLineBreakIsRefusedSoNoKeyIsCorrupted)
{
    TempTree tree;
    IniFile ini(tree.path("conf.ini"));
    // Written as it stands, this value would become three lines, and the last two would set width
    // in [mainform]. The write is refused before the file gains either key, and the error names
    // the section and key.
    EXPECT_FALSE(ini.writeString("path", "0", "/a\n[mainform]\nwidth=1"));
    EXPECT_TRUE(ini.lastError().contains("path/0")) << ini.lastError().toStdString();
    EXPECT_FALSE(ini.hasKey("mainform", "width"));
    EXPECT_FALSE(ini.hasKey("path", "0"));
    // The other keys of the same rewrite are still written.
    EXPECT_FALSE(ini.writeSection("path", { { "1", "/b\r" }, { "2", "/c" } }));
    // "/b\r" makes writeSection() return false, yet "/c" from the same call is in the file, so
    // false does not mean that nothing was written.
    EXPECT_EQ(ini.readString("path", "2", ""), "/c");
}

TEST(IniFile, ValuesReadBackExactly)
{
    // Plain values lose their outer blanks when read, so those with blanks at the ends need quotes
    // in the file. Values that already begin or end with a quote must then not be mistaken for
    // quoted ones and lose it. The empty string must come back empty, not as the fallback.
    const char *values[] = {
        "plain",
        "/home/me/ends in a space ",
        " /starts with a space",
        "  ",
        "\ttab\t",
        "\"quoted\"",
        "'single'",
        "\"",
        "\"\"",
        "'",
        "a \"middle\" quote",
        "\"only at the start",
        "ends with a quote\"",
        "'mixed\"",
        "",
        "中文 ",
        "= sign = inside",
    };
    TempTree tree;
    IniFile ini(tree.path("conf.ini"));
    for (const char *v : values) {
        const QString value = QString::fromUtf8(v);
        ASSERT_TRUE(ini.writeString("path", "0", value)) << v;
        EXPECT_EQ(ini.readString("path", "0", "fallback"), value) << v;
    }
    // A plain value is written as it is, so other readers see it unchanged too.
    ini.writeString("path", "0", "/home/me/a b");
    // The line breaks on both sides pin the whole line, so added quotes or blanks would fail the
    // check.
    EXPECT_TRUE(readAll(tree.path("conf.ini")).contains("\n0=/home/me/a b\n"));
    ini.writeString("path", "0", "/a ");
    EXPECT_TRUE(readAll(tree.path("conf.ini")).contains("\n0=\"/a \"\n"));
}

TEST(IniFile, RewriteKeepsTheEncodingAndTheLineEnds)
{
    const QString text = QStringLiteral("; 设置\r\n[mainform]\r\nwidth=1\r\n[path]\r\n0=/旧的 文件夹\r\n");
    // QStringEncoder writes no byte order mark unless told to, so the mark is put in front by
    // hand.
    auto utf16 = [](const QString &t, QStringConverter::Encoding e, const QByteArray &mark) {
        QStringEncoder encode(e);
        return mark + QByteArray(encode(t));
    };
    const struct
    {
        const char *name;
        QByteArray bytes;
        // The bytes the file must still start with after a rewrite; they are cut off before the
        // rest is decoded.
        QByteArray mark;
        QStringConverter::Encoding encoding;
        bool crlf;
    } cases[] = {
        { "UTF-8, LF", QString(text).replace("\r\n", "\n").toUtf8(), "", QStringConverter::Utf8, false },
        { "UTF-8, CR LF", text.toUtf8(), "", QStringConverter::Utf8, true },
        { "UTF-8 with its mark", "\xEF\xBB\xBF" + text.toUtf8(), "\xEF\xBB\xBF", QStringConverter::Utf8, true },
        { "UTF-16 LE with its mark", utf16(text, QStringConverter::Utf16LE, "\xFF\xFE"), "\xFF\xFE",
            QStringConverter::Utf16LE, true },
        { "UTF-16 BE with its mark", utf16(text, QStringConverter::Utf16BE, "\xFE\xFF"), "\xFE\xFF",
            QStringConverter::Utf16BE, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const QString path = tree.file("conf.ini", c.bytes);
        IniFile ini(path);
        EXPECT_EQ(ini.readInteger("mainform", "width", 0), 1);
        EXPECT_EQ(ini.readString("path", "0", ""), QStringLiteral("/旧的 文件夹"));

        // One write replaces a line and the next adds a section, so new lines as well as old ones
        // must take on the file's encoding and line ends.
        ASSERT_TRUE(ini.writeInteger("mainform", "width", 900));
        ASSERT_TRUE(ini.writeString("seach", "seachtype", ".txt|.文本"));
        const QByteArray raw = readAll(path);
        ASSERT_TRUE(raw.startsWith(c.mark));
        QStringDecoder decode(c.encoding);
        const QString now = decode(QByteArrayView(raw).sliced(c.mark.size()));
        EXPECT_FALSE(decode.hasError());
        EXPECT_TRUE(now.startsWith(QStringLiteral("; 设置"))) << now.toStdString();
        EXPECT_TRUE(now.contains(QStringLiteral("0=/旧的 文件夹")));
        EXPECT_TRUE(now.contains(QStringLiteral("width=900")));
        EXPECT_EQ(ini.readString("seach", "seachtype", ""), QStringLiteral(".txt|.文本"));
        // If CR LF pairs are as many as line feeds, no bare line feed slipped in; for the LF file
        // there must be no pair at all.
        const qsizetype breaks = now.count(QLatin1Char('\n'));
        EXPECT_EQ(now.count(QStringLiteral("\r\n")), c.crlf ? breaks : 0) << now.toStdString();
    }
}

TEST(IniFile, AFileThatCannotBeReadIsNeverWrittenOver)
{
    const struct
    {
        const char *name;
        // Puts something unreadable at the path. The folder is not empty, and a plain blocking
        // open of the pipe would wait for a writer that never comes, so IniFile has to notice the
        // pipe without getting stuck on it.
        std::function<void(const QString &path)> make;
    } cases[] = {
        { "a folder", [](const QString &path) { QDir().mkpath(path + "/inside"); } },
        { "a pipe", [](const QString &path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); } },
        { "no permission",
            [](const QString &path) {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("[mainform]\nwidth=5\n");
                f.close();
                ::chmod(QFile::encodeName(path).constData(), 0);
            } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (QString(c.name) == "no permission" && ::geteuid() == 0)
            continue; // root reads it anyway
        TempTree tree;
        const QString path = tree.path("conf.ini");
        c.make(path);
        const FileSystemOps::Entry before = FileSystemOps::entryOf(path);
        IniFile ini(path);
        QString reason;
        EXPECT_TRUE(ini.isUnreadable(&reason));
        EXPECT_FALSE(reason.isEmpty());
        // The file without permission does hold width=5, but since it cannot be read the default 7
        // is given.
        EXPECT_EQ(ini.readInteger("mainform", "width", 7), 7);
        EXPECT_FALSE(ini.writeInteger("mainform", "width", 900));
        EXPECT_TRUE(ini.lastError().contains(path)) << ini.lastError().toStdString();
        const FileSystemOps::Entry after = FileSystemOps::entryOf(path);
        // Type and size show that the refused write put no new file in place: the folder is still
        // a folder, the pipe a pipe, and the closed file keeps its size.
        EXPECT_EQ(after.type, before.type);
        EXPECT_EQ(after.size, before.size);
    }
}

TEST(IniFile, FilesAreWrittenForTheirOwnerOnlyAndLinksStayLinks)
{
    TempTree tree;
    // The mask drops the file type bits and leaves the permissions.
    auto modeOf = [](const QString &path) { return FileSystemOps::entryOf(path).mode & 0777; };
    IniFile fresh(tree.path("new.ini"));
    ASSERT_TRUE(fresh.writeInteger("a", "b", 1));
    EXPECT_EQ(modeOf(tree.path("new.ini")), 0600u);

    const QString open = tree.file("open.ini", "[a]\nb=1\n");
    ::chmod(QFile::encodeName(open).constData(), 0644);
    // A rewrite tightens an existing file from 0644 to 0600; it does not carry the old mode over.
    ASSERT_TRUE(IniFile(open).writeInteger("a", "b", 2));
    EXPECT_EQ(modeOf(open), 0600u);

    const QString target = tree.file("real/conf.ini", "[a]\nb=1\n");
    const QString link = tree.symlink("conf.ini", target);
    // Renaming a new file onto the link would turn the link into a plain file and leave b=1 in the
    // target. The write has to land in the file the link names.
    ASSERT_TRUE(IniFile(link).writeInteger("a", "b", 3));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(IniFile(target).readInteger("a", "b", 0), 3);
}

// Parents are tried until no line break is left in the path: "/home/me/two\nlines/below" first
// gives "/home/me/two\nlines", which still has one, then "/home/me". The entry starting with "::"
// has no line break and comes back unchanged.
TEST(IniFile, AFolderTheFileCannotHoldGivesWayToItsNearestAncestor)
{
    const struct
    {
        const char *folder;
        const char *stored;
    } cases[] = {
        { "/home/me/a b", "/home/me/a b" },
        { "/home/me/two\nlines/below", "/home/me" },
        { "/home/me/x/carriage\rreturn", "/home/me/x" },
        { "/line\nbreak", "/" },
        { "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(nearestStorableFolder(QString::fromUtf8(c.folder)), QString::fromUtf8(c.stored)) << c.folder;
}

TEST(IniFile, WriteToUnwritableFolderFailsWithReason)
{
    // No folder can be made under /proc, not even by root, so this fails whoever runs the tests.
    IniFile ini("/proc/definitely/not/here.ini");
    EXPECT_FALSE(ini.writeInteger("a", "b", 1));
    EXPECT_FALSE(ini.lastError().isEmpty());
}

// Programs closing at once (as at logout) each rewrite the one settings file: every
// one's keys must survive the others' rewrites.
TEST(IniFile, ProgramsRewritingAtOnceKeepEachOthersKeys)
{
    TempTree tree;
    const QString path = tree.path("conf.ini");
    const int writers = 6, rounds = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            IniFile ini(path);
            // The write stands before "&& ok", so a failed round does not skip the later ones.
            // _exit() then ends the child without running destructors or exit handlers, which
            // keeps it from destroying its copy of the parent's tree.
            bool ok = true;
            for (int r = 0; r < rounds; ++r)
                ok = ini.writeInteger(QStringLiteral("writer%1").arg(w), QStringLiteral("round"), r) && ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // All writers must have ended before the file is read, or a last round could still be on its
    // way.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Each writer has a section of its own and ends on round 39. Had two processes read the same
    // contents and both written, the later would have put back an older round or lost the section,
    // giving less than 39 or -1.
    const IniFile ini(path);
    for (int w = 0; w < writers; ++w)
        EXPECT_EQ(ini.readInteger(QStringLiteral("writer%1").arg(w), QStringLiteral("round"), -1), rounds - 1) << w;
}
