#include "core/system/WorkerThreads.h"

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace WorkerThreads {

void lowerPriority()
{
    // A thread's own nice value; raising it needs no privilege, lowering it again would.
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    const auto self = id_t(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, self, 5);
}

FileIdentity FileIdentity::current()
{
    // An id that can be no one's changes nothing and answers the one in force.
    return { unsigned(::setfsuid(uid_t(-1))), unsigned(::setfsgid(gid_t(-1))) };
}

void FileIdentity::apply() const
{
    if (unsigned(::setfsgid(gid_t(-1))) != group)
        ::setfsgid(gid_t(group));
    if (unsigned(::setfsuid(uid_t(-1))) != user)
        ::setfsuid(uid_t(user));
}

} // namespace WorkerThreads
