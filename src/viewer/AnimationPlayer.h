#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

class QTimer;

// Plays an animated picture (GIF, WebP). Its frames are read, composed on their canvas and shrunk
// to the box on a thread of its own, a few ahead of the one shown, so no frame of however large a
// canvas is made on the window thread. An animation whose shrunk frames fit in a few tens of
// megabytes is read once and then loops from them, its reader and canvas let go; a longer one is
// read again for every loop. The file's loop count holds: for ever, once, or n more times.
class AnimationPlayer : public QObject
{
    Q_OBJECT
public:
    // Starts reading at once; the box is in device pixels.
    AnimationPlayer(const QString &path, const QSize &box, QObject *parent = nullptr);
    // Tells the reader to stop at its next read; never waits for it.
    ~AnimationPlayer() override;

    // Frames shown so far, loops counted; 0 before the first.
    int framesShown() const { return m_shown; }
    // False once the last loop has ended or the animation could not be read.
    bool isRunning() const { return m_running; }
    // Whether every frame is held here and the file is no longer read.
    bool holdsAllFrames() const { return m_holdsAll; }

signals:
    void frameShown(const QImage &frame);
    // Nothing could be shown: the sentence says why.
    void failed(const QString &message);

private:
    struct Frame;
    struct Shared;

    // The reader's thread: the file's loops, until the window thread holds them all or stop is set.
    static void readLoops(const std::shared_ptr<Shared> &shared, const QString &path, const QSize &box);
    void takeFrames();
    void showNext();

    std::shared_ptr<Shared> m_shared;
    QTimer *m_timer = nullptr;
    std::vector<Frame> m_kept; // the first loop's frames, while they fit
    qint64 m_keptBytes = 0;
    bool m_keeping = true;
    bool m_holdsAll = false;
    size_t m_replayAt = 0;
    int m_loopsLeft = 0; // of a replay from m_kept; -1 for ever
    bool m_due = true; // the frame shown has had its time: the next one may come
    int m_shown = 0;
    bool m_running = true;
};
