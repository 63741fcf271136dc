// The hotkeys: chord texts under [KeyMap] of the configuration file and the
// eighteen labels the hotkeys page shows.

#include "launcher/facade/hotkeys.h"

#include <SDL.h>

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "launcher/binds/bind_file.h"
#include "launcher/facade/facade_common.h"
#include "launcher/ini_kv_write.h"

using namespace halvex::launcher;
using namespace halvex::launcher::facade;

namespace {

constexpr const char* kSection = "KeyMap";
constexpr std::size_t kPrefixMax = 95;  // a 96-byte chord buffer
constexpr std::size_t kChordMax = 63;

void append_bounded(std::string& out, std::string_view text) {
    out.append(text.substr(0, kPrefixMax - std::min(out.size(), kPrefixMax)));
}

// "Ctrl+", "Alt+", "Shift+" as SDL's modifier state holds them, then SDL's
// name of the key; empty when the key has no name, whatever was held.
std::string chord_text(int key, int modifiers) {
    const char* name = SDL_GetKeyName(static_cast<SDL_Keycode>(key));
    if (name == nullptr || name[0] == '\0') return {};
    std::string chord;
    if ((modifiers & KMOD_CTRL) != 0) append_bounded(chord, "Ctrl+");
    if ((modifiers & KMOD_ALT) != 0) append_bounded(chord, "Alt+");
    if ((modifiers & KMOD_SHIFT) != 0) append_bounded(chord, "Shift+");
    append_bounded(chord, name);
    return chord.substr(0, kChordMax);
}

bool means_unbound(std::string_view value) {
    return value.empty() || binds::iequals(value, "none") || binds::iequals(value, kUnbound);
}

}  // namespace

namespace halvex::launcher {

void load_hotkey_labels(LauncherModel& model) {
    for (int i = 0; i < LAUNCHER_HOTKEYS; ++i) set_label(model.hotkey_label[i], kHotkeyDef[i]);
    std::string bytes;
    try {
        if (binds::read_whole_file(config_file(), bytes) != binds::ReadStatus::ok) return;
    } catch (const std::bad_alloc&) {
        return;  // a file too large to hold leaves the defaults
    }
    bool in_keymap = false;
    for (const std::string_view line : config_lines(bytes)) {
        std::string_view name;
        if (config_header(line, name)) {
            in_keymap = binds::iequals(name, kSection);
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!in_keymap || eq == std::string_view::npos) continue;
        const std::string_view key = binds::trim_right_blanks(line.substr(0, eq));
        std::string_view value = binds::trim_left_blanks(line.substr(eq + 1));
        value = binds::trim_right_blanks(value.substr(0, value.find('#')));
        for (int i = 0; i < LAUNCHER_HOTKEYS; ++i)
            if (binds::iequals(key, kHotkeyKey[i]))
                set_label(model.hotkey_label[i], means_unbound(value) ? std::string_view(kUnbound) : value);
    }
}

}  // namespace halvex::launcher

extern "C" void launcher_binds_set_hotkey(LauncherModel* model, unsigned hotkey, int key, int modifiers) {
    if (model == nullptr || hotkey >= LAUNCHER_HOTKEYS) return;
    const std::string chord = key != 0 ? chord_text(key, modifiers) : std::string();
    launcher_ini_kv_write(config_file().c_str(), kSection, kHotkeyKey[hotkey],
                          chord.empty() ? "None" : chord.c_str());
    set_label(model->hotkey_label[hotkey],
              chord.empty() ? std::string_view(kUnbound) : std::string_view(chord));
}
