/*
 * Converts between SDL scancodes and the key names kept in the binding files. Reading tries SDL's
 * own names first and then the short aliases; writing uses SDL's names alone, so "esc" comes back
 * as "Escape".
 */
#include "launcher/binds/key_names.h"

#include <SDL.h>

#include "launcher/binds/bind_file.h"

namespace halvex::launcher::binds {

std::string scancode_name(std::int32_t code) {
    // The range test also keeps the cast below within SDL's scancode table.
    if (code <= SDL_SCANCODE_UNKNOWN || code >= SDL_NUM_SCANCODES) return {};
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    return name != nullptr ? std::string(name) : std::string();
}

std::string scancode_name_or_none(std::int32_t code) {
    std::string name = scancode_name(code);
    return name.empty() ? std::string("None") : name;
}

std::int32_t scancode_from_alias(std::string_view value) {
    static constexpr struct {
        std::string_view name;
        std::int32_t code;
    } kAliases[] = {
        {"enter", 40},  {"return", 40}, {"tab", 43},       {"space", 44},  {"lshift", 225}, {"rshift", 229},
        {"lctrl", 224}, {"rctrl", 228}, {"backslash", 49}, {"escape", 41}, {"esc", 41},     {"backspace", 42},
    };
    // A text cut to 31 characters cannot match by accident, as the aliases are far shorter.
    const std::string lower = to_lower(cut(value, 31));
    for (const auto& alias : kAliases)
        if (lower == alias.name) return alias.code;
    return 0;
}

std::int32_t scancode_from_sdl_name(std::string_view value) {
    if (value.empty()) return 0;
    // SDL needs a terminated string, which a view does not promise.
    const std::string text(value);
    return SDL_GetScancodeFromName(text.c_str());
}

std::int32_t scancode_from_name(std::string_view value) {
    if (value.empty()) return 0;
    const std::int32_t code = scancode_from_sdl_name(value);
    return code != 0 ? code : scancode_from_alias(value);
}

}  // namespace halvex::launcher::binds
