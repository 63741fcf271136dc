/*
 * Runs a callable on a thread with a 16 MiB stack, forwarding the result.
 */
#include "runtime/core/guest_thread.h"

#include "platform/stack_thread.h"

namespace halvex::runtime {

bool run_on_guest_stack(std::function<void()> body) {
    return platform::run_with_stack(kGuestStackBytes, std::move(body));
}

}  // namespace halvex::runtime
