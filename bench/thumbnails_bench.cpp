// Thumbnails of the icon views, beside the desktop's own thumbnailers; bench/thumbnails.sh
// runs it. Modes:
//   photos DIR N W H     N photographs W x H (JPEG, shapes and grain as a camera gives) in DIR
//   make DIR THREADS     the thumbnail of every file of DIR into an empty cache, on THREADS
//                        threads as the list's workers make them: thumbnails per second and
//                        the process's peak memory
//   scroll DIR           the file list in the large-icon view over DIR with its thumbnails on
//                        a warm cache: how long until every row on screen shows its thumbnail,
//                        then a page scrolled every 16 ms to the end and back, with the window
//                        thread's longest wait for its events
//   shot DIR PNG         the list in the large-icon view once the thumbnails on screen are in
#include "core/namespace/FileName.h"
#include "viewer/ThumbnailLookup.h"
#include "viewer/ThumbnailService.h"
#include "widgets/Application.h"
#include "widgets/ListThumbnails.h"
#include "widgets/TShellListView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

int photos(const QString &dir, int count, int width, int height)
{
    QDir().mkpath(dir);
    std::atomic_int next { 0 };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency() / 2); ++t) {
        threads.emplace_back([&] {
            for (int i; (i = next++) < count;) {
                QRandomGenerator random(quint32(i) * 7919u + 1);
                QImage image(width, height, QImage::Format_RGB32);
                QLinearGradient sky(0, 0, 0, height);
                sky.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 120, 230));
                sky.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 200, 90));
                QPainter painter(&image);
                painter.fillRect(image.rect(), sky);
                painter.setRenderHint(QPainter::Antialiasing);
                for (int s = 0; s < 40; ++s) {
                    painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 180, 200, 160));
                    painter.setPen(Qt::NoPen);
                    const int w = int(random.bounded(width / 3)) + 10;
                    painter.drawEllipse(int(random.bounded(width)) - w / 2, int(random.bounded(height)) - w / 2, w, w);
                }
                painter.end();
                // Grain, as a sensor gives: what makes a photograph's JPEG as large as it is.
                for (int y = 0; y < height; ++y) {
                    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                    for (int x = 0; x < width; ++x) {
                        const int d = int(random.bounded(17)) - 8;
                        const QRgb p = line[x];
                        line[x] = qRgb(std::clamp(qRed(p) + d, 0, 255), std::clamp(qGreen(p) + d, 0, 255),
                            std::clamp(qBlue(p) + d, 0, 255));
                    }
                }
                image.save(QStringLiteral("%1/IMG_%2.jpg").arg(dir).arg(i, 5, 10, QChar('0')), "JPEG", 88);
            }
        });
    }
    for (auto &t : threads)
        t.join();
    return 0;
}

int make(const QString &dir, int threadCount)
{
    const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
    std::atomic_int next { 0 };
    std::atomic_int made { 0 };
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            for (int i; (i = next++) < names.size();) {
                const auto found = ThumbnailLookup::find(dir + QLatin1Char('/') + names[i], QSize(32, 32));
                if (found.origin == ThumbnailLookup::Origin::Made && found.stored)
                    ++made;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("%d of %lld made and stored in %.2f s: %.1f thumbnails/s on %d threads; peak memory %ld KB\n",
        made.load(), qint64(names.size()), seconds, made / seconds, threadCount, peakKilobytes());
    return made == names.size() ? 0 : 1;
}

// The longest time the window thread went without coming back to its event loop.
class StallWatch : public QObject
{
public:
    StallWatch()
    {
        auto *dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { note(); });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { note(); });
        m_clock.start();
    }
    void reset()
    {
        m_longest = 0;
        m_last = m_clock.nsecsElapsed();
    }
    double longestMs() const { return double(m_longest) / 1e6; }

private:
    void note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

struct ListWindow
{
    explicit ListWindow(const QString &dir)
    {
        list.resize(1200, 800);
        list.setViewStyle(TShellListView::ViewStyle::vsIcon);
        list.setThumbnailProvider(&service);
        list.show();
        QCoreApplication::processEvents();
        list.setRoot(dir);
    }
    ~ListWindow() { list.setThumbnailProvider(nullptr); }

    // Every picture on screen shows its thumbnail.
    bool screenDone()
    {
        if (list.isLoading() || list.count() == 0)
            return false;
        QListView *view = list.iconView();
        const QRect area = view->viewport()->rect();
        int shown = 0;
        for (int row = 0; row < list.count(); ++row) {
            const QRect r = view->visualRect(list.model()->index(row, 0));
            if (!r.isValid())
                return false;
            if (r.top() > area.bottom())
                break;
            if (!r.intersects(area))
                continue;
            ++shown;
            if (list.thumbnails()->pixmapFor(row).isNull())
                return false;
        }
        return shown > 0;
    }
    qint64 waitForScreen(int limitMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!screenDone() && clock.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return clock.elapsed();
    }

    ThumbnailService service;
    TShellListView list;
};

int scroll(const QString &dir)
{
    StallWatch stalls;
    ListWindow window(dir);
    const qint64 firstScreen = window.waitForScreen();
    std::printf("%d rows; the thumbnails on screen all shown %lld ms after the folder was opened\n",
        window.list.count(), firstScreen);
    QScrollBar *bar = window.list.iconView()->verticalScrollBar();
    // A page every frame down to the end and back, as a held Page Down would go.
    for (int direction : { 1, -1 }) {
        stalls.reset();
        QEventLoop loop;
        QTimer step;
        int pages = 0;
        QObject::connect(&step, &QTimer::timeout, &loop, [&] {
            const int before = bar->value();
            bar->setValue(bar->value() + direction * bar->pageStep());
            ++pages;
            if (bar->value() == before)
                loop.quit();
        });
        step.start(16);
        loop.exec();
        const double longest = stalls.longestMs();
        const qint64 settled = window.waitForScreen();
        std::printf("scrolled %s, %d pages: longest wait of the window thread %.1f ms; the screen's thumbnails shown "
                    "%lld ms after the last page\n",
            direction > 0 ? "down" : "up", pages, longest, settled);
    }
    std::printf("peak memory %ld KB\n", peakKilobytes());
    return 0;
}

int shot(const QString &dir, const QString &png)
{
    ListWindow window(dir);
    window.list.resize(900, 560);
    window.waitForScreen();
    QCoreApplication::processEvents();
    window.list.grab().save(png);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Application::setUp(QStringLiteral("tarnwick"));
    auto arg = [&](int i) { return QString::fromLocal8Bit(argv[i]); };
    auto folderArg = [&](int i) { return QDir(arg(i)).absolutePath(); };
    if (mode == "photos" && argc == 6)
        return photos(folderArg(2), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if (mode == "make" && argc == 4)
        return make(folderArg(2), std::atoi(argv[3]));
    if (mode == "scroll" && argc == 3)
        return scroll(folderArg(2));
    if (mode == "shot" && argc == 4)
        return shot(folderArg(2), arg(3));
    std::fprintf(stderr, "usage: thumbnails_bench photos DIR N W H | make DIR THREADS | scroll DIR | shot DIR PNG\n");
    return 2;
}
