#pragma once
// The save rows of the game and save panels: an in-game password row for
// titles that keep one, and the battery-save row with the save file's name
// and its "Import" and "Clear" buttons. The rows never write files
// themselves: they call the model's save and password operations, which
// keep a ".bak" copy of the save they replace. "Clear" only asks (the root
// page's "Delete the save?" dialog deletes); under the row stands what the
// last import or clear did, with the backup's place.

#include <cstddef>
#include <functional>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

inline constexpr float kSaveRowButtonWidth = 84.0f;
inline constexpr float kSaveRowButtonHeight = 30.0f;
// The two buttons and their gap end at the row's right edge.
inline constexpr float kSaveRowButtonsWidth = 168.0f;
inline constexpr float kSaveRowValueX = 76.0f;

void draw_save_row(LauncherModel* model, const LauncherTheme& theme);

// `text` when `measure` says it fits in `width`, else its longest start of
// whole UTF-8 characters followed by "…" that fits, else "…" alone.
std::string elide_end(const std::string& text, float width, const std::function<float(const char*)>& measure);

// The save file's name (after the last '/' or '\\'), and whether the file
// opens for reading (an empty file counts as present).
struct SaveFileView {
    std::string name;
    bool present = false;
};
SaveFileView save_file_view(const char* save_path);

// Whether the password row is in edit mode (it stays so across pages until
// Save or Cancel).
bool save_row_password_editing();

}  // namespace halvex::launcher_ui
