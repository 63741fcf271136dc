#pragma once
// The one-line sidecar files beside the executable ("rom.cfg", "bios.cfg")
// that remember the chosen dumps: an absolute path followed by a line end.

#include <string>

namespace halvex {

// The first line without its line feed (other characters, a carriage return
// included, stay for the caller to trim). Empty when the file is missing,
// unreadable, not a regular file (reported on stderr: a named pipe is never
// waited on), or its first line is longer than any path (4,096 bytes).
std::string read_sidecar_line(const std::string& path);

// The file a sidecar's (trimmed) line names: an absolute path as it stands,
// a relative one (written by hand, or by an older program) beside the
// sidecar, as the launcher reads it too. Empty for an empty line.
std::string sidecar_target(const std::string& line, const std::string& sidecar);

// Writes the absolute form of `value` (relative to the working directory)
// and a line end through "<path>.tmp", renamed over the target, so the
// sidecar names the same file from any working directory; false when that
// failed (the old file then stays).
bool write_sidecar(const std::string& path, const std::string& value);

}  // namespace halvex
