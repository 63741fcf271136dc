#pragma once
// The launcher's own file and folder chooser, drawn with Dear ImGui inside
// the launcher window. It serves a PickRequest when no native dialog can: at
// most one request is pending, its state is the one record g_picker. It never
// blocks: a host draws it every frame while it is open (the root page as a
// modal, the first-run setup window in place of its own page) until the user
// confirms or cancels; only then is the request's on_pick called. The folder
// is listed again on every frame from the text of its field, so the listing
// follows what the user types. User-interface thread only.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher_ui/pickers/pick_request.h"

namespace halvex::launcher_ui {

inline constexpr std::size_t kPickerTitleBytes = 96;
inline constexpr std::size_t kPickerPathBytes = 1024;
inline constexpr std::size_t kPickerMessageBytes = 256;
inline constexpr float kBuiltinPickerWidth = 720.0f;

struct BuiltinPickerState {
    bool open = false;
    bool in_setup = false;
    bool focus_file = false;  // the file field takes the keyboard focus next frame
    std::int32_t kind = kPickOpenFile;
    char title[kPickerTitleBytes] = "Select file";
    char folder[kPickerPathBytes] = {};  // the folder shown; the user may type into it
    char file[kPickerPathBytes] = {};    // a clicked row's full path, or what the user typed
    char message[kPickerMessageBytes] = {};
    bool overwrite_armed = false;  // save: the next press replaces the existing target
    std::vector<std::string> patterns;
    std::string description;
    PickCallback on_pick;
};

extern BuiltinPickerState g_picker;

struct PickerEntry {
    std::filesystem::path path;
    bool is_dir = false;
};

// Starts a request; one still pending is dropped without calling its on_pick.
void open_builtin_picker(LauncherModel* model, PickRequest&& request);
// Draws the browser into the current window and acts on its input; with
// `in_popup` it closes the current popup whenever it finishes.
void draw_builtin_rom_picker_contents(LauncherModel* model, const LauncherTheme& theme, bool in_popup);
// Ends the request: the state goes back to its defaults first (so the
// callback may start a new request), then on_pick gets `path` (null: cancel).
void builtin_picker_finish(const char* path);
// Whether a file name passes the pending request's patterns.
bool builtin_picker_matches(const std::filesystem::path& p);
// Folders first, then by the file-name part lower-cased (ASCII), byte by byte.
bool builtin_picker_entry_less(const PickerEntry& a, const PickerEntry& b);
// The entries of `folder` the pending request lists, sorted; `error` gets
// false, or true when the folder could not be opened for a reason other than
// permissions (a folder that may not be read lists as empty without error).
std::vector<PickerEntry> builtin_picker_list(const char* folder, bool* error);

// The root page's host: the modal "##builtin_picker_modal" while the browser
// is open outside the first-run setup window.
void draw_builtin_picker_modal(LauncherModel* model, const LauncherTheme& theme);

}  // namespace halvex::launcher_ui
