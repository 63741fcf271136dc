/*
 * Reads and rewrites one section of an INI-style text file while leaving the other sections'
 * settings in place. Both read_section() and rewrite_section() load the whole file through
 * read_lines() and track with one flag whether the current line lies in the wanted section. The
 * rewrite then builds the complete new text in memory and passes it to replace_file(), so the
 * target is not edited in place.
 */
#include "launcher/seam/ini_lines.h"

#include <cstdio>
#include <sstream>

#include "platform/regular_file.h"
#include "platform/replacing_file.h"

namespace halvex_seam::detail {
namespace {

bool breaks_line(std::string_view value) {
    return value.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

std::size_t first_non_blank(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (!is_blank(line[i])) return i;
    }
    return std::string_view::npos;
}

// The result is a view into text and is valid only as long as the caller's characters are. Text
// made up of blanks gives an empty view.
std::string_view trim_blanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool read_lines(const std::string& path, std::vector<std::string>* lines,
                halvex::platform::OpenFailure* failure) {
    // Cleared first, so a failed read leaves an empty list and not the previous contents.
    lines->clear();
    // Only a regular file is read: a named pipe would wait for a writer.
    std::string text;
    if (!halvex::platform::read_regular_file(path, &text, failure)) return false;
    std::istringstream in(text);
    std::string line;
    // "a\r\n\r\nb" gives "a", "" and "b". A line feed at the very end adds no extra empty line.
    while (std::getline(in, line)) {
        while (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(std::move(line));
    }
    return true;
}

// Gives the same empty list for an empty file and for one that does not open.
std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    read_lines(path, &lines, nullptr);
    return lines;
}

bool replace_file(const std::string& path, const std::string& text) {
    halvex::platform::ReplacingFile out;
    if (!out.open(path, false)) return false;
    // Returning before commit() leaves the target as it was, so a short write does not replace
    // good contents with a cut file.
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out.file()) != text.size()) return false;
    return out.commit();
}

bool read_section(const std::string& path, std::string_view header,
                  const std::function<void(std::string_view key, std::string_view value)>& fn) {
    std::vector<std::string> lines;
    if (!read_lines(path, &lines, nullptr)) return false;
    bool in_section = false;
    for (const std::string& raw : lines) {
        // For a line ending in a carriage return and then a blank, trimming uncovers the carriage
        // return, which the loop below removes.
        std::string_view line = trim_blanks(raw);
        while (!line.empty() && (is_blank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // A prefix match, so "[Solar] extra" also opens the section "[Solar]". If the section
            // appears twice, both parts are read, in file order.
            in_section = line.substr(0, header.size()) == header;
            continue;
        }
        if (!in_section) continue;
        // The first '=' splits the line: "path = a=b" gives the key "path" and the value "a=b".
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // Both views point into lines, so fn must copy whatever it wants to keep.
        fn(trim_blanks(line.substr(0, eq)), trim_blanks(line.substr(eq + 1)));
    }
    return true;
}

bool rewrite_section(const std::string& path, std::string_view header,
                     const std::vector<SectionEntry>& entries) {
    // All values are checked before the file is read or written, so one bad value stops the whole
    // save.
    for (const SectionEntry& e : entries) {
        if (!breaks_line(e.value)) continue;
        std::fprintf(stderr, "[seam] %s not saved: the value of %.*s holds a line break\n", path.c_str(),
                     static_cast<int>(e.key.size()), e.key.data());
        return false;
    }
    const auto owned = [&entries](std::string_view key) {
        for (const SectionEntry& e : entries)
            if (e.key == key) return true;
        return false;
    };
    std::vector<std::string> kept;
    std::vector<std::string> foreign;  // key lines of the section another reader owns
    bool in_section = false;
    // A file that is there but cannot be read is left alone: rewriting it
    // from nothing would lose every other section.
    std::vector<std::string> lines;
    halvex::platform::OpenFailure failure;
    // A missing file counts as empty, and the section is then written to a new one.
    if (!read_lines(path, &lines, &failure) && !failure.missing) return false;
    for (std::string& line : lines) {
        const std::size_t first = first_non_blank(line);
        if (first != std::string::npos && line[first] == '[') {
            in_section = std::string_view(line).substr(first, header.size()) == header;
            if (!in_section) kept.push_back(std::move(line));
            continue;
        }
        if (!in_section) {
            kept.push_back(std::move(line));
            continue;
        }
        const std::size_t eq = line.find('=');
        // Inside the section, lines without '=' are dropped.
        if (eq == std::string::npos) continue;
        // The key is compared before the line is moved away. Keys are case-sensitive, so a
        // differently cased key stays as a foreign line.
        if (!owned(trim_blanks(std::string_view(line).substr(0, eq)))) foreign.push_back(std::move(line));
    }
    while (!kept.empty() && kept.back().empty()) kept.pop_back();

    std::string text;
    for (const std::string& line : kept) text += line + "\n";
    // Trailing empty lines were removed above and exactly one is put back, so repeated saves do
    // not pile up blank lines. The section ends up last in the file wherever it stood before.
    if (!kept.empty()) text += "\n";
    text += std::string(header) + "\n";
    for (const SectionEntry& e : entries) text += std::string(e.key) + " = " + e.value + "\n";
    for (const std::string& line : foreign) text += line + "\n";
    return replace_file(path, text);
}

}  // namespace halvex_seam::detail
