/*
 * Holds one absolute deadline and steps it by a fixed period after a sleep, so a small oversleep
 * shortens the next wait instead of adding up.
 */
#include "host/frame_pacer.h"

namespace halvex {

namespace {
constexpr std::int64_t kDefaultPeriodNs = 16'742'706;  // 1e9 / guest frame rate, rounded
constexpr std::int64_t kLateReanchorNs = 1'500'000;

std::int64_t period_for(double fps) {
    // Written as a negation so that NaN, like zero and negatives, selects the default.
    if (!(fps > 0.0)) return kDefaultPeriodNs;
    return static_cast<std::int64_t>(1e9 / fps + 0.5);
}
}  // namespace

FramePacer::FramePacer(double fps, platform::MonotonicClock& clock)
    : period_ns_(period_for(fps)), next_deadline_ns_(0), clock_(&clock) {
    resolution_.raise();
    next_deadline_ns_ = clock_->now_ns() + period_ns_;
}

FramePacer::~FramePacer() {
    resolution_.restore();
}

void FramePacer::reset() {
    next_deadline_ns_ = clock_->now_ns() + period_ns_;
}

void FramePacer::wait_for_next_frame() {
    std::int64_t now = clock_->now_ns();
    if (turbo_) {
        next_deadline_ns_ = now;
        return;
    }
    if (now > next_deadline_ns_ + period_ns_) {
        next_deadline_ns_ = now + period_ns_;
        return;
    }
    platform::precise_sleep_until(*clock_, next_deadline_ns_);
    now = clock_->now_ns();
    // Waking 1 ms late keeps the old grid; waking 2 ms late starts a new one from now.
    next_deadline_ns_ =
        now - next_deadline_ns_ > kLateReanchorNs ? now + period_ns_ : next_deadline_ns_ + period_ns_;
}

}  // namespace halvex
