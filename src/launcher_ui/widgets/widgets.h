#pragma once
// Small drawing helpers that give the launcher its look, shared by the pages,
// and the function that finds the launcher's files next to the executable.
// The helpers draw into the current ImGui window; those without a theme
// argument use g_th, the theme of the running frame loop. User and remote
// texts are always drawn as text, never used as a format string.

#include <imgui.h>

#include <cstddef>
#include <string>

#include "launcher/window/launcher_texture.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// A path for a launcher file: absolute paths ("/..." or "X:/...", "X:\...")
// come back with backslashes turned to slashes and nothing else; relative
// ones are joined to the executable's folder (SDL's base path). A null path
// counts as empty, so asset("") is the executable's folder itself.
std::string asset(const char* path);
// Replaces SDL's base path for asset (null: SDL's again). For tests and
// tools that keep the launcher's files in a folder of their own.
void set_asset_base(const char* base);

// The glowing call-to-action button (PLAY, Host Lobby, automatch): an
// invisible, navigable button of `size` with a glow, a gradient body, a focus
// ring and the label (after a right-pointing arrow when `arrow`). Disabled,
// it is drawn faded and never hovered. True when enabled and pressed.
bool neon_cta(const char* id, const char* label, const ImVec2& size, bool enabled, bool arrow);

// A tick (ok) or cross one text line high.
void state_mark(bool ok, const LauncherTheme& theme);

// A small upper-case section heading in the link colour with a bar before
// it and extra letter spacing.
void eyebrow_tracked(const char* text);

// Fits `text` into `width`: the text itself when it fits, else "…" and the
// longest tail that fits, cut at whole UTF-8 characters ("…" alone when no
// tail fits). The result is cut (on a character boundary) to out_size - 1
// bytes. Needs the current font.
void elide_left(const char* text, float width, char* out, std::size_t out_size);

// The texture scaled into box_w x box_h with its aspect kept; an empty item
// of the box's size when the texture did not load.
void image_fit(const LauncherTexture& texture, float box_w, float box_h);

// ImVec4 of a theme colour.
ImVec4 colour(const LauncherRgba& c);
// The same with its alpha multiplied.
ImVec4 colour(const LauncherRgba& c, float alpha_scale);

// Buttons, checkboxes and tooltips that note themselves for the test
// harness (item_probe.h); otherwise exactly ImGui's.
bool ui_button(const char* label, const ImVec2& size = ImVec2(0, 0));
bool ui_checkbox(const char* label, bool* value);
// A tooltip with `text` while the last item is hovered (disabled items too).
void ui_tooltip_on_hover(const char* text);
// Shows a tooltip with `text` now (the caller decided it is due).
void ui_tooltip(const char* text);

}  // namespace halvex::launcher_ui
