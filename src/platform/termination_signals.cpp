#include "platform/termination_signals.h"

#include <signal.h>

#include <atomic>

namespace halvex::platform {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Lock-free, so the handler may write it.
std::atomic<int> s_requested{0};
struct sigaction s_previous[sizeof kSignals / sizeof kSignals[0]];

void note_signal(int signal_number) {
    int none = 0;
    s_requested.compare_exchange_strong(none, signal_number);
}

}  // namespace

TerminationSignals::TerminationSignals() {
    static_assert(std::atomic<int>::is_always_lock_free);
    s_requested.store(0);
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
}

int termination_requested() {
    return s_requested.load(std::memory_order_relaxed);
}

}  // namespace halvex::platform
