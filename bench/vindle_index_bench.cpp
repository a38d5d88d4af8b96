// Peak memory of vindle's window holding the results of one name search:
//   vindle_index_bench INDEXFOLDER VOLUME QUERY [SCREENSHOT.png]
// bench/index.sh runs it on the index of its generated tree.
#include "core/settings/AppPaths.h"
#include "vindle/SearchWindow.h"
#include "widgets/Application.h"
#include "widgets/TStatusBar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <cstdio>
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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: vindle_index_bench INDEXFOLDER VOLUME QUERY [SCREENSHOT.png]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Application::setUp(QStringLiteral("vindle"));
    AppPaths::setIndexFolderOverride(QString::fromLocal8Bit(argv[1]));
    AppPaths::setSettingsFolderOverride(QDir::tempPath());
    Volume volume;
    volume.mountPoint = QString::fromLocal8Bit(argv[2]);
    SearchWindow form([&] { return std::vector<Volume> { volume }; });
    form.show();
    QCoreApplication::processEvents();
    const long before = peakKilobytes();
    auto *results = form.findChild<QTableView *>(QStringLiteral("ListView1"));
    auto *searchButton = form.findChild<QPushButton *>(QStringLiteral("Button1"));
    form.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QString::fromLocal8Bit(argv[3]));
    // The first search of a start also loads the type and icon data of the first
    // rows; the later ones show what a user waits for once vindle is open.
    auto searchOnce = [&] {
        QElapsedTimer timer;
        timer.start();
        // A loop of its own: quitting the application would close the window, which empties the list.
        QEventLoop loop;
        qint64 elapsed = -1;
        // Every row is in and the final status text is set when the window says so.
        QObject::connect(&form, &SearchWindow::searchEnded, &loop, [&] {
            elapsed = timer.elapsed();
            loop.quit();
        });
        searchButton->click();
        loop.exec();
        // Let the window finish what the last rows asked for before the next search.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return elapsed;
    };
    const qint64 first = searchOnce();
    std::vector<qint64> later;
    for (int i = 0; i < 5; ++i)
        later.push_back(searchOnce());
    std::sort(later.begin(), later.end());
    // The rows a user scrolls to are completed as they are shown.
    results->scrollToBottom();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    if (argc == 5) {
        results->scrollToTop();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        form.grab().save(QString::fromLocal8Bit(argv[4]));
    }
    std::printf("%d results; first search %lld ms, later searches %lld ms (median of 5) (%s); peak memory %ld KB "
                "(window before the search %ld KB)\n",
        results->model()->rowCount(), qint64(first), qint64(later[2]),
        form.findChild<TStatusBar *>(QStringLiteral("StatusBar1"))->panelText(0).toUtf8().constData(), peakKilobytes(),
        before);
    return 0;
}
