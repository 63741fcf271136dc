/*
 * Turns controller buttons and stored pad codes into short display text; settings_pad_label picks
 * the form by the code's range, and single buttons and chord bits both go through
 * settings_pad_button_label, so a button reads the same alone and in a chord.
 */
#include "launcher_ui/input/pad_labels.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace halvex::launcher_ui {

const char* settings_pad_button_label(int button) {
    const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
    if (name == nullptr || name[0] == '\0') return "button";
    struct Rename {
        const char* sdl;
        const char* shown;
    };
    static constexpr Rename kRenames[] = {
        {"back", "select"},     {"leftstick", "l3"},     {"rightstick", "r3"},
        {"leftshoulder", "l1"}, {"rightshoulder", "r1"},
    };
    for (const Rename& r : kRenames) {
        if (std::strcmp(name, r.sdl) == 0) return r.shown;
    }
    return name;
}

void settings_pad_label(int code, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return;
    constexpr std::size_t kChordChars = 95;
    std::string text;
    if (code >= 1 && code <= 99) {
        text = settings_pad_button_label(code - 1);
    } else if (code >= 100 && code <= 999) {
        // Codes come in pairs per axis: 102 and 103 both give code / 2 - 50 = 1, shown as "lefty-"
        // and "lefty+".
        const char* axis =
            SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(code / 2 - 50));
        text = axis != nullptr && axis[0] != '\0' ? axis : "axis";
        text += (code % 2 != 0) ? '+' : '-';
    } else if (code >= 1000) {
        const unsigned bits = static_cast<unsigned>(code - 1000);
        for (int b = 0; b < 32; ++b) {
            if ((bits & (1u << b)) == 0) continue;
            std::string next = text.empty() ? std::string() : text + " + ";
            next += settings_pad_button_label(b);
            // Tested before the longer text is taken over, so the limit drops whole labels and
            // leaves no dangling " + ".
            if (next.size() > kChordChars) break;
            text = std::move(next);
        }
    }
    if (text.empty()) text = "(unbound)";
    std::snprintf(out, size, "%s", text.c_str());
}

}  // namespace halvex::launcher_ui
