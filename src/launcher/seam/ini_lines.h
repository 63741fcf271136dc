#pragma once
// Line helpers the [Launcher] and [Solar] readers and writers share.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regular_file.h"

namespace halvex_seam::detail {

inline bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Index of the first character that is not a blank; npos when none.
std::size_t first_non_blank(std::string_view line);

// `text` without leading and trailing blanks.
std::string_view trim_blanks(std::string_view text);

// Every line of the file, each without its line feed and without the
// carriage returns at its end; empty when the file does not open. Only a
// regular file opens (platform/regular_file.h).
std::vector<std::string> read_lines(const std::string& path);
// The same, false when the file does not open, with the reason in *failure
// (optional).
bool read_lines(const std::string& path, std::vector<std::string>* lines,
                halvex::platform::OpenFailure* failure);

// Calls `fn` with the trimmed key and value of every "key = value" line of
// the section that begins with `header` (case-sensitive, as written); lines
// outside it, comments, blank lines and lines without "=" are skipped.
// False, with nothing called, when the file does not open.
bool read_section(const std::string& path, std::string_view header,
                  const std::function<void(std::string_view key, std::string_view value)>& fn);

// One "key = value" line a writer owns.
struct SectionEntry {
    std::string_view key;
    std::string value;
};

// Rewrites the file with the section that begins with `header` replaced:
// every line outside the section, a blank line when there were any, then
// the header and one "key = value" line per entry, in order, then the
// section's lines whose keys are none of the entries' (another reader's
// settings stay). The section's comments and blank lines go. A file that
// exists but cannot be read is left as it is (false). Written through
// "<path>.tmp". A value holding a carriage return or line feed would end its
// line early and start one of its own choosing (a key such as
// "skip_launcher = 1", or a section header): it is refused, nothing is
// written, the file keeps its contents and a tagged line on standard error
// names the key. False when the file was not rewritten.
bool rewrite_section(const std::string& path, std::string_view header,
                     const std::vector<SectionEntry>& entries);

// Writes `text` to "<path>.tmp" and renames it over `path`. False when it
// could not; the target then keeps its old contents.
bool replace_file(const std::string& path, const std::string& text);

}  // namespace halvex_seam::detail
