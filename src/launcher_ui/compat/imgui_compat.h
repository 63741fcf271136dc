#pragma once
// What the launcher's pages use of Dear ImGui beyond the 1.86 release that
// Debian ships, built on the 1.86 API: a text link, bordered children whose
// height follows their content, tooltips after the "normal" hover delay, a
// digits-only text field, keyboard focus moved onto a button, the navigation
// cursor kept visible, gamepad buttons pressed this frame, fonts rasterised
// at the display's density, and the mouse taken from SDL events (so clicks
// pushed as events count, as they do in later releases).
//
// Notes on 1.86:
// - ImWchar is 16 bits wide in Debian's build: glyphs above U+FFFF cannot be
//   entered into the font atlas, so colour emoji sprites take code points in
//   the Private Use Area (U+E000 + sprite index) and the emoji glyph font's
//   ranges (U+1F300 and up) are not merged.
// - 1.86 has no rasterizer density: fonts are rasterised at size x density
//   and drawn with a global font scale of 1 / density, which keeps the layout
//   in logical pixels and the glyphs sharp.
// User-interface thread only; needs a current ImGui context.

#include <SDL.h>
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "launcher/gamepad/gamepad_poll.h"

namespace halvex::launcher_ui::compat {

// Seconds an item must be hovered before a "normal delay" tooltip shows.
inline constexpr double kHoverDelayNormal = 0.40;

// The colour of text links (ImGui 1.86 has no style slot for it).
void set_link_colour(const ImVec4& colour);
ImVec4 link_colour();

// A text link: the label in the link colour, underlined while hovered; true
// when clicked (also by keyboard or gamepad activation).
bool text_link(const char* label);

// A child window of the given width (0: the rest of the row) whose height is
// its content's height in the previous frame (one line at first). A bordered
// child has the window padding inside its border; a borderless one none, so
// what it holds starts at its edges. Always call end_auto_height_child after
// it, whatever it returned.
bool begin_auto_height_child(const char* id, float width, bool border, ImGuiWindowFlags flags = 0);
void end_auto_height_child();

// True once the last item has been hovered (disabled items too) for at
// least `seconds` without interruption.
bool item_hovered_for(double seconds);
// A tooltip for the last item after the normal hover delay.
void item_tooltip_delayed(const char* text);

// A text field that takes only the decimal digits 0-9 (1.86's decimal
// filter also lets ".+-*/" through).
bool input_text_digits(const char* label, char* buf, std::size_t size, ImGuiInputTextFlags flags = 0);

// Gives the last item keyboard focus with the navigation cursor shown.
void focus_last_item();

// Keeps the navigation cursor visible even after mouse use (for the whole
// run of the frame loop).
void set_nav_cursor_always_visible(bool on);
// Called once per frame after NewFrame.
void apply_nav_cursor_visibility();

// Gamepad buttons (SDL game-controller numbering) that went down since the
// previous call, over every listed controller; call once per frame.
void poll_gamepad_buttons(const LauncherGamepad* pads, int count);
bool gamepad_button_pressed(int sdl_button);

// Font pixel size for a logical size at a density (1 when not above 0), and
// the global scale that draws it at the logical size.
float raster_px(float logical_px, float density);
void set_font_density(float density);

// The mouse as the SDL events have moved it. The event dispatcher hands
// every mouse and window event it passes to ImGui here (positions already in
// logical units); apply_mouse_state, after the platform back end's NewFrame,
// replaces the position and buttons 1.86's back end polled from SDL.
void feed_mouse_event(const SDL_Event& event);
void apply_mouse_state();
// Forgets the event mouse and held key releases (at the start of each run
// of the frame loop).
void reset_mouse_state();

// 1.86 reads keys as held-down states once per frame, so a key pressed and
// released within one frame would never be seen. A release of a key that
// went down earlier in the same frame is held back for the next frame:
// hold_key_up keeps such an event (true) and notes key presses;
// take_held_events, at the start of a frame, hands the held events back to
// be dispatched first and starts the new frame's record.
bool hold_key_up(const SDL_Event& event);
std::vector<SDL_Event> take_held_events();

}  // namespace halvex::launcher_ui::compat
