#include "widgets/DialogFileOperationPrompts.h"

#include "core/FileOperation.h"
#include "core/UserPrompts.h"
#include "widgets/FileConflictDialog.h"
#include "widgets/FileErrorDialog.h"
#include "widgets/FileOperationDialog.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <atomic>

struct DialogFileOperationPrompts::Shared
{
    QPointer<QWidget> parent;
    QPointer<FileOperationDialog> dialog; // user-interface thread only
    std::atomic<bool> cancel { false };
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

// Runs f on the user-interface thread and waits for its result.
template <typename F> auto onUi(F f) -> decltype(f())
{
    if (onUiThread())
        return f();
    decltype(f()) result {};
    QMetaObject::invokeMethod(
        qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

template <typename F> void postToUi(F f)
{
    if (onUiThread())
        f();
    else
        QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
}

QWidget *questionParent(const DialogFileOperationPrompts::Shared &shared)
{
    if (shared.dialog && shared.dialog->isVisible())
        return shared.dialog;
    return shared.parent;
}

} // namespace

DialogFileOperationPrompts::DialogFileOperationPrompts(FileOperationKind kind, QWidget *parent)
    : m_kind(kind)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->parent = parent;
    m_sinceRepaint.start();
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
    return onUi([&] {
        return UserPrompts::instance().ask(text, title, UserPrompts::Buttons::YesNo, UserPrompts::Icon::Question)
            == UserPrompts::Answer::Yes;
    });
}

FileOperationPrompts::ConflictAnswer DialogFileOperationPrompts::askConflict(const Conflict &conflict)
{
    return onUi([&] {
        FileConflictDialog dialog(m_kind, conflict, questionParent(*m_shared));
        dialog.exec();
        return dialog.answer();
    });
}

FileOperationPrompts::ErrorAnswer DialogFileOperationPrompts::askError(const QString &text)
{
    return onUi([&] {
        FileErrorDialog dialog(m_kind, text, questionParent(*m_shared));
        dialog.exec();
        return dialog.choice();
    });
}

void DialogFileOperationPrompts::message(const QString &text)
{
    const QString title = fileOperationTitle(m_kind);
    onUi([&] {
        UserPrompts::instance().ask(text, title, UserPrompts::Buttons::Ok, UserPrompts::Icon::Warning);
        return true;
    });
}

void DialogFileOperationPrompts::planned(const FileOperationProgress &p)
{
    postToUi([shared = m_shared, kind = m_kind, p] {
        auto *dialog = new FileOperationDialog(kind, shared->parent);
        QObject::connect(dialog, &FileOperationDialog::cancelRequested, dialog, [shared] { shared->cancel = true; });
        dialog->showProgress(p);
        shared->dialog = dialog;
        g_open.removeAll(nullptr);
        g_open << dialog;
        QTimer::singleShot(g_showDelay, dialog, [dialog] { dialog->show(); });
    });
}

void DialogFileOperationPrompts::progress(const FileOperationProgress &p)
{
    // A repaint for every small file would cost more than copying it.
    const bool last = p.itemsTotal > 0 && p.itemsDone >= p.itemsTotal;
    if (!last && m_sinceRepaint.elapsed() < 100)
        return;
    m_sinceRepaint.restart();
    postToUi([shared = m_shared, p] {
        if (shared->dialog)
            shared->dialog->showProgress(p);
    });
    // Run on the window's own thread (a delete), the window still has to paint and hear its cancel button.
    if (onUiThread())
        QCoreApplication::processEvents();
}

bool DialogFileOperationPrompts::cancelRequested()
{
    return m_shared->cancel.load();
}

void DialogFileOperationPrompts::finished(bool)
{
    postToUi([shared = m_shared] {
        if (shared->dialog)
            shared->dialog->close();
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
