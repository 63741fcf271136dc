#pragma once
// The row pattern of the settings panels: a dimmed label aligned with framed
// controls, then a control whose right edge meets the panel's right edge but
// starts at least the theme's `pad` after the label. Also the texts the
// panels note for the test harness, and the file and folder questions the
// panels ask through the desktop's dialogs.

#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// Buttons of a setting row are this high.
inline constexpr float kRowButtonHeight = 30.0f;

// The translated label in `text_dim`, aligned with framed controls, noted
// for the probe.
void setting_label(const LauncherTheme& theme, const char* label);
// SameLine, then the cursor moved so a control `control_w` wide ends at the
// right edge (never closer than `pad` to the label).
void setting_control_at(const LauncherTheme& theme, float control_w);
// One translated text in a colour, noted for the probe under its text.
void noted_text(const LauncherRgba& c, const char* s);
// The same, wrapped at the window's edge.
void noted_text_wrapped(const LauncherRgba& c, const char* s);
// The last item noted for the probe under `id` with the shown `label`.
void note_item(const char* id, const char* label);

// One open-file (patterns such as "*.glsl") or folder question through the
// desktop's native dialog. `on_pick` gets the chosen path, or null when the
// user cancelled; without a native dialog nothing is asked and a "[snt] "
// line says so.
void pick_file_native(const char* title, const std::vector<std::string>& patterns, const char* description,
                      const std::function<void(const char*)>& on_pick);
void pick_folder_native(const char* title, const std::function<void(const char*)>& on_pick);

}  // namespace halvex::launcher_ui
