/*
 * Lets the user browse folders and choose a path inside the launcher window, with its state in
 * g_picker. open_builtin_picker fills that record; on later frames
 * draw_builtin_rom_picker_contents draws the fields, lists the folder again and acts on clicks.
 * The main button goes through main_button_result, which either yields a path or leaves a message
 * and keeps the request open. Finishing resets the record and only then runs the callback. Saving
 * over an existing file takes two presses, tracked by overwrite_armed, which edits and navigation
 * clear.
 */
#include "launcher_ui/pickers/builtin_picker.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"
#include "platform/env_catalogue.h"

namespace halvex::launcher_ui {

namespace fs = std::filesystem;
using halvex::platform::Env;
using halvex::platform::env_text;

// Opening and finishing both reset this by assigning a fresh BuiltinPickerState, so a field added
// to it needs a default that means "no request".
BuiltinPickerState g_picker;

namespace {

constexpr float kFolderFieldWidth = 500.0f;
const ImVec2 kNavButton(82.0f, 30.0f);
const ImVec2 kMainButton(180.0f, 34.0f);
const ImVec2 kCancelButton(110.0f, 34.0f);
constexpr float kListingHeight = 300.0f;

constexpr const char* kFolderMissing = "That folder does not exist or cannot be opened.";
constexpr const char* kFolderUnreadable = "Unable to open this folder.";
constexpr const char* kOpenFolderFirst = "Open an existing folder first.";
constexpr const char* kTypeSaveName = "Type a file name to save as.";
constexpr const char* kSaveFolderMissing = "That folder does not exist.";
constexpr const char* kSaveTargetExists = "That file already exists. Press Overwrite to replace it.";
constexpr const char* kSaveTargetIsFolder = "That is a folder. Type a file name to save as.";
constexpr const char* kWrongFileType = "Select an existing file of the right type.";

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Copies text into a fixed buffer, cut to size - 1 bytes on a character
// boundary, so a long path never leaves half a UTF-8 sequence behind.
template <std::size_t N>
void set_text(char (&out)[N], const std::string& text) {
    // Example with N = 4: for three two-byte characters (6 bytes) n starts at 3, text[3] is a
    // continuation byte, so n drops to 2 and one whole character is kept.
    std::size_t n = text.size();
    if (n > N - 1) {
        n = N - 1;
        while (n > 0 && continuation(text[n])) --n;
    }
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

template <std::size_t N>
void clear(char (&out)[N]) {
    out[0] = '\0';
}

std::string lower_ascii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The error_code overload turns a failure, such as an unreachable path, into false instead of an
// exception in the middle of a frame. Links are followed.
bool is_dir(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

fs::path current_folder() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? fs::path() : p;
}

// The start of a new request, the first that applies: the request's start
// path, the current ROM, the packaged program's folder, the home folder, the
// working folder.
fs::path start_path(const LauncherModel* model, const PickRequest& request) {
    const fs::path asked(request.start_path);
    if (is_file(asked) || is_dir(asked)) return asked;
    if (model != nullptr && model->rom_path[0] != '\0' && is_file(fs::path(model->rom_path)))
        return fs::path(model->rom_path);
    if (const char* image = env_text(Env::kLauncherAppImagePath)) {
        const fs::path parent = fs::path(image).parent_path();
        std::error_code ec;
        if (!parent.empty() && fs::exists(parent, ec)) return parent;
    }
    // Returned without a check: open_builtin_picker tests the result and goes to the working
    // folder if it is not a directory.
    if (const char* home = env_text(Env::kHome)) return fs::path(home);
    return current_folder();
}

// A folder's parent. Trailing separators are dropped first, so "/a/b/" goes
// to "/a"; at the root the parent is the root itself.
fs::path parent_folder(const char* folder) {
    std::string s = folder;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return fs::path(s).parent_path();
}

// Navigation by a row, Up or Home comes through here. The file text, message and armed overwrite
// belong to the folder being left, so they go with it; typing in the folder field does not call
// this and keeps the file text.
void change_folder(const std::string& folder) {
    set_text(g_picker.folder, folder);
    clear(g_picker.file);
    clear(g_picker.message);
    g_picker.overwrite_armed = false;
}

void draw_listing() {
    bool error = false;
    // A snapshot: clicking a folder changes g_picker.folder inside the loop, yet the loop keeps
    // walking this vector and the new folder is listed on the next frame.
    const std::vector<PickerEntry> entries = builtin_picker_list(g_picker.folder, &error);
    // Only an empty message is filled, since this runs on each frame and would otherwise wipe out
    // a reason just set by the main button.
    if (error && g_picker.message[0] == '\0') set_text(g_picker.message, kFolderUnreadable);
    for (const PickerEntry& e : entries) {
        const std::string full = e.path.string();
        const std::string name = e.path.filename().string();
        const std::string label = e.is_dir ? "[Folder] " + name : name;
        // ImGui displays the text before "##" but hashes the whole string, so the full path keeps
        // the ids of rows apart.
        const std::string id = label + "##" + full;
        const bool selected = !e.is_dir && full == g_picker.file;
        if (ImGui::Selectable(id.c_str(), selected)) {
            if (e.is_dir) {
                change_folder(full);
            } else {
                set_text(g_picker.file, full);
                clear(g_picker.message);
                g_picker.overwrite_armed = false;
            }
        }
        probe_last_item(id.c_str(), label.c_str());
    }
}

// The main button of a save request: the target to write, or null with the
// reason in the message.
bool save_target(std::string* out) {
    fs::path target(g_picker.file);
    if (g_picker.file[0] == '\0' || !target.has_filename()) {
        set_text(g_picker.message, kTypeSaveName);
        return false;
    }
    // A bare "a.sav" with folder "/saves" becomes "/saves/a.sav"; an absolute path, such as a
    // clicked row gives, ignores the folder field.
    if (!target.is_absolute()) target = fs::path(g_picker.folder) / target;
    const fs::path parent = target.parent_path();
    if (!is_dir(parent.empty() ? fs::path(g_picker.folder) : parent)) {
        set_text(g_picker.message, kSaveFolderMissing);
        return false;
    }
    std::error_code ec;
    const fs::file_status st = fs::status(target, ec);
    // An existing folder is never handed out as the file to write: replacing
    // it would fail, or worse, and pressing twice must not get there.
    if (!ec && fs::is_directory(st)) {
        set_text(g_picker.message, kSaveTargetIsFolder);
        g_picker.overwrite_armed = false;
        return false;
    }
    // For an existing file the first press falls through, arms the flag and returns false; the
    // second press gets past this test. A target that does not exist passes at once, including
    // when status reports its absence through ec.
    if (ec || !fs::exists(st) || g_picker.overwrite_armed) {
        *out = target.string();
        return true;
    }
    g_picker.overwrite_armed = true;
    set_text(g_picker.message, kSaveTargetExists);
    return false;
}

// The main button: true with the path to finish with.
bool main_button_result(std::string* out) {
    if (g_picker.kind == kPickFolder) {
        if (is_dir(fs::path(g_picker.folder))) {
            *out = g_picker.folder;
            return true;
        }
        set_text(g_picker.message, kOpenFolderFirst);
        return false;
    }
    if (g_picker.kind == kPickSaveFile) return save_target(out);
    const fs::path chosen(g_picker.file);
    // The file field accepts free text, so the pattern test is repeated here even though the
    // listing already filters its rows.
    if (is_file(chosen) && builtin_picker_matches(chosen)) {
        *out = g_picker.file;
        return true;
    }
    if (!g_picker.description.empty()) {
        char text[kPickerMessageBytes];
        std::snprintf(text, sizeof text, "Select an existing file matching: %s",
                      g_picker.description.c_str());
        set_text(g_picker.message, text);
    } else {
        set_text(g_picker.message, kWrongFileType);
    }
    return false;
}

const char* main_button_label() {
    if (g_picker.kind == kPickFolder) return "Use this folder";
    if (g_picker.kind == kPickSaveFile) return g_picker.overwrite_armed ? "Overwrite" : "Save here";
    return "Use selected file";
}

}  // namespace

void open_builtin_picker(LauncherModel* model, PickRequest&& request) {
    g_picker = BuiltinPickerState{};
    g_picker.open = true;
    g_picker.kind = request.kind;
    g_picker.in_setup = request.in_setup;
    // Only these three members are moved from; the title, kind and start path are still read
    // below.
    g_picker.patterns = std::move(request.patterns);
    g_picker.description = std::move(request.description);
    g_picker.on_pick = std::move(request.on_pick);
    set_text(g_picker.title,
             request.title.empty() ? std::string(pick_default_title(request.kind)) : request.title);

    fs::path start = start_path(model, request);
    // A start of "/roms/a.gba" opens "/roms" and, unless a folder is wanted, puts the full path in
    // the file field. A bare "a.gba" has an empty parent, which fails the next test and leads to
    // the working folder, where that file was found.
    if (is_file(start)) {
        if (request.kind != kPickFolder) set_text(g_picker.file, start.string());
        start = start.parent_path();
    }
    if (!is_dir(start)) start = current_folder();
    set_text(g_picker.folder, start.string());
    g_picker.focus_file = true;
}

void builtin_picker_finish(const char* path) {
    // The path may point into g_picker itself, which the reset clears.
    const bool has_path = path != nullptr;
    const std::string chosen = has_path ? path : "";
    // Taken out before the reset, which would otherwise destroy it.
    PickCallback callback = std::move(g_picker.on_pick);
    g_picker = BuiltinPickerState{};
    if (callback) callback(has_path ? chosen.c_str() : nullptr);
}

// ASCII case is ignored and one matching pattern is enough. A leading star means "ends with": for
// "*.gba" the tail ".gba" is compared with the last four bytes of the name. Other patterns must
// equal the whole name, and "*.*" accepts names without a dot as well.
bool builtin_picker_matches(const fs::path& p) {
    if (g_picker.patterns.empty()) return true;
    const std::string name = lower_ascii(p.filename().string());
    for (const std::string& raw : g_picker.patterns) {
        const std::string pattern = lower_ascii(raw);
        if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
        if (pattern[0] == '*') {
            const std::string tail = pattern.substr(1);
            if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        } else if (name == pattern) {
            return true;
        }
    }
    return false;
}

// A folder "z" with files "b.gba" and "A.gba" sorts as z, A.gba, b.gba. For two names equal after
// lower-casing neither is less, so std::sort may leave them in either order.
bool builtin_picker_entry_less(const PickerEntry& a, const PickerEntry& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return lower_ascii(a.path.filename().string()) < lower_ascii(b.path.filename().string());
}

std::vector<PickerEntry> builtin_picker_list(const char* folder, bool* error) {
    std::vector<PickerEntry> out;
    if (error != nullptr) *error = false;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder != nullptr ? folder : ""), ec);
    if (ec) {
        if (error != nullptr && ec != std::errc::permission_denied) *error = true;
        return out;
    }
    const bool folders_only = g_picker.kind == kPickFolder;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;  // an entry that cannot be stepped past ends the listing with what it has
        const fs::directory_entry& entry = *it;
        std::error_code type_ec;
        // The entry's own type is read first; only links and unknown or failed types need the
        // second query, which follows a link so that one to a folder can be entered. Entries whose
        // type still cannot be read are left out.
        fs::file_status st = entry.symlink_status(type_ec);
        if (type_ec || st.type() == fs::file_type::unknown || st.type() == fs::file_type::symlink) {
            st = entry.status(type_ec);
            if (type_ec) continue;
        }
        const bool dir = st.type() == fs::file_type::directory;
        if (folders_only && !dir) continue;
        // Folders bypass the patterns, or the user could not navigate through them.
        if (!dir && !builtin_picker_matches(entry.path())) continue;
        out.push_back(PickerEntry{entry.path(), dir});
    }
    std::sort(out.begin(), out.end(), builtin_picker_entry_less);
    return out;
}

void draw_builtin_rom_picker_contents(LauncherModel* model, const LauncherTheme& theme, bool in_popup) {
    (void)model;
    text_coloured(theme.accent, g_picker.title);
    text_coloured(theme.text_dim, "Built-in browser (no desktop file-picker service required)");
    if (!g_picker.description.empty()) {
        char showing[kPickerMessageBytes + 16];
        std::snprintf(showing, sizeof showing, "Showing: %s", g_picker.description.c_str());
        ImGui::PushStyleColor(ImGuiCol_Text, colour(theme.text_dim));
        ImGui::TextUnformatted(showing);
        ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    // Folder field.
    ImGui::AlignTextToFramePadding();
    text("Folder");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kFolderFieldWidth);
    // InputText writes to the buffer while the user types, so the listing below already follows;
    // Enter only decides the message.
    const bool entered = ImGui::InputText("##builtin_picker_directory", g_picker.folder,
                                          sizeof g_picker.folder, ImGuiInputTextFlags_EnterReturnsTrue);
    probe_last_item("##builtin_picker_directory", "Folder field");
    if (ImGui::IsItemEdited()) g_picker.overwrite_armed = false;
    if (entered) {
        if (is_dir(fs::path(g_picker.folder)))
            clear(g_picker.message);
        else
            set_text(g_picker.message, kFolderMissing);
    }

    if (ui_button(i18n("Up"), kNavButton)) {
        const fs::path parent = parent_folder(g_picker.folder);
        if (!parent.empty()) change_folder(parent.string());
    }
    ImGui::SameLine();
    if (ui_button(i18n("Home"), kNavButton)) {
        if (const char* home = env_text(Env::kHome)) change_folder(home);
    }

    ImGui::BeginChild("##builtin_picker_entries", ImVec2(0.0f, kListingHeight), true);
    draw_listing();
    ImGui::EndChild();

    if (g_picker.kind != kPickFolder) {
        ImGui::AlignTextToFramePadding();
        text(g_picker.kind == kPickSaveFile ? "Save as" : "File");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1.0f);
        // Applied once per request: asking on each frame would pull the focus back from the other
        // controls.
        if (g_picker.focus_file) {
            ImGui::SetKeyboardFocusHere();
            g_picker.focus_file = false;
        }
        ImGui::InputText("##builtin_picker_selected", g_picker.file, sizeof g_picker.file);
        probe_last_item("##builtin_picker_selected", "File field");
        // An armed overwrite covers the exact target shown, so an edit here, as in the folder
        // field, asks for confirmation again.
        if (ImGui::IsItemEdited()) g_picker.overwrite_armed = false;
    }

    if (g_picker.message[0] != '\0') {
        ImGui::PushStyleColor(ImGuiCol_Text, colour(theme.warn));
        ImGui::TextUnformatted(g_picker.message);
        ImGui::PopStyleColor();
        probe_last_item("##builtin_picker_message", g_picker.message);
    }

    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    std::string result;
    bool finish = false;
    bool cancelled = false;
    if (ui_button(i18n(main_button_label()), kMainButton)) finish = main_button_result(&result);
    ImGui::SameLine();
    if (ui_button(i18n("Cancel"), kCancelButton)) cancelled = true;

    // The popup is closed before finishing, because the callback runs inside that call and may
    // start a new request. g_picker no longer holds the old request afterwards, so nothing below
    // may rely on it.
    if (finish || cancelled) {
        if (in_popup) ImGui::CloseCurrentPopup();
        builtin_picker_finish(cancelled ? nullptr : result.c_str());
    }
}

void draw_builtin_picker_modal(LauncherModel* model, const LauncherTheme& theme) {
    constexpr const char* kId = "##builtin_picker_modal";
    const bool wanted = g_picker.open && !g_picker.in_setup;
    if (wanted && !ImGui::IsPopupOpen(kId)) ImGui::OpenPopup(kId);
    if (wanted) {
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSizeConstraints(ImVec2(kBuiltinPickerWidth, 0.0f),
                                            ImVec2(kBuiltinPickerWidth, vp->Size.y));
    }
    constexpr ImGuiWindowFlags kFlags =
        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoTitleBar;
    if (!ImGui::BeginPopupModal(kId, nullptr, kFlags)) return;
    // Reached when the popup is still open but the request has ended outside this function's
    // drawing or was replaced by one for the setup window.
    if (!wanted) {
        ImGui::CloseCurrentPopup();
    } else {
        draw_builtin_rom_picker_contents(model, theme, true);
    }
    ImGui::EndPopup();
}

}  // namespace halvex::launcher_ui
