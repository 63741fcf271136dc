#pragma once
// The one-line sidecar files beside the executable ("rom.cfg", "bios.cfg")
// that remember the chosen dumps: the path followed by a line end.

#include <string>

namespace halvex {

// The first line without its line feed (other characters, a carriage return
// included, stay for the caller to trim). Empty when the file is missing,
// unreadable, not a regular file (reported on stderr: a named pipe is never
// waited on), or its first line is longer than any path (4,096 bytes).
std::string read_sidecar_line(const std::string& path);

// Writes `value` and a line end through "<path>.tmp", renamed over the
// target; false when that failed (the old file then stays).
bool write_sidecar(const std::string& path, const std::string& value);

}  // namespace halvex
