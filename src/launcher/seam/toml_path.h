#pragma once
// A quoted path from the game's per-game configuration ("game.toml"): the
// hand-off falls back on its [rom] and [bios] paths when no sidecar names
// the files yet. Only the subset the configuration uses is read: sections,
// "key = "value"" lines, "#" and ";" comments.

#include <string>

namespace halvex_seam {

// The value of `key` in `section` (both exact) of the file at `path`: the
// text between the first and the last double quote after the "=" of the
// first such line that has two quotes (lines without them are passed over).
// Absolute values come back unchanged; relative ones joined to the file's
// folder in weakly canonical form. Empty when the file, the section or the
// key is missing, or the value is empty.
std::string toml_path_value(const std::string& path, const std::string& section, const std::string& key);

}  // namespace halvex_seam
