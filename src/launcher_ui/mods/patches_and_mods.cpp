// View 4: the ROM-patch block and the mods section (packages that failed to
// load, then the features or installed-packages tab).

#include <imgui.h>

#include <cstdio>

#include "launcher/model/rom_patch_ops.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/mods/mod_pages.h"
#include "launcher_ui/mods/mod_records.h"
#include "launcher_ui/pickers/pick_request.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

constexpr float kPatchBlockHeight = 170.0f;
constexpr float kBrowseWidth = 95.0f;
constexpr float kClearWidth = 70.0f;
constexpr float kButtonHeight = 28.0f;
constexpr float kButtonGap = 8.0f;

// Draws nothing, not even the separator, when the table lacks either function or reports no
// failures.
void draw_failed_packages(LauncherModel* model, const LauncherTheme& th) {
    const LauncherModCallbacks* t = model->mod_callbacks;
    if (t->failed_package_count == nullptr || t->failed_package_get == nullptr) return;
    const int count = t->failed_package_count(t->user);
    if (count <= 0) return;
    char title[128];
    // Both formats take the count as %d, and translations must keep it. A count of 1 gives "1 mod
    // package could not be loaded".
    std::snprintf(
        title, sizeof title,
        i18n(count == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded"),
        count);
    // The title is also the header's ImGui ID. When the count changes, ImGui sees a new header,
    // which starts open again.
    const bool open = ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen);
    probe_last_item(title);
    if (open) {
        text_wrapped_coloured(
            th.text_dim,
            "These are not installed. Fix the manifest and restart, or run: trevask validate <path>");
        for (int i = 0; i < count; ++i) {
            // Zeroed and then terminated, so fields the table did not fill read as empty and full
            // arrays still end.
            VantryLauncherCModValidation v{};
            if (t->failed_package_get(t->user, i, &v) == 0) continue;
            mods_detail::terminate(v);
            ImGui::PushID(i);
            mods_detail::text_line(th.warn, v.resource);
            if (v.message[0] != '\0') mods_detail::text_block(th.text, v.message);
            ImGui::PopID();
        }
        ImGui::Spacing();
    }
    ImGui::Separator();
    ImGui::Spacing();
}

}  // namespace

void draw_rom_patch(LauncherModel* model, const LauncherTheme& th) {
    ImGui::BeginChild("##rom_patch", ImVec2(0.0f, kPatchBlockHeight), true);
    eyebrow_tracked(i18n("ROM PATCH"));
    // The row's start and width are measured before the checkbox is drawn, because the two buttons
    // are placed from the right edge. With a start of 8 and a width of 600, Browse begins at 435
    // and ends at 530, and Clear runs from 538 to 608.
    const float row_x = ImGui::GetCursorPosX();
    const float row_w = ImGui::GetContentRegionAvail().x;
    bool enabled = model->settings.rom_patch_enabled != 0;
    // The local copy only feeds the widget. The change itself goes through the model's toggle
    // function.
    if (ui_checkbox(i18n("Enable ROM patch"), &enabled)) launcher_model_toggle_rom_patch(model);
    ImGui::SameLine(row_x + row_w - kBrowseWidth - kClearWidth - kButtonGap);
    if (ui_button(i18n("Browse..."), ImVec2(kBrowseWidth, kButtonHeight))) {
        // The callback keeps only the model pointer, which must outlive the question. A null path
        // leaves the present patch in place.
        ui_pick_file(model, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches",
                     [model](const char* path) {
                         if (path != nullptr) launcher_model_set_rom_patch(model, path);
                     });
    }
    ImGui::SameLine(0.0f, kButtonGap);
    // Read once, because BeginDisabled and EndDisabled must stay paired. Clear may change the path
    // between them, so testing the setting again could end a block that was never begun.
    const bool has_path = model->settings.rom_patch_path[0] != '\0';
    if (!has_path) ImGui::BeginDisabled();
    if (ui_button(i18n("Clear"), ImVec2(kClearWidth, kButtonHeight))) launcher_model_clear_rom_patch(model);
    if (!has_path) ImGui::EndDisabled();

    char shown[384];
    elide_left(has_path ? model->settings.rom_patch_path : i18n("No patch selected"),
               ImGui::GetContentRegionAvail().x, shown, sizeof shown);
    mods_detail::text_line(th.text_dim, shown);
    // The tooltip shows the stored path, since the line above may be a shortened form of it.
    if (has_path && ImGui::IsItemHovered()) ui_tooltip(model->settings.rom_patch_path);
    if (model->rom_patch_note != nullptr && model->rom_patch_note[0] != '\0')
        mods_detail::text_block(th.text, model->rom_patch_note);
    if (model->patch_status[0] != '\0') mods_detail::text_line(th.accent, model->patch_status);
    ImGui::EndChild();
}

// Draws the ROM-patch block and the mods section independently, so a title may have either, both
// or neither. The tab lives in the model and so survives between frames. The radio buttons come
// before the page, so a click switches the page in the same frame.
void draw_patches_and_mods(LauncherModel* model, const LauncherTheme& th) {
    if (model == nullptr) return;
    if (model->rom_patch_offered) draw_rom_patch(model, th);
    const LauncherModCallbacks* t = model->mod_callbacks;
    if (t == nullptr) return;
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    draw_failed_packages(model, th);
    if (mod_table_has_features(t)) {
        if (ImGui::RadioButton(i18n("Features"), model->mods_tab == 0)) model->mods_tab = 0;
        probe_last_item("Features");
        ImGui::SameLine();
        if (ImGui::RadioButton(i18n("Installed packages"), model->mods_tab == 1)) model->mods_tab = 1;
        probe_last_item("Installed packages");
        if (model->mods_tab == 0) {
            draw_mod_features(model, th);
        } else {
            draw_mod_packages(model, th);
        }
    } else {
        // Without feature support there are no radio buttons, so the tab is forced to the only
        // page that can be shown.
        model->mods_tab = 1;
        draw_mod_packages(model, th);
    }
}

}  // namespace halvex::launcher_ui
