/*
 * Small wrappers over Dear ImGui that give the controller sections one look, and read-only queries
 * on the launcher model. The drawing calls work at the current cursor, so call order is layout:
 * label leaves the cursor on its own line for the control that follows. The profile queries accept
 * a model without a profile, and shown_player gives an index that fits the per-player arrays.
 */
#include "launcher_ui/controller/section_helpers.h"

#include <cstring>

#include "launcher/model/model_api.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui::sections {

void label(const LauncherTheme& th, const char* s) {
    ImGui::AlignTextToFramePadding();
    text_coloured(th.text_dim, s);
    ImGui::SameLine(0.0f, th.pad);
}

void heading(const LauncherTheme& th, const char* s) {
    text_coloured(th.link, s);
    probe_last_item("##section_heading", i18n(s));
}

void warning_text(const LauncherTheme& th, const char* s) {
    text_coloured(th.warn, s);
    probe_last_item("##section_warning", i18n(s));
}

bool filled_button(const char* id, const ImVec2& size, const LauncherRgba& fill) {
    // All three states share one fill, so hovering or pressing does not change it; the pop count
    // must match these pushes.
    ImGui::PushStyleColor(ImGuiCol_Button, colour(fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(fill));
    const bool pressed = ui_button(id, size);
    ImGui::PopStyleColor(3);
    return pressed;
}

int shown_player(const LauncherModel& m) {
    return m.config_player < 0
               ? 0
               : (m.config_player >= LAUNCHER_MAX_PLAYERS ? LAUNCHER_MAX_PLAYERS - 1 : m.config_player);
}

bool pad_with_guid(const LauncherModel& m, int p) {
    // p indexes both arrays unchecked, so it must be in range, as the result of shown_player is.
    return m.settings.player_source[p] == LAUNCHER_SOURCE_GAMEPAD && m.settings.pad_guid[p][0] != '\0';
}

const char* profile_button_name(const LauncherModel& m, int index) {
    const SystemProfile* prof = m.profile;
    if (prof == nullptr || prof->buttons == nullptr || index < 0) return "?";
    for (int k = 0; k < prof->button_count; ++k) {
        // Compares the stored index, not the array position. A matching entry without a name is
        // passed over, so a later one can still answer.
        if (prof->buttons[k].index == index && prof->buttons[k].name != nullptr) return prof->buttons[k].name;
    }
    return "?";
}

bool profile_is(const LauncherModel& m, const char* id) {
    return m.profile != nullptr && m.profile->id != nullptr && std::strcmp(m.profile->id, id) == 0;
}

}  // namespace halvex::launcher_ui::sections
