// Opening a folder of 100,000 files in the file list, side by side with ls.
// Usage: filelist_bench [folder]   (made when absent; default /tmp/tarnwick-bench-100k)
#include "core/AppPaths.h"
#include "widgets/Application.h"
#include "widgets/TShellListView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void makeFolder(const QString &dir, int files)
{
    QDir().mkpath(dir);
    const char *exts[] = {".txt", ".jpg", ".cpp", ".pdf", ".mp3", "", ".tar.gz", ".html", ".png", ".md"};
    const char *stems[] = {"report", "照片", "notes", "文档", "track", "data", "备份", "page"};
    for (int i = 0; i < files; ++i) {
        QString name = QStringLiteral("%1_%2%3").arg(QString::fromUtf8(stems[i % 8])).arg(i).arg(QString::fromLatin1(exts[i % 10]));
        QFile f(dir + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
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
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Application::setUp(QStringLiteral("Tarnwick"));
    QTemporaryDir settings;
    AppPaths::setSettingsFolderOverride(settings.path());

    QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/tarnwick-bench-100k");
    if (!QFileInfo(dir).isDir()) {
        std::printf("making %s ...\n", qPrintable(dir));
        makeFolder(dir, 100000);
    }
    const int rounds = 5;
    std::vector<double> lsF, lsL, firstScreen, sorted;
    TShellListView list;
    list.setObjectTypes(TShellListView::otFolders | TShellListView::otNonFolders | TShellListView::otHidden);
    list.setViewStyle(TShellListView::ViewStyle::vsReport);
    list.resize(1000, 700);
    list.show();
    QString quoted = QStringLiteral("'") + dir + QStringLiteral("'");
    runCommand(QStringLiteral("ls -f %1 >/dev/null").arg(quoted)); // warm the cache
    for (int r = 0; r < rounds; ++r) {
        lsF.push_back(runCommand(QStringLiteral("ls -f %1 >/dev/null").arg(quoted)));
        lsL.push_back(runCommand(QStringLiteral("ls -l %1 >/dev/null").arg(quoted)));

        list.setRoot(QDir::homePath());
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        list.setRoot(dir);
        // Rows are sorted inside the folder change; the first screen is one paint later.
        double sortedMs = t.nsecsElapsed() / 1e6;
        list.reportView()->viewport()->repaint();
        double paintedMs = t.nsecsElapsed() / 1e6;
        sorted.push_back(sortedMs);
        firstScreen.push_back(paintedMs);
        if (list.count() < 100000)
            std::printf("warning: only %d rows\n", list.count());
    }
    const double f = median(lsF), l = median(lsL), s = median(sorted), p = median(firstScreen);
    std::printf("rows: %d (sorted by the default column: type)\n", list.count());
    std::printf("ls -f:                 %8.1f ms\n", f);
    std::printf("ls -l:                 %8.1f ms\n", l);
    std::printf("all rows sorted:       %8.1f ms   ratio to ls -l: %.2f (goal <= 1.0)\n", s, s / l);
    std::printf("first screen painted:  %8.1f ms   ratio to ls -f: %.2f (goal <= 1.5)\n", p, p / f);
    std::fflush(stdout);
    return 0;
}
