#pragma once
// One console's look for the launcher window: the colours and fixed sizes the
// user interface draws with. The window entry builds it for the console's
// platform id and hands it to the frame loop, which only reads it. C layout:
// seventeen RGBA colours, eleven sizes, one flag.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Straight-alpha colour, each channel 0..1.
typedef struct LauncherRgba {
    float r;
    float g;
    float b;
    float a;
} LauncherRgba;

typedef struct LauncherTheme {
    // Colours 0..12 come from the console's palette.
    LauncherRgba bg;             // window background and the frame's clear colour
    LauncherRgba bg_alt;         // the background gradient's lower tone
    LauncherRgba panel;          // child windows, popups, scroll bars
    LauncherRgba panel_alt;      // raised blocks inside panels
    LauncherRgba control;        // frames and buttons
    LauncherRgba control_hover;  // hovered frames and buttons, headers
    LauncherRgba border;         // borders, separators, scroll grabs
    LauncherRgba accent;         // check marks, pressed buttons, the call-to-action glow
    LauncherRgba accent_dim;     // the call-to-action body
    LauncherRgba on_accent;      // text and marks drawn on accent fills
    LauncherRgba link;           // links, section headings, rules
    LauncherRgba text;
    LauncherRgba text_dim;
    // Colours 13..16 are the same for every console.
    LauncherRgba ok;        // green
    LauncherRgba warn;      // amber
    LauncherRgba focus;     // the keyboard and gamepad navigation cursor (cyan)
    LauncherRgba scanline;  // the scan-line overlay (black, 18 %)
    // Sizes in pixels at interface scale 1, the same for every console.
    float gap_small;         // 4
    float item_gap;          // 8
    float pad;               // 16
    float window_pad;        // 24
    float control_rounding;  // 6
    float panel_rounding;    // 14
    float row_height;        // 44: a tall control row
    float font_px;           // 18
    float button_height;     // 34: the page buttons
    float small_font_px;     // 13
    float focus_thickness;   // 2.5
    int32_t scanlines;       // draw the scan-line overlay
} LauncherTheme;

// Fills *out with the theme of a platform id: its first letters, compared
// without regard to case, choose the palette ("psx", "gba", "gbc", "gb",
// "genesis", "nds", "n64", "nes"); anything else, or null, gives the
// default palette. Null out: nothing.
void launcher_theme_for_platform(const char* platform_id, LauncherTheme* out);

#ifdef __cplusplus
}  // extern "C"
#endif
