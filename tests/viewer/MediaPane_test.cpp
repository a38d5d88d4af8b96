// Animations and sound or film in the media pane: nothing of them is read, decoded or torn down
// on the window thread, a large canvas shows shrunk with its own size, loops play as the file
// says, and a film whose pictures have no times says so.
#include "MediaFixtures.h"
#include "RerunTest.h"
#include "TempTree.h"
#include "core/system/Workers.h"
#include "viewer/AnimationPlayer.h"
#include "viewer/MediaCodecs.h"
#include "viewer/MediaPane.h"
#include "viewer/PictureDecoder.h"
#include "viewer/PlayerHost.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace MediaFixtures;

// A named pipe nobody writes to: whoever opens it to read waits there. Once let go, every reader
// that comes gets an empty read. A deadline lets it go too, so a test whose window thread opened
// it fails (forced() says so) instead of hanging.
class HeldPipe
{
public:
    explicit HeldPipe(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        EXPECT_EQ(::mkfifo(m_path.constData(), 0600), 0);
        m_releaser = std::thread([this] {
            {
                std::unique_lock lock(m_mutex);
                m_forced = !m_wake.wait_for(lock, std::chrono::seconds(20), [this] { return m_letGo; });
            }
            while (!m_done.load()) {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~HeldPipe()
    {
        letGo();
        m_done.store(true);
        m_releaser.join();
        ::unlink(m_path.constData());
    }
    void letGo()
    {
        std::lock_guard lock(m_mutex);
        m_letGo = true;
        m_wake.notify_all();
    }
    // True when the deadline had to let it go: a caller waited on the pipe.
    bool forced()
    {
        std::lock_guard lock(m_mutex);
        return m_forced;
    }

private:
    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_letGo = false;
    bool m_forced = false;
    std::atomic<bool> m_done { false };
    std::thread m_releaser;
};

// Two frames of 2 × 2 pixels, red then blue, a tenth of a second each; looping for ever or not at all.
QByteArray redBlueGif(bool loop)
{
    const QByteArray head("GIF89a\x02\x00\x02\x00\xF0\x00\x00\xFF\x00\x00\x00\x00\xFF", 19);
    const QByteArray forEver("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    const QByteArray red(
        "\x21\xF9\x04\x04\x0A\x00\x00\x00\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x84\x51\x00", 23);
    const QByteArray blue(
        "\x21\xF9\x04\x04\x0A\x00\x00\x00\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x8C\x53\x00", 23);
    return head + (loop ? forEver : QByteArray()) + red + blue + ';';
}

// What the media framework's own encoder writes for MPEG-4 Part 2 video: a ball moving on a test picture.
// Started through posix_spawn, as QProcess's child would leave the thread sanitizer blind.
QByteArray part2Stream(int frames)
{
    TempTree tree;
    const QString out = tree.path("film.m4v");
    const RerunTest::Outcome encoder = RerunTest::spawn(
        { "gst-launch-1.0", "-q", "videotestsrc", QString("num-buffers=%1").arg(frames), "pattern=ball", "!",
            "video/x-raw,width=160,height=120,framerate=30/1", "!", "avenc_mpeg4", "!", "filesink", "location=" + out },
        {}, 60000);
    if (encoder.status != 0) {
        ADD_FAILURE() << "gst-launch-1.0 (gstreamer1.0-tools) could not encode: " << encoder.output.toStdString();
        return {};
    }
    QFile file(out);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

struct Pane : ::testing::Test
{
    Pane()
    {
        pane.resize(420, 300);
        pane.show();
    }
    TempTree tree;
    MediaPane pane;
};

} // namespace

TEST_F(Pane, AnAnimationIsReadOffTheWindowThread)
{
    const QString path = tree.path("waiting.gif");
    HeldPipe pipe(path);
    pane.showPicture(path);
    EXPECT_FALSE(pipe.forced()) << "the window thread waited for the file";
    pipe.letGo();
    // Nothing came through the pipe: the worker says so, and is done with it.
    QTRY_VERIFY_WITH_TIMEOUT(pane.isShowingMessage(), 30000);
    EXPECT_TRUE(pane.message().startsWith(QString::fromUtf8("无法显示此图片"))) << pane.message().toStdString();
}

// Sixty dots on a canvas of 54 million pixels: the file is a few kilobytes, each composed frame 216 MB.
TEST_F(Pane, AnAnimationOnALargeCanvasShowsShrunkWithTheCanvasSize)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "dots.gif", canvasGif(QSize(9000, 6000), 60, 5) },
        { "dots.webp", canvasWebp(QSize(9000, 6000), 60, 50) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pane.showPicture(tree.file(c.name, c.bytes));
        QTRY_VERIFY_WITH_TIMEOUT(!pane.picture().isNull() || pane.isShowingMessage(), 60000);
        ASSERT_FALSE(pane.isShowingMessage()) << pane.message().toStdString();
        EXPECT_EQ(pane.pictureCaption(), QString::fromUtf8("9000 × 6000 像素，动画"));
        const QSize shown = pane.picture().deviceIndependentSize().toSize();
        EXPECT_LE(shown.width(), pane.width());
        EXPECT_LE(shown.height(), pane.height());
        EXPECT_NEAR(shown.width() * 2, shown.height() * 3, 3)
            << "the canvas's shape: " << shown.width() << "x" << shown.height();
        ASSERT_TRUE(pane.isAnimated());
        QTRY_VERIFY_WITH_TIMEOUT(pane.animation()->framesShown() > 3, 60000);
    }
}

TEST_F(Pane, AnimationsPlayTheirLoopsAsTheFileSays)
{
    // Red, blue and red again: the frames came round.
    pane.showPicture(tree.file("forever.gif", redBlueGif(true)));
    QList<QColor> seen;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (!pane.picture().isNull()) {
                const QColor now = pane.picture().pixelColor(0, 0);
                if (seen.isEmpty() || seen.last() != now)
                    seen << now;
            }
            return seen.size() >= 3;
        }(),
        20000);
    EXPECT_EQ(seen.mid(0, 3), (QList<QColor> { Qt::red, Qt::blue, Qt::red }));
    EXPECT_TRUE(pane.animation()->holdsAllFrames()) << "a small animation is read once";

    // No loop in the file: once through, and the last frame stays.
    pane.showPicture(tree.file("once.gif", redBlueGif(false)));
    QTRY_VERIFY_WITH_TIMEOUT(pane.isAnimated() && !pane.animation()->isRunning(), 20000);
    EXPECT_EQ(pane.animation()->framesShown(), 2);
    EXPECT_EQ(pane.picture().pixelColor(0, 0), QColor(Qt::blue));

    // Frames that do not fit in memory together are read from the file again for every loop.
    pane.showPicture(tree.file("long.gif", canvasGif(QSize(400, 280), 160, 2)));
    QTRY_VERIFY_WITH_TIMEOUT(pane.isAnimated() && pane.animation()->framesShown() > 170, 60000);
    EXPECT_FALSE(pane.animation()->holdsAllFrames());
    EXPECT_TRUE(pane.animation()->isRunning());
}

// An animation is checked against the memory as a still picture is, before its first frame.
TEST_F(Pane, APictureTooLargeForTheMemoryIsRefusedStillOrAnimated)
{
    PictureDecoder::setAvailableMemoryOverride(256 * 1024 * 1024);
    QImage still(9000, 6000, QImage::Format_RGB32);
    still.fill(Qt::darkGreen);
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        { "dots.gif", canvasGif(QSize(9000, 6000), 60, 5), "无法显示此动画：画面太大（9000 × 6000 像素），内存不足。" },
        { "still.png", encoded(still, "PNG"), "无法显示此图片：图片太大（9000 × 6000 像素），内存不足。" },
    };
    for (const auto &c : cases) {
        pane.showPicture(tree.file(c.name, c.bytes));
        QTRY_VERIFY_WITH_TIMEOUT(pane.isShowingMessage(), 30000) << c.name;
        EXPECT_EQ(pane.message(), QString::fromUtf8(c.message));
    }
    PictureDecoder::setAvailableMemoryOverride(std::nullopt);
}

TEST_F(Pane, TheWindowNeverWaitsForThePlayer)
{
    const int workersBefore = Workers::running();
    const QString stuck = tree.path("stuck.mp3");
    HeldPipe pipe(stuck);
    // The player opens a file that does not answer, and is left for another before it does.
    pane.showPlayer(stuck);
    pane.showPlayer(tree.file("morning.wav", taggedWav(2500)));
    EXPECT_FALSE(pipe.forced()) << "the window thread waited for the player";
    EXPECT_EQ(pane.player()->source(), QUrl::fromLocalFile(tree.path("morning.wav")));
    EXPECT_EQ(pane.player()->mediaStatus(), QMediaPlayer::LoadingMedia);
    pipe.letGo();
    // The player gets to the second file in turn, and only its reports count.
    QTRY_VERIFY_WITH_TIMEOUT(pane.audioText().contains(QString::fromUtf8("时长：00:02")), 30000)
        << pane.audioText().toStdString() << pane.message().toStdString();
    EXPECT_FALSE(pane.isShowingMessage()) << pane.message().toStdString();
    // Every reader of the pipe is done with it; the player's own thread stays.
    QTRY_COMPARE_WITH_TIMEOUT(Workers::running(), workersBefore + 1, 30000);
}

TEST_F(Pane, AFilmWhosePicturesHaveNoTimesSaysSo)
{
    const QByteArray stream = part2Stream(90);
    ASSERT_FALSE(stream.isEmpty());
    // As the framework's own muxer writes the encoder's pictures, which come without times.
    const QByteArray flash = mp4WithPart2Video(stream, QSize(160, 120), 2700);
    const QByteArray film = mp4WithPart2Video(stream, QSize(160, 120), 30);
    MediaCodecs::Contents contents = MediaCodecs::contentsOf(flash);
    EXPECT_EQ(contents.codecs, QStringList { "mpeg4" });
    EXPECT_EQ(contents.videoFrames, 90);
    EXPECT_EQ(contents.videoMilliseconds, 33);
    EXPECT_TRUE(MediaCodecs::timesAreBroken(contents));
    contents = MediaCodecs::read(tree.file("film.mp4", film));
    EXPECT_EQ(contents.videoFrames, 90);
    EXPECT_EQ(contents.videoMilliseconds, 3000);
    EXPECT_FALSE(MediaCodecs::timesAreBroken(contents));

    pane.showPlayer(tree.file("flash.mp4", flash));
    QTRY_VERIFY_WITH_TIMEOUT(pane.isShowingMessage(), 30000);
    EXPECT_EQ(pane.message(),
        QString::fromUtf8("无法正常播放此影片：文件中 90 帧画面的播放时间合计只有 33 毫秒，画面没有各自的时间"
                          "（制作此文件的程序未写入），播放时会一闪而过。"));

    // The same pictures with their times play for their three seconds.
    pane.showPlayer(tree.path("film.mp4"));
    QTRY_VERIFY_WITH_TIMEOUT(pane.player()->duration() == 3000 || pane.isShowingMessage(), 30000);
    EXPECT_FALSE(pane.isShowingMessage()) << pane.message().toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(pane.player()->position() > 0, 30000);
}
