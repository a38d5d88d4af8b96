#pragma once

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <type_traits>
#include <utility>

// Runs f once on the thread of context (the user-interface thread for qApp), queued behind what
// that thread has to do already, as QMetaObject::invokeMethod does; nothing runs when context is
// gone by then. Every call handed from one thread to another goes through here.
//
// The call is made here and run there. Qt hands it over in its list of posted events, under a
// lock of its own that the thread sanitizer cannot see (Debian's Qt is not built for it), so that
// sanitizer takes every value the call carries for one written on one thread and read on another
// without order. The call's last move here releases, its first step there acquires: the same
// order, said in terms the sanitizer sees, and nothing needs suppressing for it.
namespace PostedCall {

template <typename F> class HandedOver
{
public:
    explicit HandedOver(F &&f)
        : m_f(std::move(f))
    {
    }
    HandedOver(HandedOver &&other) noexcept
        : m_f(std::move(other.m_f))
    {
        m_handedOver.store(true, std::memory_order_release);
    }
    HandedOver(const HandedOver &) = delete;
    HandedOver &operator=(const HandedOver &) = delete;
    HandedOver &operator=(HandedOver &&) = delete;

    void operator()()
    {
        (void)m_handedOver.load(std::memory_order_acquire);
        m_f();
    }

private:
    F m_f;
    std::atomic<bool> m_handedOver { false };
};

} // namespace PostedCall

template <typename F> bool postCall(QObject *context, F &&f)
{
    using Call = std::decay_t<F>;
    return QMetaObject::invokeMethod(
        context, PostedCall::HandedOver<Call>(Call(std::forward<F>(f))), Qt::QueuedConnection);
}
