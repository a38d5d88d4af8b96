// The export window's folder listing against `find` on the same tree, measured
// side by side in one run with a warm cache. Both stay on one file system and
// print one line per match. Usage: listfoldertree_bench [tree folder] [runs]
#include "core/folderinfo/ListFolderTree.h"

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

constexpr int TopFolders = 50;
constexpr int SubFoldersEach = 199; // 50 + 50 * 199 = 10,000 folders
// Four extensions take turns, so each folder holds 5 *.txt files, 50,000 in the whole tree.
constexpr int FilesPerFolder = 20; // 200,000 files, a quarter of them *.txt

// The files stay empty, as only names are listed. Opening with O_CREAT and O_TRUNC also accepts
// files left by an unfinished run; the first one that cannot be opened ends the work with false.
bool makeFiles(const QByteArray &folder)
{
    static const char *const extensions[] = { ".txt", ".dat", ".cpp", ".png" };
    for (int i = 0; i < FilesPerFolder; ++i) {
        QByteArray path = folder + "/file" + QByteArray::number(i) + extensions[i % 4];
        int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

// Fills the given folder unless its stamp exists, so a folder named on the command line gets these
// files too. Results of mkdir are not looked at: a folder may be there from a broken-off run, and
// one that could not be made shows up when makeFiles fails to open a file in it.
bool makeTree(const QString &root)
{
    const QByteArray base = QFile::encodeName(root);
    // The stamp sits next to the tree, not in it, so neither listing meets it.
    const QByteArray stamp = base + ".complete";
    if (::access(stamp.constData(), F_OK) == 0)
        return true;
    std::printf("creating %d folders and %d files in %s ...\n", TopFolders * (SubFoldersEach + 1),
        TopFolders * (SubFoldersEach + 1) * FilesPerFolder, base.constData());
    std::fflush(stdout);
    QDir().mkpath(root);
    for (int t = 0; t < TopFolders; ++t) {
        const QByteArray top = base + "/top" + QByteArray::number(t);
        ::mkdir(top.constData(), 0755);
        if (!makeFiles(top))
            return false;
        for (int s = 0; s < SubFoldersEach; ++s) {
            // The first ten passes make g0 to g9, and later ones go one level deeper into them: s
            // = 7 gives g7, s = 37 gives g7/s37. The parent thus exists before its sub-folders are
            // made.
            QByteArray sub = top + "/g" + QByteArray::number(s % 10);
            ::mkdir(sub.constData(), 0755);
            if (s >= 10) {
                sub += "/s" + QByteArray::number(s);
                ::mkdir(sub.constData(), 0755);
            }
            if (!makeFiles(sub))
                return false;
        }
    }
    // Written only after every file was created, so an incomplete tree is completed by the next
    // run.
    const int fd = ::open(stamp.constData(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0)
        ::close(fd);
    return true;
}

// Takes its own copy, so sorting leaves the caller's order alone. The list must not be empty. For
// an even count the upper of the two middle values is returned: index 2 of 4.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString root
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + QStringLiteral("/listfoldertree-bench-tree");
    // At least one run, which median relies on.
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    if (!makeTree(root)) {
        std::fprintf(stderr, "cannot create the tree in %s\n", qPrintable(root));
        return 1;
    }

    struct Case
    {
        QString pattern;
        // In these arguments -mindepth 1 leaves out the tree folder itself, and -prune keeps find
        // from descending into folders whose names begin with a dot.
        QStringList findArguments;
    };
    // find prints full paths, so the listing is asked for full paths too; names
    // beginning with "." are left out by both.
    const Case cases[] = {
        { QStringLiteral("*.txt"),
            { root, QStringLiteral("-xdev"), QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("-name"),
                QStringLiteral(".*"), QStringLiteral("-prune"), QStringLiteral("-o"), QStringLiteral("-name"),
                QStringLiteral("*.txt"), QStringLiteral("-print") } },
        { QStringLiteral("*"),
            { root, QStringLiteral("-xdev"), QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("-name"),
                QStringLiteral(".*"), QStringLiteral("-prune"), QStringLiteral("-o"), QStringLiteral("-print") } },
    };

    for (const Case &c : cases) {
        auto runFind = [&](qsizetype *lines) {
            QProcess find;
            find.start(QStringLiteral("find"), c.findArguments);
            // -1 waits without a limit; the default would give up after 30 seconds on a slow disk.
            find.waitForFinished(-1);
            const QByteArray out = find.readAllStandardOutput();
            // The timed runs pass null, which keeps the counting out of the measurement.
            if (lines)
                *lines = out.count('\n');
        };
        // Starts from an empty list each time, so building all the lines is part of the measured
        // time, as producing the output is for find.
        auto runOurs = [&](qsizetype *entries) {
            QStringList list;
            ListFolderTree(root, c.pattern, list, FileAttribute::Normal, ListLines::FullPaths);
            if (entries) // heading lines end with "/", entries never do
                *entries = std::count_if(list.begin(), list.end(), [](const QString &l) { return !l.endsWith('/'); });
        };

        qsizetype findLines = 0, ourEntries = 0;
        runFind(&findLines); // warms the cache for both
        runOurs(&ourEntries);
        // Times are worth comparing only when both found the same matches. In the generated tree
        // find gives 50,000 lines for *.txt, and for * 210,000: 200,000 files and 10,000 folders.
        if (findLines != ourEntries) {
            std::fprintf(stderr, "%s: find gives %lld lines, the listing %lld entries\n", qPrintable(c.pattern),
                (long long)findLines, (long long)ourEntries);
            return 1;
        }

        std::vector<double> findTimes, ourTimes;
        // The two alternate within each pass, so a change in background load affects both alike.
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer timer;
            timer.start();
            runFind(nullptr);
            findTimes.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            runOurs(nullptr);
            ourTimes.push_back(timer.nsecsElapsed() / 1e6);
        }
        // A ratio below 1 means the listing was faster: 80 ms against 100 ms prints 0.80.
        const double f = median(findTimes), o = median(ourTimes);
        std::printf("pattern %-6s %lld matches; median of %d runs: find %.1f ms, ListFolderTree %.1f ms, "
                    "ratio ListFolderTree/find = %.2f\n",
            qPrintable(c.pattern), (long long)ourEntries, runs, f, o, o / f);
    }
    return 0;
}
