#pragma once
// The launcher's own picture of every country flag ("assets/img/flags.png"),
// because emoji fonts may draw a regional-indicator pair as two letters. The
// sheet is a 26 x 26 grid of equal cells: row r, column c holds the flag of
// the letter pair ('A' + r, 'A' + c); a fully transparent cell holds none.
// One sheet per process, used from the UI thread only.

#include <cstddef>

#include "launcher/emoji/emoji_bitmap.h"

extern "C" {

// Decodes the PNG (or any stb_image format) at path into RGBA. A sheet whose
// width or height is below 26 or no multiple of 26 is refused. Returns 1 when
// the new sheet replaced the old one; on any failure the earlier sheet stays.
int vantry_emoji_flags_load(const char* path);
// 1 while a sheet is loaded.
int vantry_emoji_flags_available(void);
// 1 when the text is exactly one regional-indicator pair (8 bytes); the two
// letters, upper case, are stored through first and second when not null.
int vantry_emoji_flags_code(const char* text, std::size_t len, char* first, char* second);
// 1 when a sheet is loaded and holds a flag for the letters (either case).
int vantry_emoji_flags_has(char first, char second);
// The flag px pixels high, width in proportion, by area average with
// alpha-weighted colour. Bad arguments (a letter that is not a letter, px of
// 0 or less, a null out) return 0 and leave out untouched; every other
// failure returns 0 with out zeroed.
int vantry_emoji_flags_render(char first, char second, int px, EmojiBitmap* out);
}

namespace halvex::launcher::flags {

// Forgets the loaded sheet, as at process start (test seam).
void unload_sheet();

}  // namespace halvex::launcher::flags
