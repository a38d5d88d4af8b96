#include "widgets/DialogFileOperationPrompts.h"
#include "core/system/PostedCall.h"

#include "core/fileops/FileOperation.h"
#include "core/fileops/OperationQueue.h"
#include "core/system/UserPrompts.h"
#include "core/system/Workers.h"
#include "widgets/FileConflictDialog.h"
#include "widgets/FileErrorDialog.h"
#include "widgets/FileOperationDialog.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

struct DialogFileOperationPrompts::Shared
{
    QPointer<QWidget> parent;
    quint64 queueId = 0; // the operation's place in the queue, when it has one
    QPointer<FileOperationDialog> dialog; // user-interface thread only
    std::atomic<bool> cancel { false };
    // User-interface thread only:
    bool ended = false; // the delayed show then shows nothing
    bool preparing = false; // the window only says that the plan is being made
    int questions = 0; // delete questions open: a window that says it prepares waits behind them
};

namespace {

// Set on the user-interface thread, read where an operation starts (any thread).
std::atomic<QWidget *> g_window { nullptr };
int g_showDelay = 400;
QList<QPointer<FileOperationDialog>> g_open;

bool onUiThread()
{
    return QThread::currentThread() == qApp->thread();
}

template <typename F> void postToUi(F f)
{
    if (onUiThread())
        f();
    else
        postCall(qApp, std::move(f));
}

// A question belongs to its operation's progress window, shown at once if it was still waiting
// for its delay: an operation that asks is not a short one, and the window must not come up
// over the question later.
QWidget *questionParent(const DialogFileOperationPrompts::Shared &shared)
{
    // A window that only prepared and has not shown yet (the question came quickly) stays away.
    if (!shared.dialog || (shared.preparing && !shared.dialog->isVisible()))
        return shared.parent;
    if (!shared.dialog->isVisible() && !Workers::stopping())
        shared.dialog->show();
    return shared.dialog;
}

// A window for a report that must outlive the operation: never a progress window, which hides
// as the operation ends and would take the report with it (the active window, when a program
// gave no main window, is often the one that said it prepares).
QWidget *reportOwner(const DialogFileOperationPrompts::Shared &shared)
{
    if (shared.parent)
        return shared.parent;
    QWidget *active = QApplication::activeWindow();
    if (active && !qobject_cast<FileOperationDialog *>(active))
        return active;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->parentWidget() && !qobject_cast<FileOperationDialog *>(window))
            return window;
    }
    return nullptr;
}

// One question of a worker: shown on the user-interface thread without a nested event loop,
// answered there, waited for on the worker. A program that closes meanwhile answers it with
// "cancel" and closes its window.
template <typename T> class PendingAnswer
{
public:
    void set(T value)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_value)
                return;
            m_value = std::move(value);
        }
        m_ready.notify_all();
    }
    // Empty when the program closes first.
    std::optional<T> wait()
    {
        std::unique_lock lock(m_mutex);
        while (!m_value) {
            if (Workers::stopping())
                return std::nullopt;
            m_ready.wait_for(lock, std::chrono::milliseconds(50));
        }
        return m_value;
    }
    std::optional<T> takeIfSet()
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    QPointer<QWidget> window; // user-interface thread only

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::optional<T> m_value;
};

// Asks on the user-interface thread: show(pending) opens the window and sets the answer when
// it is given. Returns onClose when the program closes before.
template <typename T, typename Show> T askOnUi(Show show, T onClose)
{
    auto pending = std::make_shared<PendingAnswer<T>>();
    if (onUiThread()) {
        // Operations run on workers; one run on the window's own thread gets only an answer
        // that comes at once (a scripted stand-in), since waiting here would freeze the window.
        show(pending);
        if (std::optional<T> answer = pending->takeIfSet())
            return *answer;
        if (pending->window)
            pending->window->close();
        return onClose;
    }
    postCall(qApp, [pending, show] { show(pending); });
    std::optional<T> answer = pending->wait();
    if (answer)
        return *answer;
    postCall(qApp, [pending] {
        if (pending->window)
            pending->window->close();
    });
    return onClose;
}

} // namespace

DialogFileOperationPrompts::DialogFileOperationPrompts(FileOperationKind kind, QWidget *parent)
    : m_kind(kind)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->parent = parent;
    // Made on the operation's thread, which holds its place in the queue by now.
    m_shared->queueId = OperationQueue::current();
}

DialogFileOperationPrompts::~DialogFileOperationPrompts()
{
    postToUi([shared = m_shared] {
        if (shared->dialog)
            shared->dialog->deleteLater();
    });
}

bool DialogFileOperationPrompts::confirm(const QString &text)
{
    const QString title = fileOperationTitle(m_kind);
    return askOnUi<bool>(
        [shared = m_shared, text, title](const std::shared_ptr<PendingAnswer<bool>> &pending) {
            ++shared->questions;
            UserPrompts::instance().askLater(
                text, title, UserPrompts::Buttons::YesNo, UserPrompts::Icon::Question,
                [pending, shared](UserPrompts::Answer answer) {
                    --shared->questions;
                    pending->set(answer == UserPrompts::Answer::Yes);
                },
                questionParent(*shared));
        },
        false);
}

FileOperationPrompts::ConflictAnswer DialogFileOperationPrompts::askConflict(const Conflict &conflict)
{
    showLast(); // the window says what the question is about
    return askOnUi<ConflictAnswer>(
        [shared = m_shared, kind = m_kind, conflict](const std::shared_ptr<PendingAnswer<ConflictAnswer>> &pending) {
            auto *dialog = new FileConflictDialog(kind, conflict, questionParent(*shared));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(dialog, &QDialog::finished, dialog, [dialog, pending] { pending->set(dialog->answer()); });
            pending->window = dialog;
            dialog->open();
        },
        ConflictAnswer { ConflictChoice::Cancel, false });
}

FileOperationPrompts::ErrorAnswer DialogFileOperationPrompts::askError(const QString &text)
{
    showLast();
    return askOnUi<ErrorAnswer>(
        [shared = m_shared, kind = m_kind, text](const std::shared_ptr<PendingAnswer<ErrorAnswer>> &pending) {
            auto *dialog = new FileErrorDialog(kind, text, questionParent(*shared));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(dialog, &QDialog::finished, dialog, [dialog, pending] { pending->set(dialog->answer()); });
            pending->window = dialog;
            dialog->open();
        },
        ErrorAnswer { ErrorChoice::Cancel });
}

void DialogFileOperationPrompts::message(const QString &text)
{
    // A report needs no answer: the worker goes on, the box stays until it is read. It belongs
    // to the main window, since the progress window closes with the operation.
    postToUi([shared = m_shared, text, title = fileOperationTitle(m_kind)] {
        UserPrompts::instance().askLater(
            text, title, UserPrompts::Buttons::Ok, UserPrompts::Icon::Warning, [](UserPrompts::Answer) {},
            reportOwner(*shared));
    });
}

namespace {

// The progress window of shared, made on first use: its cancel, its place in the queue, its
// show after the delay (short operations never show one), and its part in the close.
FileOperationDialog *dialogOf(const std::shared_ptr<DialogFileOperationPrompts::Shared> &shared, FileOperationKind kind)
{
    if (shared->dialog)
        return shared->dialog;
    auto *dialog = new FileOperationDialog(kind, shared->parent);
    QObject::connect(dialog, &FileOperationDialog::cancelRequested, dialog, [shared] { shared->cancel = true; });
    dialog->setQueueId(shared->queueId);
    shared->dialog = dialog;
    g_open.removeAll(nullptr);
    g_open << dialog;
    // When the program closes, the window stays on screen saying it is cancelling until the
    // operation has removed its work in progress.
    Workers::atStop(dialog, [dialog, shared] {
        if (shared->ended)
            return;
        dialog->requestCancel();
        dialog->show();
    });
    return dialog;
}

void showAfterDelay(FileOperationDialog *dialog, const std::shared_ptr<DialogFileOperationPrompts::Shared> &shared)
{
    QTimer::singleShot(g_showDelay, dialog, [dialog, shared] {
        // A question open now is what the user looks at; the window comes once it is answered.
        if (!shared->ended && !(shared->preparing && shared->questions > 0))
            dialog->show();
    });
}

} // namespace

void DialogFileOperationPrompts::preparing(const FileOperationProgress &p)
{
    postToUi([shared = m_shared, kind = m_kind, p] {
        const bool made = !shared->dialog;
        FileOperationDialog *dialog = dialogOf(shared, kind);
        shared->preparing = true;
        dialog->showPreparing(p);
        if (made)
            showAfterDelay(dialog, shared);
    });
}

void DialogFileOperationPrompts::planned(const FileOperationProgress &p)
{
    postToUi([shared = m_shared, kind = m_kind, p] {
        FileOperationDialog *dialog = dialogOf(shared, kind);
        shared->preparing = false;
        dialog->showProgress(p);
        if (!dialog->isVisible())
            showAfterDelay(dialog, shared);
    });
}

void DialogFileOperationPrompts::progress(const FileOperationProgress &p)
{
    // A repaint for every small file would cost more than copying it.
    m_last = p;
    const bool last = p.itemsTotal > 0 && p.itemsDone >= p.itemsTotal;
    if (!last && m_sinceRepaint.isValid() && m_sinceRepaint.elapsed() < 100)
        return;
    m_sinceRepaint.start();
    showLast();
}

void DialogFileOperationPrompts::showLast()
{
    postToUi([shared = m_shared, p = m_last] {
        if (shared->dialog)
            shared->dialog->showProgress(p);
    });
}

bool DialogFileOperationPrompts::cancelRequested()
{
    return m_shared->cancel.load() || Workers::stopping();
}

void DialogFileOperationPrompts::finished(bool)
{
    // Hidden, not closed: a close is the user's cancel, and the window would stay saying it
    // cancels until the prompts go, which for an undo is after it has checked its work.
    postToUi([shared = m_shared] {
        shared->ended = true;
        if (shared->dialog)
            shared->dialog->hide();
    });
}

void DialogFileOperationPrompts::install(QWidget *window)
{
    setParentWindow(window);
    FileOperationPrompts::setFactory([](FileOperationKind kind) -> std::unique_ptr<FileOperationPrompts> {
        return std::make_unique<DialogFileOperationPrompts>(kind, g_window.load());
    });
}

void DialogFileOperationPrompts::setParentWindow(QWidget *window)
{
    g_window = window;
    if (window)
        QObject::connect(window, &QObject::destroyed, [] { g_window = nullptr; });
}

void DialogFileOperationPrompts::setShowDelay(int milliseconds)
{
    g_showDelay = milliseconds;
}

QList<FileOperationDialog *> DialogFileOperationPrompts::openProgressWindows()
{
    QList<FileOperationDialog *> open;
    for (const auto &d : g_open) {
        if (d)
            open << d.data();
    }
    return open;
}
