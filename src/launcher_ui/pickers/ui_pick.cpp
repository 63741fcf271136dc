/*
 * Turns a pick request into a native dialog call and, if that is unavailable or fails, passes the
 * same request to the built-in browser. The two wrappers fill a PickRequest and go through
 * ui_pick, so the fallback applies to them as well. Callers must work with on_pick running either
 * before ui_pick returns or frames later.
 */
#include "launcher/pickers/file_pickers.h"
#include "launcher_ui/pickers/builtin_picker.h"
#include "launcher_ui/pickers/pick_request.h"

namespace halvex::launcher_ui {

namespace {

constexpr int kNativePicked = 1;
constexpr int kNativeCancelled = 0;

const char* text_or_null(const std::string& s) {
    return s.empty() ? nullptr : s.c_str();
}

}  // namespace

// Shared by the native picks: a callback that starts another pick may find the path it was given
// overwritten, so it has to copy the path first.
char g_pick_buf[kPickBufferBytes] = {};
bool g_native_picker_failed = false;

const char* pick_default_title(std::int32_t kind) {
    if (kind == kPickFolder) return "Select folder";
    if (kind == kPickSaveFile) return "Save file";
    return "Select file";
}

void ui_pick(LauncherModel* model, PickRequest request) {
    if (launcher_native_file_picker_available()) {
        std::vector<const char*> patterns;
        patterns.reserve(request.patterns.size());
        // These pointers borrow from request.patterns, so request must not be moved or changed
        // until the dialog has returned.
        for (const std::string& p : request.patterns) patterns.push_back(p.c_str());
        const char* const* list = patterns.empty() ? nullptr : patterns.data();
        const int count = static_cast<int>(patterns.size());
        const char* title = text_or_null(request.title);
        const char* description = text_or_null(request.description);
        int result;
        if (request.kind == kPickFolder) {
            result = launcher_try_pick_folder(title, g_pick_buf, sizeof g_pick_buf);
        } else if (request.kind == kPickSaveFile) {
            result =
                launcher_try_pick_save_file(title, list, count, description, g_pick_buf, sizeof g_pick_buf);
        } else {
            // A kind other than folder or save is handled as an open, as in pick_default_title.
            result = launcher_try_pick_file(title, list, count, description, g_pick_buf, sizeof g_pick_buf);
        }
        // Any other result falls through with request still whole: on_pick has not run yet and
        // moves on with it.
        if (result == kNativePicked || result == kNativeCancelled) {
            if (request.on_pick) request.on_pick(result == kNativePicked ? g_pick_buf : nullptr);
            return;
        }
        // The dialog could not run: the same question goes to the built-in
        // browser, and the game panel says why it offers its own button.
        g_native_picker_failed = true;
    }
    open_builtin_picker(model, std::move(request));
}

void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                  const char* description, PickCallback on_pick) {
    PickRequest request;
    request.kind = kPickOpenFile;
    if (title != nullptr) request.title = title;
    request.patterns = std::move(patterns);
    if (description != nullptr) request.description = description;
    request.on_pick = std::move(on_pick);
    ui_pick(model, std::move(request));
}

void ui_pick_folder(LauncherModel* model, const char* title, PickCallback on_pick) {
    PickRequest request;
    request.kind = kPickFolder;
    if (title != nullptr) request.title = title;
    request.on_pick = std::move(on_pick);
    ui_pick(model, std::move(request));
}

}  // namespace halvex::launcher_ui
