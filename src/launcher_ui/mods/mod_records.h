#pragma once
// Helpers the mod pages share. The table is a title's C code: texts it
// writes into a record are cut at their arrays' last byte before the pages
// read them, so a text that fills its array cannot be read past its end.

#include <cstddef>
#include <string>

#include "launcher/mods/mod_table.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui::mods_detail {

template <std::size_t N>
void terminate(char (&text)[N]) {
    text[N - 1] = '\0';
}

// Copies as much of `text` as fits, always terminated.
template <std::size_t N>
void copy_cut(char (&out)[N], const std::string& text) {
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(out, n);
    out[n] = '\0';
}

void terminate(VantryLauncherCModPackage& r);
void terminate(VantryLauncherCModFeature& r);
void terminate(VantryLauncherCModOption& r);
void terminate(VantryLauncherCModVersion& r);
void terminate(VantryLauncherCModResource& r);
void terminate(VantryLauncherCModValidation& r);

// A text in a colour (wrapped at the window's edge for text_block), always
// drawn as text; noted for the test probe under its text.
void text_line(const LauncherRgba& c, const char* begin, const char* end = nullptr);
void text_block(const LauncherRgba& c, const char* text);

// Whether `query` occurs in `text`, both folded to ASCII lower case.
bool contains_folded(const std::string& text, const char* query);

}  // namespace halvex::launcher_ui::mods_detail
