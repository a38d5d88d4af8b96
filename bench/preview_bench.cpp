// How late the preview's window thread answers the desktop's ping (_NET_WM_PING, as a window
// manager sends it to tell a window that hangs) while it shows an animation on a large canvas,
// sound and films that fail to play, a film that plays, and at the moment each is left.
// A second X connection on a thread of its own pings the window every 10 ms and keeps the
// longest wait for each phase. Its resident memory at the end of each phase is printed too.
// Usage (on an X server): preview_bench FIXTURE_FOLDER   (bench/preview.sh makes the folder)
#include "../tests/support/MediaFixtures.h"
#include "core/folderinfo/MemoryStatus.h"
#include "viewer/AnimationPlayer.h"
#include "viewer/MediaPane.h"
#include "viewer/PlayerHost.h"
#include "viewer/PreViewer.h"
#include "widgets/Application.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMediaPlayer>
#include <QTimer>
#include <X11/Xlib.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <poll.h>
#include <thread>

namespace {

// Pings one window from its own connection; the reply comes back to the root window.
class Pinger
{
public:
    explicit Pinger(unsigned long window)
        : m_window(window)
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            std::abort();
        m_root = DefaultRootWindow(m_display);
        m_protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
        m_ping = XInternAtom(m_display, "_NET_WM_PING", False);
        XSelectInput(m_display, m_root, StructureNotifyMask | SubstructureNotifyMask);
        XFlush(m_display);
        m_thread = std::thread([this] { run(); });
    }
    ~Pinger()
    {
        m_running = false;
        m_thread.join();
        XCloseDisplay(m_display);
    }
    // The longest wait since the last call, in milliseconds.
    double takeWorst()
    {
        std::lock_guard lock(m_mutex);
        const double worst = m_worst;
        m_worst = 0;
        return worst;
    }
    int answered() const { return m_answered; }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        unsigned long serial = 1;
        while (m_running) {
            XEvent ping {};
            ping.xclient.type = ClientMessage;
            ping.xclient.window = m_window;
            ping.xclient.message_type = m_protocols;
            ping.xclient.format = 32;
            ping.xclient.data.l[0] = long(m_ping);
            ping.xclient.data.l[1] = long(++serial);
            ping.xclient.data.l[2] = long(m_window);
            XSendEvent(m_display, m_window, False, NoEventMask, &ping);
            XFlush(m_display);
            const auto sent = Clock::now();
            bool answered = false;
            while (m_running && !answered) {
                while (XPending(m_display)) {
                    XEvent reply;
                    XNextEvent(m_display, &reply);
                    if (reply.type == ClientMessage && reply.xclient.data.l[0] == long(m_ping)
                        && (unsigned long)reply.xclient.data.l[1] == serial)
                        answered = true;
                }
                if (answered)
                    break;
                pollfd fd { ConnectionNumber(m_display), POLLIN, 0 };
                ::poll(&fd, 1, 5);
            }
            const double waited = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
            if (answered) {
                ++m_answered;
                std::lock_guard lock(m_mutex);
                m_worst = std::max(m_worst, waited);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    Display *m_display = nullptr;
    unsigned long m_window;
    unsigned long m_root = 0;
    Atom m_protocols = 0;
    Atom m_ping = 0;
    std::atomic<bool> m_running { true };
    std::atomic<int> m_answered { 0 };
    std::mutex m_mutex;
    double m_worst = 0;
    std::thread m_thread;
};

void runFor(int ms, const std::function<bool()> &done = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(done && done())) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FIXTURE_FOLDER\n", argv[0]);
        return 2;
    }
    PreViewer::prepareProcess();
    QApplication app(argc, argv);
    Application::setUp(QStringLiteral("preview_bench"));
    const QString folder = QString::fromLocal8Bit(argv[1]);
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return file.fileName();
    };
    const QString text = write("words.txt", "just words\n");
    struct Case
    {
        QByteArray what;
        QString path;
        int showMs;
    };
    QImage still(3000, 3000, QImage::Format_RGB32);
    still.fill(Qt::darkCyan);
    QList<Case> cases = {
        { "PNG, 3000 x 3000 (raises the picture memory limit)",
            write("still.png", MediaFixtures::encoded(still, "PNG")), 3000 },
        { "GIF, 60 frames on a 16000 x 16000 canvas",
            write("canvas.gif", MediaFixtures::canvasGif(QSize(16000, 16000), 60, 5)), 8000 },
        { "GIF, 60 frames on a 4000 x 4000 canvas",
            write("canvas4000.gif", MediaFixtures::canvasGif(QSize(4000, 4000), 60, 5)), 4000 },
        { "sound that is not sound (.mp3 of noise)", write("noise.mp3", QByteArray(200000, '\x5A')), 4000 },
        { "sound cut short (.wav)", write("short.wav", MediaFixtures::taggedWav(2000).left(60)), 4000 },
        { "IVF film, VP8 (no reader)", write("film.ivf", MediaFixtures::ivf("VP80")), 4000 },
    };
    QFile part2(folder + QStringLiteral("/part2.m4v"));
    if (part2.open(QIODevice::ReadOnly))
        write("part2.mp4", MediaFixtures::mp4WithPart2Video(part2.readAll(), QSize(320, 240), 30));
    // Every film in the folder, made by the script or put there.
    for (const QString &name : QDir(folder).entryList(
             { QStringLiteral("*.mp4"), QStringLiteral("*.webm"), QStringLiteral("*.mkv"), QStringLiteral("*.avi") },
             QDir::Files, QDir::Name)) {
        cases.append({ name.toLocal8Bit(), folder + QLatin1Char('/') + name, 4000 });
    }

    PreViewer viewer;
    viewer.resize(435, 480);
    viewer.show();
    runFor(500);
    Pinger pinger(viewer.winId());
    runFor(500);
    pinger.takeWorst();
    std::printf("%-44s %10s %10s %8s  %s\n", "case", "showing", "leaving", "MB", "what the pane shows");
    for (const Case &c : cases) {
        viewer.open(c.path);
        // As the user's tab does for a file whose mode the viewer did not choose.
        viewer.setMode(ViewerMode::vmodeMedia);
        MediaPane *pane = viewer.mediaPane();
        runFor(c.showMs);
        const double showing = pinger.takeWorst();
        const double mb = residentMb();
        QString shown = pane->isShowingMessage() ? pane->message() : pane->pictureCaption();
        if (pane->animation())
            shown += QStringLiteral(", %1 frames shown").arg(pane->animation()->framesShown());
        if (pane->player() && !pane->isShowingMessage())
            shown
                = QStringLiteral("playing %1 of %2 ms").arg(pane->player()->position()).arg(pane->player()->duration());
        viewer.open(text);
        runFor(1500);
        const double leaving = pinger.takeWorst();
        std::printf("%-44s %7.0f ms %7.0f ms %8.0f  %s\n", c.what.constData(), showing, leaving, mb,
            shown.simplified().left(60).toLocal8Bit().constData());
        std::fflush(stdout);
    }
    std::printf("(%d pings answered)\n", pinger.answered());
    return 0;
}
