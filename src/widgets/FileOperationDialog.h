#pragma once

#include "core/fileops/FileOperationPrompts.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The progress window of one file operation: what is being done, items and bytes, time left, cancel.
class FileOperationDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit FileOperationDialog(FileOperationKind kind, QWidget *parent = nullptr);

    void showProgress(const FileOperationProgress &progress);
    // Before the plan is done: how many items were given and how many of them were looked at.
    void showPreparing(const FileOperationProgress &progress);

    // The texts shown, for tests.
    QString currentText() const;
    QString countText() const;
    QString routeText() const;
    QString timeText() const;
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *pauseButton() const { return m_pause; }

    // The operation in the queue of operations that this window shows: its pause button
    // and the operations waiting for its device (each with a button that cancels it).
    void setQueueId(quint64 id);
    quint64 queueId() const { return m_queueId; }
    // The labels of the operations listed as waiting, for tests.
    QStringList waitingLabels() const;
    // The cancel button of the waiting operation at row.
    QPushButton *waitingCancelButton(int row) const;
    // Says the operation is cancelling and asks it to stop, as the cancel button does.
    void requestCancel() { reject(); }

signals:
    void cancelRequested();

protected:
    void reject() override;

private:
    void showQueue();
    void togglePause();

    FileOperationKind m_kind;
    QLabel *m_current;
    QLabel *m_route;
    QProgressBar *m_bar;
    QLabel *m_count;
    QLabel *m_time;
    QPushButton *m_cancel;
    QPushButton *m_pause;
    QWidget *m_queue; // the waiting operations, hidden while there are none
    QLabel *m_queueTitle;
    QVBoxLayout *m_queueRows;
    QList<QPushButton *> m_waitingCancels;
    QStringList m_waitingLabels;
    quint64 m_queueId = 0;
    bool m_paused = false;
    QElapsedTimer m_clock;
};

// "1.5 MB": sizes as the progress and conflict windows show them.
QString fileSizeText(qint64 bytes);
// "约 12 秒", "约 3 分钟": time left from what is done so far; empty until it can be told.
QString timeLeftText(qint64 elapsedMs, qint64 done, qint64 total);
