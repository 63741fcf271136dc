/*
 * Waits for a deadline in two stages and, separately, adjusts the calling thread's timer slack, so
 * raise and restore must run on the same thread.
 */
#include "platform/precise_sleep.h"

#include <sys/prctl.h>

namespace halvex::platform {

void precise_sleep_until(MonotonicClock& clock, std::int64_t deadline_ns, std::int64_t spin_margin_ns) {
    const std::int64_t now = clock.now_ns();
    if (now >= deadline_ns) return;
    const std::int64_t wake = deadline_ns - (spin_margin_ns > 0 ? spin_margin_ns : 0);
    // With now at 4 ms, the deadline at 10 ms and a 1 ms margin, the timer sleeps until 9 ms.
    if (wake > now && !clock.sleep_until_ns(wake)) clock.sleep_for_ns(wake - clock.now_ns());
    while (clock.now_ns() < deadline_ns) clock.yield();
}

bool TimerResolution::raise() {
    // A second raise would otherwise record 1 ns as the slack to put back.
    if (raised_) return true;
    const int previous = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    if (previous < 0) return false;
    if (prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) != 0) return false;
    previous_slack_ns_ = static_cast<unsigned long>(previous);
    raised_ = true;
    return true;
}

void TimerResolution::restore() {
    if (!raised_) return;
    prctl(PR_SET_TIMERSLACK, previous_slack_ns_, 0, 0, 0);
    raised_ = false;
}

}  // namespace halvex::platform
