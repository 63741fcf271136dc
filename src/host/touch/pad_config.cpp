// The [Touch] section of "config.ini": the pad's visibility and the toggle's
// place. Read when the window is given a configuration folder, rewritten at the
// end of the file when the user changes either.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/backend.h"
#include "host/touch/touch_pad.h"
#include "platform/regular_file.h"
#include "platform/replacing_file.h"

namespace halvex::host_detail {

namespace {

constexpr std::size_t kLineBuffer = 512;  // lines up to 511 characters; longer ones are read in pieces

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim_right(std::string_view s, std::string_view chars) {
    while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
    return s;
}

// The cast to unsigned char is required: tolower is undefined for negative values other than EOF,
// and plain char may be signed.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A fraction of the safe area: clamped to 0..1, and 0 for text that is not a number.
float fraction(const std::string& value) {
    const double v = std::strtod(value.c_str(), nullptr);
    // strtod accepts the text "nan", and clamp would pass it through because comparisons with NaN
    // are false.
    if (std::isnan(v)) return 0.0f;
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

// The saved flags record that a key was present, and save_touch_config writes back only what they
// mark. The two toggle coordinates share one flag, so a file naming just toggle_x gets both on the
// next save. Unknown keys are ignored.
void apply(Backend& b, std::string_view key, const std::string& value) {
    if (equals_ignoring_case(key, "pad_visible")) {
        // Without touch controls the pad stays hidden whatever the file says. Text that does not
        // start with a number reads as 0, which is hidden.
        b.pad_visible = b.touch_controls && std::strtol(value.c_str(), nullptr, 10) != 0;
        b.pad_visible_saved = true;
    } else if (equals_ignoring_case(key, "toggle_x")) {
        b.toggle_x = fraction(value);
        b.toggle_saved = true;
    } else if (equals_ignoring_case(key, "toggle_y")) {
        b.toggle_y = fraction(value);
        b.toggle_saved = true;
    }
}

std::string config_path(const std::string& dir) {
    return dir + "/config.ini";
}

}  // namespace

// Values are applied as they are met, so a later duplicate key wins, and keys that are absent
// leave the backend's fields as they were.
void read_touch_config(Backend& b, const std::string& path) {
    std::FILE* f = halvex::platform::open_regular_file(path.c_str(), true, nullptr);
    if (!f) return;
    char buf[kLineBuffer];
    bool in_touch = false;
    while (std::fgets(buf, sizeof buf, f)) {
        std::string_view line(buf);
        while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
        line = trim_right(line, " \t\r\n");
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // For "[Touch]" the bracket is found at 6, and five characters from position 1 give
            // the name. Without a closing bracket the rest of the line is the name.
            in_touch = equals_ignoring_case(
                line.substr(1, close == std::string_view::npos ? line.npos : close - 1), "Touch");
            continue;
        }
        if (!in_touch) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim_right(line.substr(0, eq), " \t");
        std::string_view value = line.substr(eq + 1);
        while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
        // When there is no '#', find returns npos and substr keeps the whole text. "0.5 # right"
        // becomes "0.5"; a ';' starts a comment only at the beginning of a line.
        value = trim_right(value.substr(0, value.find('#')), " \t");
        // The copy supplies the terminating zero that strtod and strtol need, which a view into
        // the line lacks.
        apply(b, key, std::string(value));
    }
    std::fclose(f);
}

// Rebuilds the file from the lines outside [Touch] and appends a fresh section. The old file is
// read in full and closed before the output is opened. A missing file simply leaves no lines to
// keep.
void save_touch_config(const Backend& b) {
    if (b.touch_config_dir.empty()) return;
    const std::string path = config_path(b.touch_config_dir);

    std::vector<std::string> kept;
    {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        bool dropping = false;
        while (std::getline(in, line)) {
            while (!line.empty() && line.back() == '\r') line.pop_back();
            const std::size_t first = line.find_first_not_of(" \t");
            const bool section = first != std::string::npos && line[first] == '[';
            // Dropping lasts until the next section header, so keys and comments inside the old
            // section go with it.
            if (section) dropping = line.compare(first, 7, "[Touch]") == 0;  // case matters here
            if (!dropping) kept.push_back(line);
        }
    }
    while (!kept.empty() && kept.back().empty()) kept.pop_back();

    platform::ReplacingFile out;
    if (!out.open(path, false)) return;
    std::FILE* f = out.file();
    for (const std::string& line : kept) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fputc('\n', f);
    }
    // Trailing blank lines were removed above, so repeated saves keep a single separating line
    // instead of adding one each time.
    if (!kept.empty()) std::fputc('\n', f);
    std::fputs("[Touch]\n", f);
    // A setting that was never saved is left out, so the next read does not override its default.
    if (b.pad_visible_saved) std::fprintf(f, "pad_visible = %d\n", b.pad_visible ? 1 : 0);
    if (b.toggle_saved) {
        // Six significant digits without trailing zeros, as a standard stream prints them.
        std::fprintf(f, "toggle_x = %g\n", static_cast<double>(b.toggle_x));
        std::fprintf(f, "toggle_y = %g\n", static_cast<double>(b.toggle_y));
    }
    out.commit();
}

}  // namespace halvex::host_detail
