/*
 * Reads and replaces whole files and supplies the byte-level parsing that the binding stores build
 * on. Each read ends in ok, missing or unreadable, and replace_file runs that same read as a check
 * before it opens its output. Lines are cut by raw_lines, whose views split_lines turns into
 * strings of their own. raw_lines, cut and the trimming helpers return views into the caller's
 * text, so that text must outlive the result. No state is kept between calls.
 */
#include "launcher/binds/bind_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/regular_file.h"
#include "platform/replacing_file.h"

namespace halvex::launcher::binds {

namespace {

// Opens for reading and tells a missing file from one that exists but cannot
// be opened (no permission, a folder, a named pipe or a device in its place:
// only a regular file opens, and a pipe is never waited on).
std::FILE* open_for_reading(const std::string& path, ReadStatus& status) {
    platform::OpenFailure failure;
    std::FILE* f = platform::open_regular_file(path, false, &failure);
    // `status` is written only on failure, so the caller has to start it as ok.
    if (f == nullptr) status = failure.missing ? ReadStatus::missing : ReadStatus::unreadable;
    return f;
}

// True when the file is missing or can be read from start to end.
bool readable_or_missing(const std::string& path) {
    // Opening alone proves too little, since an error may show only while reading, so the content
    // is read to the end and thrown away.
    std::string ignored;
    return read_whole_file(path, ignored) != ReadStatus::unreadable;
}

}  // namespace

ReadStatus read_whole_file(const std::string& path, std::string& out) {
    out.clear();
    ReadStatus status = ReadStatus::ok;
    std::FILE* f = open_for_reading(path, status);
    if (f == nullptr) return status;
    char buf[4096];
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        out.append(buf, n);
        // A short count means end of file or an error, which ferror tells apart. A file of exactly
        // 4096 bytes takes a second read that returns 0.
        if (n < sizeof buf) break;
    }
    // A folder opens on POSIX and fails on the first read.
    if (std::ferror(f) != 0) status = ReadStatus::unreadable;
    std::fclose(f);
    // Bytes read before an error are dropped, so a caller can't take a part for the whole file.
    if (status != ReadStatus::ok) out.clear();
    return status;
}

std::vector<std::string> split_lines(std::string_view bytes) {
    std::vector<std::string> lines;
    for (std::string_view piece : raw_lines(bytes)) {
        if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        lines.emplace_back(piece);
    }
    return lines;
}

std::vector<std::string_view> raw_lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t lf = bytes.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

void report_unreadable(const std::string& path) {
    std::fprintf(stderr, "[launcher] %s exists but cannot be read; left unchanged\n", path.c_str());
}

bool replace_file(const std::string& path, std::string_view bytes, bool text_mode) {
    if (!readable_or_missing(path)) {
        report_unreadable(path);
        return false;
    }
    platform::ReplacingFile out;
    if (!out.open(path, text_mode)) return false;
    // commit is reached only after fwrite took every byte; an empty text skips the write and goes
    // straight to it.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.file()) != bytes.size())
        return false;
    return out.commit();
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool is_blank_or_tab(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    return trim_right_spaces(s);
}

std::string_view trim_left_blanks(std::string_view s) {
    while (!s.empty() && is_blank_or_tab(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view trim_right_blanks(std::string_view s) {
    while (!s.empty() && is_blank_or_tab(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trim_right_spaces(std::string_view s) {
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Changes only A to Z and leaves all other bytes alone, so the result has the length of `s` and
// doesn't depend on the locale.
std::string to_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && to_lower(a) == to_lower(b);
}

std::string_view cut(std::string_view s, std::size_t n) {
    return s.substr(0, n);
}

// `out` is written only on success, so a caller's earlier value survives a refused text.
bool parse_int_exact(std::string_view s, int& out) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    long long v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // One past INT_MAX may pass here because the sign is applied later: "-2147483648" is
        // valid, while "2147483648" is refused by the range check below. Leaving early also keeps
        // v from overflowing on a long run of digits.
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

int parse_int_leading(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    long long v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') break;
        // Past the limit the remaining digits are read but no longer added, so v can't overflow:
        // for "99999999999" it stays at 9999999999 and the result is INT_MAX.
        if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (c - '0');
    }
    if (negative) v = -v;
    if (v < INT_MIN) return INT_MIN;
    if (v > INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

}  // namespace halvex::launcher::binds
