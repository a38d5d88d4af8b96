// Copies to one device take turns, copies to two devices run at once; the running one pauses
// and resumes, a waiting one can be cancelled. Two real volumes, real worker threads.
#include "core/fileops/OperationQueue.h"

#include "core/fileops/FileOperationThread.h"

#include "ConditionWait.h"
#include "FakeFileOperationPrompts.h"
#include "ScratchVolume.h"
#include "TempTree.h"

#include <QDeadlineTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <mutex>

namespace {

// What the operations' prompts saw, from their worker threads, in order.
struct Journal
{
    std::mutex mutex;
    QStringList events; // "planned <destination>", "finished <destination>"
    // Runs on an operation's thread at its first progress, before it copies anything.
    std::function<void(const QString &destination)> onFirstProgress;
    // Told of every event and of every change of the queue.
    ConditionWait changes;

    void add(const QString &event)
    {
        {
            std::lock_guard lock(mutex);
            events << event;
        }
        changes.notify();
    }
    QStringList all()
    {
        std::lock_guard lock(mutex);
        return events;
    }
    bool has(const QString &event) { return all().contains(event); }
};

class JournalPrompts final : public FileOperationPrompts
{
public:
    explicit JournalPrompts(Journal &journal)
        : m_journal(journal)
    {
    }
    bool confirm(const QString &) override { return true; }
    ConflictAnswer askConflict(const Conflict &) override { return { ConflictChoice::Skip, true }; }
    ErrorAnswer askError(const QString &) override { return ErrorChoice::Cancel; }
    void message(const QString &) override { }
    void planned(const FileOperationProgress &p) override
    {
        m_to = p.to;
        m_journal.add("planned " + m_to);
    }
    void progress(const FileOperationProgress &) override
    {
        if (m_first && m_journal.onFirstProgress) {
            m_first = false;
            m_journal.onFirstProgress(m_to);
        }
    }
    void finished(bool) override { m_journal.add("finished " + m_to); }

private:
    Journal &m_journal;
    QString m_to;
    bool m_first = true;
};

struct Queue : ::testing::Test
{
    TempTree t;
    Journal journal;
    ScratchVolume usb { ScratchVolume::Kind::Tmpfs, 32 };
    ScratchVolume other { ScratchVolume::Kind::Tmpfs, 32 };
    int finished = 0;

    void SetUp() override
    {
        if (!usb.mounted() || !other.mounted())
            GTEST_SKIP() << "needs root to mount two volumes";
        t.file("a/one.bin", QByteArray(2 * 1024 * 1024, '1'));
        t.file("b/two.bin", QByteArray(2 * 1024 * 1024, '2'));
        QDir().mkpath(usb.root() + "/first");
        QDir().mkpath(usb.root() + "/second");
        FileOperationPrompts::setFactory(
            [this](FileOperationKind) { return std::make_unique<JournalPrompts>(journal); });
        // Directly on the thread that changed the queue: the waiter is a worker, not the event loop.
        OperationQueue *queue = &OperationQueue::instance();
        queueChanges = QObject::connect(
            queue, &OperationQueue::changed, queue, [this] { journal.changes.notify(); }, Qt::DirectConnection);
    }
    void TearDown() override
    {
        QObject::disconnect(queueChanges);
        FileOperationPrompts::setFactory(nullptr);
    }

    // Waits on the calling worker until pred holds; false after the deadline.
    bool waitOnWorker(const std::function<bool()> &pred, int ms = 20000) { return journal.changes.waitFor(pred, ms); }

    QMetaObject::Connection queueChanges;

    void copy(const QString &source, const QString &destination)
    {
        FileOperationThread::start(
            FileOperationKind::Copy, { source }, destination, nullptr, [this](bool) { ++finished; });
    }
    static std::vector<OperationQueue::Item> waiting()
    {
        std::vector<OperationQueue::Item> out;
        for (const auto &i : OperationQueue::instance().items())
            if (i.state == OperationQueue::State::Waiting)
                out.push_back(i);
        return out;
    }
};

TEST_F(Queue, TwoCopiesToOneDeviceRunOneAfterTheOther)
{
    const QString first = usb.root() + "/first";
    const QString second = usb.root() + "/second";
    std::atomic<bool> secondWaited { false };
    journal.onFirstProgress = [&](const QString &to) {
        // The first copy holds on until the second has joined: the second must be waiting then.
        if (to == first)
            secondWaited = waitOnWorker([] { return waiting().size() == 1; });
    };
    copy(t.path("a/one.bin"), first);
    ASSERT_TRUE(qtchecks::waitFor([&] { return journal.has("planned " + first); }, 20000));
    copy(t.path("b/two.bin"), second);
    ASSERT_TRUE(qtchecks::waitFor([&] { return finished == 2; }, 30000));
    EXPECT_TRUE(secondWaited);
    EXPECT_EQ(journal.all(),
        (QStringList { "planned " + first, "finished " + first, "planned " + second, "finished " + second }));
    EXPECT_TRUE(QFile::exists(first + "/one.bin"));
    EXPECT_TRUE(QFile::exists(second + "/two.bin"));
}

TEST_F(Queue, CopiesToTwoDevicesRunAtOnce)
{
    std::atomic<bool> sawTheOther { false };
    journal.onFirstProgress = [&](const QString &to) {
        // Each holds on until the other has started: possible only when they run side by side.
        const QString other = to == usb.root() ? this->other.root() : usb.root();
        const bool seen = waitOnWorker([&] { return journal.has("planned " + other); });
        if (to == usb.root())
            sawTheOther = seen;
    };
    copy(t.path("a/one.bin"), usb.root());
    copy(t.path("b/two.bin"), other.root());
    ASSERT_TRUE(qtchecks::waitFor([&] { return finished == 2; }, 60000));
    EXPECT_TRUE(sawTheOther);
    EXPECT_TRUE(QFile::exists(usb.root() + "/one.bin"));
    EXPECT_TRUE(QFile::exists(other.root() + "/two.bin"));
}

TEST_F(Queue, TheRunningOnePausesAndResumesAWaitingOneIsCancelled)
{
    const QString first = usb.root() + "/first";
    const QString second = usb.root() + "/second";
    std::atomic<quint64> running { 0 };
    journal.onFirstProgress = [&](const QString &to) {
        if (to == first) {
            running = OperationQueue::current();
            OperationQueue::instance().pause(running);
        }
    };
    copy(t.path("a/one.bin"), first);
    ASSERT_TRUE(qtchecks::waitFor([&] { return running != 0; }, 20000));
    copy(t.path("b/two.bin"), second);
    ASSERT_TRUE(qtchecks::waitFor([] { return waiting().size() == 1; }, 20000));
    // Paused before its first byte: nothing arrives until it is resumed.
    EXPECT_TRUE(OperationQueue::instance().isPaused(running));
    const auto behind = OperationQueue::instance().waitingBehind(running);
    ASSERT_EQ(behind.size(), 1u);
    EXPECT_EQ(behind[0].label, "复制 1 项到“second”");
    OperationQueue::instance().cancel(behind[0].id);
    ASSERT_TRUE(qtchecks::waitFor([&] { return finished == 1; }, 20000)) << "the cancelled one ends without running";
    EXPECT_FALSE(QFile::exists(first + "/one.bin"));
    OperationQueue::instance().resume(running);
    ASSERT_TRUE(qtchecks::waitFor([&] { return finished == 2; }, 20000));
    EXPECT_TRUE(QFile::exists(first + "/one.bin"));
    EXPECT_FALSE(QFile::exists(second + "/two.bin"));
    EXPECT_FALSE(journal.has("planned " + second));
}

} // namespace

namespace {

// Paused in a phase that does not copy bytes: it waits there too, with every source still in
// place, until it is resumed.
class PauseWhen final : public FileOperationPrompts
{
public:
    bool confirm(const QString &) override { return true; }
    ConflictAnswer askConflict(const Conflict &) override { return { ConflictChoice::Skip, true }; }
    ErrorAnswer askError(const QString &) override { return ErrorChoice::Cancel; }
    void message(const QString &) override { }
    void progress(const FileOperationProgress &p) override
    {
        if (!paused && when(p)) {
            paused = OperationQueue::current();
            OperationQueue::instance().pause(paused);
        }
    }
    // Asked over and over while the operation waits at a pause point.
    bool cancelRequested() override
    {
        if (paused && OperationQueue::instance().isPaused(paused))
            ++pollsWhilePaused;
        return false;
    }
    void finished(bool success) override { ended = success ? 1 : 2; }

    inline static std::function<bool(const FileOperationProgress &)> when;
    inline static std::atomic<quint64> paused { 0 };
    inline static std::atomic<int> pollsWhilePaused { 0 };
    inline static std::atomic<int> ended { 0 };
};

TEST_F(Queue, PauseHoldsEveryPhaseOfAMove)
{
    struct Case
    {
        const char *phase;
        QString destination;
        std::function<bool(const FileOperationProgress &)> when;
    };
    const Case cases[] = {
        // Every byte has arrived: the sources are removed next.
        { "removing the sources of a move across volumes", usb.root(),
            [](const FileOperationProgress &p) { return p.itemsTotal > 0 && p.itemsDone == p.itemsTotal; } },
        // A folder merged into one of its name on the same volume: its items are renamed one by one.
        { "renaming the items of a merged folder", t.folder("merge"),
            [](const FileOperationProgress &p) { return p.currentName.endsWith(".txt"); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.phase);
        QDir(t.path("many")).removeRecursively();
        QStringList files;
        for (int i = 0; i < 300; ++i)
            files << t.file(QString("many/%1.txt").arg(i), QByteArray::number(i));
        QDir().mkpath(c.destination + "/many");
        PauseWhen::when = c.when;
        PauseWhen::paused = 0;
        PauseWhen::pollsWhilePaused = 0;
        PauseWhen::ended = 0;
        finished = 0;
        FileOperationPrompts::setFactory([](FileOperationKind) { return std::make_unique<PauseWhen>(); });
        FileOperationThread::start(
            FileOperationKind::Move, { t.path("many") }, c.destination, nullptr, [this](bool) { ++finished; });
        ASSERT_TRUE(qtchecks::waitFor([] { return PauseWhen::pollsWhilePaused >= 3 || PauseWhen::ended != 0; }, 30000));
        int left = 0;
        for (const QString &file : files)
            left += QFile::exists(file);
        EXPECT_GE(left, files.size() - 1) << "moved while paused";
        EXPECT_EQ(PauseWhen::ended, 0) << "ended while paused";
        OperationQueue::instance().resume(PauseWhen::paused);
        ASSERT_TRUE(qtchecks::waitFor([&] { return finished == 1; }, 30000));
        EXPECT_EQ(PauseWhen::ended, 1);
        for (const QString &file : files)
            EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(QDir(c.destination + "/many").entryList(QDir::Files).size(), files.size());
    }
}

} // namespace
