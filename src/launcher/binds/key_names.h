#pragma once
// Keyboard key names as the binding files hold them: SDL's scancode names,
// plus the short spellings people type by hand ("esc", "lshift").

#include <cstdint>
#include <string>
#include <string_view>

namespace halvex::launcher::binds {

// SDL's name of a scancode (1..511); empty for 0, codes beyond the table and
// scancodes SDL leaves unnamed.
std::string scancode_name(std::int32_t code);

// scancode_name(), or "None" when that is empty.
std::string scancode_name_or_none(std::int32_t code);

// An SDL scancode name (any case), else one of the aliases "enter", "return",
// "tab", "space", "lshift", "rshift", "lctrl", "rctrl", "backslash", "escape",
// "esc" and "backspace" (the first 31 characters, lower-cased, compared
// exactly). 0 for an empty text and for any other text, so "None" and unknown
// names leave a button unbound.
std::int32_t scancode_from_name(std::string_view value);

// SDL's scancode names alone (any case); 0 when none matches.
std::int32_t scancode_from_sdl_name(std::string_view value);

// The alias table alone (the text lower-cased to 31 characters first); 0 when
// no alias matches.
std::int32_t scancode_from_alias(std::string_view value);

}  // namespace halvex::launcher::binds
