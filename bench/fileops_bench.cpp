// Copy of a tree of 20,000 small files, of one 1 GB file and of a sparse 1 GB file into another
// folder of the same volume with the file-operation engine, against `cp -a` of the same source,
// and a move of the tree and the 1 GB file to another volume against `mv`, in one run.
// Usage: fileops_bench <work folder> [runs] [folder on another volume]. Prints each timing, the
// ratios (the goal is at most 1.3) and, for the sparse file, the blocks each copy takes.
#include "core/fileops/FileOperation.h"
#include "core/fileops/FileSystemOps.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Nothing to ask: every run copies into a folder that does not exist yet.
class NoQuestions final : public FileOperationPrompts
{
public:
    // Answers no to whatever is asked, so a run does not wait for a person in the middle of a
    // timing.
    bool confirm(const QString &) override { return false; }
    ConflictAnswer askConflict(const Conflict &) override { return { ConflictChoice::Cancel, true }; }
    // Prints the text and answers Cancel rather than asking for another try, since repeated
    // attempts would end up in the measured time.
    ErrorAnswer askError(const QString &text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
        return ErrorChoice::Cancel;
    }
    // Goes to stderr, which keeps the timing lines on stdout free of other text.
    void message(const QString &text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

// Spreads the files over 20 folders of 10 sub-folders, 100 files in each. File 12345 becomes
// tree/d12/e3/file12345.txt with 100 + 345 = 445 bytes of the letter 'v'; sizes run from 100 to
// 4099 bytes.
void makeSmallTree(const QString &root)
{
    // The marker lies beside "tree", the folder that gets copied, so it is not part of the
    // measured load.
    if (QFileInfo::exists(root + "/done"))
        return;
    QDir().mkpath(root);
    QByteArray content;
    for (int f = 0; f < 20000; ++f) {
        const QString folder = QStringLiteral("%1/tree/d%2/e%3").arg(root).arg(f / 1000).arg(f / 100 % 10);
        QDir().mkpath(folder);
        QFile file(QStringLiteral("%1/file%2.txt").arg(folder).arg(f));
        file.open(QIODevice::WriteOnly);
        content = QByteArray(100 + f % 4000, char('a' + f % 26));
        file.write(content);
    }
    // Created last: a run broken off earlier leaves no marker, and the next one writes all the
    // files again.
    QFile(root + "/done").open(QIODevice::WriteOnly);
}

// The size alone decides whether the file is kept. A missing file reports size 0 and a
// half-written one falls short of 1 GB, so both are written from the start.
void makeBigFile(const QString &root)
{
    const QString path = root + "/big/one.bin";
    if (QFileInfo(path).size() == 1024LL * 1024 * 1024)
        return;
    QDir().mkpath(root + "/big");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    // Multiplying in quint32 wraps modulo 2^32, and the top byte of the product is kept: i = 0
    // gives 0, 1 gives 158, 2 gives 60. The block therefore holds varied bytes instead of one
    // repeated value.
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((quint32(i) * 2654435761u) >> 24);
    // 256 blocks of 4 MB make exactly the 1 GB that the size check above expects.
    for (int i = 0; i < 256; ++i)
        file.write(block);
}

// Writes 16 pieces of 4096 bytes, at 0, 64 MB and so on up to 960 MB. Seeking past the end before
// a write leaves the space between as a hole where the file system supports them, so about 64 KB
// of the 1 GB is data.
void makeSparseFile(const QString &root)
{
    const QString path = root + "/sparse/disk.img";
    if (QFileInfo(path).size() == 1024LL * 1024 * 1024)
        return;
    QDir().mkpath(root + "/sparse");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // A little data every 64 MB, like a fresh disk image: mostly holes.
    for (qint64 at = 0; at < 1024LL * 1024 * 1024; at += 64LL * 1024 * 1024) {
        file.seek(at);
        file.write(QByteArray(4096, 'd'));
    }
    // The last piece ends just after 960 MB. Without this step the size would stay below 1 GB, and
    // the check at the top would rebuild the file on each run.
    file.resize(1024LL * 1024 * 1024);
}

// Counts allocated space in units of 512 bytes, not the apparent size, which is how a copy that
// filled the holes shows up. Gives -1 when the path cannot be examined.
qint64 blocksOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) : -1;
}

// Waits for the program to end, so the seconds returned include starting the process as well as
// its work.
double timeProcess(const QString &program, const QStringList &arguments)
{
    QElapsedTimer clock;
    clock.start();
    QProcess::execute(program, arguments);
    return clock.nsecsElapsed() / 1e9;
}

// The target folder is made before the clock starts, as main does for mv. The source is gone after
// a successful move, so the caller has to supply a new one for each run.
double timeMove(const QString &source, const QString &targetFolder)
{
    QDir().mkpath(targetFolder);
    NoQuestions prompts;
    QElapsedTimer clock;
    clock.start();
    FileOperationJob job(FileOperationKind::Move, { source }, targetFolder, prompts);
    if (!job.run())
        std::fprintf(stderr, "move failed\n");
    return clock.nsecsElapsed() / 1e9;
}

// The target must already exist as a folder: cp then puts the source inside it under its own name,
// where main looks for it when counting blocks.
double timeCp(const QString &source, const QString &target)
{
    QElapsedTimer clock;
    clock.start();
    QProcess::execute("cp", { "-a", source, target });
    return clock.nsecsElapsed() / 1e9;
}

// Creates the target folder outside the timing, to match the folder main makes ahead of timeCp.
double timeEngine(const QString &source, const QString &targetFolder)
{
    QDir().mkpath(targetFolder);
    NoQuestions prompts;
    QElapsedTimer clock;
    clock.start();
    FileOperationJob job(FileOperationKind::Copy, { source }, targetFolder, prompts);
    if (!job.run())
        std::fprintf(stderr, "copy failed\n");
    return clock.nsecsElapsed() / 1e9;
}

// Removes what a run left and writes the removal out on that volume alone (not every
// volume of a shared machine), so that the next run does not pay for it.
void clear(const QString &path)
{
    if (QFileInfo::exists(path))
        FileSystemOps::removeTree(path);
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

double loadAverage()
{
    QFile file("/proc/loadavg");
    file.open(QIODevice::ReadOnly);
    return file.readAll().split(' ').value(0).toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/fileops-bench";
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    makeSmallTree(work + "/small");
    makeBigFile(work);
    makeSparseFile(work);
    ::sync();

    struct Load
    {
        const char *name;
        QString source;
    } loads[] = { { "20,000 small files", work + "/small/tree" }, { "one 1 GB file", work + "/big/one.bin" },
        { "sparse 1 GB file", work + "/sparse/disk.img" } };
    for (const Load &load : loads) {
        std::vector<double> cp, engine;
        // Alternating runs, so both see the same cache and the same background load.
        for (int r = 0; r < runs; ++r) {
            clear(work + "/out-cp");
            QDir().mkpath(work + "/out-cp");
            cp.push_back(timeCp(load.source, work + "/out-cp/"));
            clear(work + "/out-engine");
            engine.push_back(timeEngine(load.source, work + "/out-engine"));
        }
        const QString name = QFileInfo(load.source).fileName();
        const qint64 cpBlocks = blocksOf(work + "/out-cp/" + name);
        const qint64 engineBlocks = blocksOf(work + "/out-engine/" + name);
        clear(work + "/out-cp");
        clear(work + "/out-engine");
        const double bestCp = *std::min_element(cp.begin(), cp.end());
        const double bestEngine = *std::min_element(engine.begin(), engine.end());
        std::printf("%-20s cp -a %.3f s   FileOperation %.3f s   ratio %.2f (goal <= 1.30)\n", load.name, bestCp,
            bestEngine, bestEngine / bestCp);
        if (QFileInfo(load.source).isFile())
            std::printf("%-20s blocks of 512 bytes in use: source %lld, cp -a %lld, FileOperation %lld\n", "",
                static_cast<long long>(blocksOf(load.source)), static_cast<long long>(cpBlocks),
                static_cast<long long>(engineBlocks));
    }

    const QString other = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    if (other.isEmpty()) {
        std::printf("move to another volume: skipped (give a folder on another file system as third argument)\n");
        return 0;
    }
    const Load moves[] = { loads[0], loads[1] };
    for (const Load &load : moves) {
        std::vector<double> mv, engine;
        const QString name = QFileInfo(load.source).fileName();
        for (int r = 0; r < runs; ++r) {
            // Each move takes its source away: a fresh copy of it first, not timed.
            for (const char *side : { "/mv-src-mv", "/mv-src-engine" }) {
                clear(work + side);
                QDir().mkpath(work + side);
                QProcess::execute("cp", { "-a", load.source, work + side + "/" });
            }
            clear(other + "/out-mv");
            clear(other + "/out-engine");
            // The fresh sources on the disk before either is timed: neither move shares the disk
            // with the writing of the other's source.
            clear(work + "/none");
            QDir().mkpath(other + "/out-mv");
            // The same promise as the engine's: the sources go only once the copy is on the disk.
            auto runMv = [&] {
                mv.push_back(timeProcess("sh",
                    { "-c", "mv \"$1\" \"$2\" && sync -f \"$2\"", "sh", work + "/mv-src-mv/" + name,
                        other + "/out-mv/" }));
            };
            auto runEngine
                = [&] { engine.push_back(timeMove(work + "/mv-src-engine/" + name, other + "/out-engine")); };
            // Each goes first in turn.
            if (r % 2 == 0) {
                runMv();
                runEngine();
            } else {
                runEngine();
                runMv();
            }
        }
        clear(work + "/mv-src-mv");
        clear(work + "/mv-src-engine");
        clear(other + "/out-mv");
        clear(other + "/out-engine");
        const double bestMv = *std::min_element(mv.begin(), mv.end());
        const double bestEngine = *std::min_element(engine.begin(), engine.end());
        std::printf("move %-15s mv && sync -f %.3f s   FileOperation %.3f s   ratio %.2f (goal <= 1.20: %s)   "
                    "load average %.1f\n",
            load.name, bestMv, bestEngine, bestEngine / bestMv, bestEngine / bestMv <= 1.2 ? "met" : "NOT met",
            loadAverage());
    }
    return 0;
}
