#pragma once

#include "core/FileOperationPrompts.h"

#include <QDialog>

class QPushButton;

// Reports an item that failed and asks 重试, 跳过 or 取消.
class FileErrorDialog final : public QDialog
{
    Q_OBJECT
public:
    FileErrorDialog(FileOperationKind kind, const QString &text, QWidget *parent = nullptr);

    // Closing the window cancels the operation.
    FileOperationPrompts::ErrorChoice choice() const { return m_choice; }

    QPushButton *retryButton() const { return m_retry; }
    QPushButton *skipButton() const { return m_skip; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QPushButton *m_retry;
    QPushButton *m_skip;
    QPushButton *m_cancel;
    FileOperationPrompts::ErrorChoice m_choice = FileOperationPrompts::ErrorChoice::Cancel;
};
