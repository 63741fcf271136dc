/*
 * Supplies the real clocks behind HostClock, through one stateless object that all callers share.
 */
#include "platform/host_clock.h"

#include <chrono>
#include <ctime>

namespace halvex::platform {
namespace {

class SystemHostClock final : public HostClock {
public:
    LocalDateTime local_now() const override {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        LocalDateTime out;
        // A failed conversion returns the defaults of LocalDateTime: Thursday, 1 January 1970,
        // midnight.
        if (localtime_r(&t, &tm) == nullptr) return out;
        // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1; its weekday
        // already matches.
        out.year = tm.tm_year + 1900;
        out.month = tm.tm_mon + 1;
        out.day = tm.tm_mday;
        out.weekday = tm.tm_wday;
        out.hour = tm.tm_hour;
        out.minute = tm.tm_min;
        // A leap second (60) is shown as the last second of its minute.
        out.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
        return out;
    }

    std::int64_t monotonic_ns() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

const HostClock& system_host_clock() {
    static const SystemHostClock s_clock;
    return s_clock;
}

}  // namespace halvex::platform
