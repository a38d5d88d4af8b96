// vindle's text search over many small files, as a user runs it from the window, beside rg, in
// one run: 100,000 files of about 3 KB in 5,000 folders nested at random, 5 % holding the text
// (some as UTF-16 with a mark). For each of RUNS rounds, alternating: the window's search from
// the button to its end, with the window thread's longest stall (a 5 ms timer's lateness, what a
// ping of the window would see); TextSearch on all threads and on one in the process; `rg -a -F -l`
// and `rg -a -F -l -j1`. Then a stop part-way, timed from the click to the window's end.
// Usage: vindle_textsearch_bench [work folder] [runs]
#include "core/search/TextSearch.h"
#include "core/settings/AppPaths.h"
#include "core/system/Workers.h"
#include "vindle/SearchWindow.h"
#include "widgets/TStatusBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kFiles = 100000;
constexpr int kFolders = 5000;
// The generated words have two to nine lower-case letters, so one of them could spell this
// nine-letter text only by a chance of about one in 26^9; in practice it stands just where
// makeTree puts it.
const char *const kNeedle = "brkneedle";

bool makeTree(const QString &root)
{
    // The stamp lies beside the root, so the searches don't meet it. It tells that a tree was
    // finished, not with which constants: after a change to the counts, sizes or seed, delete it
    // to have the tree made anew.
    const QString stamp = root + ".complete";
    if (QFile::exists(stamp))
        return true;
    std::printf("creating %d files in %d folders in %s ...\n", kFiles, kFolders, qPrintable(root));
    // Without a stamp, whatever is here comes from a broken-off run; leftovers would change the
    // counts.
    QDir(root).removeRecursively();
    // A fixed seed gives the same tree again with the same standard library, so runs can be
    // compared.
    std::mt19937 random(28);
    QStringList folders { root };
    QDir().mkpath(root);
    for (int i = 0; i < kFolders; ++i) {
        // The parent is drawn from the root and the folders made so far, so it exists already. The
        // number keeps names unique: i = 7 gives "d0007".
        const QString folder = folders[int(random() % folders.size())] + QString("/d%1").arg(i, 4, 10, QChar('0'));
        if (!QDir().mkpath(folder))
            return false;
        folders << folder;
    }
    // One pool of about 2.6 MB (400,000 words of 5.5 letters on average, and a separator after
    // each) from which the files are cut, which spares making up text for each file.
    QByteArray words;
    for (int i = 0; i < 400000; ++i) {
        const int length = 2 + int(random() % 8);
        for (int c = 0; c < length; ++c)
            words += char('a' + random() % 26);
        // Twelve words make a line: i = 11, 23 and so on end one.
        words += i % 12 == 11 ? '\n' : ' ';
    }
    std::exponential_distribution<double> size(1.0 / 3000);
    const char *extensions[] = { "txt", "c", "h", "md", "log", "py", "dat" };
    for (int i = 0; i < kFiles; ++i) {
        // The sizes average 3000 bytes, with many smaller and a few far larger; max keeps a draw
        // below 1 from giving an empty file.
        const int bytes = std::max(1, int(size(random)));
        const int at = int(random() % size_t(words.size() - bytes));
        QByteArray data = words.mid(at, bytes);
        // Of 100 values, 0 to 3 insert the text as plain bytes at any position, even inside a
        // word, and 4 writes UTF-16: about 4,000 and 1,000 of the 100,000 files.
        const int kind = int(random() % 100);
        if (kind < 4) {
            data.insert(int(random() % size_t(data.size() + 1)), kNeedle);
        } else if (kind < 5) {
            // The encoder writes no byte order mark by default, so it is put in front by hand; rg
            // goes by that mark to recognise UTF-16.
            QStringEncoder utf16(QStringConverter::Utf16LE);
            data = QByteArray("\xFF\xFE", 2) + utf16.encode(QString::fromLatin1(data) + " " + kNeedle);
        }
        QFile file(folders[int(random() % folders.size())] + QString("/f%1.%2").arg(i).arg(extensions[i % 7]));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return false;
    }
    // Made last, so that a failure or a break before this point leaves no stamp and the next run
    // starts over.
    QFile done(stamp);
    return done.open(QIODevice::WriteOnly);
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values: of four, the third. Empty gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The first field is the average over the last minute; where the file can't be read the result is
// 0.
double loadAverage()
{
    QFile file("/proc/loadavg");
    file.open(QIODevice::ReadOnly);
    return file.readAll().split(' ').value(0).toDouble();
}

// The time includes starting and ending the process. With -l rg prints one path a line, so the
// lines are the files found; if rg can't be started the count is 0.
qsizetype runTool(const QStringList &arguments, double *ms)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start("rg", arguments);
    process.waitForFinished(-1);
    *ms = timer.nsecsElapsed() / 1e6;
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size();
}

// Here 0 threads stands for all of them. The time and the count are taken as soon as run()
// returns.
qsizetype runCore(const QString &root, int threads, double *ms)
{
    qsizetype found = 0;
    TextSearch search(root, QString::fromLatin1(kNeedle), ".*", 10 << 20);
    search.setThreads(threads);
    search.setCallbacks({ {}, [&](const QString &, const QString &) { ++found; } });
    QElapsedTimer timer;
    timer.start();
    search.run();
    *ms = timer.nsecsElapsed() / 1e6;
    return found;
}

// The window's search from the button to its end; stall: the longest lateness of a 5 ms timer.
struct WindowRun
{
    double ms = 0, stall = 0;
    qsizetype rows = 0;
};

// Clicks the search button and runs an event loop until searchEnded. A negative stopAfterMs lets
// the search finish; otherwise Button3 is clicked after that many milliseconds and ms counts from
// that click.
WindowRun runWindow(SearchWindow &window, double stopAfterMs = -1)
{
    auto *button = window.findChild<QPushButton *>("Button2");
    auto *model = window.findChild<QTableView *>("ListView1")->model();
    QEventLoop loop;
    bool ended = false;
    auto connection = QObject::connect(&window, &SearchWindow::searchEnded, &loop, [&] {
        ended = true;
        loop.quit();
    });
    WindowRun run;
    QElapsedTimer tick;
    QTimer ping;
    ping.setTimerType(Qt::PreciseTimer);
    ping.setInterval(5);
    QObject::connect(&ping, &QTimer::timeout, [&] {
        // A gap of 23 ms between two ticks is a lateness of 18 ms. The timer runs on the window's
        // thread, so it is late when that thread is busy.
        run.stall = std::max(run.stall, tick.nsecsElapsed() / 1e6 - 5);
        tick.restart();
    });
    QElapsedTimer timer;
    QTimer stopper;
    stopper.setSingleShot(true);
    QElapsedTimer stoppedAt;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        // Started before the click, so that the work done inside the click counts too.
        stoppedAt.start();
        window.findChild<QPushButton *>("Button3")->click();
    });
    // Started ahead of the click, so that a stall within the click itself is seen.
    tick.start();
    ping.start();
    timer.start();
    button->click();
    if (stopAfterMs >= 0)
        stopper.start(int(stopAfterMs));
    // If the search ended during the click, quit() came before exec() and had no effect; entering
    // the loop now would wait forever.
    if (!ended)
        loop.exec();
    // stoppedAt is invalid when no stop was asked for or the search ended before it came; ms is
    // then the whole search.
    run.ms = stoppedAt.isValid() ? stoppedAt.nsecsElapsed() / 1e6 : timer.nsecsElapsed() / 1e6;
    ping.stop();
    QObject::disconnect(connection);
    run.rows = model->rowCount();
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is constructed, so this must come first; a value
    // set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/tarnwick-bench";
    // At least one run, even for text that atoi reads as 0; the medians and max_element below need
    // a value.
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const QString root = work + "/textsearch-many";
    if (!makeTree(root)) {
        std::printf("could not make the tree\n");
        return 1;
    }
    // Set before the window is made, so that it works with folders below the work folder and not
    // with the user's own.
    AppPaths::setSettingsFolderOverride(work + "/textsearch-settings");
    AppPaths::setIndexFolderOverride(work + "/textsearch-settings/index");
    SearchWindow window([] { return std::vector<Volume> {}; });
    // Answers with the tree at once, so that no dialog waits for a user.
    window.setFolderChooser([&](QWidget *) { return root; });
    window.findChild<QLineEdit *>("Edit2")->setText(QString::fromLatin1(kNeedle));
    window.findChild<QLineEdit *>("Edit4")->setText("10");
    window.findChild<QCheckBox *>("CheckBox2")->setChecked(false);
    window.show();

    double ms = 0;
    runTool({ "-a", "-F", "-l", kNeedle, root }, &ms); // warm the cache
    // Not measured: what the window loads for its first search stays out of the figures.
    runWindow(window);
    std::vector<double> win, stall, coreAll, coreOne, rgAll, rgOne;
    qsizetype rows = 0, foundAll = 0, foundOne = 0, rgFiles = 0, rgFilesOne = 0;
    const double loadBefore = loadAverage();
    // Window, rg and TextSearch take turns within a round, so a change in the machine's load
    // touches them alike. The counts kept are those of the last round.
    for (int r = 0; r < runs; ++r) {
        const WindowRun w = runWindow(window);
        win.push_back(w.ms);
        stall.push_back(w.stall);
        rows = w.rows;
        rgFiles = runTool({ "-a", "-F", "-l", kNeedle, root }, &ms);
        rgAll.push_back(ms);
        foundAll = runCore(root, 0, &ms);
        coreAll.push_back(ms);
        rgFilesOne = runTool({ "-a", "-F", "-l", "-j1", kNeedle, root }, &ms);
        rgOne.push_back(ms);
        foundOne = runCore(root, 1, &ms);
        coreOne.push_back(ms);
    }
    // A stop part-way, a third into the search: from the click to the window's end.
    double longestStop = 0, stopStall = 0;
    for (int r = 0; r < 3; ++r) {
        // With a median of 900 ms the stop is clicked after 300 ms. The longest of the three is
        // reported, not their median.
        const WindowRun s = runWindow(window, median(win) / 3);
        longestStop = std::max(longestStop, s.ms);
        stopStall = std::max(stopStall, s.stall);
    }
    const double loadAfter = loadAverage();
    const int threads = std::max(1, QThread::idealThreadCount());
    std::printf("\nvindle's text search, %d files in %d folders, median of %d runs, %d threads, load average %.1f -> "
                "%.1f\n",
        kFiles, kFolders, runs, threads, loadBefore, loadAfter);
    std::printf("  %-46s %9.1f ms  %6lld files\n", "vindle window, button to end", median(win), qlonglong(rows));
    std::printf("  %-46s %9.1f ms  %6lld files\n", "TextSearch, all threads", median(coreAll), qlonglong(foundAll));
    std::printf("  %-46s %9.1f ms  %6lld files\n", "rg -a -F -l (all threads)", median(rgAll), qlonglong(rgFiles));
    std::printf("  %-46s %9.1f ms  %6lld files\n", "TextSearch, 1 thread", median(coreOne), qlonglong(foundOne));
    std::printf("  %-46s %9.1f ms  %6lld files\n", "rg -a -F -l -j1", median(rgOne), qlonglong(rgFilesOne));
    // Below 1 vindle is faster: 150 ms against 200 ms gives 0.75.
    const double ratioWin = median(win) / median(rgAll);
    const double ratioAll = median(coreAll) / median(rgAll);
    const double ratioOne = median(coreOne) / median(rgOne);
    std::printf("  many small files, window %.1f ms / rg %.1f ms:   %5.2f   goal <= 1.0: %s   load average %.1f\n",
        median(win), median(rgAll), ratioWin, ratioWin <= 1.0 ? "met" : "NOT met", loadAfter);
    std::printf("  many small files, all threads %.1f ms / rg %.1f ms:   %5.2f   goal <= 1.0: %s   load average %.1f\n",
        median(coreAll), median(rgAll), ratioAll, ratioAll <= 1.0 ? "met" : "NOT met", loadAfter);
    std::printf(
        "  many small files, one thread %.1f ms / rg -j1 %.1f ms:   %5.2f   goal <= 1.2: %s   load average %.1f\n",
        median(coreOne), median(rgOne), ratioOne, ratioOne <= 1.2 ? "met" : "NOT met", loadAfter);
    // Compares the all-thread counts; the one-thread counts appear just in the table above.
    std::printf("  same count of files as rg: %s\n", rows == rgFiles && foundAll == rgFiles ? "yes" : "NO");
    // The worst of all rounds, since a median would hide a single long stall.
    const double worstStall = *std::max_element(stall.begin(), stall.end());
    std::printf("  window's longest stall during a search %.1f ms (goal <= 50 ms: %s), during a stop %.1f ms\n",
        worstStall, worstStall <= 50 ? "met" : "NOT met", stopStall);
    std::printf("  stop answered (click to the window's end) in %.1f ms at the longest (goal <= 100 ms: %s)\n",
        longestStop, longestStop <= 100 ? "met" : "NOT met");
    window.close();
    // The workers are stopped while the application object still exists. The exit code stays 0
    // when a goal is missed; the printed lines tell.
    Workers::stopAll();
    return 0;
}
