#pragma once

#include "core/fileops/FileOperationPrompts.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

// Asks what to do when a name already exists at the destination: 替换, 跳过, 保留两者, for all conflicts or one.
class FileConflictDialog final : public QDialog
{
    Q_OBJECT
public:
    FileConflictDialog(
        FileOperationKind kind, const FileOperationPrompts::Conflict &conflict, QWidget *parent = nullptr);

    // Closing the window cancels the operation.
    FileOperationPrompts::ConflictAnswer answer() const { return m_answer; }

    QPushButton *replaceButton() const { return m_replace; }
    QPushButton *skipButton() const { return m_skip; }
    QPushButton *keepBothButton() const { return m_keepBoth; }
    QPushButton *cancelButton() const { return m_cancel; }
    QCheckBox *applyToAllBox() const { return m_all; }

private:
    void choose(FileOperationPrompts::ConflictChoice choice);

    QPushButton *m_replace;
    QPushButton *m_skip;
    QPushButton *m_keepBoth;
    QPushButton *m_cancel;
    QCheckBox *m_all;
    FileOperationPrompts::ConflictAnswer m_answer { FileOperationPrompts::ConflictChoice::Cancel, false };
};
