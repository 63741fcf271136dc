#pragma once
// The session driver: one run of the game from the final argument list to
// the exit status. Options ("game.toml", its region overlays, the command
// line), the BIOS and the ROM found and verified, the machine built and
// attached to the runtime, then the window or headless loop (session_loop.h)
// and the exit sequence: captures, the final save flush, the final picture,
// the summary lines and the exit reports.
//
// Guest code runs as nested host calls, so the session runs on a thread of
// its own with a large stack (kGuestThreadStackBytes); the calling thread
// waits for it.

#include <cstddef>

#include "session/run_options.h"

namespace halvex {

// The stack of the thread the session (and with it the guest) runs on.
inline constexpr std::size_t kGuestThreadStackBytes = std::size_t{64} << 20;

// RunGameFn (session/game_entry.h). 0 after a normal end; 1 when set-up
// fails, when the final save flush or a requested state dump fails.
int run_game(int argc, char** argv, const RunOptions& options);

}  // namespace halvex
