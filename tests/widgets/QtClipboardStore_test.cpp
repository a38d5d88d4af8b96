// Files cut or copied here are read by another X client, and files another client puts on
// the clipboard are pasted here, over a real X clipboard. Each case runs itself again on an X
// server of its own (the suite as a whole runs offscreen), with xclip as the other client.
#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/FileOperation.h"
#include "core/fileops/PathList.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "widgets/QtClipboardStore.h"

#include "FakeFileOperationPrompts.h"
#include "RerunTest.h"
#include "TempTree.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// What another client reads for a target, while this process keeps serving the selection.
QByteArray readWithXclip(const QString &target)
{
    QProcess xclip;
    xclip.start("xclip", { "-selection", "clipboard", "-o", "-t", target });
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000)) {
        xclip.kill();
        return "<timeout>";
    }
    return xclip.readAllStandardOutput();
}

// Another client takes the clipboard with one target; xclip keeps serving it in the background.
void putWithXclip(const QString &target, const QByteArray &data)
{
    QProcess xclip;
    xclip.start("xclip", { "-selection", "clipboard", "-t", target, "-i" });
    xclip.write(data);
    xclip.closeWriteChannel();
    xclip.waitForFinished(10000);
    // The clipboard changes hands asynchronously; wait until this process sees the new owner's data.
    (void)QTest::qWaitFor(
        [&] {
            const ClipboardSnapshot s = QtClipboardStore().snapshot();
            // The data itself, not just the format: the previous owner may offer the same format.
            return target == "UTF8_STRING" ? s.formats.isEmpty() && s.text == QString::fromUtf8(data)
                                           : s.formats.value(target) == data;
        },
        5000);
}

// The other client, and this one on the X server.
void needXclip()
{
    ASSERT_FALSE(QStandardPaths::findExecutable("xclip").isEmpty()) << "xclip (scripts/install-deps.sh)";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
}

TEST(XClipboard, CutHereIsReadThere)
{
    if (ranOnPrivateXServer())
        return;
    ASSERT_NO_FATAL_FAILURE(needXclip());
    QtClipboardStore store;
    ClipboardStore::setInstance(&store);
    PutFilesOnClipboard(PathList::fromPaths({ "/tmp/a b.txt", "/tmp/报告" }), true);
    EXPECT_EQ(
        readWithXclip("x-special/gnome-copied-files"), "cut\nfile:///tmp/a%20b.txt\nfile:///tmp/%E6%8A%A5%E5%91%8A");
    EXPECT_EQ(readWithXclip("text/uri-list"), "file:///tmp/a%20b.txt\r\nfile:///tmp/%E6%8A%A5%E5%91%8A\r\n");
    EXPECT_EQ(readWithXclip("application/x-kde-cutselection"), "1");
    EXPECT_EQ(readWithXclip("UTF8_STRING"), "/tmp/a b.txt\n/tmp/报告");
    ClipboardStore::setInstance(nullptr);
}

// The text another program reads names each file as the list shows it, one line a file: no
// byte that is not UTF-8 lost to "?", no line break of a name let through (a terminal would run
// what follows it), and each line reads back to its file's own bytes.
TEST(XClipboard, TheTextOfCopiedFilesShowsEachNameOnALineOfItsOwn)
{
    if (ranOnPrivateXServer())
        return;
    ASSERT_NO_FATAL_FAILURE(needXclip());
    QtClipboardStore store;
    ClipboardStore::setInstance(&store);
    const QList<QByteArray> paths { "/tmp/\xd6\xd0.txt", "/tmp/\xff\xf0\x9f\x93\x82\xa0.txt",
        "/tmp/new\nline; touch HACKED", "/tmp/\xe4\xb8\xad\xe6\x96\x87 " };
    QStringList texts, shown;
    NativePathList native;
    for (const QByteArray &path : paths) {
        texts << FileName::decode(path);
        shown << NameDisplay::shown(texts.last());
        native.append(path);
    }
    const QByteArray expected = shown.join('\n').toUtf8();
    // As a few rows are put from the list, and as the same rows' bytes are.
    for (const bool asBytes : { false, true }) {
        SCOPED_TRACE(asBytes ? "bytes" : "text");
        if (asBytes)
            PutFilesOnClipboard(NativePathSource { native.size(), [native] { return native; } }, false);
        else
            PutFilesOnClipboard(PathList::fromPaths(texts), false);
        for (const QString &target : { QStringLiteral("text/plain"), QStringLiteral("UTF8_STRING") }) {
            const QByteArray text = readWithXclip(target);
            EXPECT_EQ(text, expected) << target.toStdString();
            const QStringList lines = QString::fromUtf8(text).split('\n');
            ASSERT_EQ(lines.size(), paths.size()) << target.toStdString();
            for (qsizetype i = 0; i < lines.size(); ++i)
                EXPECT_EQ(FileName::encode(NameDisplay::fromShown(lines[i])), paths[i]) << lines[i].toStdString();
        }
        QByteArray uris;
        for (const QByteArray &path : paths)
            uris += ClipboardFiles::uriOf(FileName::decode(path)) + "\r\n";
        EXPECT_EQ(readWithXclip("text/uri-list"), uris);
    }
    ClipboardStore::setInstance(nullptr);
}

// A text of a million paths is encoded once, away from the window's thread, not each time
// another program asks for it; what that program reads is the text all the same.
TEST(XClipboard, ALargeTextIsEncodedOnceNotAtEachRequest)
{
    if (ranOnPrivateXServer())
        return;
    ASSERT_NO_FATAL_FAILURE(needXclip());
    QtClipboardStore store;
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("/数据/文件夹 %1/报告 %1.txt\n").arg(i);
    store.setContents({ { ClipboardFiles::uriListFormat, "file:///x\r\n" } }, text);
    const QMimeData *offer = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(offer, nullptr);
    const QByteArray first = offer->data("text/plain"), second = offer->data("text/plain");
    EXPECT_EQ(first, text.toUtf8());
    EXPECT_TRUE(first.isSharedWith(second)) << "encoded again at a request";
    EXPECT_EQ(readWithXclip("UTF8_STRING"), text.toUtf8());
    EXPECT_EQ(readWithXclip("STRING").size(), text.toLatin1().size());
}

TEST(XClipboard, PutThereIsPastedHere)
{
    if (ranOnPrivateXServer())
        return;
    ASSERT_NO_FATAL_FAILURE(needXclip());
    TempTree t;
    const QString cut = t.file("src/cut.txt", "cut me");
    const QString copied = t.file("src/copied.txt", "copy me");
    t.folder("dst");
    QtClipboardStore store;
    struct Case
    {
        QString target;
        QByteArray data;
        QString expectInDst;
        QString expectGoneFromSrc;
    } cases[] = {
        { "x-special/gnome-copied-files", "cut\n" + QUrl::fromLocalFile(cut).toEncoded(), "cut.txt", cut },
        { "text/uri-list", QUrl::fromLocalFile(copied).toEncoded() + "\r\n", "copied.txt", "" },
        { "UTF8_STRING", "标题:正文\n第二行", "标题.txt", "" },
    };
    for (const Case &c : cases) {
        putWithXclip(c.target, c.data);
        const ClipboardSnapshot snapshot = store.snapshot();
        PasteFromClipboard(t.path("dst"), snapshot);
        EXPECT_TRUE(QFile::exists(t.path("dst/" + c.expectInDst)))
            << c.target.toStdString() << " offered: " << snapshot.formats.keys().join(' ').toStdString()
            << " text: " << snapshot.text.toStdString();
        if (!c.expectGoneFromSrc.isEmpty()) {
            EXPECT_FALSE(QFile::exists(c.expectGoneFromSrc));
        }
    }
    EXPECT_TRUE(QFile::exists(copied)) << "a copy leaves the source";
    QFile text(t.path("dst/标题.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll(), "标题:正文\n第二行\n");
}

} // namespace
