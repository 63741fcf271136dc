// Label texts of binding codes, pad names and the configuration-file line
// rules the facade's readers share.

#include "launcher/facade/facade_common.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/binds/bind_file.h"
#include "launcher/binds/key_names.h"

namespace halvex::launcher::facade {

namespace {

// Mouse buttons 1..5 are kept as 512 plus SDL's button number.
constexpr std::int32_t kMouseFirst = 513;
// Indexed by code minus kMouseFirst, so code 515 gives "Mouse3". The order must follow SDL's
// button numbers.
constexpr const char* kMouseNames[] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};

}  // namespace

// Takes a view that need not end in a null byte. Longer text is cut by bytes at kLabelMax, which
// must stay below LAUNCHER_LABEL_CHARS to leave room for the terminator.
void set_label(char (&row)[LAUNCHER_LABEL_CHARS], std::string_view text) {
    const std::size_t n = std::min<std::size_t>(text.size(), kLabelMax);
    std::memcpy(row, text.data(), n);
    row[n] = '\0';
}

void set_key_label(char (&row)[LAUNCHER_LABEL_CHARS], std::int32_t code) {
    // Mouse codes are sorted out first so that they are not looked up as scancodes.
    if (code >= kMouseFirst && code < kMouseFirst + 5) {
        set_label(row, kMouseNames[code - kMouseFirst]);
        return;
    }
    const std::string name = code == 0 ? std::string() : binds::scancode_name(code);
    // Code 0 and a scancode without a name both end up as kUnbound, so a row is never left blank.
    set_label(row, name.empty() ? kUnbound : name);
}

void set_genesis_pad_label(char (&row)[LAUNCHER_LABEL_CHARS], int kind, int code, int value) {
    if (kind == 1) {
        const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(code));
        // SDL returns null for a button number it does not know, which is shown as unbound.
        set_label(row, name != nullptr && name[0] != '\0' ? name : kUnbound);
    } else if (kind == 2) {
        const char* axis = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(code));
        // Axis 0 with a negative value reads "leftx-". An unknown axis still shows its direction,
        // as "axis-" or "axis+", and snprintf cuts the text to the row.
        std::snprintf(row, sizeof row, "%s%c", axis != nullptr && axis[0] != '\0' ? axis : "axis",
                      value < 0 ? '-' : '+');
    } else {
        set_label(row, kUnbound);
    }
}

bool usable_pad_name(const char* name) {
    // The bare name "Gamepad" counts as no name at all.
    return name != nullptr && name[0] != '\0' && std::strcmp(name, "Gamepad") != 0;
}

std::string fallback_pad_name(std::string_view guid) {
    if (guid.empty()) return "Controller";
    if (guid.size() < 8) return "Controller " + std::string(guid);
    // The three escaped bytes are a UTF-8 ellipsis. A guid ending in "89abcdef" gives that
    // ellipsis followed by those eight characters; shorter guids are shown whole by the line
    // before.
    return "Controller \xE2\x80\xA6" + std::string(guid.substr(guid.size() - 8));
}

void set_pad_name(LauncherModel& model, int p, std::string_view name) {
    // The cut at kPadNameMax has to leave one byte of the field for the terminator.
    const std::size_t n = std::min(name.size(), kPadNameMax);
    std::memcpy(model.pad_name[p], name.data(), n);
    model.pad_name[p][n] = '\0';
}

std::string_view pad_name(const LauncherGamepad& pad) {
    // The length is bounded by the field, so a name that fills it without a terminator is still
    // read correctly. The view points into `pad` and must not outlive it.
    return {pad.name, ::strnlen(pad.name, sizeof pad.name)};
}

std::string_view pad_guid(const LauncherGamepad& pad) {
    return {pad.guid, ::strnlen(pad.guid, sizeof pad.guid)};
}

bool is_gamepad_player(const LauncherModel& model, int p) {
    return model.settings.player_source[p] == 2;
}

bool guid_used_by_other(const LauncherModel& model, int p, std::string_view guid) {
    // Players without a controller all have an empty guid, which must not count as a clash.
    if (guid.empty()) return false;
    // Only players currently on a gamepad count; a guid left in the settings of a keyboard player
    // does not block it.
    for (int j = 0; j < LAUNCHER_MAX_PLAYERS; ++j)
        if (j != p && is_gamepad_player(model, j) && model.settings.pad_guid[j][0] != '\0' &&
            guid == model.settings.pad_guid[j])
            return true;
    return false;
}

// The returned views own no text, so the caller must keep `bytes` alive while using them.
std::vector<std::string_view> config_lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    for (std::string_view line : binds::raw_lines(bytes)) {
        line = binds::trim_left_blanks(line);
        // Dropping the carriage return here lets files with Windows line endings compare like any
        // other.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        // Only '#' marks a comment; a line starting with ';' is kept and returned.
        if (line.empty() || line.front() == '#') continue;
        lines.push_back(line);
    }
    return lines;
}

bool config_header(std::string_view line, std::string_view& name) {
    if (line.empty() || line.front() != '[') return false;
    line.remove_prefix(1);
    // Without a closing bracket, find gives npos and the rest of the line is taken: "[Sound" and
    // "[Sound] x" both yield "Sound". Blanks inside the brackets are kept.
    name = line.substr(0, line.find(']'));
    return true;
}

}  // namespace halvex::launcher::facade
