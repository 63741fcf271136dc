#pragma once
// The file and folder questions of the ROM patch and mods page. The answer
// comes back through `on_pick`: the chosen path (valid only during the
// call), or null when the user cancelled. The desktop's dialog answers at
// once; without one the question is dropped with a log line and answered
// with null. A handler can take over the questions (tests).

#include <functional>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"

namespace halvex::launcher_ui {

using ModPickCallback = std::function<void(const char* path)>;

struct ModPickQuestion {
    bool folder = false;
    std::string title;
    std::vector<std::string> patterns;  // empty: any file
    std::string description;            // empty: none
};

void mods_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                    const char* description, ModPickCallback on_pick);
void mods_pick_folder(LauncherModel* model, const char* title, ModPickCallback on_pick);

// Replaces the desktop dialogs (an empty handler restores them).
using ModPickHandler = std::function<void(const ModPickQuestion& question, ModPickCallback on_pick)>;
void set_mods_pick_handler(ModPickHandler handler);

}  // namespace halvex::launcher_ui
