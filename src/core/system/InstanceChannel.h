#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

// The one Tarnwick a user runs takes what later starts and other programs ask it to show,
// through a local socket in the user's private runtime folder (the index folder, 0700). The
// system names the user of every peer, and a peer of another user is turned away. A request
// is OpenRequest's bytes; the listener answers each one it took, so the sender knows it may end.
class InstanceChannel final : public QObject
{
    Q_OBJECT
public:
    enum class Delivery {
        Delivered, // the listener took it
        NoneListening, // no program listens: start one
        Failed, // a listener is there but did not take it in time
    };

    ~InstanceChannel() override;

    // The socket's path for the runtime folder given (empty: AppPaths::indexFolder()).
    static QString socketPath(const QString &folder = QString());

    // Hands the request to the listening program, waiting at most timeoutMs for its answer (a
    // listener answers as soon as its loop reads, at once; only a hung one makes the caller wait).
    // In the listening process itself the request goes to its own listener, without the socket.
    static Delivery deliver(const QByteArray &request, int timeoutMs = 2000);

    // What a start does, under a lock that lets simultaneous starts take turns: when handOver is
    // set and a program listens, the request goes to it (*delivery says whether it took it) and
    // nothing is returned; otherwise this process listens from now on and gets the channel. A
    // channel that cannot be made (no private folder, a socket that will not bind) is nothing,
    // and the program runs alone.
    static std::unique_ptr<InstanceChannel> claim(const QByteArray &request, bool handOver, Delivery *delivery);

    // For a window started beside the listening one (--new-window, or one that did not answer):
    // once started, it listens as soon as no other program does (the listener closed or was
    // killed), so later starts always find a running window while one is left.
    static std::unique_ptr<InstanceChannel> standBy();
    bool listening() const { return m_fd >= 0; }

    // The channel this process listens on, if any.
    static InstanceChannel *current();

    // Takes requests from now on (a stand-by channel once it listens); needs the application's event loop.
    void start();
    QString path() const { return m_path; }

signals:
    // A whole request, on the thread that called start().
    void requested(const QByteArray &request);

private:
    InstanceChannel(int listeningFd, const QString &path);
    void becomeListener(int fd);
    void listen();
    void takeOverIfFree();
    void acceptPeers();
    struct Peer;
    void readFrom(Peer *peer);
    void dropPeer(Peer *peer);

    int m_fd = -1;
    int m_ownerFd = -1; // the lock that tells the programs beside this one that it listens
    int m_standbyFd = -1; // held shared while this one stands by
    QString m_path;
    // The socket file this listener made, known by its identity, so a close removes no other's.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    std::vector<std::unique_ptr<Peer>> m_peers;
};
