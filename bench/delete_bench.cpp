// Delete with every row of a large folder selected, as the Delete key starts it: the longest
// stall of the user-interface thread from the key press until the question, and how long the
// question takes, beside `ls -f` of the same folder in one run. The question is answered No:
// nothing is deleted. The user-interface thread's stalls are measured with a timer that should
// fire every 2 ms.
// Usage: delete_bench folder   (made when absent, with as many files as its name ends in, "...-1000000")
#include "core/settings/AppPaths.h"
#include "widgets/Application.h"
#include "widgets/SelectionDelete.h"
#include "widgets/TShellListView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

void makeFolder(const QString &dir, int files)
{
    QDir().mkpath(dir);
    const QByteArray base = QFile::encodeName(dir) + '/';
    for (int i = 0; i < files; ++i) {
        const QByteArray name = base + "file_" + QByteArray::number(i) + ".txt";
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

double runCommand(const QString &command)
{
    QElapsedTimer t;
    t.start();
    const int rc = std::system(command.toLocal8Bit().constData());
    (void)rc;
    return t.nsecsElapsed() / 1e6;
}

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
            m_worst = std::max(m_worst, now - m_last - 2.0);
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
        m_worst = std::max(m_worst, m_clock.nsecsElapsed() / 1e6 - m_last - 2.0);
        m_timer.stop();
        return std::max(0.0, m_worst);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_worst = 0;
};

QElapsedTimer g_sincePress;
std::atomic<int> g_questions { 0 };
std::atomic<qint64> g_firstQuestionNs { 0 };
std::atomic<qint64> g_firstSignNs { 0 };

// Answers No and notes when the question came and when the work first showed.
class NoPrompts final : public FileOperationPrompts
{
public:
    bool confirm(const QString &) override
    {
        if (g_questions++ == 0)
            g_firstQuestionNs = g_sincePress.nsecsElapsed();
        return false;
    }
    ConflictAnswer askConflict(const Conflict &) override { return { ConflictChoice::Cancel, true }; }
    ErrorAnswer askError(const QString &) override { return ErrorChoice::Cancel; }
    void message(const QString &) override { }
    void preparing(const FileOperationProgress &) override
    {
        qint64 none = 0;
        g_firstSignNs.compare_exchange_strong(none, g_sincePress.nsecsElapsed());
    }
};

// The Delete key as the main window handles it.
void pressDelete(SelectionDelete &deletes, FileOperationKind kind, std::atomic<int> &ended)
{
    if (!deletes.start(kind, [&ended](bool) { ++ended; }))
        ++ended; // a press that starts nothing ends at once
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
    // The files are trashed to a home of the benchmark's own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));

    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/tarnwick-delete-100000");
    if (!QFileInfo(dir).isDir()) {
        const auto match = QRegularExpression(QStringLiteral("-(\\d+)$")).match(dir);
        const int files = match.hasMatch() ? match.captured(1).toInt() : 100000;
        std::printf("making %s (%d files) ...\n", qPrintable(dir), files);
        std::fflush(stdout);
        makeFolder(dir, files);
    }
    const double lsF = runCommand(QStringLiteral("ls -f '%1' >/dev/null").arg(dir));

    FileOperationPrompts::setFactory([](FileOperationKind) { return std::make_unique<NoPrompts>(); });
    TShellListView list;
    list.setViewStyle(TShellListView::ViewStyle::vsReport);
    list.resize(1000, 700);
    list.show();
    list.setRoot(dir);
    while (list.isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    list.selectAll();
    SelectionDelete deletes(&list);

    StallProbe probe;
    struct Run
    {
        const char *what;
        std::vector<FileOperationKind> presses;
    };
    for (const Run &run : { Run { "Delete", { FileOperationKind::Delete } },
             Run { "Delete, Delete, Shift+Delete",
                 { FileOperationKind::Delete, FileOperationKind::Delete, FileOperationKind::Erase } } }) {
        g_questions = 0;
        g_firstQuestionNs = 0;
        g_firstSignNs = 0;
        std::atomic<int> ended { 0 };
        QEventLoop loop;
        QTimer check;
        check.setInterval(1);
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (ended >= int(run.presses.size()))
                loop.quit();
        });
        probe.start();
        QTimer::singleShot(0, [&] {
            g_sincePress.start();
            for (FileOperationKind kind : run.presses)
                pressDelete(deletes, kind, ended);
            check.start();
        });
        loop.exec();
        const double stall = probe.stop();
        std::printf("%s with %d rows selected:\n", run.what, list.count());
        std::printf("  longest stall until the question:   %9.1f ms   (goal <= 50)\n", stall);
        std::printf("  first sign that work started:       %9.1f ms\n",
            g_firstSignNs ? g_firstSignNs / 1e6 : g_firstQuestionNs / 1e6);
        std::printf("  the question:                       %9.1f ms   ratio to ls -f: %.2f\n", g_firstQuestionNs / 1e6,
            g_firstQuestionNs / 1e6 / lsF);
        std::printf("  questions asked:                    %9d\n", g_questions.load());
    }
    std::printf("ls -f:                                  %9.1f ms\n", lsF);
    FileOperationPrompts::setFactory(nullptr);
    return 0;
}
