/*
 * Drives two overlapping clipboard puts against a fake clipboard, first with both made later, then
 * with the second made at once. A flag holds the first maker in a loop, so the test decides when
 * it ends. Each round checks that the replacing put returned before that release, and that the
 * late result reaches neither the clipboard nor its callback.
 */
#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/ClipboardStore.h"

#include "FakeClipboardStore.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

// A put made on a worker is replaced by the next put at once, never waited for: Ctrl+C
// twice over a million rows must not hold the window while the first is made.
TEST(ClipboardStore, ANewPutReplacesOneStillBeingMadeWithoutWaiting)
{
    FakeClipboardStore clipboard;
    std::atomic_bool go { false };
    std::atomic_bool firstMade { false };
    bool firstTaken = false;
    bool secondTaken = false;
    ClipboardStore::setContentsLater(
        [&] {
            const QDeadlineTimer deadline(10000);
            // The deadline ends the loop after 10 seconds even if a put blocks this thread and go
            // stays false.
            while (!go && !deadline.hasExpired())
                QThread::msleep(1);
            firstMade = true;
            ClipboardContents contents;
            contents.text = QStringLiteral("first");
            return contents;
        },
        [&](const ClipboardContents &) { firstTaken = true; });
    ClipboardStore::setContentsLater(
        [] {
            ClipboardContents contents;
            contents.text = QStringLiteral("second");
            return contents;
        },
        [&](const ClipboardContents &) { secondTaken = true; });
    // go is still false here, so a true value means the put outlasted the maker's 10-second
    // deadline.
    EXPECT_FALSE(firstMade) << "the second put waited for the first";
    go = true;
    QTRY_VERIFY_WITH_TIMEOUT(!ClipboardStore::hasPendingContents(), 10000);
    EXPECT_EQ(clipboard.content.text, QStringLiteral("second"));
    EXPECT_TRUE(secondTaken);
    QTRY_VERIFY(firstMade.load());
    // firstMade is set before the contents are returned, so events run a little longer to let a
    // wrong late delivery show itself.
    QTest::qWait(50);
    EXPECT_FALSE(firstTaken);
    EXPECT_EQ(clipboard.content.text, QStringLiteral("second"));

    // A put made at once replaces one still being made, too.
    go = false;
    // Left true from the first round, this would fail the check after the immediate put.
    firstMade = false;
    ClipboardStore::setContentsLater(
        [&] {
            const QDeadlineTimer deadline(10000);
            while (!go && !deadline.hasExpired())
                QThread::msleep(1);
            firstMade = true;
            return ClipboardContents();
        },
        [&](const ClipboardContents &) { firstTaken = true; });
    PutFilesOnClipboard(NativePathSource { 1,
                            [] {
                                NativePathList one;
                                one.append("/at/once.txt");
                                return one;
                            } },
        false);
    EXPECT_FALSE(firstMade);
    go = true;
    QTRY_VERIFY(firstMade.load());
    QTest::qWait(50);
    EXPECT_EQ(clipboard.content.text, QStringLiteral("/at/once.txt"));
    EXPECT_FALSE(firstTaken);
}
