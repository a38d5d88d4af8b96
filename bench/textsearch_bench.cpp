// Text search over 2,000 files (200 MB, some UTF-8 with a byte-order mark, some
// UTF-16) against `rg -F -j1` and `grep -rF` on the same tree, warm cache, side
// by side in one run; then the viewer on a 16 GB sparse file: first page and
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
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int FileCount = 2000;
// The division drops the fraction: 209,715,200 / 2000 gives 104,857 bytes a file, so the total
// printed later comes out as 199 MB.
constexpr int FileBytes = 200 * 1024 * 1024 / FileCount; // 200 MB in all
const char *const Needle = "quartz-needle-7";

// The text depends on the seed alone, so file i has the same content whenever it is made. No word
// in the list holds the needle, which is therefore found only where makeTree inserts it.
QByteArray filler(int seed, int bytes)
{
    static const char *words[] = { "alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india",
        "juliet", "kilo", "lima", "mike", "november", "oscar", "papa" };
    QByteArray text;
    text.reserve(bytes + 16);
    unsigned state = unsigned(seed) * 2654435761u + 1;
    int column = 0;
    while (text.size() < bytes) {
        state = state * 1103515245u + 12345u;
        // The word comes from bits 16 to 19 of the state, since the low bits of such a generator
        // repeat after a few steps.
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

struct Tree
{
    QString root;
    int plainHits = 0, utf8BomHits = 0, utf16Hits = 0;
};

// Every fourth file holds the needle; one in ten is UTF-8 with a mark and one in
// ten UTF-16 LE with a mark; one in twenty is not .txt.
bool makeTree(Tree &tree)
{
    // The stamp lies beside the tree, outside the folder being searched, and is written last. A
    // run that stops halfway leaves none, and the next run writes the files again. While it exists
    // the files are reused as they are, even if the constants above have changed.
    const QString stamp = tree.root + ".complete";
    QDir().mkpath(tree.root);
    const bool exists = QFile::exists(stamp);
    if (!exists)
        std::printf("creating %d files of %d KB in %s ...\n", FileCount, FileBytes / 1024, qPrintable(tree.root));
    // The loop runs for an existing tree too, because the hit counts are worked out from i and not
    // stored.
    for (int i = 0; i < FileCount; ++i) {
        // Of 2000 files 500 are hits: 100 UTF-8 with a mark (i % 20 == 12), 100 UTF-16 (i % 20 ==
        // 4) and 300 plain. The other extension falls on odd i only, so each hit is a .txt file.
        const bool hit = i % 4 == 0;
        const bool utf8Bom = i % 10 == 2;
        const bool utf16 = i % 10 == 4;
        const bool txt = i % 20 != 7;
        if (hit && txt)
            (utf16 ? tree.utf16Hits : utf8Bom ? tree.utf8BomHits : tree.plainHits)++;
        if (exists)
            continue;
        const QString folder = tree.root + QString("/d%1/e%2").arg(i % 20).arg(i % 7);
        QDir().mkpath(folder);
        // UTF-16 doubles each character, hence half the length. The 64 spared leave room for the
        // mark and the 17 bytes of needle and blanks.
        QByteArray body = filler(i, utf16 ? FileBytes / 2 - 64 : FileBytes - 64);
        // At three quarters of the body, a search that stops at the first match still has to read
        // most of the file.
        if (hit)
            body.insert(body.size() * 3 / 4, QByteArray(" ") + Needle + " ");
        QByteArray bytes;
        if (utf16)
            bytes = "\xFF\xFE" + QStringEncoder(QStringConverter::Utf16LE).encode(QString::fromLatin1(body));
        else
            bytes = (utf8Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + body;
        QFile file(folder + QString("/f%1.%2").arg(i).arg(txt ? "txt" : "dat"));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    QFile(stamp).open(QIODevice::WriteOnly);
    return true;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; with an
// even count the upper of the two middle values is returned.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The key includes its colon. From "VmRSS:   5120 kB" the key is cut off, the rest trimmed and
// 5120 returned; -1 means that no line matched.
long statusKb(const char *key)
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(strlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

// Writing 5 makes Linux set VmHWM back to the present resident size, so each round measures its
// own peak.
void resetPeak()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct ToolRun
{
    double ms;
    int files;
};

// The time covers starting the process until its exit, and -1 lifts QProcess's usual 30 second
// limit. With -l the tools print one path a line, so counting newlines counts files.
ToolRun runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    const QByteArray out = process.readAllStandardOutput();
    return { ms, int(out.count('\n')) };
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

    std::vector<double> ours, rg, grep;
    int ourFiles = 0, rgFiles = 0, grepFiles = 0;
    long peakKb = 0;
    const long baseKb = statusKb("VmRSS:");
    for (int r = 0; r < runs; ++r) {
        resetPeak();
        int found = 0;
        TextSearch search(tree.root, QString::fromLatin1(Needle), ".txt", 10 << 20);
        search.setCallbacks({ {}, [&](const QString &, const QString &) { ++found; } });
        QElapsedTimer timer;
        timer.start();
        search.run();
        ours.push_back(timer.nsecsElapsed() / 1e6);
        ourFiles = found;
        peakKb = std::max(peakKb, statusKb("VmHWM:"));

        ToolRun a = runTool("rg", { "-F", "-j1", "-l", "-g", "*.txt", Needle, tree.root });
        rg.push_back(a.ms);
        rgFiles = a.files;
        ToolRun b = runTool("grep", { "-rlF", "--include=*.txt", Needle, tree.root });
        grep.push_back(b.ms);
        grepFiles = b.files;
    }
    std::printf("\ntext search, %d files, %d MB, needle in %d .txt files (%d UTF-16, %d UTF-8 with mark), %d runs\n",
        FileCount, FileCount * FileBytes / (1024 * 1024), expected, tree.utf16Hits, tree.utf8BomHits, runs);
    std::printf("  %-34s %9.1f ms  %4d files\n", "tarnwick TextSearch (.txt)", median(ours), ourFiles);
    std::printf("  %-34s %9.1f ms  %4d files\n", "rg -F -j1 -l -g '*.txt'", median(rg), rgFiles);
    std::printf("  %-34s %9.1f ms  %4d files\n", "grep -rlF --include='*.txt'", median(grep), grepFiles);
    std::printf(
        "  ratio to rg -j1: %.2f   ratio to grep: %.2f\n", median(ours) / median(rg), median(ours) / median(grep));
    // Derived by subtraction, so it holds only if the other hits were all found: 500 - 300 - 100 =
    // 100, while a search blind to UTF-16 gives 0.
    std::printf("  UTF-16 matches found: %d of %d (grep found %d files in all)\n",
        ourFiles - tree.plainHits - tree.utf8BomHits, tree.utf16Hits, grepFiles);
    std::printf("  peak resident memory during the search: %ld KB above the %ld KB the process had before it "
                "(size limit 10 MB, tree 200 MB)\n",
        peakKb - baseKb, baseKb);
}

// Paints at once into an image, so the timing includes the drawing and does not depend on a queued
// repaint.
void render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_RGB32);
    widget.render(&image);
}

void benchViewer(const QString &work)
{
    const QString path = work + "/viewer-16g.log";
    // Widened before the shift, as 16 << 30 does not fit an int.
    const qint64 size = qint64(16) << 30;
    {
        // Truncating first drops old content; ftruncate then sets the length without writing data,
        // and the gap reads as zeros.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::ftruncate(fd, size) != 0) {
            std::printf("could not make the sparse file\n");
            return;
        }
        QByteArray head;
        for (int i = 0; i < 200; ++i)
            head += "line " + QByteArray::number(i) + " of the head of a very large log file\n";
        // The leading newline ends the long run of zeros, so the last two lines stand on their
        // own.
        const QByteArray tail = "\nnext to last line\nlast line of sixteen gigabytes\n";
        (void)!::pwrite(fd, head.constData(), size_t(head.size()), 0);
        (void)!::pwrite(fd, tail.constData(), size_t(tail.size()), size - tail.size());
        ::close(fd);
    }
    // Set before the window exists, so no settings lookup during its construction can come ahead
    // of it.
    AppPaths::setSettingsFolderOverride(work);
    PreviewWindow form; // the preview window as the program makes it at start
    form.show();
    PreViewer &viewer = *form.findChild<PreViewer *>("PreViewer");
    const long startKb = statusKb("VmRSS:");
    std::printf("\nviewer on a 16 GB sparse file (first page, jump to the end)\n");
    struct Mode
    {
        const char *name;
        ViewerMode mode;
    };
    // Text is measured twice: the first pass also bears whatever is set up on first use, the last
    // does not.
    for (const Mode &m : { Mode { "text", ViewerMode::vmodeText }, Mode { "binary", ViewerMode::vmodeBinary },
             Mode { "hex", ViewerMode::vmodeHex }, Mode { "text", ViewerMode::vmodeText } }) {
        // Done before the timer starts, so leaving the previous file is not counted.
        viewer.open(QString());
        QElapsedTimer timer;
        timer.start();
        viewer.setModeDetect(false);
        viewer.setMode(m.mode);
        viewer.open(path);
        render(viewer);
        const double first = timer.nsecsElapsed() / 1e6;
        timer.restart();
        viewer.textView()->scrollToEnd();
        render(viewer);
        const double end = timer.nsecsElapsed() / 1e6;
        // Fetched after the timing; the last row shows where the jump landed.
        const QStringList rows = viewer.textView()->visibleRows();
        std::printf("  %-7s first page %7.2f ms   end %7.2f ms   last row: %s\n", m.name, first, end,
            rows.isEmpty() ? "" : qPrintable(rows.last().left(60)));
    }
    std::printf(
        "  resident memory: %ld KB with the file open (%ld KB before it was opened)\n", statusKb("VmRSS:"), startKb);
    viewer.open(QString());
    QFile::remove(path);
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform when constructed. A value set by the
    // user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/tarnwick-bench";
    // atoi turns text that is no number into 0; the lower bound of 1 gives median a value to
    // return.
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QDir().mkpath(work);
    // The search goes first, so its memory figures are taken before the preview window exists.
    benchSearch(work, runs);
    benchViewer(work);
    return 0;
}
