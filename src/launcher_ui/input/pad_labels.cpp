#include "launcher_ui/input/pad_labels.h"

#include <SDL.h>

#include <cstring>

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

}  // namespace halvex::launcher_ui
