#pragma once
// One question to the user for a file or a folder, and the operations that
// ask it. ui_pick tries the desktop's native dialog first (modal: it answers
// inside the call) and hands the request to the built-in file browser when no
// native dialog can serve it (the browser answers in a later frame). Either
// way the answer arrives through the request's on_pick: once, with the chosen
// path (UTF-8, valid only during the call) or with null for a cancel or a
// refused file. User-interface thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"

namespace halvex::launcher_ui {

enum : std::int32_t {
    kPickOpenFile = 0,
    kPickSaveFile = 1,
    kPickFolder = 2,
};

using PickCallback = std::function<void(const char*)>;

struct PickRequest {
    std::int32_t kind = kPickOpenFile;
    std::string title;                  // empty: the kind's default title
    std::vector<std::string> patterns;  // "*.gba", "*"; empty: any file
    std::string description;            // shown with the patterns; empty: none
    std::string start_path;             // where the built-in browser starts; empty: its fallbacks
    bool in_setup = false;              // the first-run setup window hosts the built-in browser
    PickCallback on_pick;               // may be empty
};

// The native dialogs' result buffer: a longer path arrives cut to 511 bytes.
inline constexpr std::size_t kPickBufferBytes = 512;
extern char g_pick_buf[kPickBufferBytes];
// Set once a native dialog has failed (neither a pick nor a cancel); never
// cleared. The game panel explains its built-in browse button by it.
extern bool g_native_picker_failed;

// The default title of a kind: "Select file", "Save file", "Select folder".
const char* pick_default_title(std::int32_t kind);

void ui_pick(LauncherModel* model, PickRequest request);
// An open-file request (null title or description: none).
void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                  const char* description, PickCallback on_pick);
// A folder request.
void ui_pick_folder(LauncherModel* model, const char* title, PickCallback on_pick);

}  // namespace halvex::launcher_ui
