/*
 * Draws the audio settings as rows of a label and a control, inside a bordered child that either
 * fits its content or fills the column the settings page made. Rows read the model's settings
 * afresh each frame and hand a change to a launcher_model call, so no widget state is kept here.
 * Optional rows appear according to the model's offer flags and counts.
 */
#include "launcher_ui/panels/audio_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/pages/pages.h"
#include "launcher_ui/panels/panel_registry.h"
#include "launcher_ui/panels/setting_rows.h"
#include "launcher_ui/pickers/pick_request.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

// The volume row fills this width exactly: two step buttons of 32, two gaps of 6 and the value
// slot of 74 make 150.
constexpr float kControlW = 150.0f;
constexpr float kStepW = 32.0f;
constexpr float kValueSlot = 74.0f;
constexpr float kStepGap = 6.0f;
constexpr float kBrowseW = 78.0f;
constexpr float kTipWrap = 360.0f;
constexpr int kVolumeStep = 5;

bool has_text(const char* s) {
    return s != nullptr && s[0] != '\0';
}

void volume_row(LauncherModel* m, const LauncherTheme& th) {
    setting_label(th, "Volume");
    setting_control_at(th, kControlW);
    ImGui::PushID("vol");
    if (ui_button("-", ImVec2(kStepW, kRowButtonHeight))) launcher_model_volume_delta(m, -kVolumeStep);
    ImGui::SameLine(0.0f, kStepGap);
    // Both the value and the plus button are placed from this point, so the button stays put when
    // the text grows from 5% to 100%.
    const float slot_x = ImGui::GetCursorPosX();
    char value[16];
    std::snprintf(value, sizeof value, "%d%s", static_cast<int>(m->settings.volume), "%");
    const float tw = ImGui::CalcTextSize(value).x;
    // Centres the text in its slot: 30 pixels of text in 74 start 22 in. The lower bound keeps a
    // wider text from sliding back over the minus button.
    ImGui::SetCursorPosX(slot_x + std::max(0.0f, (kValueSlot - tw) * 0.5f));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(value);
    note_item("volume_value", value);
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::SetCursorPosX(slot_x + kValueSlot + kStepGap);
    if (ui_button("+", ImVec2(kStepW, kRowButtonHeight))) launcher_model_volume_delta(m, kVolumeStep);
    ImGui::PopID();
}

// The caller has checked that the name array exists and the count is positive.
void device_row(LauncherModel* m, const LauncherTheme& th) {
    setting_label(th, "Output device");
    ImGui::SameLine(0.0f, th.pad);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    const char* preview = launcher_model_audio_device_label(m);
    const bool open = ImGui::BeginCombo("##audiodev", preview);
    note_item("##audiodev", preview);
    // ImGui wants EndCombo only after a BeginCombo that returned true. The combo is noted before
    // this return, so that happens while it is closed too.
    if (!open) return;
    // An empty stored name stands for the system default, and choosing it passes null to the
    // model.
    if (ImGui::Selectable(i18n("(system default)"), m->settings.audio_device[0] == '\0'))
        launcher_model_set_audio_device(m, nullptr);
    note_item("(system default)", i18n("(system default)"));
    for (int i = 0; i < m->audio_device_count; ++i) {
        const char* name = m->audio_device_names[i];
        // Null entries cannot be drawn or compared, and an empty one would match the stored value
        // that means the default.
        if (!has_text(name)) continue;
        // The index keeps the ids of two devices with the same name apart.
        ImGui::PushID(i);
        if (ImGui::Selectable(name, std::strcmp(name, m->settings.audio_device) == 0))
            launcher_model_set_audio_device(m, name);
        note_item(name, name);
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void msu1_rows(LauncherModel* m, const LauncherTheme& th) {
    // The checkbox flips this local copy; the setting itself changes through the toggle call.
    bool on = m->settings.msu1_enabled != 0;
    if (ui_checkbox(i18n("Enable MSU-1 music"), &on)) launcher_model_toggle_msu1(m);
    if (has_text(m->msu1_help_text)) {
        ImGui::SameLine(0.0f, 6.0f);
        text_coloured(th.accent, "(?)");
        if (ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kTipWrap);
            ImGui::TextUnformatted(i18n(m->msu1_help_text));
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }
    }
    ImGui::SameLine(0.0f, 14.0f);
    const char* dir = has_text(m->settings.msu1_dir) ? m->settings.msu1_dir : i18n("(not set)");
    char shown[LAUNCHER_PATH_CHARS];
    // The path gets what the button and the gap leave, but at least 50 pixels: 300 left, less 78
    // and a gap of 8, gives 214.
    elide_left(dir, std::max(50.0f, ImGui::GetContentRegionAvail().x - kBrowseW - th.item_gap), shown,
               sizeof shown);
    ImGui::AlignTextToFramePadding();
    text_coloured(th.text_dim, shown);
    setting_control_at(th, kBrowseW);
    ImGui::PushID("msu1");
    if (ui_button(i18n("Browse"), ImVec2(kBrowseW, kRowButtonHeight))) {
        // The callback holds the bare model pointer, so the model must outlive the request. A null
        // path leaves the folder as it was.
        ui_pick_folder(m, "Select MSU-1 music folder", [m](const char* path) {
            if (path != nullptr) launcher_model_set_msu1_dir(m, path);
        });
    }
    ImGui::PopID();
}

}  // namespace

void draw_audio_controls(LauncherModel* m, const LauncherTheme& th) {
    eyebrow_tracked(i18n("AUDIO"));
    // A nonzero flag hides the sample rate row; without a profile the row is shown.
    const bool fixed_rate = m->profile != nullptr && m->profile->audio_flag != 0;
    if (!fixed_rate) {
        setting_label(th, "Sample rate");
        setting_control_at(th, kControlW);
        ImGui::PushID("freq");
        if (ui_button(launcher_model_freq_label(m), ImVec2(kControlW, kRowButtonHeight)))
            launcher_model_cycle_freq(m);
        ImGui::PopID();
    }
    volume_row(m, th);
    if (m->audio_device_count > 0 && m->audio_device_names != nullptr) device_row(m, th);
    if (m->audio_panel_offered) {
        setting_label(th, "High-quality SPU");
        setting_control_at(th, ImGui::GetFrameHeight());
        bool on = m->settings.spu_hq != 0;
        if (ui_checkbox("##spuhq", &on)) launcher_model_toggle_spu_hq(m);
    }
    if (m->msu1_offered) msu1_rows(m, th);
    if (m->language_count >= 1) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        eyebrow_tracked(i18n("LOCALIZATION"));
        setting_label(th, "Language");
        setting_control_at(th, kControlW);
        ImGui::PushID("language");
        if (ui_button(launcher_model_language_label(m), ImVec2(kControlW, kRowButtonHeight)))
            launcher_model_cycle_language(m);
        ImGui::PopID();
    }
}

void panel_audio_draw(LauncherModel* model, const LauncherTheme* theme) {
    if (model == nullptr || theme == nullptr) return;
    // Stacked in one column, the panel fits its content even when it has only the basic rows. The
    // other branch fills the fixed-height column and does not scroll.
    if (audio_panel_tall(model) || !g_settings_two_col) {
        compat::begin_auto_height_child("audio", 0.0f, true);
        draw_audio_controls(model, *theme);
        compat::end_auto_height_child();
    } else {
        ImGui::BeginChild("audio", ImVec2(0.0f, 0.0f), true,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        draw_audio_controls(model, *theme);
        ImGui::EndChild();
    }
}

}  // namespace halvex::launcher_ui
