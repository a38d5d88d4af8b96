/*
 * Checks how typed text is resolved to a folder on real files and how the outcome is put into
 * words. The first test runs a table of texts through lookUp, with one folder serving both as home
 * and as the folder shown, and compares the kind and folder that come back. The second takes a
 * folder's permissions away to get a denial, and the third feeds hand-made targets to message,
 * which needs no tree.
 */
#include "core/navigation/TypedPath.h"

#include "RerunTest.h"
#include "TempTree.h"
#include "core/namespace/ClassIds.h"

#include <QFile>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using TypedPath::Kind;

TEST(TypedPath, WhatATypedTextNamesOnRealFolders)
{
    TempTree tree;
    tree.folder("docs/inner");
    tree.file("note.txt", "n");
    tree.symlink("to-docs", tree.path("docs"));
    tree.symlink("to-note", tree.path("note.txt"));
    tree.symlink("dangling", tree.path("nothing"));
    tree.folder("ends ");
    tree.folder("ends");
    tree.folder("only");
    const QString home = tree.path("docs");
    struct Case
    {
        QString typed;
        Kind kind;
        QString folder;
    };
    // Root's home differs between systems, so it is read from the password database. getpwuid
    // returns null when there is no such entry; rootHome then stays empty and the loop leaves out
    // the "~root" row.
    const struct passwd *rootUser = ::getpwuid(0);
    const QString rootHome = rootUser ? QFile::decodeName(rootUser->pw_dir) : QString();
    // Links get their kind from what they lead to, but the folder keeps the path as typed: to-docs
    // stays to-docs. A dangling link is NotFolder, not Missing, because the link itself exists. In
    // the NoAddress rows the folder comes back empty.
    const Case cases[] = {
        { tree.path("docs"), Kind::Folder, tree.path("docs") },
        { "inner", Kind::Folder, tree.path("docs/inner") }, // from the folder shown
        { "~/inner", Kind::Folder, tree.path("docs/inner") },
        { tree.path("to-docs"), Kind::Folder, tree.path("to-docs") },
        { tree.path("note.txt"), Kind::NotFolder, tree.path("note.txt") },
        { tree.path("to-note"), Kind::NotFolder, tree.path("to-note") },
        { tree.path("dangling"), Kind::NotFolder, tree.path("dangling") },
        { tree.path("note.txt/below"), Kind::Missing, tree.path("note.txt/below") },
        { tree.path("nothing"), Kind::Missing, tree.path("nothing") },
        { "/" + QString(5000, 'x'), Kind::Missing, "/" + QString(5000, 'x') }, // longer than a name may be
        { "file://" + tree.path("docs"), Kind::Folder, tree.path("docs") },
        { "file://" + tree.path("docs") + "%00/x", Kind::NoAddress, "" }, // an encoded NUL cuts no name short
        { tree.path("docs") + QChar(0) + "x", Kind::NoAddress, "" },
        // An escaped "/" is no separator (as GLib reads a URI): it names no folder.
        { "file://" + tree.path("docs%2Finner"), Kind::NoAddress, "" },
        { "~root", Kind::Folder, rootHome },
        { "~no-such-user-here", Kind::Missing, tree.path("docs/~no-such-user-here") },
        { "回收站", Kind::Folder, ClassIds::RecycleBin },
        { "ftp://host/", Kind::NoAddress, "" },
        { "   ", Kind::NoAddress, "" },
        // The text as it stands first (the bar's own text of a folder ending in a blank),
        // then without the blanks around it (a paste brings them along).
        { tree.path("ends "), Kind::Folder, tree.path("ends ") },
        { tree.path("ends"), Kind::Folder, tree.path("ends") },
        { " " + tree.path("ends") + "\n", Kind::Folder, tree.path("ends") },
        { tree.path("only") + "  ", Kind::Folder, tree.path("only") },
        { tree.path("nothing") + " ", Kind::Missing, tree.path("nothing") },
        { "/.." + tree.path("docs"), Kind::Folder, tree.path("docs") },
    };
    for (const Case &c : cases) {
        if (c.typed == "~root" && rootHome.isEmpty())
            continue;
        const TypedPath::Target t = TypedPath::lookUp(c.typed, home, tree.path("docs"));
        EXPECT_EQ(int(t.kind), int(c.kind)) << c.typed.left(80).toStdString();
        EXPECT_EQ(t.folder, c.folder) << c.typed.left(80).toStdString();
    }
}

TEST(TypedPath, AFolderThatMayNotBeEnteredIsSaidSo)
{
    if (ranAsUnprivilegedUser())
        return; // root enters every folder
    TempTree tree;
    tree.folder("locked/inside");
    ASSERT_EQ(::chmod(QFile::encodeName(tree.path("locked")).constData(), 0), 0);
    // The lookup has to run while the mode is 0. The mode is put back before the checks, so the
    // folder can be entered again even when one of them fails.
    const TypedPath::Target t = TypedPath::lookUp(tree.path("locked/inside"), tree.root(), tree.root());
    ::chmod(QFile::encodeName(tree.path("locked")).constData(), 0755);
    EXPECT_EQ(int(t.kind), int(Kind::Denied));
    EXPECT_EQ(TypedPath::message(t, tree.path("locked/inside")),
        QString("没有权限打开“%1”。").arg(tree.path("locked/inside")));
}

TEST(TypedPath, MessagesNameTheTextAndStayShort)
{
    const TypedPath::Target file { Kind::NotFolder, "/etc/passwd" };
    const TypedPath::Target missing { Kind::Missing, "/nowhere" };
    const TypedPath::Target none { Kind::NoAddress, "" };
    EXPECT_EQ(TypedPath::message({ Kind::Folder, "/" }, "/"), "");
    // The blanks around the typed text are left out of the message.
    EXPECT_EQ(TypedPath::message(file, " /etc/passwd "), "“/etc/passwd”是文件，不是文件夹。");
    EXPECT_EQ(TypedPath::message(missing, "/nowhere"), "找不到文件夹“/nowhere”。");
    EXPECT_EQ(TypedPath::message(none, "http://example.org/"), "“http://example.org/”不是文件夹的路径或地址。");
    EXPECT_EQ(TypedPath::message(none, ""), "请输入要打开的文件夹的路径。");

    // A huge paste is named by its ends; a character of two code units is never cut in half.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // outside the basic plane
    // The start is 6 code units and a face 2, so the pairs begin at even places and the loop ends
    // at exactly 30000. A cut at an odd place would split a pair.
    QString huge = "/start";
    while (huge.size() < 30000)
        huge += face;
    huge += "/end";
    const QString text = TypedPath::message(missing, huge);
    EXPECT_LT(text.size(), 200);
    EXPECT_TRUE(text.contains("/start")) << text.toStdString();
    EXPECT_TRUE(text.contains("/end")) << text.toStdString();
    EXPECT_TRUE(text.contains(QChar(0x2026)));
    // A high half must be followed by a low one and a low half preceded by a high one, so a cut is
    // caught on either side of the ellipsis.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate()) {
            EXPECT_TRUE(i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) << i;
        }
        if (text.at(i).isLowSurrogate()) {
            EXPECT_TRUE(i > 0 && text.at(i - 1).isHighSurrogate()) << i;
        }
    }
}
