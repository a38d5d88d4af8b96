#pragma once

#include <QMetaObject>
#include <QObject>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define TARNWICK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARNWICK_THREAD_SANITIZER 1
#endif
#endif
#ifdef TARNWICK_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

// Runs f once on the thread of context (the user-interface thread for qApp), queued behind what
// that thread has to do already, as QMetaObject::invokeMethod does; nothing runs when context is
// gone by then. Every call handed from one thread to another goes through here.
//
// The call is made here and run there. Qt hands it over in its list of posted events, under a
// lock of its own that the thread sanitizer cannot see (Debian's Qt is not built for it), so that
// sanitizer takes every value the call carries for one written on one thread and read on another
// without order. The call's last move here releases, its first step there acquires, on the
// call's own address: the same order, said to the sanitizer, and nothing needs suppressing for
// it. (An atomic flag of the call's own would not do: its first write, the move, is plain.)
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
#ifdef TARNWICK_THREAD_SANITIZER
        __tsan_release(this);
#endif
    }
    // Qt frees the call where its last reference goes: on the receiver after the call ran, or on
    // the sender, whose reference may outlast the call, under Qt's own count, which the
    // sanitizer does not see either. The end of the call releases, the destruction acquires.
    ~HandedOver()
    {
#ifdef TARNWICK_THREAD_SANITIZER
        __tsan_acquire(this);
#endif
    }
    HandedOver(const HandedOver &) = delete;
    HandedOver &operator=(const HandedOver &) = delete;
    HandedOver &operator=(HandedOver &&) = delete;

    void operator()()
    {
#ifdef TARNWICK_THREAD_SANITIZER
        __tsan_acquire(this);
#endif
        m_f();
#ifdef TARNWICK_THREAD_SANITIZER
        __tsan_release(this);
#endif
    }

private:
    F m_f;
};

// The same order said for a queued signal whose receiver reads what the sender wrote before it
// emitted: the sender hands over at object (the emitter) before the signal, the receiver takes
// over from the same object first. Nothing outside the thread build.
inline void handOver([[maybe_unused]] const void *object)
{
#ifdef TARNWICK_THREAD_SANITIZER
    __tsan_release(const_cast<void *>(object));
#endif
}
inline void takeOver([[maybe_unused]] const void *object)
{
#ifdef TARNWICK_THREAD_SANITIZER
    __tsan_acquire(const_cast<void *>(object));
#endif
}

} // namespace PostedCall

template <typename F> bool postCall(QObject *context, F &&f)
{
    using Call = std::decay_t<F>;
    return QMetaObject::invokeMethod(
        context, PostedCall::HandedOver<Call>(Call(std::forward<F>(f))), Qt::QueuedConnection);
}
