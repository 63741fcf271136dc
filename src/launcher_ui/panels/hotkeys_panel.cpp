/*
 * Draws the hotkeys the title supports as a table of one to three columns, each cell holding a
 * name and a button with the current binding. A bit mask built from the profile and the model's
 * offers decides which actions appear, with bit i standing for action i. A click only starts a
 * capture in the model; while it is active, that button shows a prompt in the accent colour.
 */
#include "launcher_ui/panels/hotkeys_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/panels/setting_rows.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

// Without a profile, actions 0 to 10 are shown.
constexpr std::uint32_t kNoProfileMask = 0x7FF;
// Bits 11 to 13, directly above those of the default mask.
constexpr std::uint32_t kSolarHotkeys = 0x3800;
constexpr int kOpenLauncherHotkey = 16;
constexpr float kColumnWidth = 280.0f;
constexpr float kButtonW = 130.0f;
constexpr float kNameGap = 16.0f;

}  // namespace

// The offers only add bits. The default mask with both offers is 0x7FF, 0x3800 and bit 16
// together, or 0x13FFF.
std::uint32_t hotkey_mask(const LauncherModel* m) {
    if (m == nullptr) return 0;
    std::uint32_t mask = m->profile != nullptr ? m->profile->hotkey_mask : kNoProfileMask;
    if (m->solar_offered) mask |= kSolarHotkeys;
    if (m->open_launcher_hotkey_offered) mask |= 1u << kOpenLauncherHotkey;
    return mask;
}

// A width of 700 holds 2.5 columns and gives 2. Anything under 280 still gives 1, and 840 or more
// gives 3.
int hotkey_columns(float width) {
    return std::clamp(static_cast<int>(std::floor(width / kColumnWidth)), 1, 3);
}

void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme* theme) {
    if (m == nullptr || theme == nullptr) return;
    const LauncherTheme& th = *theme;
    compat::begin_auto_height_child("hotkeys", 0.0f, true);
    eyebrow_tracked(i18n("HOTKEYS"));
    const std::uint32_t mask = hotkey_mask(m);
    // The widest name among the shown actions sets one offset for all cells, so the buttons line
    // up within a column.
    float name_w = 0.0f;
    for (int i = 0; i < LAUNCHER_HOTKEYS; ++i) {
        if ((mask >> i & 1u) != 0)
            name_w = std::max(name_w, ImGui::CalcTextSize(i18n(launcher_hotkey_name(i))).x);
    }
    const int columns = hotkey_columns(ImGui::GetContentRegionAvail().x);
    if (ImGui::BeginTable("hk", columns)) {
        for (int i = 0; i < LAUNCHER_HOTKEYS; ++i) {
            if ((mask >> i & 1u) == 0) continue;
            ImGui::TableNextColumn();
            ImGui::PushID(i);
            const float x0 = ImGui::GetCursorPosX();
            ImGui::AlignTextToFramePadding();
            noted_text(th.text_dim, launcher_hotkey_name(i));
            ImGui::SameLine(0.0f, 0.0f);
            ImGui::SetCursorPosX(x0 + name_w + kNameGap);
            // Kept in a local because the click below may start a capture. Testing the model again
            // afterwards could pop a colour that was never pushed.
            const bool capturing = m->hk_capture_active && m->hk_capture_index == i;
            const char* label = capturing                       ? i18n("[ press... ]")
                                : m->hotkey_label[i][0] != '\0' ? m->hotkey_label[i]
                                                                : i18n("(unbound)");
            if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, colour(th.accent));
            if (ui_button(label, ImVec2(kButtonW, 0.0f))) launcher_model_begin_hk_capture(m, i);
            if (capturing) ImGui::PopStyleColor();
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    compat::end_auto_height_child();
}

}  // namespace halvex::launcher_ui
