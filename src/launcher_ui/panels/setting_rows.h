#pragma once
// The row pattern of the settings panels: a dimmed label aligned with framed
// controls, then a control whose right edge meets the panel's right edge but
// starts at least the theme's `pad` after the label. Also the texts the
// panels note for the test harness.

#include <imgui.h>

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

}  // namespace halvex::launcher_ui
