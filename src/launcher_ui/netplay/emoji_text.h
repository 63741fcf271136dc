#pragma once
// Emoji in names, chat lines and labels. Display text carries each emoji
// sequence the launcher can draw as one Private Use Area character (the
// sprite's code point, U+E000 + its index, see frame/emoji_atlas.h) whose
// glyph the frame loop puts into the font atlas; plain text is what the
// user typed and what goes to and comes from the network. User-interface
// thread only.

#include <imgui.h>

#include <cstddef>

#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// At most this many sprites are made in a run (the lookup of every later
// new sequence keeps the sequence's own bytes).
inline constexpr int kEmojiSpriteLimit = 1024;

// Writes the display form of `text` into `out` (at most out_size - 1 bytes
// and a terminator; out_size at least 1) and returns the terminator's
// address. A sequence seen for the first time is rasterised at the sprite
// size and gets a sprite; one that cannot be drawn keeps its own bytes.
char* emoji_display(const char* text, char* out, std::size_t out_size);

// Writes the plain form of a display text into `out` (at most out_size - 1
// bytes and a terminator): every sprite character becomes its sequence
// again. A null `display` gives an empty `out`.
void emoji_restore(const char* display, char* out, std::size_t out_size);

// Text-input callback for fields that hold display text (needs
// ImGuiInputTextFlags_CallbackEdit): an emoji typed or pasted in any form
// turns into its sprite character, with the cursor after it. Returns 0.
int emoji_input_callback(ImGuiInputTextCallbackData* data);

// The flag of a two-letter country code on the current line, then
// SameLine(0, 6): the sheet's flag with the code as its tooltip, "[XY]" in
// the dim colour for a code the sheet lacks, nothing for a code that is not
// two letters.
void np_draw_country_flag(const LauncherTheme& theme, const char* code);

}  // namespace halvex::launcher_ui
