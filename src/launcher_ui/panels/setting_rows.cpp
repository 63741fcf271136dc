/*
 * Lays out the label-and-control rows of the settings panels and notes drawn items for the probe.
 * Call setting_label, then setting_control_at, then draw the control, since each step starts from
 * the cursor the last one left.
 */
#include "launcher_ui/panels/setting_rows.h"

#include <algorithm>

#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

void setting_label(const LauncherTheme& theme, const char* label) {
    ImGui::AlignTextToFramePadding();
    noted_text(theme.text_dim, label);
}

void setting_control_at(const LauncherTheme& theme, float control_w) {
    ImGui::SameLine(0.0f, 0.0f);
    // With 300 left, a control 200 wide moves by 100; with 205 left and a pad of 12 it moves by
    // 12, not 5.
    const float advance = std::max(theme.pad, ImGui::GetContentRegionAvail().x - control_w);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + advance);
}

void noted_text(const LauncherRgba& c, const char* s) {
    text_coloured(c, s);
    probe_last_item(i18n(s), i18n(s));
}

void noted_text_wrapped(const LauncherRgba& c, const char* s) {
    text_wrapped_coloured(c, s);
    probe_last_item(i18n(s), i18n(s));
}

void note_item(const char* id, const char* label) {
    probe_last_item(id, label);
}

}  // namespace halvex::launcher_ui
