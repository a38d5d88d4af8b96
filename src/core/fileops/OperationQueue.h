#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// File operations that write to one device take turns: an operation that needs a device an
// earlier one still uses waits until that one has ended, so two copies to one USB stick do not
// fight over it, while operations on other devices run beside them. A running operation can be
// paused (it waits between chunks, where the engine checks for a cancel) and resumed; a waiting
// one can be cancelled. Workers call enter(); windows call the rest. Thread-safe.
class OperationQueue final : public QObject
{
    Q_OBJECT
public:
    enum class State { Waiting, Running, Paused };
    struct Item
    {
        quint64 id = 0;
        QString label; // "复制 3 项到“USB”"
        QStringList devices;
        State state = State::Waiting;
    };

    // One operation's place, held by its worker for as long as it runs; leaving frees its devices.
    class Place
    {
    public:
        ~Place();
        Place(const Place &) = delete;
        Place &operator=(const Place &) = delete;
        // False when it was cancelled while it waited, or the program closes: do nothing then.
        bool admitted() const { return m_admitted; }
        quint64 id() const { return m_id; }

    private:
        friend class OperationQueue;
        Place(quint64 id, bool admitted)
            : m_id(id)
            , m_admitted(admitted)
        {
        }
        quint64 m_id;
        bool m_admitted;
    };

    static OperationQueue &instance();

    // Joins the queue and waits on the calling worker until no operation that joined before
    // uses one of devices. No devices: admitted at once.
    std::unique_ptr<Place> enter(const QString &label, const QStringList &devices);

    void pause(quint64 id);
    void resume(quint64 id);
    // A waiting operation leaves the queue without running.
    void cancel(quint64 id);

    std::vector<Item> items() const;
    // The waiting operations that share a device with id (the ones its window lists).
    std::vector<Item> waitingBehind(quint64 id) const;
    bool isPaused(quint64 id) const;

    // The operation the calling thread runs; 0 when none.
    static quint64 current();
    // Waits while the calling thread's operation is paused, until it is resumed or cancelled() says so.
    static void pausePoint(const std::function<bool()> &cancelled);

    // The devices an operation on these paths uses, each once (DeviceKey); touches the file system.
    static QStringList devicesOf(const QStringList &paths);

signals:
    // Something joined, started, paused, resumed or left; delivered to receivers on their threads.
    void changed();

private:
    OperationQueue() = default;
    void leave(quint64 id);

public:
    struct Shared; // the queue itself, shared by every thread
};
