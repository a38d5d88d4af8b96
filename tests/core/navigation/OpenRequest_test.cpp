/*
 * Follows an open request from command line arguments to what a window shows. fromArguments sorts
 * each argument into a local path or a text that is not local, encode and decode carry the targets
 * and an activation token as bytes to a running window, and lookUp turns a target into a folder, a
 * file to select or a problem text. The tests pin down that a name made of arbitrary bytes
 * survives this route and that decode refuses malformed input as a whole. searchTextOf is a
 * separate way to read arguments, as one search text.
 */
#include "core/navigation/OpenRequest.h"

#include "TempTree.h"
#include "Unprivileged.h"
#include "core/fileops/ClipboardFiles.h"
#include "core/namespace/FileName.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using OpenRequest::Target;
using Kind = OpenRequest::Target::Kind;

// Relative arguments are joined to the given working directory and cleaned, so "./x/../y/" becomes
// "/home/me/y" and "../.." ends at "/". A file URI is a path only if its host is empty or
// localhost, its path is absolute, and it has neither a query nor an encoded NUL. Otherwise the
// argument is kept letter for letter as NotLocal, so that the message can quote it.
TEST(OpenRequest, ArgumentsBecomeWholePathsOrAddressesThatAreOnlyTold)
{
    const struct
    {
        QString argument;
        Target target;
    } cases[] = {
        { "/srv/a b", { Kind::Path, "/srv/a b" } },
        { "报告", { Kind::Path, "/home/me/报告" } },
        { "./x/../y/", { Kind::Path, "/home/me/y" } },
        { "../..", { Kind::Path, "/" } },
        // A name holding a colon is still a name; only "scheme:/" begins an address.
        { "a:b", { Kind::Path, "/home/me/a:b" } },
        { "file:///srv/%E6%8A%A5%E5%91%8A%20a", { Kind::Path, "/srv/报告 a" } },
        { "FILE://localhost/srv/x", { Kind::Path, "/srv/x" } },
        { "file:/srv/x", { Kind::Path, "/srv/x" } },
        { "file://otherhost/srv/x", { Kind::NotLocal, "file://otherhost/srv/x" } },
        { "file:///srv/x?y", { Kind::NotLocal, "file:///srv/x?y" } },
        { "file:///srv/%00x", { Kind::NotLocal, "file:///srv/%00x" } },
        { "file:relative", { Kind::NotLocal, "file:relative" } },
        { "https://example.org/", { Kind::NotLocal, "https://example.org/" } },
        { "trash:///", { Kind::NotLocal, "trash:///" } },
        { "smb://server/share", { Kind::NotLocal, "smb://server/share" } },
    };
    for (const auto &c : cases) {
        const QList<Target> targets = OpenRequest::fromArguments({ c.argument }, "/home/me");
        ASSERT_EQ(targets.size(), 1) << c.argument.toStdString();
        EXPECT_EQ(targets[0], c.target) << c.argument.toStdString() << " -> " << targets[0].text.toStdString();
    }
    // An empty argument is told, also by the running window a start hands it to.
    const QList<Target> empty = OpenRequest::fromArguments({ "" }, "/home/me");
    ASSERT_EQ(empty.size(), 1);
    const std::optional<OpenRequest::Request> handed = OpenRequest::decode(OpenRequest::encode(empty, "t"));
    ASSERT_TRUE(handed.has_value());
    ASSERT_EQ(handed->targets, empty);
    EXPECT_TRUE(OpenRequest::lookUp(handed->targets[0]).problem.contains("空的参数"));
}

TEST(OpenRequest, ANameOfAnyBytesArrivesWholeByPathByUriAndOverTheChannel)
{
    // The seed is fixed, so each run draws the same names and a failure can be repeated.
    std::mt19937 random(25);
    for (int i = 0; i < 5000; ++i) {
        QByteArray name(int(1 + random() % 14), Qt::Uninitialized);
        // About half the bytes are drawn from 0x80 to 0xFF, so the names are often not valid UTF-8
        // and would be damaged by an ordinary conversion to QString.
        for (char &c : name) {
            // Any byte a name may hold: everything but "/" and NUL, often outside ASCII.
            do
                c = char(random() % 2 ? 0x80 + random() % 0x80 : 1 + random() % 0x7f);
            while (c == '/');
        }
        // These two are steps in a path rather than names, and cleaning the path would remove
        // them.
        if (name == "." || name == "..")
            continue;
        // FileName::decode and FileName::encode must be exact inverses here: the results are
        // compared as bytes, not as text.
        const QString path = "/srv/" + FileName::decode(name);
        const QString uri = QString::fromLatin1(ClipboardFiles::uriOf(path));
        const QList<Target> targets = OpenRequest::fromArguments({ path, uri }, "/");
        ASSERT_EQ(targets.size(), 2);
        ASSERT_EQ(FileName::encode(targets[0].text), "/srv/" + name) << name.toHex().constData();
        ASSERT_EQ(FileName::encode(targets[1].text), "/srv/" + name) << name.toHex().constData();
        // The raw name also serves as a NotLocal text and as the token. It may contain a newline,
        // so the encoded form cannot rely on line ends to separate records and has to go by their
        // lengths.
        const QList<Target> both { targets[0], { Kind::NotLocal, FileName::decode(name) } };
        const auto decoded = OpenRequest::decode(OpenRequest::encode(both, name));
        ASSERT_TRUE(decoded) << name.toHex().constData();
        EXPECT_EQ(decoded->targets[0], both[0]);
        EXPECT_EQ(decoded->activationToken, name);
    }
}

// A record is a keyword, a length in bytes, a newline, that many bytes and a closing newline; the
// token comes first, even when empty. A request with no targets is still valid, but one wrong
// record makes the whole request fail.
TEST(OpenRequest, DecodeTakesOnlyWholeRequestsOfItsForm)
{
    const QByteArray good = OpenRequest::encode({ { Kind::Path, "/a" }, { Kind::NotLocal, "http://x/" } }, "tok");
    ASSERT_TRUE(OpenRequest::decode(good));
    EXPECT_EQ(OpenRequest::decode(good)->targets.size(), 2);
    EXPECT_EQ(OpenRequest::decode(OpenRequest::encode({}))->targets.size(), 0);
    const QByteArray header = "TARNWICK-OPEN 1\ntoken 0\n\n";
    // In "path 5" just three bytes follow the length line, so the record is cut short. In "path 1"
    // the byte after "a" is "b" where the closing newline must stand. The record with the NUL
    // passes its size of 11 explicitly, because the literal would otherwise end at the NUL.
    const QByteArray bad[] = {
        "", "TARNWICK-OPEN 2\ntoken 0\n\n",
        good.chopped(1), // cut short
        good + "x", // more after the last record
        header + "path 5\n/a\n", // a length that runs past the record's end
        header + "path 1\nab\n",
        header + "path 2\nab\n", // not absolute
        header + QByteArray("path 3\n/\0b\n", 11), // a NUL would cut the name short
        header + "file 2\n/a\n", // an unknown record
        header + "path -1\n/a\n", header + "path 99999999999\n/a\n",
        header + "path 02\n/a\n", // a length written otherwise than it is sent
        "TARNWICK-OPEN 1\npath 2\n/a\n", // no token first
    };
    for (const QByteArray &b : bad)
        EXPECT_FALSE(OpenRequest::decode(b)) << b.toStdString();
}

// A folder is shown with nothing selected, a file as its parent folder with the file selected, and
// a link to a folder under the link's own path, not its target's. If there is a problem, folder
// and selection both stay empty.
TEST(OpenRequest, LookUpShowsAFolderAFileInItsFolderAndNamesWhatItCannotShow)
{
    TempTree tree;
    const QString folder = tree.folder("文件夹 a");
    const QString file = tree.file("文件夹 a/报告.txt", "x");
    const QString link = tree.symlink("link", folder);
    const QString closed = tree.folder("closed");
    tree.file("closed/inner.txt");
    const struct
    {
        Target target;
        OpenRequest::Shown shown;
    } cases[] = {
        { { Kind::Path, folder }, { folder, {}, {} } },
        { { Kind::Path, link }, { link, {}, {} } },
        { { Kind::Path, file }, { folder, file, {} } },
        { { Kind::Path, tree.path("gone") }, { {}, {}, "找不到“" + tree.path("gone") + "”。" } },
        { { Kind::NotLocal, "https://example.org/" },
            { {}, {}, "“https://example.org/”不是本机的文件或文件夹，无法打开。" } },
        { { Kind::Path, closed + "/inner.txt" }, { {}, {}, "没有权限打开“" + closed + "/inner.txt”。" } },
    };
    // Has to come after inner.txt was created inside. The file exists, so the expected text speaks
    // of missing permission and not of a missing file.
    makeUnreadable(closed);
    {
        // Permission bits do not stop the superuser, so the lookups run while this object lives;
        // the inner block ends it before the permissions are restored.
        Unprivileged asUser(tree.root());
        for (const auto &c : cases) {
            const OpenRequest::Shown shown = OpenRequest::lookUp(c.target);
            EXPECT_EQ(shown.folder.toStdString(), c.shown.folder.toStdString()) << c.target.text.toStdString();
            EXPECT_EQ(shown.select.toStdString(), c.shown.select.toStdString()) << c.target.text.toStdString();
            EXPECT_EQ(shown.problem.toStdString(), c.shown.problem.toStdString()) << c.target.text.toStdString();
        }
    }
    // Deleting inner.txt needs write and execute rights on its folder, so they are given back
    // before tree is destroyed.
    QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Problems are joined one to a line, and an entry that has none adds no blank line.
    EXPECT_EQ(OpenRequest::problemMessage({ { {}, {}, "一" }, { "/", {}, {} }, { {}, {}, "二" } }), "一\n二");
}

// Several arguments are joined with single blanks. A local file URI is reduced to its decoded last
// name, while one with a foreign host stays as typed.
TEST(OpenRequest, VindlesArgumentsAreOneTextAndAFileUriItsName)
{
    EXPECT_EQ(OpenRequest::searchTextOf({ "年度", "报告" }), "年度 报告");
    EXPECT_EQ(OpenRequest::searchTextOf({ "file:///srv/a%20b/%E6%8A%A5%E5%91%8A.txt" }), "报告.txt");
    EXPECT_EQ(OpenRequest::searchTextOf({ "file://otherhost/x" }), "file://otherhost/x");
    EXPECT_EQ(OpenRequest::searchTextOf({}), "");
}

} // namespace
