#pragma once
// Page 5, the assist tools: the title's optional host conveniences (the
// master switch, its explanation, the fast-forward speed) and, when the
// descriptor offers capturable assist bindings, a table of their keys and
// controller inputs. The controller page lists the same bindings and uses
// the two helpers below for its controller column.

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

void draw_assist_tools(LauncherModel* model, const LauncherTheme& theme);
// Whether assist tables show a controller column: always but for the
// PlayStation, where player 1 must play on a connected gamepad.
bool assist_pad_column_available(const LauncherModel* model);
// Whether assist binding `index` is capturing its key (or, with `pad`, its
// controller button) now.
bool assist_capture(const LauncherModel* model, int index, bool pad);
// The PlayStation's hint that single-button shortcuts need Select held.
void draw_assist_pad_chord_hint(const LauncherModel* model, const LauncherTheme& theme);
// The text of an assist controller code; "select + " before a single button
// on the PlayStation.
void assist_pad_text(const LauncherModel* model, int code, char* out, int size);
// The SDL name of a key code, "(unbound)" for 0 or less or a nameless key.
const char* scancode_text(int code);

}  // namespace halvex::launcher_ui
