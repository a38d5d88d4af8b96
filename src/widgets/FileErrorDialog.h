#pragma once

#include "core/fileops/FileOperationPrompts.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

// Reports an item that failed and asks 重试, 跳过 or 取消, for this error or for all that follow.
class FileErrorDialog final : public QDialog
{
    Q_OBJECT
public:
    FileErrorDialog(FileOperationKind kind, const QString &text, QWidget *parent = nullptr);

    // Closing the window cancels the operation.
    FileOperationPrompts::ErrorChoice choice() const { return m_answer.choice; }
    FileOperationPrompts::ErrorAnswer answer() const { return m_answer; }

    QPushButton *retryButton() const { return m_retry; }
    QPushButton *skipButton() const { return m_skip; }
    QPushButton *cancelButton() const { return m_cancel; }
    QCheckBox *applyToAllBox() const { return m_all; }

private:
    QPushButton *m_retry;
    QPushButton *m_skip;
    QPushButton *m_cancel;
    QCheckBox *m_all;
    FileOperationPrompts::ErrorAnswer m_answer;
};
