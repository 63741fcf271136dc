#include "launcher/ini_kv_write.h"

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/binds/bind_file.h"

namespace {

using namespace halvex::launcher::binds;

constexpr std::size_t kLineMax = 767;   // a 768-byte line buffer
constexpr std::size_t kHeaderMax = 95;  // a 96-byte header buffer

// The section name of a header line (first non-blank character "["), up to the
// first "]" or the end of the line; false for any other line.
bool header_name(std::string_view line, std::string_view& name) {
    line = trim_left_blanks(line);
    if (line.empty() || line.front() != '[') return false;
    line.remove_prefix(1);
    name = line.substr(0, line.find(']'));
    return true;
}

bool is_blank_line(std::string_view line) {
    return trim_left_blanks(line).empty();
}

// The line names `key` (ignoring case over the key's length), then optional
// blanks and tabs, then "=". `commented` also accepts a "#" and blanks first.
bool names_key(std::string_view line, std::string_view key, bool commented) {
    line = trim_left_blanks(line);
    if (!line.empty() && line.front() == '#') {
        if (!commented) return false;
        line = trim_left_blanks(line.substr(1));
    }
    if (line.size() < key.size() || !iequals(line.substr(0, key.size()), key)) return false;
    line = trim_left_blanks(line.substr(key.size()));
    return !line.empty() && line.front() == '=';
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

// The file's new lines, or false when the file must be left alone.
bool edited_lines(const std::string& path, std::string_view sec, std::string_view k, const std::string& entry,
                  const std::string& header, std::vector<std::string>& lines) {
    std::string bytes;
    if (read_whole_file(path, bytes) == ReadStatus::unreadable) {
        report_unreadable(path);
        return false;
    }
    lines = split_lines(bytes);
    if (lines.empty()) {
        lines = {header, entry};
        return true;
    }

    std::size_t head = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (header_name(lines[i], name) && iequals(name, sec)) {
            head = i;
            break;
        }
    }
    if (head == lines.size()) {
        if (!lines.back().empty()) lines.emplace_back();
        lines.push_back(header);
        lines.push_back(entry);
        return true;
    }

    std::size_t end = head + 1;
    std::string_view ignored;
    while (end < lines.size() && !header_name(lines[end], ignored)) ++end;

    // An active entry wins over a commented-out one anywhere in the body.
    for (const bool commented : {false, true}) {
        for (std::size_t i = head + 1; i < end; ++i) {
            if (names_key(lines[i], k, commented)) {
                lines[i] = entry;
                return true;
            }
        }
    }
    // Blank lines that close the body stay between the new entry and the next header.
    std::size_t after = head + 1;
    for (std::size_t i = head + 1; i < end; ++i)
        if (!is_blank_line(lines[i])) after = i + 1;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after), entry);
    return true;
}

}  // namespace

extern "C" void launcher_ini_kv_write(const char* path, const char* section, const char* key,
                                      const char* value) {
    if (path == nullptr || section == nullptr || key == nullptr) return;
    try {
        const std::string entry(cut(std::string(key) + " = " + (value != nullptr ? value : ""), kLineMax));
        const std::string header(cut("[" + std::string(section) + "]", kHeaderMax));
        std::vector<std::string> lines;
        if (edited_lines(path, section, key, entry, header, lines))
            replace_file(path, join_lines(lines), false);
    } catch (const std::bad_alloc&) {
        // A file too large to hold stays as it was rather than be cut short.
    }
}
