// Copy of a tree of 20,000 small files and of one 1 GB file into another folder of the same
// volume with the file-operation engine, against `cp -a` of the same source, in one run.
// Usage: fileops_bench <work folder> [runs]. Prints each timing and the ratios; the goal is at most 1.3.
#include "core/FileOperation.h"
#include "core/FileSystemOps.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Nothing to ask: every run copies into a folder that does not exist yet.
class NoQuestions final : public FileOperationPrompts
{
public:
    bool confirm(const QString &) override { return false; }
    ConflictAnswer askConflict(const Conflict &) override { return { ConflictChoice::Cancel, true }; }
    ErrorAnswer askError(const QString &text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
        return ErrorChoice::Cancel;
    }
    void message(const QString &text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

void makeSmallTree(const QString &root)
{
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
    QFile(root + "/done").open(QIODevice::WriteOnly);
}

void makeBigFile(const QString &root)
{
    const QString path = root + "/big/one.bin";
    if (QFileInfo(path).size() == 1024LL * 1024 * 1024)
        return;
    QDir().mkpath(root + "/big");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((quint32(i) * 2654435761u) >> 24);
    for (int i = 0; i < 256; ++i)
        file.write(block);
}

double timeCp(const QString &source, const QString &target)
{
    QElapsedTimer clock;
    clock.start();
    QProcess::execute("cp", { "-a", source, target });
    return clock.nsecsElapsed() / 1e9;
}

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

void clear(const QString &path)
{
    if (QFileInfo::exists(path))
        FileSystemOps::removeTree(path);
    ::sync();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/fileops-bench";
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    makeSmallTree(work + "/small");
    makeBigFile(work);
    ::sync();

    struct Load
    {
        const char *name;
        QString source;
    } loads[] = { { "20,000 small files", work + "/small/tree" }, { "one 1 GB file", work + "/big/one.bin" } };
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
        clear(work + "/out-cp");
        clear(work + "/out-engine");
        const double bestCp = *std::min_element(cp.begin(), cp.end());
        const double bestEngine = *std::min_element(engine.begin(), engine.end());
        std::printf("%-20s cp -a %.3f s   FileOperation %.3f s   ratio %.2f (goal <= 1.30)\n", load.name, bestCp,
            bestEngine, bestEngine / bestCp);
    }
    return 0;
}
