#include "runtime/core/fatal_stop.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace halvex::runtime {

namespace {

struct Registration {
    FatalStopHook hook = nullptr;
    void* context = nullptr;
};

// A stop may come from the guest thread while the hook is being replaced by
// the session thread only at set-up or teardown; the flag keeps a second
// fatal condition raised inside the hook from running it again.
Registration s_registration;
std::atomic<bool> s_stopping{false};

}  // namespace

void set_fatal_stop_hook(FatalStopHook hook, void* context) {
    s_registration = Registration{hook, context};
    s_stopping.store(false);
}

void fatal_stop() {
    if (!s_stopping.exchange(true)) {
        const Registration r = s_registration;
        if (r.hook != nullptr) r.hook(r.context);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::abort();
}

}  // namespace halvex::runtime
