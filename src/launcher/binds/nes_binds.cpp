/*
 * Keeps keyboard bindings for four NES players, twelve camera keys and two Zapper switches in
 * static tables backed by an INI file. A load sets the defaults, reads the file over them, and
 * then adds camera keys the file lacks or creates the file if it is missing. Later changes update
 * the table and write single keys through the INI writer instead of building the file anew.
 * Scancodes are held as numbers in memory and as key names on disk.
 */
#include "launcher/binds/nes_binds.h"

#include <array>
#include <string>
#include <string_view>

#include "launcher/binds/bind_file.h"
#include "launcher/binds/key_names.h"
#include "launcher/ini_kv_write.h"

namespace {

using namespace halvex::launcher::binds;

constexpr unsigned kPlayers = 4;
constexpr unsigned kButtons = 8;
constexpr unsigned kActions = 12;
constexpr const char* kDefaultPath = "keybinds.ini";

// The position is the button number of the public calls and of the default rows, so start is 6 and
// select is 7.
constexpr const char* kNesKbKeyName[kButtons] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// The order the runner lists a player's keys in a new file.
constexpr unsigned kRunnerOrder[kButtons] = {4, 5, 7, 6, 0, 1, 2, 3};
constexpr const char* kNesCameraKeyName[kActions] = {
    "look_up", "look_down", "look_left",      "look_right",    "roll_left", "roll_right",
    "zoom_in", "zoom_out",  "sprite_smaller", "sprite_larger", "reset",     "toggle",
};

using Player = std::array<int, kButtons>;
constexpr Player kNesDefaultsP1 = {82, 81, 80, 79, 29, 27, 40, 49};  // arrows, Z, X, Return, Backslash
constexpr Player kNesDefaultsP2 = {26, 22, 4, 7, 14, 15, 49, 229};   // W S A D, K, L, Backslash, Right Shift
// Zero is the unbound scancode and is written as "None", which reads back as zero.
constexpr Player kUnboundPlayer = {};
// The keypad: 8 2 4 6 look, 7 9 roll, + - zoom, 1 3 sprite size, 5 reset, 0 toggle.
constexpr std::array<int, kActions> kNesCameraDefaults = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};

std::array<Player, kPlayers> s_nes_binds;
std::array<int, kActions> s_nes_camera_binds;
// Marks the camera keys the file names, even with "None" or an unknown key. Only unmarked ones are
// added after a load, so a key the user unbound is not given its default again.
std::array<bool, kActions> s_nes_camera_seen;
int s_nes_zapper_mouse = 1;
int s_nes_zapper_crosshair = 1;
bool s_nes_binds_init = false;

std::string path_or_default(const char* path) {
    return path != nullptr ? path : kDefaultPath;
}

const Player& default_player(unsigned player) {
    return player == 0 ? kNesDefaultsP1 : player == 1 ? kNesDefaultsP2 : kUnboundPlayer;
}

// The seen marks must be cleared with the values, or a second load would take keys named in the
// earlier file as present in this one.
void set_defaults() {
    for (unsigned p = 0; p < kPlayers; ++p) s_nes_binds[p] = default_player(p);
    s_nes_camera_binds = kNesCameraDefaults;
    s_nes_camera_seen.fill(false);
    s_nes_zapper_mouse = 1;
    s_nes_zapper_crosshair = 1;
}

const char* flag_text(int on) {
    return on != 0 ? "true" : "false";
}

// Reads the current tables, so set_defaults() has to run first for a new file to show the
// defaults.
std::string new_file_text() {
    std::string out =
        "# NES Controller Keybinds\n"
        "# Edit key names to customize. Use SDL key names.\n"
        "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
        "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
        "\n";
    // Players 3 and 4 get no section: they start unbound, and reading a file without their
    // sections gives the same result.
    for (unsigned p = 0; p < 2; ++p) {
        out += "[player" + std::to_string(p + 1) + "]\n";
        // The order array turns the table order into a, b, select, start, up, down, left, right.
        for (const unsigned b : kRunnerOrder)
            out += std::string(kNesKbKeyName[b]) + " = " + scancode_name_or_none(s_nes_binds[p][b]) + "\n";
        out += "\n";
    }
    out += "[zapper]\n";
    out += "# Mouse as the Zapper light gun (default on for Zapper games):\n";
    out += "# left click = trigger, mouse position = aim.  Set false to disable.\n";
    out += std::string("mouse = ") + flag_text(s_nes_zapper_mouse) + "\n";
    out += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
    out += std::string("crosshair = ") + flag_text(s_nes_zapper_crosshair) + "\n\n";
    out += "[camera]\n";
    out += "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
    for (unsigned a = 0; a < kActions; ++a)
        out +=
            std::string(kNesCameraKeyName[a]) + " = " + scancode_name_or_none(s_nes_camera_binds[a]) + "\n";
    out += "\n";
    out +=
        "# Gamepad bindings (SDL game-controller button names).\n"
        "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
        "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
        "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
        "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
        "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
        "\n";
    // The runner's own sections: this store never reads or writes them again.
    for (int n = 1; n <= 2; ++n) {
        out += "[gamepad" + std::to_string(n) + "]\n";
        out +=
            "a = a,b\n"
            "b = x,y\n"
            "select = back\n"
            "start = start\n"
            "up = dpup\n"
            "down = dpdown\n"
            "left = dpleft\n"
            "right = dpright\n"
            "deadzone = 16000\n"
            "analog = true\n"
            "\n";
    }
    return out;
}

int index_of(std::string_view key, const char* const* names, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        if (key == names[i]) return static_cast<int>(i);
    return -1;
}

// Only "true", "1" and "yes" in any case switch the flag on; other texts, an empty one included,
// switch it off.
int zapper_flag(std::string_view value) {
    const std::string v = to_lower(cut(value, 15));
    return v == "true" || v == "1" || v == "yes" ? 1 : 0;
}

// Entries change only what they name, so absent keys keep their defaults, and of two lines for the
// same key the later one wins.
void nes_kb_load_ini(std::string_view bytes) {
    enum { none, player, zapper, camera } section = none;
    int p = 0;
    for (const std::string_view raw : raw_lines(bytes)) {
        const std::string_view line = trim(raw);
        // Comment signs count only at the start of a line, so "a = ;" can still bind the semicolon
        // key.
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::string_view body = line.substr(1);
            // Without a closing bracket the rest of the line is the name, so "[zapper" works like
            // "[zapper]".
            const std::string_view name = body.substr(0, body.find(']'));
            // Unknown sections must end the one before. Otherwise "a = a,b" under [gamepad1] would
            // be read as a keyboard binding of the last player.
            section = none;
            // The length is tested before the seventh character is read. "player3" gives player
            // index 2, and "player5" or "Player1" is skipped as unknown.
            if (name.size() == 7 && name.starts_with("player") && name[6] >= '1' && name[6] <= '4') {
                section = player;
                p = name[6] - '1';
            } else if (name == "zapper") {
                section = zapper;
            } else if (name == "camera") {
                section = camera;
            }
            continue;
        }
        // The first sign splits the line, so "a = =" leaves "=" as the value, SDL's name for the
        // equals key.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key = to_lower(trim(line.substr(0, eq)));
        const std::string_view value = trim(line.substr(eq + 1));
        if (section == player) {
            // A name that neither SDL nor the alias table knows gives 0, so a misspelt key unbinds
            // the button instead of keeping its default.
            if (const int b = index_of(key, kNesKbKeyName, kButtons); b >= 0)
                s_nes_binds[p][b] = scancode_from_name(value);
        } else if (section == zapper) {
            if (key == "mouse") s_nes_zapper_mouse = zapper_flag(value);
            if (key == "crosshair") s_nes_zapper_crosshair = zapper_flag(value);
        } else if (section == camera) {
            if (const int a = index_of(key, kNesCameraKeyName, kActions); a >= 0) {
                s_nes_camera_binds[a] = scancode_from_name(value);
                s_nes_camera_seen[a] = true;
            }
        }
    }
}

// Saves names instead of numbers, so 225 becomes "Left Shift" and a code without a name becomes
// "None".
void write_key(const std::string& path, const std::string& section, const char* key, int scancode) {
    launcher_ini_kv_write(path.c_str(), section.c_str(), key, scancode_name_or_none(scancode).c_str());
}

void write_player(const std::string& path, unsigned player, unsigned button) {
    write_key(path, "player" + std::to_string(player + 1), kNesKbKeyName[button],
              s_nes_binds[player][button]);
}

void write_camera(const std::string& path, unsigned action) {
    write_key(path, "camera", kNesCameraKeyName[action], s_nes_camera_binds[action]);
}

void ensure_loaded(const char* path) {
    // Even a plain getter may therefore create the file or add camera keys to it.
    if (!s_nes_binds_init) snt_nes_binds_init(path);
}

}  // namespace

namespace halvex::launcher::binds {

// The tables show the defaults at once, and the cleared mark makes the next call through
// ensure_loaded() read the file again.
void reset_nes_binds() {
    set_defaults();
    s_nes_binds_init = false;
}

}  // namespace halvex::launcher::binds

extern "C" {

void snt_nes_binds_init(const char* path) {
    const std::string file = path_or_default(path);
    set_defaults();
    // Set before the read, so a failed read is not repeated by each later call; the defaults then
    // stay in use.
    s_nes_binds_init = true;
    std::string bytes;
    switch (read_whole_file(file, bytes)) {
        case ReadStatus::ok:
            nes_kb_load_ini(bytes);
            // An older file gains the camera keys it does not name yet.
            for (unsigned a = 0; a < kActions; ++a)
                if (!s_nes_camera_seen[a]) write_camera(file, a);
            break;
        case ReadStatus::missing:
            replace_file(file, new_file_text(), true);
            break;
        case ReadStatus::unreadable:
            // Nothing is written in this case, so the load leaves the existing file as it is.
            report_unreadable(file);
            break;
    }
}

int snt_nes_binds_get(const char* path, unsigned player, unsigned button) {
    ensure_loaded(path);
    // Out of range gives 0, the same answer as for an unbound button.
    return player < kPlayers && button < kButtons ? s_nes_binds[player][button] : 0;
}

void snt_nes_binds_set(const char* path, unsigned player, unsigned button, int scancode) {
    ensure_loaded(path);
    if (player >= kPlayers || button >= kButtons) return;
    // The code is stored unchecked. One that SDL cannot name stays in memory but is saved as
    // "None", so it reads as 0 after the next load.
    s_nes_binds[player][button] = scancode;
    write_player(path_or_default(path), player, button);
}

void snt_nes_binds_reset(const char* path, unsigned player) {
    ensure_loaded(path);
    if (player >= kPlayers) return;
    s_nes_binds[player] = default_player(player);
    // Each button is written separately; for players 3 and 4 this writes "None" eight times.
    for (unsigned b = 0; b < kButtons; ++b) write_player(path_or_default(path), player, b);
}

void snt_nes_zapper_get(const char* path, int* mouse_out, int* crosshair_out) {
    ensure_loaded(path);
    if (mouse_out != nullptr) *mouse_out = s_nes_zapper_mouse;
    if (crosshair_out != nullptr) *crosshair_out = s_nes_zapper_crosshair;
}

void snt_nes_zapper_set(const char* path, int mouse, int crosshair) {
    // Any nonzero input becomes 1, so the getter hands out only 0 or 1.
    s_nes_zapper_mouse = mouse != 0 ? 1 : 0;
    s_nes_zapper_crosshair = crosshair != 0 ? 1 : 0;
    const std::string file = path_or_default(path);
    launcher_ini_kv_write(file.c_str(), "zapper", "mouse", flag_text(s_nes_zapper_mouse));
    launcher_ini_kv_write(file.c_str(), "zapper", "crosshair", flag_text(s_nes_zapper_crosshair));
}

int snt_nes_camera_bind_get(const char* path, unsigned action) {
    ensure_loaded(path);
    return action < kActions ? s_nes_camera_binds[action] : 0;
}

void snt_nes_camera_bind_set(const char* path, unsigned action, int scancode) {
    ensure_loaded(path);
    if (action >= kActions) return;
    s_nes_camera_binds[action] = scancode;
    write_camera(path_or_default(path), action);
}

void snt_nes_camera_bind_reset(const char* path) {
    ensure_loaded(path);
    // Restores all twelve actions together, for example look_up to 96, the keypad 8, and then
    // writes each key.
    s_nes_camera_binds = kNesCameraDefaults;
    for (unsigned a = 0; a < kActions; ++a) write_camera(path_or_default(path), a);
}

}  // extern "C"
