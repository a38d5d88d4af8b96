#pragma once

#include "core/fileops/FileOperationPrompts.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <memory>

class FileOperationDialog;

// The windows of one file operation: its progress window and its conflict, error and delete questions.
// The engine may run on any thread; every window is made and used on the user-interface thread,
// questions block the engine until they are answered, progress is posted without waiting.
class DialogFileOperationPrompts final : public FileOperationPrompts
{
public:
    DialogFileOperationPrompts(FileOperationKind kind, QWidget *parent);
    ~DialogFileOperationPrompts() override;

    bool confirm(const QString &text) override;
    ConflictAnswer askConflict(const Conflict &conflict) override;
    ErrorAnswer askError(const QString &text) override;
    void message(const QString &text) override;
    void preparing(const FileOperationProgress &progress) override;
    void planned(const FileOperationProgress &progress) override;
    void progress(const FileOperationProgress &progress) override;
    bool cancelRequested() override;
    void finished(bool success) override;

    // Makes every file operation of the process use these windows, parented to window.
    static void install(QWidget *window);
    // The window the next operations' windows belong to, without installing anything (tests keep their fakes).
    static void setParentWindow(QWidget *window);
    // How long an operation runs before its progress window shows (short ones never show one).
    static void setShowDelay(int milliseconds);
    // The progress windows open now, for tests and screenshots.
    static QList<FileOperationDialog *> openProgressWindows();

    struct Shared; // state the queued calls share with this object

private:
    FileOperationKind m_kind;
    std::shared_ptr<Shared> m_shared;
    void showLast();

    QElapsedTimer m_sinceRepaint; // invalid until the first progress is shown
    FileOperationProgress m_last; // the engine's thread only
};
