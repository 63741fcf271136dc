/*
 * Prints the time between labelled calls. The first call reads the environment and fixes the
 * answer in s_state, so later calls cost one comparison when timing is off.
 */
#include "launcher/boot_timing.h"

#include <chrono>
#include <cstdio>

#include "platform/env_catalogue.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class State { kUndecided, kOff, kOn };

State s_state = State::kUndecided;
Clock::time_point s_first;
Clock::time_point s_previous;

bool switched_on() {
    using halvex::platform::Env;
    const char* v = halvex::platform::env_text(Env::kPsxLauncherBootTiming);
    // An empty first variable falls through to the second, but a first variable of "0" is an
    // answer and keeps timing off whatever the second says.
    if (v == nullptr || v[0] == '\0') v = halvex::platform::env_text(Env::kLauncherBootTiming);
    return v != nullptr && v[0] != '\0' && v[0] != '0';
}

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

namespace halvex::launcher {

void boot_timing_reset() {
    s_state = State::kUndecided;
}

}  // namespace halvex::launcher

extern "C" void launcher_boot_timing_mark(const char* label) {
    if (s_state == State::kUndecided) {
        s_state = switched_on() ? State::kOn : State::kOff;
        s_first = s_previous = Clock::now();
    }
    if (s_state == State::kOff) return;
    const Clock::time_point now = Clock::now();
    std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", ms_between(s_previous, now),
                 ms_between(s_first, now), label != nullptr && label[0] != '\0' ? label : "?");
    std::fflush(stderr);
    // Uses the time taken before printing, so the cost of the print and flush counts towards the
    // next interval.
    s_previous = now;
}
