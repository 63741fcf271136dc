/*
 * Draws two child panels with Dear ImGui straight from the launcher model. The input panel asks
 * the model, row by row, whether a switch is available, shows its current state and calls the
 * model's toggle on a click, so nothing is kept here between frames. The identity panel edits a
 * text buffer inside the model's settings record. Both return before opening a child when the
 * model or theme is null, so begin and end calls stay paired.
 */
#include "launcher_ui/panels/input_identity_panels.h"

#include <imgui.h>

#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/panels/setting_rows.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

constexpr float kTipWrap = 320.0f;

constexpr const char* kMultitapTip =
    "Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller ports. "
    "Netplay lobbies with 3 or more players always use multitap.";
constexpr const char* kMultitapAnalogTip =
    "Allow DualShock sticks on multitap tap seats (not faithful \xe2\x80\x94 many titles expect digital "
    "taps). "
    "Saved to game.toml / settings. Netplay hosts can enforce this for the lobby.";
constexpr const char* kIdentityTip =
    "The name other players see online (the console nickname). Leave empty for the default.";

// A tooltip wrapped at 320 pixels, after the normal hover delay.
void wrapped_tip(const char* text) {
    // The test names no item and so applies to the one submitted last; the call has to come
    // directly after its checkbox.
    if (!compat::item_hovered_for(compat::kHoverDelayNormal)) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(kTipWrap);
    ImGui::TextUnformatted(i18n(text));
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
    probe_tooltip(i18n(text));
}

// One checkbox; a spacer of the theme's item gap above every one but the first.
bool switch_row(const LauncherTheme& th, bool* first, const char* label, bool on) {
    if (!*first) ImGui::Dummy(ImVec2(0.0f, th.item_gap));
    *first = false;
    bool value = on;
    // The checkbox works on a copy and the row reports true only if that copy differs from the
    // model's state. The callers toggle instead of setting a value, so a true without a change
    // would flip the switch the wrong way.
    return ui_checkbox(i18n(label), &value) && value != on;
}

}  // namespace

void panel_input_draw(LauncherModel* m, const LauncherTheme* theme) {
    if (m == nullptr || theme == nullptr) return;
    const LauncherTheme& th = *theme;
    compat::begin_auto_height_child("input", 0.0f, true);
    eyebrow_tracked(i18n("INPUT"));
    // Shared by the three rows, so whichever available switch comes first goes without a spacer.
    bool first = true;
    if (launcher_model_multitap_available(m)) {
        if (switch_row(th, &first, "Multitap", launcher_model_multitap_enabled(m) != 0))
            launcher_model_toggle_multitap(m);
        wrapped_tip(kMultitapTip);
    }
    if (launcher_model_multitap_analog_available(m)) {
        if (switch_row(th, &first, "Multitap analog (hack)", launcher_model_multitap_analog_enabled(m) != 0))
            launcher_model_toggle_multitap_analog(m);
        wrapped_tip(kMultitapAnalogTip);
    }
    if (launcher_model_virtual_stylus_available(m)) {
        if (switch_row(th, &first, "Virtual Stylus", launcher_model_virtual_stylus_enabled(m) != 0))
            launcher_model_toggle_virtual_stylus(m);
    }
    compat::end_auto_height_child();
}

void panel_identity_draw(LauncherModel* m, const LauncherTheme* theme) {
    if (m == nullptr || theme == nullptr) return;
    const LauncherTheme& th = *theme;
    compat::begin_auto_height_child("identity", 0.0f, true);
    eyebrow_tracked(i18n("ONLINE"));
    text("Player name");
    // Applies to the next item only, so it stays directly before the input field.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    // The name is edited in place: the settings record is what the title reads.
    ImGui::InputTextWithHint("##identity_name", i18n("console default"), m->settings.identity_name,
                             sizeof m->settings.identity_name);
    note_item("##identity_name", m->settings.identity_name);
    ui_tooltip_on_hover(i18n(kIdentityTip));
    // A null or empty note adds neither the spacer nor a text line.
    if (m->identity_note != nullptr && m->identity_note[0] != '\0') {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        noted_text_wrapped(th.text_dim, m->identity_note);
    }
    compat::end_auto_height_child();
}

}  // namespace halvex::launcher_ui
