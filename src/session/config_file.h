#pragma once
// The session's configuration file (a small subset of TOML) and the region
// overlay files it selects from the "config" folder beside it.
//
// Failures return false with the message in *err; nothing already applied is
// rolled back.

#include <filesystem>
#include <string>

#include "session/args.h"

namespace halvex {

// Picks the configuration file from the arguments (element 0 is the program):
// the value after "--config", or the last positional argument; the values of
// options that take one are passed over. Leaves config_path alone when neither
// is there; config_named tells whether one was.
void prescan_config_path(int argc, char** argv, Args* args);

// Applies the file named by config_path and its region overlays. A missing
// file is no error: nothing is read (a file the player named gets one line on
// standard error that says the defaults are used).
bool load_config(Args* args, std::string* err);

// Applies one file. `region_out` receives [game] default_region; null for an
// overlay file, whose default_region is ignored.
bool apply_toml_file(const std::filesystem::path& file, Args* args, std::string* region_out,
                     std::string* err);

// A path value of a configuration file: taken as it stands when absolute,
// else relative to the file's folder; lexically normalised.
std::string resolve_config_path(const std::filesystem::path& base_dir, const std::string& value);

}  // namespace halvex
