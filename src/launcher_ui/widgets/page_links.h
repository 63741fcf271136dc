#pragma once
// What the setup window, the save and Transfer Pak panels and the console
// sections of the controller page use of the launcher's file picking, its
// built-in file browser and the battery-save row: one file question
// (`PagePick`) and three links the frame loop's owner may point at those
// parts. Left alone, a pick goes to the desktop's native dialog (and counts
// as cancelled when there is none), the setup window never hosts a browser
// and the cartridge-save panel shows its heading alone. Tests point the
// pick link at a fake that answers at once. User-interface thread only.

#include <functional>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

enum PagePickKind {
    kPickOpenFile = 0,
    kPickSaveFile = 1,
    kPickFolder = 2,
};

// One question to the user for a file or folder. `on_pick` is called once,
// with the chosen path (valid only during the call) or null on a cancel.
struct PagePick {
    int kind = kPickOpenFile;
    std::string title;
    std::vector<std::string> patterns;
    std::string description;
    std::string start_path;
    bool in_setup = false;  // the first-run setup window asks
    std::function<void(const char*)> on_pick;
};

using PagePickFn = void (*)(LauncherModel* model, PagePick&& request);
using SetupBrowserOpenFn = bool (*)();
using SetupBrowserDrawFn = void (*)(LauncherModel* model, const LauncherTheme& theme);
using SaveRowDrawFn = void (*)(LauncherModel* model, const LauncherTheme& theme);

// Runs one request through the pick link.
void page_pick(LauncherModel* model, PagePick request);
// An open-file request without a start path, outside the setup window.
void page_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                    const char* description, std::function<void(const char*)> on_pick);

// The native dialogs alone: result 1 hands the path on, anything else a
// cancel (null).
void native_page_pick(LauncherModel* model, PagePick&& request);

// Null puts a link back to its default.
void set_page_pick_fn(PagePickFn fn);
void set_setup_browser_fns(SetupBrowserOpenFn open_in_setup, SetupBrowserDrawFn draw);
void set_save_row_fn(SaveRowDrawFn fn);

// Whether a built-in browser asked for by the setup window is open, and its
// contents drawn into the current window.
bool setup_browser_open();
void draw_setup_browser(LauncherModel* model, const LauncherTheme& theme);
// The battery-save and password rows (nothing without a link).
void draw_linked_save_row(LauncherModel* model, const LauncherTheme& theme);

}  // namespace halvex::launcher_ui
