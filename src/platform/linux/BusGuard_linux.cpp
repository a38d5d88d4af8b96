/*
 * Turns a SIGBUS raised while a callback runs into a false return from run(), by jumping from the
 * signal handler back into run()'s frame. The jump target is kept per thread; a signal on a thread
 * without one goes to the earlier handler or ends the process.
 */
#include "core/system/BusGuard.h"

#include <csetjmp>
#include <csignal>
#include <mutex>

namespace {

thread_local sigjmp_buf *t_jump = nullptr;
struct sigaction g_previous;

void onBus(int signal, siginfo_t *info, void *context)
{
    if (t_jump)
        siglongjmp(*t_jump, 1);
    // Not ours: whoever handled it before, or the default end of the process.
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void install()
{
    struct sigaction action = {};
    action.sa_sigaction = onBus;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previous);
}

} // namespace

namespace BusGuard {

bool run(const std::function<void()> &read)
{
    static std::once_flag once;
    std::call_once(once, install);
    sigjmp_buf jump;
    // Nested runs put the outer target back on both ways out, so a later fault lands in the run
    // that still encloses it.
    sigjmp_buf *outer = t_jump;
    if (sigsetjmp(jump, 1) != 0) {
        t_jump = outer;
        return false;
    }
    t_jump = &jump;
    // A fault leaves read by a jump that unwinds nothing, so read must hold no object that relies
    // on its destructor.
    read();
    t_jump = outer;
    return true;
}

} // namespace BusGuard
