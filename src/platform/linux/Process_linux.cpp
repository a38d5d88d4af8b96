/*
 * Thin wrappers over system and loader calls for the running process: user identity, working
 * folder, descriptor limit, termination signals and graphics drivers. Signals reach normal code
 * through a socket pair: the handler writes a byte to one end, terminationSignals() returns the
 * other end for the caller to watch, and drainTerminationSignals() empties it.
 * terminationSignals() has to run first, because it creates the pair.
 */
#include "core/system/Process.h"

#include "core/namespace/FileName.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

int g_signalPipe[2] = { -1, -1 };

// Runs in signal context, where only async-signal-safe calls such as write() are allowed.
void onSignal(int)
{
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

int listDriver(struct dl_phdr_info *info, size_t, void *names)
{
    if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
        static_cast<std::vector<std::string> *>(names)->emplace_back(info->dlpi_name);
    return 0;
}

} // namespace

namespace Process {

bool isSuperUser()
{
    return ::geteuid() == 0;
}

QString currentFolder()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? FileName::decode(QByteArray(buffer)) : QString();
}

bool setCurrentFolder(const QString &path)
{
    return ::chdir(FileName::encode(path).constData()) == 0;
}

int terminationSignals()
{
    // A later call keeps the existing pair and just installs the handlers again.
    if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return -1;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(sig, &action, nullptr);
    return g_signalPipe[0];
}

void drainTerminationSignals()
{
    char bytes[64];
    [[maybe_unused]] ssize_t n = ::recv(g_signalPipe[0], bytes, sizeof bytes, MSG_DONTWAIT);
}

int openFileLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1 << 20;
    return int(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
}

void keepGraphicsDriversLoaded()
{
    // Opened after the walk over the loaded objects, not inside it: the walk holds the loader's
    // lock, which a thread that is loading a library meanwhile holds the other way round.
    std::vector<std::string> names;
    dl_iterate_phdr(listDriver, &names);
    // RTLD_NOLOAD loads nothing new: the call only marks a driver already in memory with
    // RTLD_NODELETE, so a later dlclose() does not unmap it.
    for (const std::string &name : names)
        ::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace Process
