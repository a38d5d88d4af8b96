#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

// One run of the folder information (the design's TShowfolderinfoThread): the drive text of the folder's volume for
// panel 1 of the upper status line, then the byte total of the folder tree for
// panel 2. A run frees itself when it ends and nobody waits for it. Only the
// newest run's texts are applied, and an older run stops walking as soon as a
// newer one exists, so the panels always describe the folder that is shown.
class FolderInfoThread : public QThread
{
    Q_OBJECT
public:
    using ApplyText = std::function<void(int panel, const QString &text)>;

    // Starts a run for path. applyText runs on context's thread, in the order the
    // run produces its texts, and never after context is gone.
    static FolderInfoThread *start(const QString &path, QObject *context, ApplyText applyText);

    // Makes every run still going stale: nothing more of theirs is shown (program end).
    static void abandonAll();

    quint64 generation() const { return m_generation; }

signals:
    void panelText(quint64 generation, int panel, const QString &text);

protected:
    void run() override;

private:
    FolderInfoThread(const QString &path, quint64 generation);
    bool isCurrent() const;

    const QString m_path;
    const quint64 m_generation;
    static std::atomic<quint64> s_latest;
};
