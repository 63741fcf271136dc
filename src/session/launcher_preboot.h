#pragma once
// The game-side launcher entry, called by `main` before the pre-run
// validation. Until the launcher exists it shows nothing: it takes
// "--launcher" and "--no-launcher" out of the arguments (the session's
// command line does not know them) and lets the run go on.

#include <string>
#include <vector>

#include "session/run_options.h"

// Non-zero: the player quit in the launcher (the process then ends with 0);
// zero: go on with `args` as they now stand.
int game_launcher_preboot(std::vector<std::string>& args, const halvex::RunOptions& options);
