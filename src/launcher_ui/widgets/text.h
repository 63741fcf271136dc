#pragma once
// Text drawing for the pages. Every text goes through the launcher's text
// hook and is drawn as text, never used as a format string, so titles,
// paths and names from files or the network cannot inject format
// directives.

#include <imgui.h>

#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// launcher_i18n_text: the text to show for a launcher text.
const char* i18n(const char* text);

// One text (through the hook), unwrapped.
void text(const char* s);
void text_coloured(const LauncherRgba& c, const char* s);
// Wrapped at `wrap_width` pixels from the cursor (0: the window's edge).
void text_wrapped(const char* s, float wrap_width = 0.0f);
void text_wrapped_coloured(const LauncherRgba& c, const char* s, float wrap_width = 0.0f);

}  // namespace halvex::launcher_ui
