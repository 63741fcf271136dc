#pragma once
// Line helpers the [Launcher] and [Solar] readers and writers share.

#include <string>
#include <string_view>
#include <vector>

namespace halvex_seam::detail {

inline bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Index of the first character that is not a blank; npos when none.
std::size_t first_non_blank(std::string_view line);

// `text` without leading and trailing blanks.
std::string_view trim_blanks(std::string_view text);

// Every line of the file, each without its line feed and without the
// carriage returns at its end; empty when the file does not open.
std::vector<std::string> read_lines(const std::string& path);

// Writes `text` to "<path>.tmp" and renames it over `path`. False when it
// could not; the target then keeps its old contents.
bool replace_file(const std::string& path, const std::string& text);

}  // namespace halvex_seam::detail
