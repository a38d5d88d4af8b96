// FolderSize of a large tree against `du -sb` of the same tree, measured side by
// side in one run with a warm cache. Usage: foldersize_bench [tree folder] [runs]
#include "core/folderinfo/FolderSize.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int TopFolders = 100;
constexpr int SubFoldersEach = 299; // 100 + 100 * 299 = 30,000 folders
constexpr int FilesPerFolder = 10; // 300,000 files

bool makeFiles(const QByteArray &folder, int seed)
{
    for (int i = 0; i < FilesPerFolder; ++i) {
        QByteArray path = folder + "/file" + QByteArray::number(i) + ".dat";
        int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        // Sparse: the apparent size is what both count; no disk space is used.
        bool ok = ::ftruncate(fd, off_t((seed * 7919 + i * 104729) % 200000)) == 0;
        ::close(fd);
        if (!ok)
            return false;
    }
    return true;
}

bool makeTree(const QString &root)
{
    QByteArray base = QFile::encodeName(root);
    QByteArray stamp = base + ".complete"; // beside the tree, so it is not counted
    if (::access(stamp.constData(), F_OK) == 0)
        return true;
    std::printf("creating %d folders and %d files in %s ...\n", TopFolders * (SubFoldersEach + 1),
        TopFolders * (SubFoldersEach + 1) * FilesPerFolder, base.constData());
    std::fflush(stdout);
    QDir().mkpath(root);
    int seed = 0;
    for (int t = 0; t < TopFolders; ++t) {
        QByteArray top = base + "/top" + QByteArray::number(t);
        ::mkdir(top.constData(), 0755);
        if (!makeFiles(top, seed++))
            return false;
        for (int s = 0; s < SubFoldersEach; ++s) {
            // Sub-folders two deep, so the walk descends as in a real tree.
            QByteArray sub = top + "/g" + QByteArray::number(s % 10);
            ::mkdir(sub.constData(), 0755);
            if (s >= 10) {
                sub += "/s" + QByteArray::number(s);
                ::mkdir(sub.constData(), 0755);
            }
            if (!makeFiles(sub, seed++))
                return false;
        }
    }
    int fd = ::open(stamp.constData(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0)
        ::close(fd);
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString root
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + QStringLiteral("/foldersize-bench-tree");
    int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    if (!makeTree(root)) {
        std::fprintf(stderr, "cannot create the tree in %s\n", qPrintable(root));
        return 1;
    }

    auto runDu = [&](QByteArray *out) {
        QProcess du;
        du.start(QStringLiteral("du"), { QStringLiteral("-sb"), root });
        du.waitForFinished(-1);
        if (out)
            *out = du.readAllStandardOutput();
    };

    // Warm the cache with both before timing either.
    QByteArray duOut;
    runDu(&duOut);
    quint64 ours = FolderSize(root);
    FolderTotals totals = CountFolderTree(root, HiddenNames::Count);

    std::vector<double> duTimes;
    std::vector<double> ourTimes;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        runDu(nullptr);
        duTimes.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        quint64 again = FolderSize(root);
        ourTimes.push_back(timer.nsecsElapsed() / 1e6);
        if (again != ours) {
            std::fprintf(stderr, "FolderSize changed between runs\n");
            return 1;
        }
    }

    double d = median(duTimes);
    double o = median(ourTimes);
    std::printf(
        "tree: %llu files, %llu folders\n", (unsigned long long)totals.files, (unsigned long long)totals.folders);
    // du also counts the folders' own sizes, so the byte totals differ by that much.
    std::printf("FolderSize bytes: %llu   du -sb: %s", (unsigned long long)ours, duOut.constData());
    std::printf(
        "median of %d runs: du -sb %.1f ms, FolderSize %.1f ms, ratio FolderSize/du = %.2f\n", runs, d, o, o / d);
    return 0;
}
