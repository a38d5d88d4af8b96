// The channel through which later starts reach the running Tarnwick, over a real socket: the
// listener runs on this thread's event loop, its peers on threads of their own (as other
// processes would be) or in a child process of another user.
#include "core/system/InstanceChannel.h"

#include "TempTree.h"
#include "core/navigation/OpenRequest.h"
#include "core/settings/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Delivery = InstanceChannel::Delivery;

struct Channel : ::testing::Test
{
    void SetUp() override
    {
        folder = tree.folder("runtime/tarnwick");
        AppPaths::setIndexFolderOverride(folder);
    }
    void TearDown() override { AppPaths::setIndexFolderOverride(QString()); }

    // What a start on another thread gets when it claims the channel with a request, while this
    // thread's loop serves the listener.
    Delivery claimElsewhere(const QByteArray &request, bool handOver = true, bool *listens = nullptr)
    {
        Delivery delivery = Delivery::NoneListening;
        bool gotChannel = false;
        QThread *start = QThread::create([&] {
            std::unique_ptr<InstanceChannel> channel = InstanceChannel::claim(request, handOver, &delivery);
            gotChannel = channel != nullptr;
        });
        start->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return start->isFinished(); }, 15000));
        start->wait();
        delete start;
        if (listens)
            *listens = gotChannel;
        return delivery;
    }
    static int connectTo(const QString &path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        memcpy(address.sun_path, native.constData(), size_t(native.size()) + 1);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    TempTree tree;
    QString folder;
};

TEST_F(Channel, TheListenerTakesWholeRequestsOnlyItsUserCanReach)
{
    Delivery delivery;
    std::unique_ptr<InstanceChannel> channel = InstanceChannel::claim(QByteArray(), true, &delivery);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(delivery, Delivery::NoneListening);
    EXPECT_EQ(channel->path(), folder + "/instance");
    EXPECT_EQ(InstanceChannel::current(), channel.get());
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(channel->path()).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0) << "the folder is the user's alone";
    channel->start();
    QSignalSpy requests(channel.get(), &InstanceChannel::requested);

    // A silent peer holds nobody up; a large request arrives whole.
    const int silent = connectTo(channel->path());
    ASSERT_GE(silent, 0);
    QList<OpenRequest::Target> many;
    for (int i = 0; i < 3000; ++i)
        many.append({ OpenRequest::Target::Kind::Path, QString("/srv/%1 报告 ").arg(i).repeated(20) });
    const QByteArray request = OpenRequest::encode(many, "token");
    EXPECT_EQ(claimElsewhere(request), Delivery::Delivered);
    QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 10000);
    EXPECT_EQ(requests.takeFirst().at(0).toByteArray(), request);
    ::close(silent);

    // Many peers that hold on cost a few descriptors, and a start still gets through.
    const auto openDescriptors
        = [] { return QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System).size(); };
    const qsizetype before = openDescriptors();
    std::vector<int> holding;
    QThread *peers = QThread::create([&] {
        for (int i = 0; i < 300; ++i)
            holding.push_back(connectTo(channel->path()));
    });
    peers->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return peers->isFinished(); }, 15000));
    peers->wait();
    delete peers;
    QTest::qWait(200);
    EXPECT_EQ(claimElsewhere(request), Delivery::Delivered);
    QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 10000);
    requests.clear();
    EXPECT_LT(openDescriptors() - before, 300 + 100) << "every peer kept";
    for (int fd : holding)
        ::close(fd);

    // A start with --new-window finds the listener and runs alone: it neither sends nor listens.
    bool listens = true;
    claimElsewhere(request, false, &listens);
    EXPECT_FALSE(listens);
    QTest::qWait(100);
    EXPECT_EQ(requests.count(), 0);

    // In the listening process itself, a request goes to its own listener.
    EXPECT_EQ(InstanceChannel::deliver("own"), Delivery::Delivered);
    QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 5000);
    EXPECT_EQ(requests.takeFirst().at(0).toByteArray(), "own");

    // More than a request may hold is dropped unanswered.
    EXPECT_EQ(claimElsewhere(QByteArray(OpenRequest::MaxBytes + 1, 'x')), Delivery::Failed);
    QTest::qWait(100);
    EXPECT_EQ(requests.count(), 0);

    // Gone with its listener; the next start listens in its place.
    channel.reset();
    EXPECT_FALSE(QFileInfo::exists(folder + "/instance"));
    EXPECT_EQ(InstanceChannel::current(), nullptr);
    bool nextListens = false;
    EXPECT_EQ(claimElsewhere("x", true, &nextListens), Delivery::NoneListening);
    EXPECT_TRUE(nextListens);
}

TEST_F(Channel, ALeftOverSocketIsReplacedAndAnEarlierListenerLeavesALaterOnesAlone)
{
    // What a killed program leaves: the file of a socket nobody listens on.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(folder + "/instance");
        memcpy(address.sun_path, native.constData(), size_t(native.size()) + 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    Delivery delivery;
    std::unique_ptr<InstanceChannel> first = InstanceChannel::claim("x", true, &delivery);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(delivery, Delivery::NoneListening);
    // A listener that stopped answering loses its name to a later start, which then keeps it.
    ASSERT_EQ(::unlink(QFile::encodeName(first->path()).constData()), 0);
    std::unique_ptr<InstanceChannel> second = InstanceChannel::claim("x", true, &delivery);
    ASSERT_NE(second, nullptr);
    first.reset();
    EXPECT_TRUE(QFileInfo::exists(folder + "/instance"));
    second->start();
    QSignalSpy requests(second.get(), &InstanceChannel::requested);
    EXPECT_EQ(claimElsewhere("to the second"), Delivery::Delivered);
    QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 10000);
}

TEST_F(Channel, APeerOfAnotherUserIsTurnedAway)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to be another user";
    Delivery delivery;
    std::unique_ptr<InstanceChannel> channel = InstanceChannel::claim(QByteArray(), true, &delivery);
    ASSERT_NE(channel, nullptr);
    channel->start();
    QSignalSpy requests(channel.get(), &InstanceChannel::requested);
    // Past the folder and the file's own mode, which keep every other user out: the listener
    // itself still asks who is there.
    ::chmod(QFile::encodeName(tree.root()).constData(), 0755);
    ::chmod(QFile::encodeName(tree.path("runtime")).constData(), 0755);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(channel->path()).constData(), 0777);
    const QByteArray path = QFile::encodeName(channel->path());
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(3);
        const char request[] = "TARNWICK-OPEN 1\ntoken 0\n\npath 2\n/x\n";
        (void)::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char answer = 0;
        ::_exit(::recv(fd, &answer, 1, 0) == 1 ? 4 : 0);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no other user; 3: could not connect; 4: was answered";
    QTest::qWait(100);
    EXPECT_EQ(requests.count(), 0);
}

} // namespace
