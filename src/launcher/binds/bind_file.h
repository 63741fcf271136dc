#pragma once
// File access shared by the launcher's binding stores and its INI key writer:
// whole-file reads that tell a missing file from one that cannot be read, line
// splitting, and replacement through "<name>.tmp" so no reader ever sees a
// half-written file. A file that exists but cannot be read is never replaced:
// the user's bindings in it would be lost.

#include <string>
#include <string_view>
#include <vector>

namespace halvex::launcher::binds {

enum class ReadStatus { ok, missing, unreadable };

// Reads the whole file as bytes into `out` (cleared first).
ReadStatus read_whole_file(const std::string& path, std::string& out);

// Splits bytes into lines at "\n". A "\r" right before a "\n" or at the very
// end is dropped; any other "\r" stays. Text after the last "\n" forms a line
// only when it is not empty, so a final line feed adds no empty line.
std::vector<std::string> split_lines(std::string_view bytes);

// Splits at "\n" and keeps every "\r", for readers that trim line endings
// themselves. No empty last line after a final line feed.
std::vector<std::string_view> raw_lines(std::string_view bytes);

// Writes `bytes` to "<path>.tmp" and renames it over `path`. Refuses (false,
// one tagged line on stderr) when `path` exists but cannot be read.
bool replace_file(const std::string& path, std::string_view bytes, bool text_mode);

// The reason a write was refused, printed once per refused write.
void report_unreadable(const std::string& path);

// Character classes and trimming in the "C" locale.
bool is_space(char c);         // blank, tab, CR, LF, VT, FF
bool is_blank_or_tab(char c);  // blank or tab
std::string_view trim(std::string_view s);
std::string_view trim_left_blanks(std::string_view s);   // blanks and tabs only
std::string_view trim_right_blanks(std::string_view s);  // blanks and tabs only
std::string_view trim_right_spaces(std::string_view s);
std::string to_lower(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
// The first `n` bytes of `s` (all of it when shorter).
std::string_view cut(std::string_view s, std::size_t n);

// Parses a whole text of decimal digits, optionally signed, into a 32-bit value;
// false for any other text or a value out of range.
bool parse_int_exact(std::string_view s, int& out);
// The C library's reading of a leading integer: optional blanks and sign,
// then digits; 0 when there are none. Saturates at the 32-bit limits.
int parse_int_leading(std::string_view s);

}  // namespace halvex::launcher::binds
