// Processor time of one Timer2 tick of the main window on the user-interface thread:
// the load sample, the memory figures and the two panel texts, and the same with
// the repaint that follows. Measured side by side with `free` and `top -b -n 1`,
// which show the same figures, in one run. Usage: timer2_bench [ticks]
#include "core/folderinfo/Cpu.h"
#include "core/folderinfo/MemoryStatus.h"
#include "core/settings/AppPaths.h"
#include "tarnwick/MainWindow.h"
#include "widgets/TStatusBar.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {

double threadSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double childrenSeconds()
{
    rusage ru;
    getrusage(RUSAGE_CHILDREN, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Processor time per tick, the median of several rounds of ticks.
template <typename Tick> double perTick(int ticks, Tick tick)
{
    std::vector<double> rounds;
    for (int r = 0; r < 7; ++r) {
        double start = threadSeconds();
        for (int i = 0; i < ticks; ++i)
            tick();
        rounds.push_back((threadSeconds() - start) / ticks);
    }
    return median(rounds);
}

// Processor time of one run of a program (user + system of the child), the median of several runs.
double perRun(const QString &program, const QStringList &arguments, int runs)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        double before = childrenSeconds();
        QProcess p;
        p.start(program, arguments);
        p.waitForFinished(10000);
        p.readAll();
        times.push_back(childrenSeconds() - before);
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int ticks = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    QTemporaryDir settings;
    AppPaths::setSettingsFolderOverride(settings.path());

    MainWindow form;
    form.show();
    // Timer2 and StatusBar2 by their object names; a tick is what the timer's timeout runs.
    QTimer *timer2 = form.findChild<QTimer *>(QStringLiteral("Timer2"));
    auto *statusBar2 = form.findChild<TStatusBar *>(QStringLiteral("StatusBar2"));
    if (!timer2 || !statusBar2)
        return 1;
    timer2->stop(); // ticks come from here only
    QApplication::processEvents();

    const double sampleOnly = perTick(ticks, [] {
        QString error;
        double usage = 0;
        Cpu::instance().CollectCpuSample(&error);
        Cpu::instance().GetCpuInstanceUsage(Cpu::instance().GetCpuInstanceCount() - 1, usage, &error);
        volatile quint64 keep = MemoryStatus::current().totalPhys;
        (void)keep;
    });
    const double tick = perTick(ticks, [&] { QMetaObject::invokeMethod(timer2, "timeout"); });
    const double tickAndPaint = perTick(ticks, [&] {
        QMetaObject::invokeMethod(timer2, "timeout");
        statusBar2->repaint();
    });

    std::printf("Timer2 tick, processor time on the user-interface thread (median of 7 rounds of %d ticks):\n", ticks);
    std::printf("  sample + memory figures only : %8.1f us\n", sampleOnly * 1e6);
    std::printf("  Timer2Timer                  : %8.1f us\n", tick * 1e6);
    std::printf("  Timer2Timer + status repaint : %8.1f us   (goal: under 1000 us)\n", tickAndPaint * 1e6);

    struct Tool
    {
        const char *name;
        QStringList arguments;
    } tools[] = { { "free", { "-m" } }, { "top", { "-b", "-n", "1" } } };
    for (const Tool &t : tools) {
        QString program = QStandardPaths::findExecutable(QString::fromLatin1(t.name));
        if (program.isEmpty()) {
            std::printf("  %-28s : not installed\n", t.name);
            continue;
        }
        double run = perRun(program, t.arguments, 15);
        std::printf("  %s %-*s : %8.1f us per run; tick + repaint / run = %.3f\n", t.name, int(27 - qstrlen(t.name)),
            t.arguments.join(' ').toLatin1().constData(), run * 1e6, run > 0 ? tickAndPaint / run : 0.0);
    }
    AppPaths::setSettingsFolderOverride(QString());
    return 0;
}
