#include "core/system/InstanceChannel.h"

#include "core/namespace/FileName.h"
#include "core/navigation/OpenRequest.h"
#include "core/settings/AppPaths.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

InstanceChannel *g_current = nullptr;

constexpr char kAnswer = 'k';
// A peer that says nothing for this long is dropped: it holds no listener up.
constexpr int kPeerTimeoutMs = 10000;
constexpr int kTakeOverMs = 200;
constexpr std::size_t kMaxPeers = 32;

struct Fd
{
    int fd = -1;
    explicit Fd(int f = -1)
        : fd(f)
    {
    }
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

// An address for the socket. A path too long for sun_path is reached through the folder's
// descriptor (/proc/self/fd/N/name), which names the same file.
struct Address
{
    sockaddr_un address {};
    socklen_t length = 0;
    Fd folder;
};

bool addressOf(const QString &path, Address *out)
{
    QByteArray native = FileName::encode(path);
    out->address.sun_family = AF_UNIX;
    if (native.size() >= qsizetype(sizeof(out->address.sun_path))) {
        const qsizetype slash = native.lastIndexOf('/');
        out->folder.fd = ::open(native.left(slash).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (out->folder.fd < 0)
            return false;
        native = "/proc/self/fd/" + QByteArray::number(out->folder.fd) + native.mid(slash);
        if (native.size() >= qsizetype(sizeof(out->address.sun_path)))
            return false;
    }
    memcpy(out->address.sun_path, native.constData(), size_t(native.size()) + 1);
    out->length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(native.size()) + 1);
    return true;
}

bool sameUser(int fd)
{
    ucred peer {};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd p { fd, events, 0 };
        const int left = int(std::max<qint64>(0, deadline.remainingTime()));
        const int n = ::poll(&p, 1, left);
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

InstanceChannel::Delivery sendTo(const QString &path, const QByteArray &request, int timeoutMs)
{
    Address address;
    if (!addressOf(path, &address))
        return InstanceChannel::Delivery::NoneListening;
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.fd < 0)
        return InstanceChannel::Delivery::NoneListening;
    const QDeadlineTimer deadline(timeoutMs);
    if (::connect(fd.fd, reinterpret_cast<const sockaddr *>(&address.address), address.length) != 0) {
        // A listener whose queue is full is there; anything else means none is.
        if (errno != EAGAIN && errno != EINPROGRESS)
            return InstanceChannel::Delivery::NoneListening;
        if (!waitFor(fd.fd, POLLOUT, deadline))
            return InstanceChannel::Delivery::Failed;
    }
    // The socket lies in a folder only this user may enter; the peer is checked all the same.
    if (!sameUser(fd.fd))
        return InstanceChannel::Delivery::Failed;
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd.fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!waitFor(fd.fd, POLLOUT, deadline))
                return InstanceChannel::Delivery::Failed;
        } else {
            return InstanceChannel::Delivery::Failed;
        }
    }
    ::shutdown(fd.fd, SHUT_WR);
    for (;;) {
        if (!waitFor(fd.fd, POLLIN, deadline))
            return InstanceChannel::Delivery::Failed;
        char answer = 0;
        const ssize_t n = ::recv(fd.fd, &answer, 1, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return n == 1 && answer == kAnswer ? InstanceChannel::Delivery::Delivered : InstanceChannel::Delivery::Failed;
    }
}

// Binds and listens at path; a socket file left by a program that ended without removing it
// (no one answers there) is replaced. Called under the start lock only.
int listenAt(const QString &path)
{
    Address address;
    if (!addressOf(path, &address))
        return -1;
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.fd < 0)
        return -1;
    const mode_t mask = ::umask(0177);
    int bound = ::bind(fd.fd, reinterpret_cast<const sockaddr *>(&address.address), address.length);
    if (bound != 0 && errno == EADDRINUSE) {
        struct stat st
        {
        };
        if (::lstat(FileName::encode(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode)
            && ::unlink(FileName::encode(path).constData()) == 0)
            bound = ::bind(fd.fd, reinterpret_cast<const sockaddr *>(&address.address), address.length);
    }
    ::umask(mask);
    if (bound != 0 || ::listen(fd.fd, 64) != 0)
        return -1;
    return fd.release();
}

// Held while a start looks for a listener and, finding none, becomes it.
class StartLock
{
public:
    explicit StartLock(const QString &folder, bool wait = true)
    {
        const QByteArray path = FileName::encode(folder + QStringLiteral("/instance.lock"));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0) {
            int taken;
            while ((taken = ::flock(m_fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
            m_held = taken == 0;
        }
    }
    bool held() const { return m_held; }
    ~StartLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    int m_fd = -1;
    bool m_held = false;
};

// Held by the listener for as long as it listens, so that the programs beside it see it go
// (closed, or killed: the system drops the lock) and one of them listens in its place.
int takeOwnerLock(const QString &folder)
{
    const QByteArray path = FileName::encode(folder + QStringLiteral("/instance.owner"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Held shared by every window that stands by: a start that finds no listener while one stands
// by gives it a moment to take over instead of opening a window of its own.
int lockFile(const QString &folder, const char *name, int operation)
{
    const QByteArray path = FileName::encode(folder + QLatin1Char('/') + QLatin1String(name));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && ::flock(fd, operation | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool someoneStandsBy(const QString &folder)
{
    const int fd = lockFile(folder, "instance.standby", LOCK_EX);
    if (fd < 0)
        return errno == EWOULDBLOCK;
    ::close(fd);
    return false;
}

QString folderOf(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')));
}

} // namespace

struct InstanceChannel::Peer
{
    int fd = -1;
    QByteArray received;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> timeout;
    ~Peer()
    {
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

InstanceChannel::InstanceChannel(int listeningFd, const QString &path)
    : m_fd(listeningFd)
    , m_path(path)
{
    if (m_fd >= 0)
        becomeListener(m_fd);
}

void InstanceChannel::becomeListener(int fd)
{
    m_fd = fd;
    struct stat st
    {
    };
    if (::lstat(FileName::encode(m_path).constData(), &st) == 0) {
        m_device = st.st_dev;
        m_inode = st.st_ino;
    }
    if (m_ownerFd < 0)
        m_ownerFd = takeOwnerLock(folderOf(m_path));
    g_current = this;
}

InstanceChannel::~InstanceChannel()
{
    if (g_current == this)
        g_current = nullptr;
    for (const std::unique_ptr<Peer> &peer : m_peers)
        peer->notifier->setEnabled(false);
    m_peers.clear();
    // The name goes with the listener, unless a later one has taken it since (this one
    // stopped answering, and a start replaced the file as left over).
    if (m_fd >= 0) {
        StartLock lock(folderOf(m_path));
        const QByteArray native = FileName::encode(m_path);
        struct stat st
        {
        };
        if (::lstat(native.constData(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
            ::unlink(native.constData());
        ::close(m_fd);
    }
    if (m_ownerFd >= 0)
        ::close(m_ownerFd); // a program beside this one takes over
    if (m_standbyFd >= 0)
        ::close(m_standbyFd);
}

std::unique_ptr<InstanceChannel> InstanceChannel::standBy()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return nullptr;
    auto channel = std::unique_ptr<InstanceChannel>(new InstanceChannel(-1, path));
    channel->m_standbyFd = lockFile(folderOf(path), "instance.standby", LOCK_SH);
    return channel;
}

void InstanceChannel::takeOverIfFree()
{
    if (m_ownerFd >= 0 && m_fd >= 0)
        return;
    const int owner = m_ownerFd >= 0 ? m_ownerFd : takeOwnerLock(folderOf(m_path));
    if (owner < 0)
        return;
    if (m_fd >= 0) {
        m_ownerFd = owner; // a listener that found the lock held by one that stopped answering
        return;
    }
    // A start that holds the start lock is becoming the listener, or handing over to one: the
    // window does not wait for it, and tries again later.
    StartLock lock(folderOf(m_path), false);
    // One that listens without the lock (it replaced a listener that stopped answering) keeps
    // the name; the lock is let go, to be tried again.
    if (!lock.held() || sendTo(m_path, QByteArray(), 200) != Delivery::NoneListening) {
        ::close(owner);
        return;
    }
    const int fd = listenAt(m_path);
    if (fd < 0) {
        ::close(owner);
        return;
    }
    m_ownerFd = owner;
    becomeListener(fd);
    listen();
    if (m_standbyFd >= 0)
        ::close(std::exchange(m_standbyFd, -1));
}

QString InstanceChannel::socketPath(const QString &folder)
{
    const QString base = folder.isEmpty() ? AppPaths::indexFolder() : folder;
    return base.isEmpty() ? QString() : base + QStringLiteral("/instance");
}

InstanceChannel::Delivery InstanceChannel::deliver(const QByteArray &request, int timeoutMs)
{
    if (g_current) {
        QPointer<InstanceChannel> channel(g_current);
        QMetaObject::invokeMethod(
            g_current,
            [channel, request] {
                if (channel)
                    emit channel->requested(request);
            },
            Qt::QueuedConnection);
        return Delivery::Delivered;
    }
    const QString path = socketPath();
    if (path.isEmpty())
        return Delivery::NoneListening;
    return sendTo(path, request, timeoutMs);
}

std::unique_ptr<InstanceChannel> InstanceChannel::claim(const QByteArray &request, bool handOver, Delivery *delivery)
{
    *delivery = Delivery::NoneListening;
    const QString folder = AppPaths::indexFolder();
    if (folder.isEmpty())
        return nullptr;
    const QString path = socketPath(folder);
    // A window that stands by takes over within a few tenths of a second of the listener's end
    // (a busy machine may hold it longer: up to 10 s is waited for it).
    for (int attempt = 0;; ++attempt) {
        {
            StartLock lock(folder);
            if (handOver) {
                *delivery = sendTo(path, request, 5000);
                if (*delivery == Delivery::Delivered)
                    return nullptr;
            }
            // A listener that did not answer keeps the name; this window runs beside it.
            if (*delivery == Delivery::Failed
                || (!handOver && sendTo(path, QByteArray(), 1000) != Delivery::NoneListening))
                return nullptr;
            if (!handOver || attempt >= 100 || !someoneStandsBy(folder)) {
                const int fd = listenAt(path);
                if (fd < 0)
                    return nullptr;
                return std::unique_ptr<InstanceChannel>(new InstanceChannel(fd, path));
            }
        }
        // Waited for without the start lock: the window that stands by takes it to listen.
        ::usleep(100 * 1000);
    }
}

InstanceChannel *InstanceChannel::current()
{
    return g_current;
}

void InstanceChannel::start()
{
    if (m_fd >= 0)
        listen();
    // A try of a lock that does not wait: nothing the window would feel.
    auto *watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, &InstanceChannel::takeOverIfFree);
    watch->start(kTakeOverMs);
}

void InstanceChannel::listen()
{
    auto *notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &InstanceChannel::acceptPeers);
}

void InstanceChannel::acceptPeers()
{
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (!sameUser(fd)) {
            ::close(fd);
            continue;
        }
        // A start sends its request at once; peers that hold on take no more than a few
        // descriptors, the oldest dropped for a new one.
        if (m_peers.size() >= kMaxPeers)
            dropPeer(m_peers.front().get());
        auto peer = std::make_unique<Peer>();
        peer->fd = fd;
        Peer *raw = peer.get();
        peer->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(peer->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { readFrom(raw); });
        peer->timeout = std::make_unique<QTimer>();
        peer->timeout->setSingleShot(true);
        connect(peer->timeout.get(), &QTimer::timeout, this, [this, raw] { dropPeer(raw); });
        peer->timeout->start(kPeerTimeoutMs);
        m_peers.push_back(std::move(peer));
    }
}

void InstanceChannel::readFrom(Peer *peer)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(peer->fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (peer->received.size() + n > OpenRequest::MaxBytes) {
                dropPeer(peer);
                return;
            }
            peer->received.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        break; // the end of the request, or an error
    }
    const QByteArray request = std::move(peer->received);
    // An empty request only asks whether someone listens.
    const char answer = kAnswer;
    (void)::send(peer->fd, &answer, 1, MSG_NOSIGNAL);
    dropPeer(peer);
    if (!request.isEmpty())
        emit requested(request);
}

void InstanceChannel::dropPeer(Peer *peer)
{
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        if (it->get() == peer) {
            // Its notifier or timer may be the caller: deleted once control is back in the loop.
            peer->notifier->setEnabled(false);
            peer->notifier.release()->deleteLater();
            peer->timeout->stop();
            peer->timeout.release()->deleteLater();
            m_peers.erase(it);
            return;
        }
    }
}
