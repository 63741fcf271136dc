#pragma once
// The widgets both mod pages share: the integer and text option editors, the
// option control of every kind with its section headers, and the author line
// whose known names are links. The widgets never call the mod table: an
// editor reports that the user committed a new value and writes it as text,
// and the calling page hands it to the table.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "launcher/mods/mod_table.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// Size of the new value an editor writes.
inline constexpr std::size_t kModValueBytes = 128;
// Label on the left, the control at this x (window-relative) and width.
inline constexpr float kModControlX = 260.0f;
inline constexpr float kModControlWidth = 230.0f;

// The integer editor. The caller pushes an ImGui ID per option (its key).
// True in the frame a new value is committed; `out` (128 bytes) then holds
// it in decimal.
bool draw_mod_integer_option(const VantryLauncherCModOption& option, char* out);
// The free-text editor: commits when the field loses focus after an edit.
bool draw_mod_text_option(const VantryLauncherCModOption& option, char* out);

// An option's value text as the integer editor reads it: base-10, signed
// 64-bit; `min` when it is out of range or followed by other characters.
int64_t mod_parse_integer(const char* value, int64_t min);
// The value the integer editor commits: limited to `max`, then to `min`,
// then moved down onto the grid of `step` (1 when not above 0) that starts
// at `min`. Computed in unsigned 64-bit, so no range can overflow.
int64_t mod_commit_integer(int64_t value, int64_t min, int64_t max, int64_t step);

// One option's control by its kind (0 boolean, 1 choice, 3 text, any other
// integer), under the option's key as ImGui ID, with its description as
// tooltip. `choice_get` fills a choice of a choice option. True when the
// user committed a new value, which is then in `out` (128 bytes).
using ModChoiceGet = std::function<bool(int index, VantryLauncherCModChoice* out)>;
bool draw_mod_option_control(const VantryLauncherCModOption& option, const ModChoiceGet& choice_get,
                             char* out);

// Section headers of an option list: a header whenever the section changes
// from the one of the previous header (none before the first option whose
// section is empty). `general` labels the empty section.
class ModSectionHeaders {
public:
    explicit ModSectionHeaders(const char* general) : general_(general) {}
    void option(const char* section, const LauncherTheme& theme);

private:
    const char* general_;
    std::string last_;
};

}  // namespace halvex::launcher_ui
