/*
 * Scans the shader folder into a shared list and draws the row that picks from it. Each drawn
 * frame rescans, compares the stored setting with the found files to name the current choice, and
 * hands a new choice to the model as text. shader_preset_setting makes that text from a preset,
 * and shader_path_matches later recognises it by file identity. Filesystem calls that take an
 * error code report through it, so a vanished folder shortens the list and does not throw.
 */
#include "launcher_ui/panels/shader_presets.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "launcher/model/model_api.h"
#include "launcher_ui/panels/setting_rows.h"
#include "launcher_ui/pickers/pick_request.h"
#include "launcher_ui/widgets/desktop_open.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace fs = std::filesystem;

namespace halvex::launcher_ui {

// refresh_shader_presets clears and refills this list, so references and indexes into it do not
// hold across a call.
std::vector<ShaderPresetEntry> g_shader_presets;

namespace {

constexpr float kBrowseW = 78.0f;
constexpr float kFolderW = 72.0f;
constexpr float kClearW = 64.0f;

bool shader_extension(const fs::path& p) {
    std::string ext = p.extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 may be as plain char.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".glsl" || ext == ".glslp";
}

// A component starting with "_" (drafts) or "." (hidden folders such as
// ".git") keeps the file out of the list.
bool hidden_component(const fs::path& relative) {
    // Only the part below the root is tested, so a dot folder above the launcher does not hide
    // every preset.
    for (const fs::path& part : relative) {
        const std::string s = part.string();
        if (!s.empty() && (s[0] == '_' || s[0] == '.')) return true;
    }
    return false;
}

bool has_text(const char* s) {
    return s != nullptr && s[0] != '\0';
}

}  // namespace

std::string shader_presets_root() {
    return asset("assets/shaders");
}

std::string shader_preset_name(const std::string& relative_path) {
    std::string name = fs::path(relative_path).replace_extension().generic_string();
    bool word_start = true;
    // Separators become spaces, and the character after a space is raised: "ntsc/my-tv.glsl" loses
    // its extension and becomes "Ntsc My Tv".
    for (char& c : name) {
        if (c == '-' || c == '/' || c == '_') c = ' ';
        if (word_start) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        word_start = c == ' ';
    }
    return name;
}

void refresh_shader_presets() {
    // Cleared before the checks, so a missing root leaves an empty list and not the previous one.
    g_shader_presets.clear();
    const fs::path root = shader_presets_root();
    std::error_code ec;
    if (!fs::exists(root, ec) || ec) return;
    // Folder links are not entered (a link cycle would be walked every frame);
    // file links count as the files they name.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    // increment(ec) reports a failure in ec, which ends the walk; entries found up to then are
    // kept and sorted.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // A separate error code, so that an entry whose type can't be read is skipped without
        // ending the walk.
        std::error_code type_ec;
        if (!entry.is_regular_file(type_ec) || type_ec) continue;
        if (!shader_extension(entry.path())) continue;
        // Lexical: a linked file keeps its own name.
        const fs::path relative = entry.path().lexically_relative(root);
        if (relative.empty() || hidden_component(relative)) continue;
        g_shader_presets.push_back(ShaderPresetEntry{shader_preset_name(relative.generic_string()),
                                                     (root / relative).generic_string()});
    }
    // Different files can share a name ("a-b.glsl" and "a_b.glsl" are both "A B"); their order
    // among themselves is not fixed.
    std::sort(g_shader_presets.begin(), g_shader_presets.end(),
              [](const ShaderPresetEntry& a, const ShaderPresetEntry& b) { return a.name < b.name; });
}

bool shader_path_matches(const std::string& preset_path, const char* setting) {
    if (!has_text(setting)) return false;
    std::error_code ec;
    // equivalent asks whether both paths lead to the same existing file, so spelling and links
    // don't matter. A relative setting is tried from the current folder first, then through
    // asset().
    if (fs::equivalent(preset_path, setting, ec) && !ec) return true;
    ec.clear();
    return fs::equivalent(preset_path, asset(setting), ec) && !ec;
}

std::string shader_preset_setting(const LauncherModel* model, const ShaderPresetEntry& preset) {
    const bool snes = model != nullptr && model->console_name != nullptr &&
                      std::strcmp(model->console_name, "SUPER NINTENDO") == 0;
    std::error_code ec;
    // The base the stored path is relative to: the presets root for "SUPER NINTENDO", else the
    // current folder. A null model counts as any other console.
    const fs::path base = snes ? fs::path(shader_presets_root()) : fs::current_path(ec);
    if (ec) return preset.path;
    // The folder is resolved, the file name kept (a linked preset is stored
    // under its own name).
    const fs::path file(preset.path);
    const fs::path folder = fs::relative(file.parent_path(), base, ec);
    if (ec || folder.empty()) return preset.path;
    // A preset directly in the base gives the folder ".", which is dropped to avoid "./a.glsl".
    // From /opt/app, /opt/app/assets/shaders/crt/a.glsl becomes "assets/shaders/crt/a.glsl"; for
    // "SUPER NINTENDO" the folder is just "crt", and the prefix added below gives the same text.
    const fs::path relative = folder == "." ? file.filename() : folder / file.filename();
    return snes ? (fs::path("assets/shaders") / relative).generic_string() : relative.generic_string();
}

void draw_shader_row(LauncherModel* model, const LauncherTheme& theme) {
    if (model == nullptr || !model->shader_offered) return;
    const char* setting = model->settings.shader_path;
    const bool set = has_text(setting);

    setting_label(theme, "Shader");
    ImGui::SameLine(0.0f, theme.pad);
    refresh_shader_presets();
    std::string preview = set ? i18n("Custom") : i18n("None");
    // An unset setting matches no preset and keeps "None"; a set one that matches none keeps
    // "Custom".
    for (const ShaderPresetEntry& p : g_shader_presets) {
        if (shader_path_matches(p.path, setting)) {
            preview = p.name;
            break;
        }
    }
    const float gap = theme.item_gap;
    // The combo takes what three buttons and three gaps leave: 500 free with a gap of 8 gives 500
    // - 78 - 72 - 64 - 24 = 262, and never under 120.
    ImGui::SetNextItemWidth(
        std::max(120.0f, ImGui::GetContentRegionAvail().x - kBrowseW - kFolderW - kClearW - 3.0f * gap));
    const bool open = ImGui::BeginCombo("##shader_preset", preview.c_str());
    note_item("##shader_preset", preview.c_str());
    if (open) {
        refresh_shader_presets();
        if (ImGui::Selectable(i18n("None"), !set)) launcher_model_clear_shader_path(model);
        note_item("None", i18n("None"));
        bool matched = false;
        for (std::size_t i = 0; i < g_shader_presets.size(); ++i) {
            const ShaderPresetEntry& p = g_shader_presets[i];
            const bool selected = shader_path_matches(p.path, setting);
            matched = matched || selected;
            // The index as ID keeps presets with equal names apart for ImGui.
            ImGui::PushID(static_cast<int>(i));
            const bool chosen = ImGui::Selectable(p.name.c_str(), selected);
            note_item(p.name.c_str(), p.name.c_str());
            if (ImGui::IsItemHovered()) ui_tooltip(p.path.c_str());
            ImGui::PopID();
            if (chosen) launcher_model_set_shader_path(model, shader_preset_setting(model, p).c_str());
        }
        // A shader from outside the list gets a selected but disabled entry: it shows the state
        // and can't be chosen.
        if (set && !matched) {
            ImGui::BeginDisabled();
            ImGui::Selectable(i18n("Custom"), true);
            note_item("Custom", i18n("Custom"));
            ImGui::EndDisabled();
        }
        ImGui::EndCombo();
    }
    if (set && ImGui::IsItemHovered()) ui_tooltip(setting);

    ImGui::SameLine(0.0f, gap);
    if (ui_button(i18n("Browse"), ImVec2(kBrowseW, kRowButtonHeight))) {
        // A browsed file is passed on as the picker gives it, without shader_preset_setting. The
        // callback keeps the model pointer, so the model must outlive the request.
        ui_pick_file(model, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)",
                     [model](const char* path) {
                         if (path != nullptr) launcher_model_set_shader_path(model, path);
                     });
    }
    ImGui::SameLine(0.0f, gap);
    if (ui_button(i18n("Folder"), ImVec2(kFolderW, kRowButtonHeight))) {
        const std::string root = shader_presets_root();
        std::error_code ec;
        // Creates the folder when it is missing, so the file manager has something to open.
        fs::create_directories(root, ec);
        open_folder_in_desktop(root);
    }
    ui_tooltip_on_hover(i18n("Open assets/shaders to add presets."));
    ImGui::SameLine(0.0f, gap);
    // `set` was taken at the top of the row, so a clear in between can't unbalance BeginDisabled
    // and EndDisabled.
    if (!set) ImGui::BeginDisabled();
    if (ui_button(i18n("Clear"), ImVec2(kClearW, kRowButtonHeight))) launcher_model_clear_shader_path(model);
    if (!set) ImGui::EndDisabled();
}

}  // namespace halvex::launcher_ui
