/*
 * Exercises file operation windows from single dialogs up to whole operations run on worker
 * threads. The worker asks through the prompts and waits, while the test thread runs the event
 * loop, shows the windows and clicks their buttons, so a test must keep serving events until the
 * worker is done. The show delay, the prompt factory and the UserPrompts instance are shared by
 * the whole process, and tests set them before they create prompts. Atomics carry state between
 * the threads, and workers are joined before the final results are read.
 */
#include "core/fileops/FileOperation.h"
#include "core/fileops/OperationQueue.h"
#include "widgets/DialogFileOperationPrompts.h"
#include "widgets/DialogPrompts.h"
#include "widgets/FileConflictDialog.h"
#include "widgets/FileErrorDialog.h"
#include "widgets/FileOperationDialog.h"

#include "FakePrompts.h"
#include "OpenWindows.h"
#include "TempTree.h"
#include "TreeSnapshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

namespace {

using Choice = FileOperationPrompts::ConflictChoice;
using ErrorChoice = FileOperationPrompts::ErrorChoice;

// The two sizes differ, and the name for keeping both is given ready made, so a dialog can be
// built from this without any file on disk.
FileOperationPrompts::Conflict sampleConflict()
{
    FileOperationPrompts::Conflict c;
    c.source = "/src/a.txt";
    c.target = "/dst/a.txt";
    c.sourceEntry.type = FileSystemOps::EntryType::File;
    c.sourceEntry.size = 2048;
    c.targetEntry.type = FileSystemOps::EntryType::File;
    c.targetEntry.size = 10;
    c.keepBothName = "a (2).txt";
    return c;
}

// Acts on the first showing window of type T once it appears. A timer, because a question's
// window runs its own event loop, inside which only timers and events reach the test.
template <typename T, typename F> void whenShown(F action)
{
    // The timer has no parent and outlives this call; it deletes itself once the window is found.
    // The action is copied into the lambda for the same reason, so it must not refer to locals
    // that may be gone by then.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible()) {
                // Stopped before the action runs, because a click may run an event loop of its
                // own, in which the timer would otherwise fire again and act twice.
                timer->stop();
                timer->deleteLater();
                action(t);
                return;
            }
        }
    });
    timer->start();
}

TEST(FileOperationDialogs, ConflictButtons)
{
    struct Case
    {
        // A pointer to the accessor rather than to a button, since the dialog is built anew for
        // each case.
        QPushButton *(FileConflictDialog::*button)() const;
        bool tickAll;
        Choice choice;
        bool applyToAll;
    } cases[] = {
        { &FileConflictDialog::replaceButton, false, Choice::Replace, false },
        { &FileConflictDialog::skipButton, true, Choice::Skip, true },
        { &FileConflictDialog::keepBothButton, true, Choice::KeepBoth, true },
        { &FileConflictDialog::cancelButton, true, Choice::Cancel, false },
    };
    // In the last case the box is ticked, yet applyToAll must be false: a cancel ends the
    // operation and has no further conflicts to apply to.
    for (const Case &c : cases) {
        FileConflictDialog dialog(FileOperationKind::Copy, sampleConflict());
        EXPECT_EQ(dialog.windowTitle(), "复制文件");
        EXPECT_EQ(dialog.applyToAllBox()->text(), "对所有冲突执行此操作");
        dialog.applyToAllBox()->setChecked(c.tickAll);
        // exec() blocks, so the click is queued first and fires once its event loop runs. The
        // dialog is the timer's context, which drops the call if the dialog is destroyed earlier.
        QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick((dialog.*c.button)(), Qt::LeftButton); });
        dialog.exec();
        EXPECT_EQ(dialog.answer().choice, c.choice);
        EXPECT_EQ(dialog.answer().applyToAll, c.applyToAll);
    }
    // Closing the window is a cancel.
    FileConflictDialog closed(FileOperationKind::Move, sampleConflict());
    // reject() is what QDialog calls on Escape or on closing the window, so no button is involved
    // in this answer.
    QTimer::singleShot(0, &closed, [&] { closed.reject(); });
    closed.exec();
    EXPECT_EQ(closed.answer().choice, Choice::Cancel);
}

TEST(FileOperationDialogs, ErrorButtons)
{
    struct Case
    {
        QPushButton *(FileErrorDialog::*button)() const;
        QString caption;
        ErrorChoice choice;
    } cases[] = {
        { &FileErrorDialog::retryButton, "重试", ErrorChoice::Retry },
        { &FileErrorDialog::skipButton, "跳过", ErrorChoice::Skip },
        { &FileErrorDialog::cancelButton, "取消", ErrorChoice::Cancel },
    };
    for (const Case &c : cases) {
        FileErrorDialog dialog(FileOperationKind::Move, "无法移动“a”：拒绝访问。");
        EXPECT_EQ(dialog.windowTitle(), "移动文件");
        EXPECT_EQ((dialog.*c.button)()->text(), c.caption);
        QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick((dialog.*c.button)(), Qt::LeftButton); });
        dialog.exec();
        EXPECT_EQ(dialog.choice(), c.choice);
        EXPECT_FALSE(dialog.answer().applyToAll);
    }

    // "For all errors" skips the rest unasked; retrying all of them at once is not offered.
    FileErrorDialog dialog(FileOperationKind::Copy, "无法复制“a”：磁盘空间不足。");
    EXPECT_EQ(dialog.applyToAllBox()->text(), "对所有错误执行此操作");
    dialog.applyToAllBox()->setChecked(true);
    // The skip button is clicked only after this check, so the answer below holds both the choice
    // and the tick.
    EXPECT_FALSE(dialog.retryButton()->isEnabled());
    QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick(dialog.skipButton(), Qt::LeftButton); });
    dialog.exec();
    EXPECT_EQ(dialog.answer().choice, ErrorChoice::Skip);
    EXPECT_TRUE(dialog.answer().applyToAll);
}

// A long name with no place to break does not widen the box past a reading width (nor break
// the line inside the words before it).
TEST(FileOperationDialogs, AnErrorAboutALongNameWrapsInTheName)
{
    // The name has 100 characters, 9 in the prefix and 91 letters, with no space at which an
    // ordinary word wrap could break it.
    const QString name = "level039_" + QString(91, 'x');
    FileErrorDialog dialog(FileOperationKind::Copy,
        QString("无法复制“%1”：它所在的文件夹层次太深，完整路径超过了系统允许的 4096 字节。").arg(name));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_LE(dialog.width(), 720);
    const auto labels = dialog.findChildren<QLabel *>();
    // The message label is found by a word of its text, as the dialog may hold other labels too.
    const auto message
        = std::find_if(labels.begin(), labels.end(), [](QLabel *l) { return l->text().contains("复制"); });
    ASSERT_NE(message, labels.end());
    // U+200B is the zero width space, which allows a line break without showing. With those
    // removed the name must be found unchanged, so nothing was cut out of it.
    EXPECT_TRUE(QString((*message)->text()).remove(QChar(0x200B)).contains(name)) << "the name is whole but for breaks";
}

TEST(FileOperationDialogs, ProgressTexts)
{
    FileOperationDialog dialog(FileOperationKind::Delete);
    EXPECT_EQ(dialog.windowTitle(), "删除文件");
    FileOperationProgress p;
    p.kind = FileOperationKind::Delete;
    // Nothing has been started yet and from is still empty, so the route must be empty rather than
    // a phrase around an empty path.
    dialog.showProgress(p);
    EXPECT_EQ(dialog.routeText(), "") << "no route before the first item";
    p.itemsDone = 3;
    p.itemsTotal = 10;
    p.currentName = "旧报告.doc";
    p.from = "/home/me";
    dialog.showProgress(p);
    EXPECT_EQ(dialog.currentText(), "正在删除“旧报告.doc”");
    EXPECT_EQ(dialog.countText(), "已完成 3 / 10 项");
    EXPECT_EQ(dialog.routeText(), "从“/home/me”");
    // A name of a megabyte (a hostile index holds one) is shown by its ends, not laid out whole.
    p.currentName = QString(500000, QChar(0x957F)) + ".txt";
    // Both ends must survive the shortening: the name is checked by its extension at the end, and
    // the route by the start of the path.
    p.from = "/data/" + QString(500000, 'f');
    dialog.showProgress(p);
    EXPECT_LT(dialog.currentText().size(), 1000);
    EXPECT_TRUE(dialog.currentText().endsWith(QStringLiteral("长长.txt”")));
    EXPECT_LT(dialog.routeText().size(), 1000);
    EXPECT_TRUE(dialog.routeText().startsWith(QStringLiteral("从“/data/")));
    // The same progress value is used again for the copy window below, so the short texts are put
    // back first.
    p.currentName = "旧报告.doc";
    p.from = "/home/me";

    FileOperationDialog copy(FileOperationKind::Copy);
    p.kind = FileOperationKind::Copy;
    // 1536 bytes are 1.5 times 1024, shown as 1.50 KB, and the total is shown as 3.00 MB: each
    // number gets its own unit.
    p.bytesDone = 1536;
    p.bytesTotal = 3 * 1024 * 1024;
    copy.showProgress(p);
    EXPECT_EQ(copy.countText(), "已完成 3 / 10 项，1.50 KB / 3.00 MB");

    // The time left is the elapsed time multiplied by what remains and divided by what is done.
    // After 10000 ms with 10 of 100 done that is 10000 * 90 / 10 = 90 seconds, shown as 2 minutes.
    // After 60000 ms with 1 of 100 done it is 99 minutes, shown as 1 hour 39.
    const struct
    {
        qint64 elapsedMs, done, total;
        QString text;
    } times[] = {
        { 500, 10, 100, "" }, // too early to tell
        { 2000, 50, 100, "约 2 秒" }, { 10000, 10, 100, "约 2 分钟" }, { 60000, 1, 100, "约 1 小时 39 分钟" },
        { 5000, 100, 100, "" }, // done
    };
    for (const auto &t : times)
        EXPECT_EQ(timeLeftText(t.elapsedMs, t.done, t.total), t.text);
}

TEST(FileOperationDialogs, TheProgressWindowListsWhatWaitsAndPausesItsOwn)
{
    // Three operations on one device, each on a worker: the first runs, two wait behind it.
    const QStringList device { "test:usb" };
    // Zero means that the first operation has not been let in yet; the worker stores the id only
    // after enter has returned its place.
    std::atomic<quint64> runningId { 0 };
    std::atomic<bool> release { false };
    std::atomic<int> refused { 0 };
    std::vector<std::thread> workers;
    workers.emplace_back([&] {
        auto place = OperationQueue::instance().enter("复制 3 项到“USB”", device);
        runningId = place->id();
        release.wait(false); // holds its place until the end of the test
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return runningId != 0; }, 10000));
    // The waiting operations are started one at a time, and each must be in the queue before the
    // next thread starts. Otherwise the order of the two labels would depend on the scheduler.
    for (const char *label : { "复制 1 项到“USB”", "移动 2 项到“USB”" }) {
        workers.emplace_back([&, label] {
            auto place = OperationQueue::instance().enter(QString::fromUtf8(label), device);
            // enter blocks the worker until its turn comes or it is cancelled, and admitted()
            // tells which. A cancelled worker still gets a place object back, so it must ask
            // before it does any work.
            if (!place->admitted())
                ++refused;
        });
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return OperationQueue::instance().items().size() == workers.size(); }, 10000));
    }

    FileOperationDialog dialog(FileOperationKind::Copy);
    // The id ties the window to the running operation: the pause button acts on that one, and the
    // operations behind it make up the waiting list.
    dialog.setQueueId(runningId);
    dialog.show();
    EXPECT_EQ(dialog.waitingLabels(), (QStringList { "复制 1 项到“USB”", "移动 2 项到“USB”" }));
    ASSERT_TRUE(dialog.pauseButton()->isVisible());
    // One button does both: the first click pauses and turns its caption into 继续, the second
    // resumes and brings back 暂停.
    QTest::mouseClick(dialog.pauseButton(), Qt::LeftButton);
    EXPECT_TRUE(OperationQueue::instance().isPaused(runningId));
    EXPECT_EQ(dialog.pauseButton()->text(), "继续");
    EXPECT_EQ(dialog.timeText(), "已暂停");
    QTest::mouseClick(dialog.pauseButton(), Qt::LeftButton);
    EXPECT_FALSE(OperationQueue::instance().isPaused(runningId));
    EXPECT_EQ(dialog.pauseButton()->text(), "暂停");

    // The second one waiting is cancelled from the window and leaves the list.
    QTest::mouseClick(dialog.waitingCancelButton(1), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused == 1; }, 10000));
    // The window drops the entry on a later update and not at the click, so the list is polled
    // while events run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.waitingLabels() == QStringList { "复制 1 项到“USB”" }; }, 10000));
    // The value is stored before the notification, because a woken wait(false) looks at it again
    // and would go back to sleep if it were still false.
    release = true;
    release.notify_all();
    for (std::thread &w : workers)
        w.join();
    // Read after the joins, when both waiting workers have counted: one was cancelled, and the
    // other was admitted without adding to the count.
    EXPECT_EQ(refused, 1) << "the other one ran once the first had ended";
    EXPECT_TRUE(OperationQueue::instance().items().empty());
}

// Sets up real progress windows and questions for operations started through FileOperation. The
// factory is global, so TearDown takes it out again, and the show delay is zero so that windows
// appear without a wait.
struct WindowedOperation : ::testing::Test
{
    FakePrompts questions;
    void SetUp() override
    {
        DialogFileOperationPrompts::install(nullptr);
        DialogFileOperationPrompts::setShowDelay(0);
    }
    void TearDown() override { FileOperationPrompts::setFactory(nullptr); }

    // Runs FileOperation on a worker, as the paste worker does, while this thread serves the windows.
    template <typename WhileRunning>
    bool runOnWorker(const QString &pathList, const QString &destination, int kind, WhileRunning whileRunning)
    {
        // The worker writes result before it sets done, and this thread reads it only after join,
        // so a plain bool is enough for result.
        std::atomic<bool> done { false };
        bool result = false;
        std::thread worker([&] {
            result = FileOperation(pathList, destination, kind);
            done = true;
        });
        // Runs on the test thread while the worker may already be waiting in a question. It can
        // click at once or just install a timer with whenShown, as the wait below serves that
        // timer.
        whileRunning();
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, 30000);
        worker.join();
        EXPECT_TRUE(finished);
        return result;
    }
};

TEST_F(WindowedOperation, ConflictQuestionFromAWorkerIsAnsweredInTheWindow)
{
    TempTree t;
    const QString a = t.file("src/a.txt", "new");
    t.file("dst/a.txt", "old");
    // In these tests each path in the list ends with a null character, the last one too, and kind
    // 0 is a copy.
    const bool ok = runOnWorker(a + QChar(0), t.path("dst"), 0, [] {
        whenShown<FileConflictDialog>(
            [](FileConflictDialog *dialog) { QTest::mouseClick(dialog->keepBothButton(), Qt::LeftButton); });
    });
    EXPECT_TRUE(ok);
    QFile kept(t.path("dst/a (2).txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The new content under the second name shows that the click on the worker's question reached
    // the copy.
    EXPECT_EQ(kept.readAll(), "new");
}

TEST_F(WindowedOperation, CancelButtonStopsACopy)
{
    TempTree t;
    // The conflict question holds the copy still, so the cancel comes while it runs.
    t.file("src/first.txt", "new");
    t.file("dst/first.txt", "old");
    // Four files of 1 MB, each filled with its own letter, lie behind the conflict in the list.
    // None of them may reach the destination after the cancel.
    for (int i = 0; i < 4; ++i)
        t.file(QString("src/tree/%1.bin").arg(i), QByteArray(1024 * 1024, char('a' + i)));
    const auto before = treeSnapshot(t.path("src"));
    const QString list = t.path("src/first.txt") + QChar(0) + t.path("src/tree") + QChar(0);
    const bool ok = runOnWorker(list, t.path("dst"), 0, [] {
        FileConflictDialog *question = nullptr;
        (void)QTest::qWaitFor([&] { return (question = shownWindow<FileConflictDialog>()) != nullptr; }, 10000);
        ASSERT_NE(question, nullptr);
        const auto open = DialogFileOperationPrompts::openProgressWindows();
        ASSERT_FALSE(open.isEmpty());
        // The last in the list is the newest window, the one of the copy just started.
        FileOperationDialog *progress = open.last();
        EXPECT_EQ(progress->windowTitle(), "复制文件");
        // The order matters: the cancel is clicked while the worker still waits in the question.
        // Answering it afterwards lets the worker go on, and it must then notice the cancel before
        // it starts on the tree folder.
        QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
        EXPECT_EQ(progress->currentText(), "正在取消……");
        QTest::mouseClick(question->skipButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(ok);
    // Only the file that was there beforehand is left, without even an empty tree folder; hidden
    // entries are listed too, so a leftover temporary file would show.
    EXPECT_EQ(QDir(t.path("dst")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "first.txt" });
    EXPECT_EQ(treeSnapshot(t.path("src")), before);
}

TEST_F(WindowedOperation, DeleteQuestionGoesThroughTheUserPrompts)
{
    TempTree t;
    // The trash lies under XDG_DATA_HOME, so this keeps the deleted file in the temporary tree and
    // makes its place known: data/Trash/files/a.txt. It is unset again at the end, because the
    // environment belongs to the whole process.
    qputenv("XDG_DATA_HOME", QFile::encodeName(t.folder("data")));
    const QString a = t.file("a.txt", "a");
    // The answer is set before the call, which runs on this thread and returns only when the
    // operation is over. No first leaves the file in place and gives false; Yes then moves it.
    questions.answerNext(UserPrompts::Answer::No);
    EXPECT_FALSE(FileOperation(a + QChar(0), QString(), 2));
    EXPECT_EQ(questions.texts, QStringList { "确实要把这 1 项移动到回收站吗？" });
    EXPECT_EQ(questions.captions, QStringList { "删除文件" });
    EXPECT_TRUE(QFile::exists(a));
    questions.answerNext(UserPrompts::Answer::Yes);
    EXPECT_TRUE(FileOperation(a + QChar(0), QString(), 2));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(t.path("data/Trash/files/a.txt")));
    qunsetenv("XDG_DATA_HOME");
}

} // namespace

// An operation's window goes when it ends, even while whoever ran it goes on with other work
// (an undo checks what it brought back): it does not stay saying it cancels.
TEST_F(WindowedOperation, AFinishedOperationsWindowGoesWithoutSayingItCancels)
{
    // The prompts object is used directly and stays alive to the end of the test, so it is
    // finished() and not the destructor that must take the window away.
    DialogFileOperationPrompts prompts(FileOperationKind::Restore, nullptr);
    FileOperationProgress p;
    p.kind = FileOperationKind::Restore;
    p.itemsTotal = 3;
    p.from = "/tmp";
    prompts.planned(p);
    const auto open = DialogFileOperationPrompts::openProgressWindows();
    ASSERT_FALSE(open.isEmpty());
    // A QPointer becomes null when the window is destroyed, so the checks below accept both a
    // hidden window and a deleted one.
    QPointer<FileOperationDialog> dialog = open.last();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && dialog->isVisible(); }, 10000));
    p.itemsDone = 3;
    prompts.progress(p);
    prompts.finished(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 10000));
    if (dialog) {
        EXPECT_NE(dialog->currentText(), "正在取消……");
    }
    EXPECT_FALSE(prompts.cancelRequested());
}

namespace {

// Keeps each question open until the test answers it, and notes whose window it belongs to.
class HeldQuestions final : public UserPrompts
{
public:
    // Installs itself for as long as it lives, so a test has only to keep one in scope; the
    // destructor takes the global pointer out before it can dangle.
    HeldQuestions() { UserPrompts::setInstance(this); }
    ~HeldQuestions() override { UserPrompts::setInstance(nullptr); }
    Answer ask(const QString &, const QString &, Buttons, Icon) override { return Answer::Cancel; }
    void askLater(
        const QString &text, const QString &, Buttons, Icon, std::function<void(Answer)> done, QWidget *owner) override
    {
        texts << text;
        owners << owner;
        // The callback is kept instead of called, so whoever asked goes on waiting until answer()
        // is called.
        m_open.push_back(std::move(done));
    }
    void beep() override { }
    void answer(Answer a)
    {
        // Answers the oldest open question; there must be one. The callback is taken off the queue
        // before it runs, so a callback that asks again adds to a consistent queue.
        auto done = std::move(m_open.front());
        m_open.pop_front();
        done(a);
    }
    QStringList texts;
    // Guarded pointers, so an owner destroyed after the question was asked reads as null. A
    // question without an owner is noted as null as well.
    QList<QPointer<QWidget>> owners;

private:
    std::deque<std::function<void(Answer)>> m_open;
};

// A delete says at once that it prepares; a question that comes before its window would have
// shown keeps the window away until it is answered, a question that comes later is asked in it.
TEST(FileOperationDialogs, ADeleteSaysItPreparesAndItsQuestionComesFirst)
{
    DialogFileOperationPrompts::setShowDelay(30);
    // The window of the previous round may still be listed when the next one starts, so it is
    // remembered and not taken for the new window.
    QPointer<FileOperationDialog> previous;
    for (bool slowPlan : { false, true }) {
        SCOPED_TRACE(slowPlan ? "the plan takes long" : "the question comes at once");
        HeldQuestions questions;
        DialogFileOperationPrompts prompts(FileOperationKind::Delete, nullptr);
        FileOperationProgress p;
        p.kind = FileOperationKind::Delete;
        p.itemsTotal = 5;
        p.itemsDone = 2;
        // In the first round ask starts true and the worker asks right after preparing. In the
        // second it stays false until the test has seen the window.
        std::atomic<bool> ask { !slowPlan }, answered { false };
        // From here on only the worker touches p until it is joined. confirm blocks it until the
        // held question is answered, so planned comes after the answer.
        std::thread worker([&] {
            prompts.preparing(p);
            while (!ask)
                std::this_thread::yield();
            answered = prompts.confirm("确实要把这 5 项移动到回收站吗？");
            p.itemsDone = 0;
            prompts.planned(p);
        });
        QPointer<FileOperationDialog> dialog;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto open = DialogFileOperationPrompts::openProgressWindows();
                dialog = open.isEmpty() || open.last() == previous ? nullptr : open.last();
                return dialog != nullptr;
            },
            10000));
        previous = dialog;
        if (slowPlan) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 10000));
            EXPECT_EQ(dialog->currentText(), "正在准备删除 5 项……");
            EXPECT_EQ(dialog->countText(), "已查看 2 / 5 项");
            // Released only after the preparing texts have been read from the visible window, so
            // the question is certain to come later than the window.
            ask = true;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return questions.texts.size() == 1; }, 10000));
        // A timer set now fires after the window's own delayed show.
        bool later = false;
        // 60 ms is twice the show delay of 30 ms, which gives a wrongly timed window the chance to
        // appear before its visibility is checked.
        QTimer::singleShot(60, [&] { later = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 10000));
        EXPECT_EQ(dialog->isVisible(), slowPlan) << "a window behind the question";
        EXPECT_EQ(questions.owners[0].data(), slowPlan ? static_cast<QWidget *>(dialog.data()) : nullptr);
        questions.answer(UserPrompts::Answer::Yes);
        // answered takes the value that confirm returns, so this wait also proves that Yes was
        // passed on as true.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 10000));
        worker.join();
        // The progress once it is answered (a window that was up already says it at once).
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->countText() == "已完成 0 / 5 项"; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 10000));
        prompts.finished(true);
        // Lets whatever finished() queued for this thread run while prompts and questions still
        // exist.
        QCoreApplication::processEvents();
    }
    DialogFileOperationPrompts::setShowDelay(400);
}

// A program that names no main window (vindle) has its progress window as the active one
// while a long plan runs: the report made as the operation ends must not go with that window.
TEST(FileOperationDialogs, AReportOutlivesTheProgressWindowThatWasActive)
{
    // Real message boxes are needed here, because the test is about the parent window they get;
    // the instance is reset at the end, as this object is local.
    DialogPrompts dialogs;
    UserPrompts::setInstance(&dialogs);
    DialogFileOperationPrompts::setShowDelay(0);
    QWidget main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    {
        // The inner block ends the life of the prompts, and with them the progress window's use,
        // before the report is looked for.
        DialogFileOperationPrompts prompts(FileOperationKind::Delete, nullptr);
        FileOperationProgress p;
        p.kind = FileOperationKind::Delete;
        p.itemsTotal = 2000000;
        prompts.preparing(p);
        QPointer<FileOperationDialog> dialog;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto open = DialogFileOperationPrompts::openProgressWindows();
                dialog = open.isEmpty() ? nullptr : open.last();
                return dialog && dialog->isVisible();
            },
            10000));
        // Makes the progress window the active one, so a report that simply took the active window
        // as its parent would get this one.
        QApplication::setActiveWindow(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, 5000));
        prompts.message("无法删除：以下项目已不存在");
        prompts.finished(false);
        QCoreApplication::processEvents();
    }
    const auto reports = [] {
        QList<QMessageBox *> out;
        // Searches all widgets, hidden ones included, so a box that exists but is not shown yet is
        // counted; its visibility is waited for separately below.
        for (QWidget *w : QApplication::allWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->text().contains("已不存在"))
                out << box;
        return out;
    };
    ASSERT_EQ(reports().size(), 1);
    // A window manager hides a box with the window it belongs to.
    EXPECT_EQ(reports().front()->parentWidget(), &main);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reports().front()->isVisible(); }, 5000));
    // Deleted while its parent still lives, so it is removed from the parent's children and is not
    // destroyed a second time with main.
    delete reports().front();
    UserPrompts::setInstance(nullptr);
    DialogFileOperationPrompts::setShowDelay(400);
}

} // namespace
