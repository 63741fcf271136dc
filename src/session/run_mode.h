#pragma once
// Which kind of session the options ask for: a window session, a headless
// session with a frame limit, or a headless session of a number of steps.

#include <cstdint>
#include <optional>

#include "session/args.h"

namespace halvex {

// Settles the options (window, quiet, frames) and returns the step limit:
// none when the window or the frame limit ends the session, unless "--steps"
// names more steps than the default. Without any run option the session
// opens a window when windowing is available (quietly), else it runs one
// frame headless; "--no-window" alone runs one frame.
std::optional<std::int64_t> settle_run_mode(Args& args, bool windowing_available);

// Whether a window session presents its frames from inside the running guest
// code: unless HALVEX_PRESENT_IN_PLACE starts with '0' (unset is on), and
// never while the widescreen sidecar runs, whose cache must be filled
// between the guest's frames, before a frame is presented.
bool present_in_place_wanted(bool window, bool widescreen_sidecar);

}  // namespace halvex
