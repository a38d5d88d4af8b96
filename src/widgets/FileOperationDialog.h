#pragma once

#include "core/FileOperationPrompts.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of one file operation: what is being done, items and bytes, time left, cancel.
class FileOperationDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit FileOperationDialog(FileOperationKind kind, QWidget *parent = nullptr);

    void showProgress(const FileOperationProgress &progress);

    // The texts shown, for tests.
    QString currentText() const;
    QString countText() const;
    QString timeText() const;
    QPushButton *cancelButton() const { return m_cancel; }
    // Says the operation is cancelling and asks it to stop, as the cancel button does.
    void requestCancel() { reject(); }

signals:
    void cancelRequested();

protected:
    void reject() override;

private:
    FileOperationKind m_kind;
    QLabel *m_current;
    QLabel *m_route;
    QProgressBar *m_bar;
    QLabel *m_count;
    QLabel *m_time;
    QPushButton *m_cancel;
    QElapsedTimer m_clock;
};

// "1.5 MB": sizes as the progress and conflict windows show them.
QString fileSizeText(qint64 bytes);
// "约 12 秒", "约 3 分钟": time left from what is done so far; empty until it can be told.
QString timeLeftText(qint64 elapsedMs, qint64 done, qint64 total);
