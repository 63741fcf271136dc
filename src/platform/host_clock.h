#pragma once
// The host's clocks as the machine sees them: local wall-clock date and time
// and a monotonic nanosecond counter. The cartridge clock reads them through
// this interface so tests can put a fake in its place.

#include <cstdint>

namespace halvex::platform {

struct LocalDateTime {
    int year = 1970;
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int weekday = 4;  // 0 = Sunday .. 6 = Saturday
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class HostClock {
public:
    virtual ~HostClock() = default;
    // The host's local wall-clock time, its own weekday included.
    virtual LocalDateTime local_now() const = 0;
    // A clock that never goes back, in nanoseconds from an arbitrary start.
    virtual std::int64_t monotonic_ns() const = 0;
};

// The process's real clocks (localtime and steady_clock).
const HostClock& system_host_clock();

}  // namespace halvex::platform
