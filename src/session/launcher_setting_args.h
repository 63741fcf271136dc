#pragma once
// The launcher's display, sound and view choices as the game's command-line
// options, appended after the hand-off (or on a start that skips the
// launcher by its saved setting).

#include <string>
#include <vector>

#include "launcher/seam/seam_config.h"
#include "session/run_options.h"

namespace halvex_seam {

// Appends, each option and value its own element: "--scale N", "--volume N",
// "--sample-rate HZ", "--linear-filter 0|1", "--sharp-filter 0|1" and "--affine-filter 0|1" for a
// title that offers them, "--screen NAME", "--fullscreen" for either
// fullscreen mode, "--gyro-sensitivity X.XXXXXX" for a gyro title, then the
// view width the title's capabilities and the choices give ("--resize-view"
// and/or "--view-width N", never a width of 240 or less). Never removes or
// changes an element. `config.screen` must be 0..4 and the title's defaults
// already stand in for the "-1" markers.
void seam_append_setting_args(std::vector<std::string>& args, const SeamConfig& config,
                              const halvex::RunOptions& options);

}  // namespace halvex_seam

namespace halvex {

// The launcher's setting options for one start, less those the player gave
// on the command line (args[1] up to `given_end`): an option typed for this
// start wins over the saved setting for the same thing ("--scale 4" over the
// launcher's scale; "--fullscreen" and "--fullscreen=N" count as one option,
// "--view-width" and "--widescreen" as another). The saved settings
// themselves are not changed.
void append_launcher_setting_args(std::vector<std::string>& args, std::size_t given_end,
                                  const halvex_seam::SeamConfig& config, const RunOptions& options);

}  // namespace halvex
