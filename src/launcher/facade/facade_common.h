#pragma once
// What the facade's files share: the console a model's profile selects, the
// files behind the remembered paths, the label texts of binding codes, pad
// names and the line rules of the configuration-file readers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/gamepad/gamepad_poll.h"
#include "launcher/model/launcher_model.h"

namespace halvex::launcher::facade {

// The binding store a profile id selects; `generic` (the two-player keyboard
// store) for every other id and for a model without a profile. `gba` and
// `snes` use the generic store too, with their own button rows.
enum class Console { psx, n64, nes, genesis, gb, gba, snes, generic };
Console console_of(const LauncherModel& model);

// The remembered binding file, or `default_name` when it is empty.
std::string binding_file(const char* default_name);
// The remembered configuration file, or "config.ini".
std::string config_file();
// "input.ini" beside the PlayStation binding file ("keybinds.ini").
std::string psx_pad_file();
// "input.ini" beside the Nintendo 64 input file ("input.cfg").
std::string n64_pad_file();

inline constexpr const char* kUnbound = "(unbound)";
inline constexpr int kLabelMax = LAUNCHER_LABEL_CHARS - 1;
inline constexpr std::size_t kPadNameMax = 63;

// Copies at most 31 characters and terminates.
void set_label(char (&row)[LAUNCHER_LABEL_CHARS], std::string_view text);
// The label of a keyboard code: "(unbound)" for 0 and codes without an SDL
// name, "Mouse1".."Mouse5" for 513..517, else SDL's scancode name.
void set_key_label(char (&row)[LAUNCHER_LABEL_CHARS], std::int32_t code);
// The label of a Genesis pad binding: a controller button's SDL name, an
// axis's SDL name with "+" or "-", else "(unbound)".
void set_genesis_pad_label(char (&row)[LAUNCHER_LABEL_CHARS], int kind, int code, int value);

// A pad name other than "" and the "Gamepad" an unnamed controller gets.
bool usable_pad_name(const char* name);
// "Controller" for an empty GUID, "Controller <guid>" for one shorter than 8
// characters, else "Controller …" and its last 8 characters.
std::string fallback_pad_name(std::string_view guid);
// A player's pad name, cut to 63 characters.
void set_pad_name(LauncherModel& model, int p, std::string_view name);

// A connected controller's name and GUID, never past their arrays.
std::string_view pad_name(const LauncherGamepad& pad);
std::string_view pad_guid(const LauncherGamepad& pad);

// True when a player other than `p` plays on a gamepad with this non-empty GUID.
bool guid_used_by_other(const LauncherModel& model, int p, std::string_view guid);
bool is_gamepad_player(const LauncherModel& model, int p);

// The lines of a configuration file as the [KeyMap] and [GamepadMap] readers
// take them: split at "\n", leading blanks and tabs skipped, trailing blanks,
// tabs and carriage returns stripped, empty lines and "#" lines left out.
std::vector<std::string_view> config_lines(std::string_view bytes);
// The name of a header line (first character "["), up to "]" or the end.
bool config_header(std::string_view line, std::string_view& name);

}  // namespace halvex::launcher::facade
