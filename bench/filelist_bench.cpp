// Opening, sorting and refreshing a folder of many files in the file list, side by side
// with ls in the same run. The user-interface thread's longest stall is measured with a
// timer that should fire every 2 ms: every gap beyond that is time the window did not answer.
// Usage: filelist_bench folder [rounds]   (the folder is made when absent: 100,000 files,
// or as many as its name ends in, "...-1000000")
#include "core/fileops/ClipboardFiles.h"
#include "core/settings/AppPaths.h"
#include "core/system/WorkerThreads.h"
#include "widgets/Application.h"
#include "widgets/TShellListView.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

void makeFolder(const QString &dir, int files)
{
    QDir().mkpath(dir);
    const char *exts[] = { ".txt", ".jpg", ".cpp", ".pdf", ".mp3", "", ".tar.gz", ".html", ".png", ".md" };
    const char *stems[] = { "report", "照片", "notes", "文档", "track", "data", "备份", "page" };
    const QByteArray base = QFile::encodeName(dir) + '/';
    for (int i = 0; i < files; ++i) {
        const QByteArray name = base + QByteArray(stems[i % 8]) + '_' + QByteArray::number(i) + exts[i % 10];
        int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Sizes and times that differ, so sorting by them is real work.
            if (i % 3)
                (void)!::ftruncate(fd, (i * 7919) % 100000);
            ::close(fd);
        }
    }
    for (int i = 0; i < 200; ++i)
        QDir().mkpath(dir + QStringLiteral("/folder %1").arg(i));
}

double runCommand(const QString &command)
{
    QElapsedTimer t;
    t.start();
    int rc = std::system(command.toLocal8Bit().constData());
    (void)rc;
    return t.nsecsElapsed() / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// With TARNWICK_BENCH_TRACE set, every event delivered on the user-interface thread that
// holds it longer than that many milliseconds is printed: the name of what was running.
class TracingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_limitMs <= 0 || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer t;
        t.start();
        const int type = event->type();
        const bool r = QApplication::notify(receiver, event);
        const double ms = t.nsecsElapsed() / 1e6;
        --m_depth;
        if (ms >= m_limitMs)
            std::fprintf(stderr, "trace: at %9.1f ms: %7.1f ms  event %d to %s %s\n", m_clock.nsecsElapsed() / 1e6, ms,
                type, receiver->metaObject()->className(), qPrintable(receiver->objectName()));
        return r;
    }
    void setLimit(double ms)
    {
        m_limitMs = ms;
        m_clock.start();
    }
    double now() const { return m_clock.nsecsElapsed() / 1e6; }
    bool tracing() const { return m_limitMs > 0; }

private:
    QElapsedTimer m_clock;
    double m_limitMs = 0;
    int m_depth = 0;
};

// The longest gap between ticks of a 2 ms timer, beyond the 2 ms, while it runs.
class StallProbe
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = m_clock.nsecsElapsed() / 1e6;
            noteGap(now);
            m_last = now;
        });
    }
    void start()
    {
        m_worst = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop()
    {
        // The gap up to now counts too.
        noteGap(m_clock.nsecsElapsed() / 1e6);
        m_timer.stop();
        return std::max(0.0, m_worst);
    }

private:
    void noteGap(double now)
    {
        const double gap = now - m_last - 2.0;
        if (gap > m_worst) {
            m_worst = gap;
            if (auto *app = dynamic_cast<TracingApplication *>(QCoreApplication::instance()); app && app->tracing())
                std::fprintf(stderr, "trace: at %9.1f ms: the longest gap so far, %.1f ms\n", app->now(), gap);
        }
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_worst = 0;
};

// Runs action from inside the event loop, so the probe sees any time it holds the loop,
// and turns the loop until done() says so.
double runInLoop(
    const std::function<void()> &action, const std::function<bool()> &done, StallProbe &probe, double *stall)
{
    QElapsedTimer t;
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    double elapsed = 0;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) {
            elapsed = t.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    probe.start();
    QTimer::singleShot(0, [&] {
        t.start();
        action();
        check.start();
    });
    loop.exec();
    check.stop();
    *stall = std::max(*stall, probe.stop());
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TracingApplication app(argc, argv);
    app.setLimit(qEnvironmentVariableIntValue("TARNWICK_BENCH_TRACE"));
    Application::setUp(QStringLiteral("Tarnwick"));
    QTemporaryDir settings;
    AppPaths::setSettingsFolderOverride(settings.path());
    QTemporaryDir empty;

    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/tarnwick-bench-100k");
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    if (!QFileInfo(dir).isDir()) {
        const auto match = QRegularExpression(QStringLiteral("-(\\d+)$")).match(dir);
        const int files = match.hasMatch() ? match.captured(1).toInt() : 100000;
        std::printf("making %s (%d files) ...\n", qPrintable(dir), files);
        std::fflush(stdout);
        makeFolder(dir, files);
    }
    const long baseKb = statusKb("VmRSS:");

    TShellListView list;
    list.setObjectTypes(TShellListView::otFolders | TShellListView::otNonFolders | TShellListView::otHidden);
    list.setViewStyle(TShellListView::ViewStyle::vsReport);
    list.resize(1000, 700);
    list.show();
    const QString quoted = QStringLiteral("'") + dir + QStringLiteral("'");
    runCommand(QStringLiteral("ls -f %1 >/dev/null").arg(quoted)); // warm the cache
    StallProbe probe;
    double loadStall = 0, sortStall = 0, refreshStall = 0, selectedStall = 0, clipboardStall = 0;
    std::vector<double> lsF, lsL, firstScreen;
    struct Column
    {
        const char *name;
        int column;
        std::vector<double> ms;
    };
    std::vector<Column> columns = { { "name", 0, {} }, { "size", 1, {} }, { "date", 3, {} } };
    auto show = [&](const QString &folder, double *stall) {
        return runInLoop([&] { list.setRoot(folder); }, [&] { return !list.isLoading(); }, probe, stall);
    };
    long rowsKb = 0;
    for (int r = 0; r < rounds; ++r) {
        lsF.push_back(runCommand(QStringLiteral("ls -f %1 >/dev/null").arg(quoted)));
        lsL.push_back(runCommand(QStringLiteral("ls -l %1 >/dev/null").arg(quoted)));
        for (Column &c : columns) {
            double ignored = 0;
            show(empty.path(), &ignored);
            // The sort state is shared: a heading click in an empty folder sets it.
            if (TShellListView::SortColumn() != c.column || !TShellListView::SortAscending())
                list.headerClick(c.column);
            if (!TShellListView::SortAscending())
                list.headerClick(c.column);
            c.ms.push_back(show(dir, &loadStall));
            // The folder shown before is freed on helpers; its rows are not this folder's.
            WorkerThreads::helpers().waitForDone(10000);
            rowsKb = std::max(rowsKb, statusKb("VmRSS:"));
        }
        double ignored = 0;
        show(empty.path(), &ignored);
        // The first screen: from the change of folder to the first rows painted.
        QWidget *viewport = list.reportView()->viewport();
        firstScreen.push_back(runInLoop([&] { list.setRoot(dir); },
            [&] {
                if (list.count() == 0)
                    return false;
                viewport->repaint();
                return true;
            },
            probe, &loadStall));
        runInLoop([] {}, [&] { return !list.isLoading(); }, probe, &loadStall);
        // Heading clicks and F5 on the shown folder.
        for (int column : { 1, 1, 3, 0 }) {
            runInLoop([&] { list.headerClick(column); }, [&] { return !list.isLoading(); }, probe, &sortStall);
        }
        runInLoop([&] { list.Reload(); }, [&] { return !list.isLoading(); }, probe, &refreshStall);
        // Another program changes the folder while every row is selected: names that sort
        // among the others come and go, and each change is a refresh.
        list.selectAll();
        for (int change = 0; change < 4; ++change) {
            const QString gone = dir + QStringLiteral("/notes_5%1_new.txt").arg(change - 1);
            QFile::remove(gone);
            QFile made(dir + QStringLiteral("/notes_5%1_new.txt").arg(change));
            (void)made.open(QIODevice::WriteOnly);
            made.close();
            runInLoop([&] { list.Reload(); }, [&] { return !list.isLoading(); }, probe, &selectedStall);
        }
        QFile::remove(dir + QStringLiteral("/notes_53_new.txt"));
        runInLoop([&] { list.Reload(); }, [&] { return !list.isLoading(); }, probe, &selectedStall);
        list.clearSelection();
    }
    // Ctrl+C and Ctrl+X of every row, as the main window does them, once the rows' memory
    // has been measured: what the clipboard held stays in the heaps for the next one.
    list.selectAll();
    for (bool cut : { false, true }) {
        runInLoop(
            [&] {
                PutFilesOnClipboard(
                    list.selectedPaths(), cut, [&](const ClipboardContents &contents) { list.takeCutMarks(contents); });
            },
            [] { return !ClipboardStore::hasPendingContents(); }, probe, &clipboardStall);
    }
    QGuiApplication::clipboard()->clear();
    list.clearSelection();
    WorkerThreads::helpers().waitForDone(10000);
    const long clipboardKb = statusKb("VmRSS:");
    const int rows = list.count();
    // An empty folder shown instead: what the rows held is given back.
    {
        double ignored = 0;
        show(empty.path(), &ignored);
        WorkerThreads::helpers().waitForDone(10000);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const long leftKb = statusKb("VmRSS:");
    const double f = median(lsF), l = median(lsL), p = median(firstScreen);
    std::printf("folder: %s, rows: %d, rounds: %d\n", qPrintable(dir), rows, rounds);
    std::printf("ls -f:                          %9.1f ms\n", f);
    std::printf("ls -l:                          %9.1f ms\n", l);
    for (const Column &c : columns) {
        const double m = median(c.ms);
        std::printf("all rows sorted by %-5s        %9.1f ms   ratio to ls -l: %.2f (goal <= 1.0)\n", c.name, m, m / l);
    }
    std::printf("first screen painted:           %9.1f ms   ratio to ls -f: %.2f (goal <= 1.5)\n", p, p / f);
    std::printf("longest stall, loading:         %9.1f ms   (goal <= 50)\n", loadStall);
    std::printf("longest stall, heading clicks:  %9.1f ms   (goal <= 50)\n", sortStall);
    std::printf("longest stall, F5:              %9.1f ms   (goal <= 50)\n", refreshStall);
    std::printf("longest stall, changes with every row selected: %.1f ms   (goal <= 50)\n", selectedStall);
    std::printf("longest stall, Ctrl+C / Ctrl+X of every row: %.1f ms   (goal <= 50)\n", clipboardStall);
    std::printf("resident memory with the rows:  %9.1f MB   (goal <= 120; %.1f MB before the list)\n", rowsKb / 1024.0,
        baseKb / 1024.0);
    std::printf("resident memory after Ctrl+C / Ctrl+X of every row: %.1f MB\n", clipboardKb / 1024.0);
    std::printf("resident memory once an empty folder is shown instead: %.1f MB\n", leftKb / 1024.0);
    std::printf("peak resident memory:           %9.1f MB\n", statusKb("VmHWM:") / 1024.0);
    std::fflush(stdout);
    return 0;
}
