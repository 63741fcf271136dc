/*
 * Runs one native dialog per call and turns the outcome into a three-way result plus a path in the
 * caller's buffer. The try functions share one road: the buffer is checked and emptied, helper()
 * builds a dialog object for this call, the dialog runs, and finish() maps the status and copies
 * the path. The open-file road alone puts picker_allows() before finish(). No dialog object
 * outlives its call, so a helper is looked for afresh each time.
 */
#include "launcher/pickers/file_pickers.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/env_catalogue.h"
#include "platform/file_dialog.h"
#include "platform/process.h"

namespace {

using halvex::platform::Env;
using halvex::platform::FileFilter;
using halvex::platform::HelperProgramDialogs;
using halvex::platform::PickResult;
using halvex::platform::PickStatus;

// These numbers leave the C functions unchanged. -1 is non-zero too, which is why the bool forms
// compare with kPicked instead of testing for non-zero.
constexpr int kPicked = 1;
constexpr int kCancelled = 0;
constexpr int kUnusable = -1;
constexpr std::size_t kSelftestPathChars = 4096;

// Only null gets the fallback; an empty title goes to the dialog as it is.
const char* title_or(const char* title, const char* fallback) {
    return title != nullptr ? title : fallback;
}

// The helper to run now, or null when none can be shown.
std::unique_ptr<HelperProgramDialogs> helper() {
    if (!halvex::platform::display_available()) return nullptr;
    std::unique_ptr<HelperProgramDialogs> d;
    // A named program replaces the search instead of leading it: if it proves unusable, the final
    // check gives null and neither zenity nor kdialog is looked for.
    if (const char* named = halvex::platform::env_text(Env::kLauncherPickerProgram)) {
        const std::string program = named;
        // For "/usr/bin/kdialog" the last slash is at index 8, so the base is "kdialog". Without a
        // slash, npos + 1 wraps to 0 and the whole name is kept. A wrapper with any other name is
        // driven as zenity.
        const std::string base = program.substr(program.find_last_of('/') + 1);
        if (base == "kdialog")
            d = std::make_unique<halvex::platform::KdialogDialogs>(program);
        else
            d = std::make_unique<halvex::platform::ZenityDialogs>(program);
    } else if (!halvex::platform::find_executable("zenity").empty()) {
        d = std::make_unique<halvex::platform::ZenityDialogs>();
    } else if (!halvex::platform::find_executable("kdialog").empty()) {
        d = std::make_unique<halvex::platform::KdialogDialogs>();
    }
    // Null means that no candidate was found; an empty usable_program() means that the chosen one
    // cannot run. The null test has to come first because d is dereferenced after it.
    if (d == nullptr || d->usable_program().empty()) return nullptr;
    return d;
}

// The dialog's own filter: the caller's usable patterns under its description.
std::vector<FileFilter> dialog_filters(const char* const* patterns, int count, const char* description) {
    if (patterns == nullptr || count <= 0) return {};
    FileFilter f;
    for (int i = 0; i < count; ++i) {
        if (patterns[i] == nullptr || patterns[i][0] == '\0') continue;
        const std::string p = patterns[i];
        // As a plain glob "*.*" demands a dot and would hide a file such as "README", while
        // picker_allows() takes it to mean any file.
        f.patterns.push_back(p == "*.*" ? "*" : p);
    }
    // When all patterns were null or empty, no filter is returned, rather than one that has a
    // label and no patterns.
    if (f.patterns.empty()) return {};
    if (description != nullptr && description[0] != '\0') {
        f.label = description;
    } else {
        // Without a description, "*.cue" and "*.bin" give the label "*.cue *.bin".
        for (const std::string& p : f.patterns) f.label += (f.label.empty() ? "" : " ") + p;
    }
    return {f};
}

// Needs a size of at least 1, since size - 1 would wrap at 0; the try functions return before
// that. With a size of 8, a path of 10 characters is cut to 7 and the NUL lands at index 7.
void copy_out(const std::string& path, char* out, std::size_t size) {
    const std::size_t n = path.size() < size - 1 ? path.size() : size - 1;
    std::memcpy(out, path.data(), n);
    out[n] = '\0';
}

// Keeps a dialog that could not run apart from one the user closed, so that a caller can fall back
// in the first case only. A picked status with an empty path counts as cancelled, and out keeps
// the empty string its caller wrote.
int finish(const PickResult& r, char* out, std::size_t size) {
    if (r.status == PickStatus::unavailable) return kUnusable;
    if (r.status != PickStatus::picked || r.path.empty()) return kCancelled;
    copy_out(r.path, out, size);
    return kPicked;
}

// Nobody is there to dismiss a box while a script or a test drives the
// launcher: the warning goes to standard error then, and also when SDL
// cannot show it.
void warn_refused(const char* title, const std::string& text) {
    const bool unattended = halvex::platform::env_set(Env::kLauncherScript) ||
                            halvex::platform::env_set(Env::kLauncherTestHidden);
    // The box blocks until it is dismissed, so the unattended test must stand first and
    // short-circuit the call. SDL returns 0 on success; any other result falls through to the
    // print.
    if (!unattended && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title, text.c_str(), nullptr) == 0)
        return;
    std::fprintf(stderr, "[launcher] %s: %s\n", title, text.c_str());
}

// Folds only A to Z, so the locale plays no part and the bytes of non-ASCII characters must match
// exactly.
bool equal_ignoring_case(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char ca = *a;
        char cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) return false;
    }
    // The loop stops at the end of the shorter string. Both must end there, or ".cue" would equal
    // ".cue2".
    return *a == '\0' && *b == '\0';
}

}  // namespace

namespace halvex::launcher {

std::string picker_refused_text(const char* description, const char* const* patterns, int count) {
    std::string wanted = description != nullptr ? description : "";
    bool disc = false;
    std::string listed;
    for (int i = 0; patterns != nullptr && i < count; ++i) {
        if (patterns[i] == nullptr || patterns[i][0] == '\0') continue;
        // The patterns are walked even when a description will be shown, because the disc hint
        // depends on them.
        disc = disc || equal_ignoring_case(patterns[i], "*.cue");
        if (!listed.empty()) listed += ' ';
        listed += patterns[i];
    }
    if (wanted.empty()) wanted = listed;
    std::string text =
        "That file type is not allowed for this picker.\nPlease choose a file matching the filter";
    // With no description and the patterns "*.cue" and "*.bin", the sentence ends in "filter:
    // *.cue *.bin."; with nothing to name it ends in "filter."
    text += wanted.empty() ? "." : ": " + wanted + ".";
    if (disc) text += "\nFor PlayStation discs, select the .cue sheet.";
    return text;
}

bool picker_allows(const char* path, const char* const* patterns, int count) {
    if (patterns == nullptr || count <= 0) return true;
    const char* name = path != nullptr ? path : "";
    // Moves name past each separator, so that a dot in a folder name is not taken for an
    // extension: "/roms.d/game" leaves "game" and a null ext.
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    const char* ext = std::strrchr(name, '.');
    for (int i = 0; i < count; ++i) {
        const char* pattern = patterns[i];
        if (pattern == nullptr || pattern[0] == '\0') continue;
        if (std::strcmp(pattern, "*") == 0 || std::strcmp(pattern, "*.*") == 0) return true;
        // pattern + 1 drops the star and keeps the dot, to line up with ext: "*.cue" against
        // "Game.CUE" compares ".cue" with ".CUE" and matches. As ext starts at the last dot,
        // "*.tar.gz" matches no file.
        if (pattern[0] == '*' && pattern[1] == '.' && pattern[2] != '\0' && ext != nullptr &&
            equal_ignoring_case(pattern + 1, ext))
            return true;
    }
    return false;
}

}  // namespace halvex::launcher

extern "C" {

int launcher_try_pick_file(const char* title, const char* const* patterns, int count, const char* description,
                           char* out, size_t size) {
    if (out == nullptr || size == 0) return kUnusable;
    // Emptied before anything else can fail, so out holds a valid string whatever the result.
    out[0] = '\0';
    if (count < 0) count = 0;
    const auto dialogs = helper();
    if (dialogs == nullptr) return kUnusable;
    const char* shown = title_or(title, "Select file");
    const PickResult r = dialogs->pick_open_file(shown, dialog_filters(patterns, count, description));
    if (r.status == PickStatus::picked && !r.path.empty() &&
        !halvex::launcher::picker_allows(r.path.c_str(), patterns, count)) {
        // Unlike title_or(), this replaces an empty title too. The return below skips finish(), so
        // out stays empty after a refusal.
        warn_refused(title != nullptr && title[0] != '\0' ? title : "Select file",
                     halvex::launcher::picker_refused_text(description, patterns, count));
        return kCancelled;
    }
    return finish(r, out, size);
}

// False covers cancelled, refused and unavailable alike; a caller that has to tell them apart
// needs the try form.
bool launcher_pick_file(const char* title, const char* const* patterns, int count, const char* description,
                        char* out, size_t size) {
    return launcher_try_pick_file(title, patterns, count, description, out, size) == kPicked;
}

int launcher_try_pick_folder(const char* title, char* out, size_t size) {
    if (out == nullptr || size == 0) return kUnusable;
    out[0] = '\0';
    const auto dialogs = helper();
    if (dialogs == nullptr) return kUnusable;
    return finish(dialogs->pick_folder(title_or(title, "Select folder")), out, size);
}

bool launcher_pick_folder(const char* title, char* out, size_t size) {
    return launcher_try_pick_folder(title, out, size) == kPicked;
}

int launcher_try_pick_save_file(const char* title, const char* const* patterns, int count,
                                const char* description, char* out, size_t size) {
    if (out == nullptr || size == 0) return kUnusable;
    out[0] = '\0';
    // A negative count needs no clamping here, because dialog_filters() returns an empty list for
    // anything below 1. The chosen name is not checked against the patterns.
    const auto dialogs = helper();
    if (dialogs == nullptr) return kUnusable;
    return finish(
        dialogs->pick_save_file(title_or(title, "Save file"), dialog_filters(patterns, count, description)),
        out, size);
}

bool launcher_pick_save_file(const char* title, const char* const* patterns, int count,
                             const char* description, char* out, size_t size) {
    return launcher_try_pick_save_file(title, patterns, count, description, out, size) == kPicked;
}

bool launcher_pick_rom(char* out, size_t size) {
    return launcher_try_pick_file("Select game file", nullptr, 0, nullptr, out, size) == kPicked;
}

bool launcher_native_file_picker_available(void) {
    // Makes the same search as a real pick and drops the object at once, so the answer holds for
    // this moment only.
    return helper() != nullptr;
}

int launcher_file_picker_selftest(void) {
    const char* v = halvex::platform::env_text(Env::kPickerSelftest);
    if (v == nullptr || v[0] == '\0' || std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0) return 0;
    const bool native = launcher_native_file_picker_available();
    std::printf("[picker-selftest] native_available=%d\n", native ? 1 : 0);
    std::vector<char> path(kSelftestPathChars);
    // Called even when native is false; it then returns -1 and the next line reports result=0 with
    // an empty path.
    const int r = launcher_try_pick_file("Select game file", nullptr, 0, nullptr, path.data(), path.size());
    std::printf("[picker-selftest] result=%d path=[%s]\n", r == kPicked ? 1 : 0,
                r == kPicked ? path.data() : "");
    std::printf("[picker-selftest] builtin_fallback=%s\n", native ? "no" : "yes");
    std::fflush(stdout);
    return 1;
}

}  // extern "C"
