/*
 * Holds two records of sixteen scancodes, mirrors them in an INI file and turns a keyboard state
 * into a button mask. Init chooses the path, then either parses the file over the records or
 * writes a new file from them. Setters touch memory alone, so a change lasts beyond the process
 * only after a save. The functions share s_binds and s_ini_path without a lock, and a save before
 * init goes to the bare file name in the working folder.
 */
#include "launcher/binds/two_player_keybinds.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "launcher/binds/bind_file.h"
#include "launcher/binds/key_names.h"

namespace {

using namespace halvex::launcher::binds;

constexpr unsigned kRows = 16;
constexpr std::size_t kPathMax = 511;  // a 512-byte path buffer
constexpr const char* kFileName = "keybinds.ini";

// Rows give the order of names in the file and the API, slots the order of codes in memory. The
// two agree today, but code must go through slot to reach a record.
struct ButtonRow {
    const char* name;
    unsigned slot;  // position of the row's code within a player record
};

// The extra last entry has a null name. Loops run to kRows and never reach it, which matters
// because parse compares each name with a std::string.
constexpr ButtonRow s_buttons[kRows + 1] = {
    {"a", 0},     {"b", 1},      {"x", 2},   {"y", 3},    {"l", 4},     {"r", 5},
    {"start", 6}, {"select", 7}, {"up", 8},  {"down", 9}, {"left", 10}, {"right", 11},
    {"l2", 12},   {"r2", 13},    {"l3", 14}, {"r3", 15},  {nullptr, 0},
};

// X, Z, S, A, C, V, Return, Right Shift, the arrows, Q, E; l3 and r3 unbound.
using Record = std::array<std::int32_t, kRows>;
// Indexed by slot, so 27 (X) belongs to a and 29 (Z) to b.
constexpr Record kDefaultRecord = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};
constexpr std::array<Record, 2> s_default_binds = {kDefaultRecord, kDefaultRecord};

// Already the defaults at program start, so a store never loaded answers with them.
std::array<Record, 2> s_binds = s_default_binds;
// sornet_keybinds_get hands out one pointer for both records, so a caller finds slot s of player 2
// at index 16 + s. Padding between the arrays would break that.
static_assert(sizeof s_binds == 2 * kRows * sizeof(std::int32_t), "the two records must be contiguous");
std::string s_ini_path = kFileName;

constexpr const char* kHeader =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

int player_index(int player) {
    return player == 2 ? 1 : 0;
}

// Builds the whole file from memory, so comments a user added by hand do not survive a save. Names
// are padded to seven characters, giving lines such as "start   = Return".
std::string file_text() {
    std::string out = kHeader;
    char line[600];
    for (int p = 0; p < 2; ++p) {
        // The section number is p + 1 because parse looks for player1 and player2 while the
        // records count from 0.
        std::snprintf(line, sizeof line, "[player%d]\n", p + 1);
        out += line;
        for (unsigned row = 0; row < kRows; ++row) {
            const std::string name = scancode_name_or_none(s_binds[p][s_buttons[row].slot]);
            std::snprintf(line, sizeof line, "%-7s = %s\n", s_buttons[row].name, name.c_str());
            out += line;
        }
        out += '\n';
    }
    return out;
}

bool write_file() {
    if (!replace_file(s_ini_path, file_text(), true)) return false;
    std::printf("[Keybinds] Wrote %s\n", s_ini_path.c_str());
    return true;
}

// Lines are taken whole, so an over-long line never spills into a second one.
void parse(std::string_view bytes) {
    int player = -1;  // -1: outside [player1] and [player2]
    for (const std::string_view raw : raw_lines(bytes)) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        // Text after the closing bracket is ignored, and a missing bracket is tolerated because
        // the name then runs to the end of the line. Unlike keys, section names are matched with
        // case, so [Player1] switches to no player and its lines are skipped.
        if (line.front() == '[') {
            const std::string_view body = line.substr(1);
            const std::string_view name = body.substr(0, body.find(']'));
            player = name == "player1" ? 0 : name == "player2" ? 1 : -1;
            continue;
        }
        // The split is at the first '=', so a value may itself be "=", SDL's name for that key.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || player < 0) continue;
        const std::string key = to_lower(trim(line.substr(0, eq)));
        const std::string_view value = trim(line.substr(eq + 1));
        // A row the file does not mention keeps its present code, an unknown key matches nothing,
        // and of two lines for the same key the later one wins.
        for (unsigned row = 0; row < kRows; ++row)
            if (key == s_buttons[row].name) s_binds[player][s_buttons[row].slot] = scancode_from_name(value);
    }
}

}  // namespace

namespace halvex::launcher::binds {

// Changes memory only; a file already on disk stays as it is.
void reset_two_player_keybinds() {
    s_binds = s_default_binds;
    s_ini_path = kFileName;
}

}  // namespace halvex::launcher::binds

extern "C" {

// The records are not put back to defaults first: a second call that finds no file writes the
// current bindings into the new folder.
void sornet_keybinds_init(const char* path_hint) {
    s_ini_path = kFileName;
    if (path_hint != nullptr) {
        const std::string_view hint(path_hint);
        // With "/opt/game/rom.bin" the last separator is at index 9, so the first ten characters
        // are kept and the path becomes "/opt/game/keybinds.ini".
        const std::size_t sep = hint.find_last_of("/\\");
        if (sep != std::string_view::npos && sep + 14 <= kPathMax)
            s_ini_path = std::string(hint.substr(0, sep + 1)) + kFileName;
    }
    std::string bytes;
    switch (read_whole_file(s_ini_path, bytes)) {
        case ReadStatus::ok:
            parse(bytes);
            std::printf("[Keybinds] Loaded %s\n", s_ini_path.c_str());
            break;
        case ReadStatus::missing:
            write_file();
            break;
        case ReadStatus::unreadable:
            report_unreadable(s_ini_path);
            break;
    }
}

// The pointer leads to the live static records, so writes through it take effect at once, and
// later loads and resets show through it.
int32_t* sornet_keybinds_get(void) {
    return s_binds[0].data();
}

unsigned sornet_keybinds_button_count(void) {
    return kRows;
}

const char* sornet_keybinds_button_name(unsigned index) {
    return index < kRows ? s_buttons[index].name : "?";
}

// A result of 0 can mean an unbound button or a row out of range.
int32_t sornet_keybinds_get_button(int player, unsigned row) {
    return row < kRows ? s_binds[player_index(player)][s_buttons[row].slot] : 0;
}

void sornet_keybinds_set_button(int player, unsigned row, int32_t scancode) {
    if (row < kRows) s_binds[player_index(player)][s_buttons[row].slot] = scancode;
}

void sornet_keybinds_reset_player(int player) {
    const int p = player_index(player);
    s_binds[p] = s_default_binds[p];
}

int sornet_keybinds_save(void) {
    return write_file() ? 1 : 0;
}

// The array must have at least 512 entries, since any code from 1 to 511 may be looked up. With
// the defaults, holding X (27) hits row 0, whose bit is 3, and gives a mask of 8. Two rows bound
// to one key both report it.
unsigned sornet_keybinds_read_player(const unsigned char* key_state, int player) {
    if (key_state == nullptr) return 0;
    // Report bit of each row; l2, r2, l3 and r3 have none.
    static constexpr int kBit[kRows] = {3, 11, 2, 10, 1, 0, 8, 9, 7, 6, 5, 4, -1, -1, -1, -1};
    const Record& record = s_binds[player_index(player)];
    unsigned mask = 0;
    for (unsigned row = 0; row < kRows; ++row) {
        // The test on kBit must come before the shift below, because shifting by -1 is undefined.
        const std::int32_t code = record[s_buttons[row].slot];
        // SDL's keyboard state has one entry per scancode (512): mouse codes
        // and other values beyond it are never looked up.
        if (kBit[row] < 0 || code <= 0 || code >= 512) continue;
        if (key_state[code] != 0) mask |= 1u << kBit[row];
    }
    return mask;
}

}  // extern "C"
