// vindle's name search over a large index, beside plocate; bench/namesearch.sh runs it. Modes:
//   synth DIR NAMES        an index of NAMES names (a tenth of them folders) in DIR/index, for the
//                          volume "/synth", and the same paths one a line in DIR/paths.txt (for
//                          plocate-build --plaintext); no file is made on disk but these two
//   e2e DIR QUERY [-i]     searches with every result kept as vindle keeps them (the rows the search
//                          found, in a result list), in process, on the index held in memory: the
//                          median of 11 and the first
//   count DIR QUERY [-i]   one such search once the index is held, for callgrind (namesearch.sh)
//   keys DIR WORD [-i]     vindle's window with 即时搜索 on: WORD typed one character at a time; for
//                          each keystroke the time until its first results are on screen, until its
//                          search ended with the exact count, and the window thread's longest stall
//                          (by the clock, and by its own processor time: "busy")
//   shot DIR WORD PNG      the window with 即时搜索 on after WORD was typed, saved as PNG
#include "core/index/IndexFormat.h"
#include "core/index/IndexSearch.h"
#include "core/search/ResultList.h"
#include "core/settings/AppPaths.h"
#include "core/system/Workers.h"
#include "vindle/SearchWindow.h"
#include "widgets/Application.h"
#include "widgets/TStatusBar.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

const char *const kWords[] = { "项目", "报告", "照片", "文档", "资料", "会议", "记录", "合同", "设计", "方案", "财务",
    "预算", "年度", "总结", "计划", "测试", "数据", "备份", "客户", "产品", "说明", "手册", "图片", "音乐", "视频",
    "下载", "工作", "学习", "笔记", "草稿" };
const char *const kLatin[] = { "Report", "final", "draft", "v2", "IMG", "scan", "notes", "backup", "Data", "readme" };
const char *const kExtensions[] = { ".txt", ".docx", ".xlsx", ".pdf", ".jpg", ".png", ".mp3", ".zip", ".cpp", ".ini" };
const QString kMount = QStringLiteral("/synth");

int synth(const QString &dir, long names)
{
    std::mt19937 random(2027);
    auto name = [&](long serial) {
        std::string n = kWords[random() % 30];
        n += kWords[random() % 30];
        if (random() % 3 == 0) {
            n += '_';
            n += kLatin[random() % 10];
        }
        n += std::to_string(serial);
        return n;
    };
    const long folderCount = std::max(1L, names / 10);
    const long fileCount = names - folderCount;
    // Each new folder goes below an earlier one: a tree some ten levels deep, listed depth
    // first as the index lists it.
    std::vector<std::string> folderNames(size_t(folderCount + 1));
    std::vector<long> parent(size_t(folderCount + 1), -1);
    std::vector<std::vector<long>> children(size_t(folderCount + 1));
    for (long i = 1; i <= folderCount; ++i) {
        parent[size_t(i)] = long(random() % size_t(i));
        folderNames[size_t(i)] = name(i);
        children[size_t(parent[size_t(i)])].push_back(i);
    }
    std::vector<std::vector<std::string>> files(size_t(folderCount + 1));
    for (long i = 0; i < fileCount; ++i)
        files[size_t(1 + i % folderCount)].push_back(name(i) + kExtensions[random() % 10]);
    std::string index;
    std::string paths;
    index.reserve(size_t(names) * 40);
    paths.reserve(size_t(names) * 80);
    std::vector<std::pair<long, std::string>> stack { { 0, kMount.toStdString() } };
    paths += kMount.toStdString() + "\n";
    while (!stack.empty()) {
        auto [folder, path] = std::move(stack.back());
        stack.pop_back();
        index += path;
        index += "//";
        for (const std::string &file : files[size_t(folder)]) {
            index += file;
            index += '/';
            paths += path + "/" + file + "\n";
        }
        index += '\n';
        const auto &below = children[size_t(folder)];
        for (auto it = below.rbegin(); it != below.rend(); ++it) {
            std::string child = path + "/" + folderNames[size_t(*it)];
            paths += child + "\n";
            stack.emplace_back(*it, std::move(child));
        }
    }
    QDir().mkpath(dir + QStringLiteral("/index"));
    const QByteArray text(index.data(), qsizetype(index.size()));
    if (!SaveIndexFile(IndexFilePath(dir + QStringLiteral("/index"), kMount), text))
        return 1;
    QFile list(dir + QStringLiteral("/paths.txt"));
    if (!list.open(QIODevice::WriteOnly) || list.write(paths.data(), qint64(paths.size())) != qint64(paths.size()))
        return 1;
    std::printf("%ld names (%ld folders), index %lld bytes\n", names, folderCount, qint64(index.size()));
    return 0;
}

NameQuery queryFor(const QString &dir, const QString &text, bool caseSensitive)
{
    return NameQuery { text, caseSensitive, { kMount }, dir + QStringLiteral("/index") };
}

int endToEnd(const QString &dir, const QString &text, bool caseSensitive)
{
    const NameQuery query = queryFor(dir, text, caseSensitive);
    // As vindle does when it starts: the index read and its filter made, on a worker there.
    const auto held = std::chrono::steady_clock::now();
    HoldIndexes(query.indexFolder, query.mountPoints);
    const double holdMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - held).count();
    std::vector<double> times;
    qsizetype count = 0;
    for (int i = 0; i < 11; ++i) {
        // As vindle's search keeps them: the rows the search found, in the window's list.
        ResultList results;
        const auto start = std::chrono::steady_clock::now();
        SearchIndexRows(query, [&](std::shared_ptr<const IndexRows> rows) {
            results.append(std::move(rows));
            return true;
        });
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        count = results.size();
    }
    const double first = times.front();
    std::sort(times.begin(), times.end());
    std::printf(
        "%.3f ms, %lld results, first search %.3f ms, held in %.0f ms\n", times[5], qint64(count), first, holdMs);
    return 0;
}

// One search as e2e makes it, after the index is held: for callgrind, which counts the
// instructions of SearchIndexRows on this thread and of the tasks it shares out on others.
int counted(const QString &dir, const QString &text, bool caseSensitive)
{
    const NameQuery query = queryFor(dir, text, caseSensitive);
    HoldIndexes(query.indexFolder, query.mountPoints);
    ResultList results;
    SearchIndexRows(query, [&](std::shared_ptr<const IndexRows> rows) {
        results.append(std::move(rows));
        return true;
    });
    std::printf("%lld results\n", qint64(results.size()));
    return 0;
}

// The thread's own processor time: what it spent, not what the machine made it wait.
qint64 threadCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The longest time the window thread went without coming back to its event loop, as the
// clock measures it (what a user sees, with the machine's other work) and as the thread's
// own processor time (what the window did, which a busy machine does not change).
class StallWatch : public QObject
{
public:
    StallWatch()
    {
        auto *dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { note(); });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { note(); });
        m_clock.start();
    }
    void reset()
    {
        m_longest = 0;
        m_longestCpu = 0;
        m_clock.restart();
        m_last = 0;
        m_lastCpu = threadCpuNs();
    }
    qint64 longest() const { return m_longest; }
    qint64 longestCpu() const { return m_longestCpu; }

private:
    void note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        m_longest = std::max(m_longest, now - m_last);
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longestCpu = 0;
};

struct Window
{
    explicit Window(const QString &dir)
        : form([] {
            Volume volume;
            volume.mountPoint = kMount;
            return std::vector<Volume> { volume };
        })
    {
        form.show();
        QCoreApplication::processEvents();
        edit = form.findChild<QLineEdit *>(QStringLiteral("Edit1"));
        results = form.findChild<QTableView *>(QStringLiteral("ListView1"));
        instant = form.findChild<QCheckBox *>(QStringLiteral("InstantSearch"));
        caseBox = form.findChild<QCheckBox *>(QStringLiteral("CheckBox4"));
        (void)dir;
    }
    SearchWindow form;
    QLineEdit *edit = nullptr;
    QTableView *results = nullptr;
    QCheckBox *instant = nullptr;
    QCheckBox *caseBox = nullptr;
};

// A key typed into the box as a user types it.
void type(QWidget *box, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &release);
    }
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

int keys(const QString &dir, const QString &word, bool caseSensitive)
{
    Window w(dir);
    if (!w.instant) {
        std::fprintf(stderr, "no 即时搜索 box\n");
        return 1;
    }
    w.caseBox->setChecked(caseSensitive);
    w.instant->setChecked(true);
    // The index is read once when vindle starts (its lines and filter made on a worker), and
    // the first rows shown load the type and icon data: the keystrokes find both there, as
    // in a vindle that has been open a while.
    HoldIndexes(dir + QStringLiteral("/index"), { kMount });
    {
        QEventLoop loop;
        QObject::connect(&w.form, &SearchWindow::searchEnded, &loop, &QEventLoop::quit);
        w.edit->setText(QStringLiteral("预算"));
        loop.exec();
        w.edit->clear();
        settle();
    }
    StallWatch stalls;
    std::printf("%-16s %9s %9s %9s %9s %10s\n", "typed", "shown ms", "ended ms", "stall ms", "busy ms", "results");
    for (int n = 1; n <= word.size(); ++n) {
        const QString typed = word.left(n);
        QElapsedTimer clock;
        qint64 shown = -1;
        qint64 ended = -1;
        QEventLoop loop;
        // Results are on screen once the list has rows and has painted them.
        auto painted = QObject::connect(&w.form, &SearchWindow::resultsShown, &loop, [&] {
            if (shown < 0)
                shown = clock.nsecsElapsed();
        });
        auto done = QObject::connect(&w.form, &SearchWindow::searchEnded, &loop, [&] {
            ended = clock.nsecsElapsed();
            loop.quit();
        });
        stalls.reset();
        clock.start();
        type(w.edit, typed.right(1));
        if (ended < 0)
            loop.exec();
        QObject::disconnect(painted);
        QObject::disconnect(done);
        settle();
        if (shown < 0)
            shown = ended;
        std::printf("%-16s %9.2f %9.2f %9.2f %9.2f %10d\n", typed.toUtf8().constData(), double(shown) / 1e6,
            double(ended) / 1e6, double(stalls.longest()) / 1e6, double(stalls.longestCpu()) / 1e6,
            w.results->model()->rowCount());
    }
    return 0;
}

int shot(const QString &dir, const QString &word, const QString &png)
{
    Window w(dir);
    w.instant->setChecked(true);
    QEventLoop loop;
    QObject::connect(&w.form, &SearchWindow::searchEnded, &loop, &QEventLoop::quit);
    type(w.edit, word);
    loop.exec();
    settle();
    w.form.grab().save(png);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    auto arg = [&](int i) { return QString::fromLocal8Bit(argv[i]); };
    const bool folded = argc > 4 && std::string(argv[4]) == "-i";
    if (mode == "synth" && argc == 4)
        return synth(arg(2), std::atol(argv[3]));
    if (mode == "e2e" && argc >= 4)
        return endToEnd(arg(2), arg(3), !folded);
    if (mode == "count" && argc >= 4)
        return counted(arg(2), arg(3), !folded);
    if ((mode == "keys" && argc >= 4) || (mode == "shot" && argc == 5)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        Application::setUp(QStringLiteral("vindle"));
        AppPaths::setIndexFolderOverride(arg(2) + QStringLiteral("/index"));
        AppPaths::setSettingsFolderOverride(QDir::tempPath());
        const int code = mode == "keys" ? keys(arg(2), arg(3), !folded) : shot(arg(2), arg(3), arg(4));
        Workers::stopAll();
        return code;
    }
    std::fprintf(stderr,
        "usage: vindle_namesearch_bench synth DIR NAMES | e2e DIR QUERY [-i] | count DIR QUERY [-i] | "
        "keys DIR WORD [-i] | "
        "shot DIR WORD PNG\n");
    return 2;
}
