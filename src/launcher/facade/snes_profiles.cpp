// SNES pad profiles: one "Controller.<guid>" section per controller in the
// configuration file, and the per-frame assignment of connected controllers
// to gamepad players 1 and 2.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "launcher/binds/bind_file.h"
#include "launcher/facade/binds_facade.h"
#include "launcher/facade/facade_common.h"
#include "launcher/ini_kv_write.h"
#include "launcher/model/input_sources.h"

using namespace halvex::launcher;
using namespace halvex::launcher::facade;

namespace {

constexpr std::size_t kSectionMax = 95;  // a 96-byte section name
constexpr int kDefaultDeadzone = 10;

// The snes functions below build their section name here, so reads and writes meet at the same
// spelling. snprintf cuts at 95 characters; "Controller." takes 11, so a GUID of 32 digits gives
// 43 and fits whole.
std::string section_of(const char* guid) {
    char section[kSectionMax + 1];
    std::snprintf(section, sizeof section, "Controller.%s", guid);
    return section;
}

// Expects a line already trimmed, so that one holding only blanks arrives empty and an indented
// "#" is still seen first.
bool is_comment_or_empty(std::string_view line) {
    return line.empty() || line.front() == '#' || line.front() == ';';
}

std::string_view trim_entry(std::string_view s) {
    // The right side also loses "\r", so a file with Windows line ends gives the same keys and
    // values.
    s = binds::trim_left_blanks(s);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The model's player index (0 or 1) of a "snes" model with a controller, else -1.
int profile_player(LauncherModel* model, long long player) {
    // The parameter is a long long so that int and unsigned callers both keep their number for the
    // range test, before player - 1 is narrowed to an int.
    if (model == nullptr || console_of(*model) != Console::snes || player < 1 || player > 2) return -1;
    const int p = static_cast<int>(player - 1);
    return model->settings.pad_guid[p][0] != '\0' ? p : -1;
}

// Each call is its own read and rewrite of the file, so the keys of one profile land one after
// another, not as a unit.
void write_key(const std::string& section, const char* key, const char* value) {
    launcher_ini_kv_write(config_file().c_str(), section.c_str(), key, value);
}

// Clamps before narrowing, so a huge number ends at 100 instead of wrapping: 150 gives 100, -5
// gives 0.
int clamp_percent(long long v) {
    return static_cast<int>(std::clamp<long long>(v, 0, 100));
}

// Gives gamepad player p without a controller the first listed one with a
// GUID that the other player's gamepad does not use, then its profile.
void assign_first_free(LauncherModel& m, int p, const LauncherGamepad* pads, int count) {
    // A player who already has a GUID keeps it, even when that controller is not in the list.
    if (!is_gamepad_player(m, p) || m.settings.pad_guid[p][0] != '\0') return;
    const int other = 1 - p;
    for (int i = 0; i < count; ++i) {
        const LauncherGamepad& pad = pads[i];
        if (pad_guid(pad).empty()) continue;
        // The other player's GUID counts as taken only while that player uses a gamepad. The match
        // is by GUID, not by instance id, so a second pad with the same GUID is passed over too.
        if (is_gamepad_player(m, other) && pad_guid(pad) == m.settings.pad_guid[other]) continue;
        launcher_model_set_source(&m, p, 2, pad.instance_id, std::string(pad_name(pad)).c_str(),
                                  std::string(pad_guid(pad)).c_str());
        // The profile is looked up through the GUID in the model, so this must follow the source
        // change. It counts players from 1, hence p + 1.
        launcher_binds_apply_snes_pad_profile(&m, static_cast<unsigned>(p + 1));
        return;
    }
}

}  // namespace

extern "C" {

// Scans the whole file line by line, tracking whether the current section is the controller's. If
// the section appears twice, the second is searched too when the first lacks the key.
int snes_profile_get(const char* guid, const char* key, char* out, size_t out_size) {
    // Emptied before any check, so that each path returning 0 leaves a terminated empty string.
    if (out != nullptr && out_size > 0) out[0] = '\0';
    if (guid == nullptr || guid[0] == '\0' || key == nullptr) return 0;
    std::string bytes;
    if (binds::read_whole_file(config_file(), bytes) != binds::ReadStatus::ok) return 0;
    const std::string section = section_of(guid);
    bool in_section = false;
    for (std::string_view line : binds::raw_lines(bytes)) {
        line = trim_entry(line);
        if (is_comment_or_empty(line)) continue;
        if (line.front() == '[') {
            std::string_view name = line.substr(1);
            // Without a "]" find gives npos and the rest of the line is the name; text after the
            // "]" is ignored.
            name = name.substr(0, name.find(']'));
            in_section = binds::iequals(name, section);
            continue;
        }
        // Splits at the first "=", so a value may itself contain one.
        const std::size_t eq = line.find('=');
        if (!in_section || eq == std::string_view::npos) continue;
        if (!binds::iequals(trim_entry(line.substr(0, eq)), key)) continue;
        const std::string_view value = trim_entry(line.substr(eq + 1));
        if (out == nullptr || out_size == 0) return 0;
        // Leaves room for the terminator: a value of 70 characters in a 64-byte buffer is cut to
        // 63.
        const std::size_t n = std::min(value.size(), out_size - 1);
        std::memcpy(out, value.data(), n);
        out[n] = '\0';
        // The first matching key decides, even when empty. This is how a profile whose values were
        // blanked by launcher_binds_delete_snes_gamepad reads as absent.
        return n > 0 ? 1 : 0;
    }
    return 0;
}

int launcher_binds_snes_profile_exists(LauncherModel* model, int player) {
    const int p = profile_player(model, player);
    if (p < 0) return 0;
    char value[64];
    const char* guid = model->settings.pad_guid[p];
    // Only the return value matters, so a list longer than the buffer still counts. "NameCustom"
    // and "Deadzone" alone do not make a profile.
    return snes_profile_get(guid, "Controls", value, sizeof value) != 0 ||
                   snes_profile_get(guid, "Name", value, sizeof value) != 0
               ? 1
               : 0;
}

void launcher_binds_save_snes_gamepad(LauncherModel* model, unsigned player) {
    const int p = profile_player(model, player);
    if (p < 0) return;
    const std::string section = section_of(model->settings.pad_guid[p]);
    char entries[SNES_GAMEPAD_ENTRIES][SNES_GAMEPAD_ENTRY_CHARS];
    // The mapping comes from the file's [GamepadMap] list, while deadzone and name come from the
    // model.
    snes_gamepad_read_config_order(p, entries);
    std::string list;
    for (int i = 0; i < SNES_GAMEPAD_ENTRIES; ++i) {
        if (i > 0) list += ", ";
        // An empty entry still gets its separator, so the entries after it keep their positions in
        // the list.
        list += entries[i];
    }
    // The limit matches the 768-byte buffer that reads the list back. Twelve entries of 47
    // characters and eleven separators make 586, so a full list fits.
    write_key(section, "Controls", list.substr(0, 767).c_str());
    write_key(section, "Deadzone", std::to_string(clamp_percent(model->settings.deadzone[p])).c_str());
    // Without a name in the model, a name stored earlier stays.
    if (model->pad_name[p][0] != '\0') write_key(section, "Name", model->pad_name[p]);
}

void launcher_binds_rename_snes_gamepad(LauncherModel* model, int player, const char* name) {
    const int p = profile_player(model, player);
    if (p < 0 || name == nullptr || name[0] == '\0') return;
    const std::string section = section_of(model->settings.pad_guid[p]);
    // The file must get the name too: launcher_binds_hydrate_snes_pad_names reads it from there on
    // each call and would otherwise replace the one set in the model.
    write_key(section, "Name", name);
    write_key(section, "NameCustom", "1");
    set_pad_name(*model, p, name);
}

void launcher_binds_delete_snes_gamepad(LauncherModel* model, int player) {
    const int p = profile_player(model, player);
    if (p < 0) return;
    // The section stays with empty values; the game treats empty as absent.
    const std::string section = section_of(model->settings.pad_guid[p]);
    // Changes only the profile section; the player's [GamepadMap] list and the model stay as they
    // are.
    write_key(section, "Controls", "");
    write_key(section, "Name", "");
    write_key(section, "NameCustom", "0");
    write_key(section, "Deadzone", "");
}

void launcher_binds_apply_snes_pad_profile(LauncherModel* model, unsigned player) {
    const int p = profile_player(model, player);
    if (p < 0) return;
    const char* guid = model->settings.pad_guid[p];
    char controls[768];
    // Without a stored list the player's present mapping in the file stays in force.
    if (snes_profile_get(guid, "Controls", controls, sizeof controls) != 0)
        launcher_ini_kv_write(config_file().c_str(), "GamepadMap", p == 1 ? "ControlsP2" : "Controls",
                              controls);
    char deadzone[16];
    // Unlike the mapping, the deadzone does not carry over from the controller before: a missing
    // or empty value sets 10.
    model->settings.deadzone[p] = snes_profile_get(guid, "Deadzone", deadzone, sizeof deadzone) != 0
                                      ? clamp_percent(binds::parse_int_leading(deadzone))
                                      : kDefaultDeadzone;
    char name[64];
    if (snes_profile_get(guid, "Name", name, sizeof name) != 0) set_pad_name(*model, p, name);
    // Comes last, once the file and the model both hold the profile's values.
    reload_player_display(model, p + 1);
}

void launcher_binds_hydrate_snes_pad_names(LauncherModel* model, const LauncherGamepad* pads, int count) {
    if (model == nullptr || console_of(*model) != Console::snes) return;
    LauncherModel& m = *model;
    const bool listed = pads != nullptr && count > 0;
    if (listed) {
        // Player 1 chooses first; with a single free controller, player 2's pass then finds it in
        // use and takes none.
        assign_first_free(m, 0, pads, count);
        assign_first_free(m, 1, pads, count);
    }
    for (int p = 0; p < 2; ++p) {
        const char* guid = m.settings.pad_guid[p];
        if (!is_gamepad_player(m, p) || guid[0] == '\0') continue;
        char name[64];
        // A stored name wins over the connected controller's and ends the work for this player, so
        // the instance id below is refreshed only when no name is stored.
        if (snes_profile_get(guid, "Name", name, sizeof name) != 0) {
            set_pad_name(m, p, name);
            continue;
        }
        // Testing listed first keeps a null pads from being read; the first pad with the GUID
        // wins.
        for (int i = 0; listed && i < count; ++i) {
            if (pad_guid(pads[i]) != guid) continue;
            set_pad_name(m, p, pad_name(pads[i]));
            m.pad_instance[p] = pads[i].instance_id;
            break;
        }
    }
}

}  // extern "C"
