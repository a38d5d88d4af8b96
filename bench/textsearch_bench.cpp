// Text search over 2,000 files (200 MB, some UTF-8 with a byte-order mark, some
// UTF-16) with all threads against `rg -F`, on one thread against `rg -F -j1`, and
// against `grep -rF`, on the same tree, warm cache, side by side in one run, with the
// files each found and the time from stop() to the search's end; then the viewer on a 16 GB sparse file: first page and
// jump to the end in text, raw and hex mode, and the resident memory.
// Usage: textsearch_bench [work folder] [runs]
#include "core/search/TextSearch.h"
#include "core/settings/AppPaths.h"
#include "tarnwick/PreviewWindow.h"
#include "viewer/MappedTextView.h"
#include "viewer/PreViewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringEncoder>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Builds a fixed tree of text files, times one literal search over it in process and through rg
// and grep, then times a viewer on a huge sparse file and prints every figure. benchSearch makes
// or reuses the tree, warms the cache, and alternates the contenders each round so that their
// medians and file lists can be compared. Its one-thread warm-up run also sets g_walkOrder, the
// reference that later runs are checked against, so it has to come first. benchViewer draws into
// an image instead of waiting for the event loop. Missed goals are printed and do not change the
// exit code.
constexpr int FileCount = 2000;
// The division rounds down: 209715200 / 2000 gives 104857 bytes, so the files add up to slightly
// less than 200 MB and the summary line prints 199.
constexpr int FileBytes = 200 * 1024 * 1024 / FileCount; // 200 MB in all
// The hyphens and the digit never occur in the words of filler(), so only files that makeTree()
// puts the needle into can match.
const char *const Needle = "quartz-needle-7";

// Gives the same text for the same seed, so a tree can be made again byte for byte. The state
// wraps as unsigned arithmetic, and the word is picked from its upper bits because the low bits of
// such a generator repeat after a few steps.
QByteArray filler(int seed, int bytes)
{
    static const char *words[] = { "alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india",
        "juliet", "kilo", "lima", "mike", "november", "oscar", "papa" };
    QByteArray text;
    // The last word can overshoot by at most 8 bytes (size bytes - 1, plus "november" and its
    // separator), so the spare 16 avoid a reallocation before the text is cut to length.
    text.reserve(bytes + 16);
    unsigned state = unsigned(seed) * 2654435761u + 1;
    int column = 0;
    while (text.size() < bytes) {
        state = state * 1103515245u + 12345u;
        const char *word = words[(state >> 16) % 16];
        text += word;
        column += int(strlen(word)) + 1;
        if (column > 70) {
            text += '\n';
            column = 0;
        } else {
            text += ' ';
        }
    }
    text.truncate(bytes);
    return text;
}

// The counts cover files that hold the needle and end in .txt, which is what the filtered searches
// should report.
struct Tree
{
    QString root;
    int plainHits = 0, utf8BomHits = 0, utf16Hits = 0;
};

// Every fourth file holds the needle; one in ten is UTF-8 with a mark and one in
// ten UTF-16 LE with a mark; one in twenty is not .txt.
bool makeTree(Tree &tree)
{
    // The stamp lies beside the tree, not in it, so no search reads it. It records only that the
    // files were all written, not how: after a change to the constants, filler() or the layout,
    // delete it, or the old files are searched against the new counts.
    const QString stamp = tree.root + ".complete";
    QDir().mkpath(tree.root);
    const bool exists = QFile::exists(stamp);
    if (!exists)
        std::printf("creating %d files of %d KB in %s ...\n", FileCount, FileBytes / 1024, qPrintable(tree.root));
    for (int i = 0; i < FileCount; ++i) {
        const bool hit = i % 4 == 0;
        const bool utf8Bom = i % 10 == 2;
        const bool utf16 = i % 10 == 4;
        const bool txt = i % 20 != 7;
        // Counted even when the files already exist, since the totals come from the numbering and
        // not from the disk. Hits have i % 4 == 0, UTF-16 hits i % 20 == 4 and marked UTF-8 hits i
        // % 20 == 12, which gives 100, 100 and 300 plain ones. The .dat files have odd numbers, so
        // none of them holds the needle.
        if (hit && txt)
            (utf16 ? tree.utf16Hits : utf8Bom ? tree.utf8BomHits : tree.plainHits)++;
        if (exists)
            continue;
        const QString folder = tree.root + QString("/d%1/e%2").arg(i % 20).arg(i % 7);
        QDir().mkpath(folder);
        // UTF-16 doubles each character, so its text is half as long and the files come out nearly
        // equal in size. The 64 leave room for the needle and the mark.
        QByteArray body = filler(i, utf16 ? FileBytes / 2 - 64 : FileBytes - 64);
        // At three quarters of the text, a search must read most of a file before it can stop at
        // the first hit.
        if (hit)
            body.insert(body.size() * 3 / 4, QByteArray(" ") + Needle + " ");
        QByteArray bytes;
        // The encoder writes no mark by default, so it is put in front by hand.
        if (utf16)
            bytes = "\xFF\xFE" + QStringEncoder(QStringConverter::Utf16LE).encode(QString::fromLatin1(body));
        else
            bytes = (utf8Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + body;
        QFile file(folder + QString("/f%1.%2").arg(i).arg(txt ? "txt" : "dat"));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    // Written last: a run that was interrupted or failed leaves no stamp, and the next one writes
    // all the files again.
    QFile(stamp).open(QIODevice::WriteOnly);
    return true;
}

// Sorts its own copy. The list must not be empty; for an even count the upper of the two middle
// values is taken, so four values give the third.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The key must include the colon. A line such as "VmHWM:   51234 kB" yields 51234, and -1 means
// that no line starts with the key.
long statusKb(const char *key)
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(strlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

// Writing 5 makes the kernel set the peak (VmHWM) back to the present resident size, so that each
// run's peak is its own and not that of earlier work.
void resetPeak()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct ToolRun
{
    double ms;
    QStringList files;
};

// The time runs from starting the process to its exit, so it includes loading the program. The
// output is sorted because rg on several threads prints in no fixed order. A program that cannot
// be started gives an empty list.
ToolRun runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    QStringList files = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    files.sort();
    return { ms, files };
}

struct OurRun
{
    double ms;
    QStringList files; // sorted
    bool inWalkOrder; // the hits came in the order of a walk on one thread
};

// The walk's order on one thread, the order every run must report in.
QStringList g_walkOrder;

// A thread count of 0 stands for all threads. The callback appends without a lock and so relies on
// hits being reported one at a time. Folder and name are joined as they come, and the result must
// match the paths that rg prints for the lists to compare equal.
OurRun runOurs(const QString &root, int threads, long *peakKb)
{
    resetPeak();
    QStringList found;
    TextSearch search(root, QString::fromLatin1(Needle), ".txt", 10 << 20);
    search.setThreads(threads);
    search.setCallbacks({ {}, [&](const QString &name, const QString &folder) { found << folder + name; } });
    QElapsedTimer timer;
    timer.start();
    search.run();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (peakKb)
        *peakKb = std::max(*peakKb, statusKb("VmHWM:"));
    // Only the first one-thread run that finds something sets the reference.
    if (g_walkOrder.isEmpty() && threads == 1)
        g_walkOrder = found;
    // Compared before the sort below, which destroys the order of arrival.
    const bool ordered = found == g_walkOrder;
    found.sort();
    return { ms, found, ordered };
}

// From stop() to run() returning, stopped delay ms into a search (a search that ended before
// is not counted), the longest of runs; -1 when every search ended first.
double stopAnswer(const QString &root, int threads, int delayMs, int runs)
{
    double longest = -1;
    for (int r = 0; r < runs; ++r) {
        TextSearch search(root, QString::fromLatin1(Needle), ".txt", 10 << 20);
        search.setThreads(threads);
        QElapsedTimer stoppedAt;
        std::atomic<bool> ended { false };
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            if (!ended) {
                // Started ahead of the call, so the time stop() itself takes is counted.
                stoppedAt.start();
                search.stop();
            }
        });
        search.run();
        ended = true;
        const double ms = stoppedAt.isValid() ? stoppedAt.nsecsElapsed() / 1e6 : -1;
        stopper.join();
        longest = std::max(longest, ms);
    }
    return longest;
}

// The first field is the average over the last minute. An unreadable file gives 0.
double loadAverage()
{
    QFile file("/proc/loadavg");
    file.open(QIODevice::ReadOnly);
    return file.readAll().split(' ').value(0).toDouble();
}

void benchSearch(const QString &work, int runs)
{
    Tree tree;
    tree.root = work + "/textsearch-tree";
    if (!makeTree(tree)) {
        std::printf("could not make the tree\n");
        return;
    }
    const int expected = tree.plainHits + tree.utf8BomHits + tree.utf16Hits;
    // Warm the cache.
    runTool("grep", { "-rlF", Needle, tree.root });
    // Besides warming the cache, this fills g_walkOrder; without it the first all-threads run
    // would be compared with an empty list.
    runOurs(tree.root, 1, nullptr);

    // Alternating, so that a busy moment of the machine falls on every side alike.
    std::vector<double> oursAll, oursOne, rgAll, rgOne, grep;
    QStringList filesAll, filesOne, filesRgAll, filesRgOne, filesGrep;
    bool ordered = true;
    long peakKb = 0;
    // Taken after the warm-up, so memory the process kept from that run belongs to the base and
    // not to the searches.
    const long baseKb = statusKb("VmRSS:");
    const double loadBefore = loadAverage();
    for (int r = 0; r < runs; ++r) {
        OurRun all = runOurs(tree.root, 0, &peakKb);
        oursAll.push_back(all.ms);
        filesAll = all.files;
        // One round out of order makes the whole result "NO", while the file lists keep only the
        // last round.
        ordered = ordered && all.inWalkOrder;
        ToolRun a = runTool("rg", { "-F", "-l", "-g", "*.txt", Needle, tree.root });
        rgAll.push_back(a.ms);
        filesRgAll = a.files;
        OurRun one = runOurs(tree.root, 1, &peakKb);
        oursOne.push_back(one.ms);
        filesOne = one.files;
        ToolRun b = runTool("rg", { "-F", "-j1", "-l", "-g", "*.txt", Needle, tree.root });
        rgOne.push_back(b.ms);
        filesRgOne = b.files;
        // grep compares bytes, and in UTF-16 a zero byte separates the needle's letters, so it
        // misses those 100 files. Its list is therefore only counted, not compared.
        ToolRun c = runTool("grep", { "-rlF", "--include=*.txt", Needle, tree.root });
        grep.push_back(c.ms);
        filesGrep = c.files;
    }
    // The larger of the two answers counts. If only one side was stopped in time, its figure
    // stands (-1 and 2.5 give 2.5); if neither was, -1 remains and the goal is printed as not met.
    const double stopMs = std::max(stopAnswer(tree.root, 0, 4, std::max(3, runs)), stopAnswer(tree.root, 1, 10, 3));
    const double loadAfter = loadAverage();
    // Only for the label; the search itself was given 0.
    const int threads = std::max(1, QThread::idealThreadCount());
    std::printf("\ntext search, %d files, %d MB, needle in %d .txt files (%d UTF-16, %d UTF-8 with mark), median of %d "
                "runs, load average %.1f -> %.1f\n",
        FileCount, FileCount * FileBytes / (1024 * 1024), expected, tree.utf16Hits, tree.utf8BomHits, runs, loadBefore,
        loadAfter);
    std::printf("  %-44s %9.1f ms  %4lld files\n", qPrintable(QString("tarnwick TextSearch, %1 threads").arg(threads)),
        median(oursAll), qlonglong(filesAll.size()));
    std::printf("  %-44s %9.1f ms  %4lld files\n", "rg -F -l -g '*.txt' (all threads)", median(rgAll),
        qlonglong(filesRgAll.size()));
    std::printf("  %-44s %9.1f ms  %4lld files\n", "tarnwick TextSearch, 1 thread", median(oursOne),
        qlonglong(filesOne.size()));
    std::printf(
        "  %-44s %9.1f ms  %4lld files\n", "rg -F -j1 -l -g '*.txt'", median(rgOne), qlonglong(filesRgOne.size()));
    std::printf(
        "  %-44s %9.1f ms  %4lld files\n", "grep -rlF --include='*.txt'", median(grep), qlonglong(filesGrep.size()));
    const double ratioAll = median(oursAll) / median(rgAll);
    const double ratioOne = median(oursOne) / median(rgOne);
    // Stricter than the goal line below, as it also wants our two thread counts to agree with each
    // other.
    const bool same = filesAll == filesRgAll && filesOne == filesRgOne && filesAll == filesOne;
    // The UTF-16 files are f<i>.txt with i % 10 == 4.
    const int utf16Found = int(std::count_if(filesAll.begin(), filesAll.end(),
        [](const QString &f) { return f.section('/', -1).mid(1).section('.', 0, 0).toInt() % 10 == 4; }));
    // The goal is tested on the unrounded ratio, so 1.004 prints as 1.00 and is still not met.
    std::printf("  all threads %.1f ms / rg %.1f ms:      %5.2f   goal <= 1.0: %s   load average %.1f\n",
        median(oursAll), median(rgAll), ratioAll, ratioAll <= 1.0 ? "met" : "NOT met", loadAfter);
    std::printf("  one thread %.1f ms / rg -j1 %.1f ms:   %5.2f   goal <= 1.2: %s   load average %.1f\n",
        median(oursOne), median(rgOne), ratioOne, ratioOne <= 1.2 ? "met" : "NOT met", loadAfter);
    std::printf(
        "  same files as rg (goal): %s\n", filesAll == filesRgAll && filesOne == filesRgOne ? "met" : "NOT met");
    std::printf("  results identical to rg's: %s; in the walk's order with all threads: %s; UTF-16 hits kept: %d of %d "
                "(grep finds %lld files)\n",
        same ? "yes" : "NO", ordered ? "yes" : "NO", utf16Found, tree.utf16Hits, qlonglong(filesGrep.size()));
    std::printf(
        "  stop answered in %.1f ms at the longest, stopped part-way on all threads and on one (goal <= 100 ms: "
        "%s)\n",
        stopMs, stopMs >= 0 && stopMs <= 100 ? "met" : "NOT met");
    std::printf("  peak resident memory during the searches: %ld KB above the %ld KB the process had before them "
                "(size limit 10 MB, tree 200 MB)\n",
        peakKb - baseKb, baseKb);
}

// Paints at once, without the event loop, so the caller's clock covers the whole drawing. The
// image is thrown away.
void render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_RGB32);
    widget.render(&image);
}

void benchViewer(const QString &work)
{
    const QString path = work + "/viewer-16g.log";
    // Widened before the shift, because 16 << 30 does not fit an int.
    const qint64 size = qint64(16) << 30;
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::ftruncate(fd, size) != 0) {
            std::printf("could not make the sparse file\n");
            return;
        }
        QByteArray head;
        for (int i = 0; i < 200; ++i)
            head += "line " + QByteArray::number(i) + " of the head of a very large log file\n";
        // The leading newline ends the long run of zero bytes, so the next line starts a row of
        // its own. The 50 bytes are written at size - 50 and so end exactly at the file's end.
        const QByteArray tail = "\nnext to last line\nlast line of sixteen gigabytes\n";
        (void)!::pwrite(fd, head.constData(), size_t(head.size()), 0);
        (void)!::pwrite(fd, tail.constData(), size_t(tail.size()), size - tail.size());
        ::close(fd);
    }
    // Comes before the window is made, so that settings looked up during its construction are
    // taken from the work folder.
    AppPaths::setSettingsFolderOverride(work);
    PreviewWindow form; // the preview window as the program makes it at start
    form.show();
    // Looked up by object name and used without a check, so the name here must stay the same as
    // the one in the window.
    PreViewer &viewer = *form.findChild<PreViewer *>("PreViewer");
    // Read once the window is up, which keeps the window's own memory out of the comparison.
    const long startKb = statusKb("VmRSS:");
    std::printf("\nviewer on a 16 GB sparse file (first page, jump to the end)\n");
    struct Mode
    {
        const char *name;
        ViewerMode mode;
    };
    // Text comes first and again last; the last row shows it without the one-time costs that the
    // first may carry.
    for (const Mode &m : { Mode { "text", ViewerMode::vmodeText }, Mode { "binary", ViewerMode::vmodeBinary },
             Mode { "hex", ViewerMode::vmodeHex }, Mode { "text", ViewerMode::vmodeText } }) {
        // Done before the clock starts, so letting go of the previous mode's file is not timed.
        viewer.open(QString());
        QElapsedTimer timer;
        timer.start();
        // Detection is switched off before the file is opened, so that the mode set next is the
        // one measured.
        viewer.setModeDetect(false);
        viewer.setMode(m.mode);
        viewer.open(path);
        render(viewer);
        const double first = timer.nsecsElapsed() / 1e6;
        timer.restart();
        viewer.textView()->scrollToEnd();
        render(viewer);
        const double end = timer.nsecsElapsed() / 1e6;
        // Fetched after both times are taken. Printing the last row shows whether the jump really
        // reached the tail.
        const QStringList rows = viewer.textView()->visibleRows();
        std::printf("  %-7s first page %7.2f ms   end %7.2f ms   last row: %s\n", m.name, first, end,
            rows.isEmpty() ? "" : qPrintable(rows.last().left(60)));
    }
    // Must come before the file is closed below, or the figure would no longer be the one with the
    // file open.
    std::printf(
        "  resident memory: %ld KB with the file open (%ld KB before it was opened)\n", statusKb("VmRSS:"), startKb);
    viewer.open(QString());
    QFile::remove(path);
}

} // namespace

int main(int argc, char **argv)
{
    // Has to precede QApplication, which chooses its platform when constructed. A value already in
    // the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/tarnwick-bench";
    // Text that is not a number gives 0 and is raised to 1, which keeps the lists passed to
    // median() from being empty.
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QDir().mkpath(work);
    // Runs before the viewer, whose window would otherwise add to the memory base of the searches.
    benchSearch(work, runs);
    benchViewer(work);
    return 0;
}
