/*
 * Turns SIGINT, SIGTERM and SIGHUP into a number that the program polls, with an optional callback
 * run inside the handler. The constructor fills the file-wide atomics and then installs the
 * handler, and the destructor puts the old actions back before clearing the callback. State is
 * shared by the whole process, so one object may live at a time.
 */
#include "platform/termination_signals.h"

#include <signal.h>

#include <atomic>

namespace halvex::platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Lock-free, so the handler may write and read them.
std::atomic<int> s_requested{0};
std::atomic<TerminationSignals::Notify> s_notify{nullptr};
std::atomic<void*> s_notify_context{nullptr};
struct sigaction s_previous[sizeof kSignals / sizeof kSignals[0]];

void note_signal(int signal_number) {
    // The exchange succeeds only from 0, so the first signal is kept: SIGINT followed by SIGTERM
    // still reads as SIGINT.
    int none = 0;
    s_requested.compare_exchange_strong(none, signal_number);
    if (const TerminationSignals::Notify notify = s_notify.load()) notify(s_notify_context.load());
}

void nothing(int) {}

}  // namespace

TerminationSignals::TerminationSignals(Notify on_request, void* context) {
    static_assert(std::atomic<int>::is_always_lock_free);
    static_assert(std::atomic<Notify>::is_always_lock_free);
    static_assert(std::atomic<void*>::is_always_lock_free);
    s_requested.store(0);
    // The context is stored before the callback, and both before the handler is installed, so a
    // signal never pairs the new callback with an old context.
    s_notify_context.store(context);
    s_notify.store(on_request);
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &action, &s_previous[i]);
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &s_previous[i], nullptr);
    s_notify.store(nullptr);
    s_notify_context.store(nullptr);
}

int termination_requested() {
    return s_requested.load(std::memory_order_relaxed);
}

void survive_failed_writes() {
    struct sigaction action {};
    action.sa_handler = nothing;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace halvex::platform
