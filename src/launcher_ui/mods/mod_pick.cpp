/*
 * Puts a file or folder question to the user and hands the answer to a callback. Both entry points
 * pack their arguments into one question, with null texts turned into empty strings, and pass it
 * on to the installed handler or else to the desktop dialog. The desktop path answers before it
 * returns. The handler is shared by all questions in the process.
 */
#include "launcher_ui/mods/mod_pick.h"

#include <cstdio>
#include <utility>

#include "launcher/pickers/file_pickers.h"

namespace halvex::launcher_ui {

namespace {

ModPickHandler s_handler;

void ask_desktop(const ModPickQuestion& q, const ModPickCallback& on_pick) {
    char path[512] = {};
    // Starts as failed, so a desktop without a picker takes the same path as a dialog that could
    // not be shown.
    int result = -1;
    if (launcher_native_file_picker_available()) {
        const char* title = q.title.empty() ? nullptr : q.title.c_str();
        if (q.folder) {
            result = launcher_try_pick_folder(title, path, sizeof path);
        } else {
            std::vector<const char*> patterns;
            // The pointers borrow from the question's own strings, which outlive the dialog call.
            for (const std::string& p : q.patterns) patterns.push_back(p.c_str());
            result = launcher_try_pick_file(
                title, patterns.empty() ? nullptr : patterns.data(), static_cast<int>(patterns.size()),
                q.description.empty() ? nullptr : q.description.c_str(), path, sizeof path);
        }
    }
    if (result < 0)
        std::fprintf(stderr, "[snt] no desktop file dialog could be shown for \"%s\"\n", q.title.c_str());
    // Only a result of 1 delivers a path. It points into the local buffer, so the callback must
    // copy what it wants to keep.
    if (on_pick) on_pick(result == 1 ? path : nullptr);
}

void ask(ModPickQuestion q, ModPickCallback on_pick) {
    if (s_handler) {
        // The callback is moved to the handler, which then has to answer it. The question is only
        // lent for the call.
        s_handler(q, std::move(on_pick));
    } else {
        ask_desktop(q, on_pick);
    }
}

}  // namespace

void mods_pick_file(LauncherModel* /*model*/, const char* title, std::vector<std::string> patterns,
                    const char* description, ModPickCallback on_pick) {
    ModPickQuestion q;
    q.title = title != nullptr ? title : "";
    q.patterns = std::move(patterns);
    q.description = description != nullptr ? description : "";
    ask(std::move(q), std::move(on_pick));
}

void mods_pick_folder(LauncherModel* /*model*/, const char* title, ModPickCallback on_pick) {
    ModPickQuestion q;
    q.folder = true;
    q.title = title != nullptr ? title : "";
    ask(std::move(q), std::move(on_pick));
}

void set_mods_pick_handler(ModPickHandler handler) {
    s_handler = std::move(handler);
}

}  // namespace halvex::launcher_ui
