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

namespace {

InstanceChannel *g_current = nullptr;

constexpr char kAnswer = 'k';
// A peer that says nothing for this long is dropped: it holds no listener up.
constexpr int kPeerTimeoutMs = 10000;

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
    explicit StartLock(const QString &folder)
    {
        const QByteArray path = FileName::encode(folder + QStringLiteral("/instance.lock"));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
        }
    }
    ~StartLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    int m_fd = -1;
};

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
    struct stat st
    {
    };
    if (::lstat(FileName::encode(m_path).constData(), &st) == 0) {
        m_device = st.st_dev;
        m_inode = st.st_ino;
    }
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
    {
        StartLock lock(m_path.left(m_path.lastIndexOf(QLatin1Char('/'))));
        const QByteArray native = FileName::encode(m_path);
        struct stat st
        {
        };
        if (::lstat(native.constData(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
            ::unlink(native.constData());
        ::close(m_fd);
    }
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
    StartLock lock(folder);
    if (handOver) {
        *delivery = sendTo(path, request, 5000);
        if (*delivery == Delivery::Delivered)
            return nullptr;
    }
    // A listener that did not answer keeps the name; this window runs beside it, alone.
    if (*delivery == Delivery::Failed || (!handOver && sendTo(path, QByteArray(), 1000) != Delivery::NoneListening))
        return nullptr;
    const int fd = listenAt(path);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<InstanceChannel>(new InstanceChannel(fd, path));
}

InstanceChannel *InstanceChannel::current()
{
    return g_current;
}

void InstanceChannel::start()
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
