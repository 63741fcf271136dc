#include "session/run_mode.h"

#include "platform/env_catalogue.h"

namespace halvex {

namespace {

// A step limit at or below the default counts as none where a frame limit or
// the window ends the session.
constexpr std::int32_t kDefaultStepLimit = 16;

}  // namespace

std::optional<std::int64_t> settle_run_mode(Args& args, bool windowing_available) {
    if (!args.steps_given && !args.frames_given && args.tcp_port <= 0) {
        if (args.window_given) {
            if (!args.window) {
                args.frames = 1;
                args.frames_given = true;
            }
        } else if (windowing_available) {
            args.quiet = true;
            args.window = true;
        } else {
            args.frames = 1;
            args.frames_given = true;
        }
    }
    // A long window or frame-limited session must not stop at an arbitrary
    // step count: only an explicit "--steps" above the default limits it.
    const bool ended_otherwise = args.window || args.frames >= 0 || args.tcp_port > 0;
    if (!ended_otherwise) return args.steps;
    if (args.steps_given && args.steps > kDefaultStepLimit) return args.steps;
    return std::nullopt;
}

bool present_in_place_wanted(bool window, bool widescreen_sidecar) {
    return window && !widescreen_sidecar && platform::env_on(platform::Env::kPresentInPlace);
}

}  // namespace halvex
