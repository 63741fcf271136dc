/*
 * Holds keyboard and game-controller bindings for four players in two tables and keeps each
 * player's share in an INI section "[input.p1]" to "[input.p4]". Loading fills both tables with
 * defaults and lays the file over them; the getters, setters and the per-player reset trigger it
 * on first use. A change goes to the table first, and then gen_write_player merges that one
 * player's 24 lines into a fresh read of the file, leaving other sections and unknown lines in
 * place. The tables and the loaded flag are globals without a lock, so calls must not overlap.
 */
#include "launcher/binds/genesis_binds.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/binds/bind_file.h"

namespace {

using namespace halvex::launcher::binds;

constexpr unsigned kPlayers = 4;
constexpr unsigned kButtons = 12;
// A relative name, so it is looked up in the process's current directory.
constexpr const char* kDefaultPath = "settings.ini";

// The order is the button number used by the tables and the C functions, and the names form the
// file's keys, compared with case: "key.Up" is known, "key.up" is not.
constexpr const char* kGenKeyName[kButtons] = {"Up", "Down",  "Left", "Right", "A", "B",
                                               "C",  "Start", "X",    "Y",     "Z", "Mode"};

// An all-zero value means no binding, so a default-constructed one can be returned for text or
// indexes that are not valid.
struct PadBinding {
    int kind = 0;  // 0 none, 1 button, 2 axis
    int index = 0;
    int direction = 0;  // -1 or +1 for an axis
};

using Keys = std::array<int, kButtons>;
using Pads = std::array<PadBinding, kButtons>;

// Arrows, Z X C, Return, A S D, Backspace.
constexpr Keys kGenDefaultKeyP1 = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
// I K J L, N M ",", Right Shift, U O P, "/".
constexpr Keys kGenDefaultKeyP2 = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
// Players 3 and 4 start without keys, but they get the same controller defaults as the first two.
constexpr Keys kNoKeys = {};
// SDL game-controller buttons: the d-pad, B A X for A B C, start, Y and the
// shoulders for X Y Z, back for Mode.
constexpr Pads kGenDefaultPad = {{
    {1, 11, 0},
    {1, 12, 0},
    {1, 13, 0},
    {1, 14, 0},
    {1, 1, 0},
    {1, 0, 0},
    {1, 2, 0},
    {1, 6, 0},
    {1, 3, 0},
    {1, 9, 0},
    {1, 10, 0},
    {1, 4, 0},
}};

// These hold no usable bindings until set_defaults has run, so each reader goes through
// ensure_loaded first.
std::array<Keys, kPlayers> s_key;
std::array<Pads, kPlayers> s_pad;
bool s_init = false;

std::string path_or_default(const char* path) {
    // A null path still means a file here: unlike the Game Boy store, there is no memory-only
    // mode.
    return path != nullptr ? path : kDefaultPath;
}

const Keys& default_keys(unsigned player) {
    return player == 0 ? kGenDefaultKeyP1 : player == 1 ? kGenDefaultKeyP2 : kNoKeys;
}

void set_defaults() {
    for (unsigned p = 0; p < kPlayers; ++p) {
        s_key[p] = default_keys(p);
        s_pad[p] = kGenDefaultPad;
    }
}

int button_index(std::string_view name) {
    for (unsigned b = 0; b < kButtons; ++b)
        if (name == kGenKeyName[b]) return static_cast<int>(b);
    return -1;
}

// "button:<n>" or "axis:<n>[...:<sign>]"; anything else is no binding.
PadBinding parse_pad(std::string_view value) {
    PadBinding b;
    const bool is_button = value.starts_with("button:");
    const bool is_axis = value.starts_with("axis:");
    if (!is_button && !is_axis) return b;
    const std::string_view number = value.substr(is_button ? 7 : 5);
    std::size_t digits = 0;
    if (!number.empty() && (number[0] == '-' || number[0] == '+')) digits = 1;
    // `sign` marks where the digits begin, after an optional sign. If the scan does not move past
    // it there is no number, and the result is no binding rather than index 0.
    const std::size_t sign = digits;
    while (digits < number.size() && number[digits] >= '0' && number[digits] <= '9') ++digits;
    if (digits == sign) return b;
    // Only the sign and digits are passed on, so text behind them does not matter: "button:7 x"
    // gives index 7.
    b.index = parse_int_leading(number.substr(0, digits));
    if (is_button) {
        b.kind = 1;
    } else {
        b.kind = 2;
        // The character after the last colon decides the direction. "axis:2:-" gives -1; in
        // "axis:2" the last colon is the one before the number, the next character is "2", and the
        // direction is +1.
        const std::size_t colon = value.rfind(':');
        b.direction = colon + 1 < value.size() && value[colon + 1] == '-' ? -1 : 1;
    }
    return b;
}

void gen_load_ini(std::string_view bytes) {
    // -1 means outside any player section; key lines found there are skipped.
    int player = -1;
    for (std::string_view line : raw_lines(bytes)) {
        line = trim_left_blanks(line);
        while (!line.empty() && (is_blank_or_tab(line.back()) || line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos) continue;  // keeps the current section
            const std::string_view name = line.substr(1, close - 1);
            // For "[input.p3]" the name is the 8 characters "input.p3", and its last one gives
            // player index 2. Any other name sets -1, so the lines of a foreign section can't
            // reach the tables.
            player = name.size() == 8 && name.starts_with("input.p") && name[7] >= '1' && name[7] <= '4'
                         ? name[7] - '1'
                         : -1;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || player < 0) continue;
        const std::string_view key = trim_right_blanks(line.substr(0, eq));
        const std::string_view value = trim_left_blanks(trim_right_blanks(line.substr(eq + 1)));
        if (key.starts_with("key.")) {
            // A value without a leading number becomes 0, which replaces the default key. Unknown
            // button names give -1 and change nothing.
            if (const int b = button_index(key.substr(4)); b >= 0)
                s_key[player][b] = parse_int_leading(value);
        } else if (key.starts_with("pad.")) {
            // A value parse_pad doesn't understand clears the default binding instead of keeping
            // it.
            if (const int b = button_index(key.substr(4)); b >= 0) s_pad[player][b] = parse_pad(value);
        }
    }
}

// The counterpart of parse_pad: axis 2 with direction -1 becomes "axis:2:-" and reads back the
// same. A kind other than 1 or 2 is written as "none".
std::string pad_field(const PadBinding& b) {
    if (b.kind == 1) return "button:" + std::to_string(b.index);
    if (b.kind == 2) return "axis:" + std::to_string(b.index) + ":" + (b.direction == -1 ? "-" : "+");
    return "none";
}

// The line starts (after blanks and tabs) with `key`, then optional blanks
// and tabs and "=".
bool line_has_key(std::string_view line, std::string_view key) {
    line = trim_left_blanks(line);
    if (!line.starts_with(key)) return false;
    line = trim_left_blanks(line.substr(key.size()));
    return !line.empty() && line.front() == '=';
}

bool starts_with_after_blanks(std::string_view line, std::string_view prefix) {
    return trim_left_blanks(line).starts_with(prefix);
}

// Works from the tables, so the caller must have stored the change already. When the file exists
// but can't be read it is left alone, while the change stays in memory.
void gen_write_player(const std::string& path, unsigned player) {
    std::string bytes;
    const ReadStatus status = read_whole_file(path, bytes);
    if (status == ReadStatus::unreadable) {
        report_unreadable(path);
        return;
    }
    std::vector<std::string> lines;
    for (std::string_view piece : raw_lines(bytes)) {
        while (!piece.empty() && (piece.back() == '\r' || piece.back() == '\n')) piece.remove_suffix(1);
        lines.emplace_back(piece);
    }
    // `own` and `keys` run in parallel: entry k of `keys` is the name searched for and entry k of
    // `own` is the line that takes its place.
    std::vector<std::string> own;  // the 24 lines, keys first
    std::vector<std::string> keys;
    for (unsigned b = 0; b < kButtons; ++b) {
        keys.push_back(std::string("key.") + kGenKeyName[b]);
        own.push_back(keys.back() + " = " + std::to_string(s_key[player][b]));
    }
    for (unsigned b = 0; b < kButtons; ++b) {
        keys.push_back(std::string("pad.") + kGenKeyName[b]);
        own.push_back(keys.back() + " = " + pad_field(s_pad[player][b]));
    }

    const std::string header = "[input.p" + std::to_string(player + 1) + "]";
    // lines.size() serves as "not found", so a missing file, which has no lines, takes the branch
    // that appends a new section.
    std::size_t head = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (starts_with_after_blanks(lines[i], header)) {
            head = i;
            break;
        }
    }
    if (head == lines.size()) {
        // Puts one blank line before the new section, unless the file is empty or already ends in
        // one.
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.push_back(header);
        lines.insert(lines.end(), own.begin(), own.end());
    } else {
        // The section is the range from head + 1 up to, but not including, `end`: the next line
        // that starts with "[" or the end of the file.
        std::size_t end = head + 1;
        while (end < lines.size() && !starts_with_after_blanks(lines[end], "[")) ++end;
        for (std::size_t k = 0; k < own.size(); ++k) {
            // `end` doubles as "not found", because the search only yields smaller indexes. Both
            // values are worked out again for each key, since an insertion shifts the lines below
            // it.
            std::size_t found = end;
            std::size_t last_text = head;
            for (std::size_t i = head + 1; i < end; ++i) {
                if (found == end && line_has_key(lines[i], keys[k])) found = i;
                if (!lines[i].empty()) last_text = i;
            }
            if (found != end) {
                lines[found] = own[k];
            } else {
                // New lines go behind the section's last line with text, so blank lines before the
                // next section stay there. With the header at 4, one key at 5, a blank at 6 and
                // the next header at 7, the line is inserted at 6 and the blank moves to 7.
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last_text + 1), own[k]);
                // The next header has moved down by one; without this step the last line of the
                // section would drop out of the search for the remaining keys.
                ++end;
            }
        }
    }
    std::string out;
    // Endings were stripped above, so the whole file comes out with "\n", including sections that
    // did not change.
    for (const std::string& line : lines) out += line + "\n";
    replace_file(path, out, false);
}

void load(const std::string& path) {
    set_defaults();
    // Set whatever the read brings: with a missing or unreadable file the defaults count as
    // loaded, and the getters don't try the file again each time.
    s_init = true;
    std::string bytes;
    const ReadStatus status = read_whole_file(path, bytes);
    if (status == ReadStatus::ok) gen_load_ini(bytes);
    if (status == ReadStatus::unreadable) report_unreadable(path);
}

void ensure_loaded(const char* path) {
    // Once the tables are loaded, `path` is not looked at here; only snt_genesis_binds_init reads
    // another file.
    if (!s_init) load(path_or_default(path));
}

}  // namespace

namespace halvex::launcher::binds {

void reset_genesis_binds() {
    // Restores all four players in memory only. As the flag is cleared, the next access reads the
    // file again.
    set_defaults();
    s_init = false;
}

}  // namespace halvex::launcher::binds

extern "C" {

void snt_genesis_binds_init(const char* path) {
    // Loads even when the tables are already filled, replacing what they held.
    load(path_or_default(path));
}

int snt_genesis_binds_get_key(const char* path, unsigned player, unsigned button) {
    ensure_loaded(path);
    return player < kPlayers && button < kButtons ? s_key[player][button] : 0;
}

void snt_genesis_binds_get_pad(const char* path, unsigned player, unsigned button, int* kind_out,
                               int* index_out, int* direction_out) {
    ensure_loaded(path);
    // Starts as no binding, so an index out of range reports 0, 0, 0. Each output pointer may be
    // null when the caller doesn't need that part.
    PadBinding b;
    if (player < kPlayers && button < kButtons) b = s_pad[player][button];
    if (kind_out != nullptr) *kind_out = b.kind;
    if (index_out != nullptr) *index_out = b.index;
    if (direction_out != nullptr) *direction_out = b.direction;
}

void snt_genesis_binds_set_key(const char* path, unsigned player, unsigned button, int scancode) {
    ensure_loaded(path);
    if (player >= kPlayers || button >= kButtons) return;
    // Other buttons or players that hold the same scancode keep it; this store does not enforce
    // one button per key.
    s_key[player][button] = scancode;
    gen_write_player(path_or_default(path), player);
}

void snt_genesis_binds_set_pad(const char* path, unsigned player, unsigned button, int kind, int index,
                               int direction) {
    ensure_loaded(path);
    if (player >= kPlayers || button >= kButtons) return;
    // The direction is brought to the form the file can hold: for an axis, negative becomes -1 and
    // anything else, including 0, becomes +1; for other kinds it is 0.
    s_pad[player][button] = {kind, index, kind == 2 ? (direction < 0 ? -1 : 1) : 0};
    gen_write_player(path_or_default(path), player);
}

void snt_genesis_binds_reset(const char* path, unsigned player) {
    // Loading first matters for two reasons: the other players' tables are filled from the file,
    // and a later first load can't undo this reset.
    ensure_loaded(path);
    if (player >= kPlayers) return;
    s_key[player] = default_keys(player);
    s_pad[player] = kGenDefaultPad;
    gen_write_player(path_or_default(path), player);
}

}  // extern "C"
