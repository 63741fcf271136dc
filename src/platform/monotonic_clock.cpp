/*
 * Reads CLOCK_MONOTONIC and sleeps against it; the object's now_ns and the free function share one
 * reading, so a deadline computed from either suits sleep_until_ns.
 */
#include "platform/monotonic_clock.h"

#include <sched.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

namespace halvex::platform {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

class SystemMonotonicClock final : public MonotonicClock {
public:
    std::int64_t now_ns() override { return monotonic_now_ns(); }

    bool sleep_until_ns(std::int64_t deadline_ns) override {
        // A negative deadline has already passed, and splitting it below could give a negative
        // tv_nsec, which clock_nanosleep refuses.
        if (deadline_ns < 0) return true;
        timespec ts{};
        // 1,500,000,000 ns splits into 1 s and 500,000,000 ns, which keeps tv_nsec below one
        // second.
        ts.tv_sec = static_cast<time_t>(deadline_ns / kNsPerSecond);
        ts.tv_nsec = static_cast<long>(deadline_ns % kNsPerSecond);
        for (;;) {
            // clock_nanosleep returns the error number itself rather than setting errno.
            const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
            if (rc == 0) return true;
            if (rc != EINTR) return false;  // a signal only interrupts; an absolute deadline resumes as is
        }
    }

    void sleep_for_ns(std::int64_t duration_ns) override {
        if (duration_ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(duration_ns));
    }

    void yield() override { sched_yield(); }
};

}  // namespace

MonotonicClock& system_monotonic_clock() {
    // Built on first use, which the language makes thread-safe; callers share this object and must
    // not delete it.
    static SystemMonotonicClock s_clock;
    return s_clock;
}

std::int64_t monotonic_now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

}  // namespace halvex::platform
