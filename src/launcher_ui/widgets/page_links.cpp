/*
 * Forwards file questions, the setup window's browser and the save row through function pointers
 * that are null until set. A pick travels from page_pick_file through page_pick to either the
 * installed link or native_page_pick, and its answer comes back through on_pick. The other links
 * do nothing, or report false, while unset.
 */
#include "launcher_ui/widgets/page_links.h"

#include <cstdio>
#include <utility>

#include "launcher/pickers/file_pickers.h"

namespace halvex::launcher_ui {

namespace {

constexpr std::size_t kPickBuffer = 512;

PagePickFn s_pick = nullptr;
SetupBrowserOpenFn s_browser_open = nullptr;
SetupBrowserDrawFn s_browser_draw = nullptr;
SaveRowDrawFn s_save_row = nullptr;

// Turns an empty text into null for the dialog calls, so a null title or description given to
// page_pick_file arrives there as null again.
const char* or_null(const std::string& s) {
    return s.empty() ? nullptr : s.c_str();
}

}  // namespace

void native_page_pick(LauncherModel* /*model*/, PagePick&& request) {
    // These pointers refer to the strings inside `request`, so its patterns must stay unchanged
    // until the dialog call returns. Without patterns the list is null and the count 0.
    std::vector<const char*> patterns;
    patterns.reserve(request.patterns.size());
    for (const std::string& p : request.patterns) patterns.push_back(p.c_str());
    const char* const* list = patterns.empty() ? nullptr : patterns.data();
    const int count = static_cast<int>(patterns.size());
    char out[kPickBuffer] = {};
    int result = -1;
    switch (request.kind) {
        case kPickSaveFile:
            result = launcher_try_pick_save_file(or_null(request.title), list, count,
                                                 or_null(request.description), out, sizeof out);
            break;
        case kPickFolder:
            result = launcher_try_pick_folder(or_null(request.title), out, sizeof out);
            break;
        // Any kind other than save or folder is treated as an open-file question.
        default:
            result = launcher_try_pick_file(or_null(request.title), list, count, or_null(request.description),
                                            out, sizeof out);
            break;
    }
    // 1 is a chosen path and 0 a plain cancel; other values, including the initial -1, are logged
    // and then answered like a cancel.
    if (result != 0 && result != 1)
        std::fprintf(stderr, "[snt] no desktop file dialog could be shown for \"%s\"\n",
                     request.title.c_str());
    // An empty std::function would throw when called, hence the test. `out` lives on this stack
    // frame, so a callback that needs the path later must copy it.
    if (request.on_pick) request.on_pick(result == 1 ? out : nullptr);
}

void page_pick(LauncherModel* model, PagePick request) {
    if (s_pick != nullptr) {
        s_pick(model, std::move(request));
    } else {
        native_page_pick(model, std::move(request));
    }
}

void page_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                    const char* description, std::function<void(const char*)> on_pick) {
    PagePick request;
    request.kind = kPickOpenFile;
    request.title = title != nullptr ? title : "";
    request.patterns = std::move(patterns);
    request.description = description != nullptr ? description : "";
    request.on_pick = std::move(on_pick);
    page_pick(model, std::move(request));
}

void set_page_pick_fn(PagePickFn fn) {
    s_pick = fn;
}

void set_setup_browser_fns(SetupBrowserOpenFn open_in_setup, SetupBrowserDrawFn draw) {
    s_browser_open = open_in_setup;
    s_browser_draw = draw;
}

void set_save_row_fn(SaveRowDrawFn fn) {
    s_save_row = fn;
}

bool setup_browser_open() {
    // Both links are required, so an open browser is never reported when there is no function to
    // draw it.
    return s_browser_open != nullptr && s_browser_draw != nullptr && s_browser_open();
}

void draw_setup_browser(LauncherModel* model, const LauncherTheme& theme) {
    if (s_browser_draw != nullptr) s_browser_draw(model, theme);
}

void draw_linked_save_row(LauncherModel* model, const LauncherTheme& theme) {
    if (s_save_row != nullptr) s_save_row(model, theme);
}

}  // namespace halvex::launcher_ui
