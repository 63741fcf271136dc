/*
 * Draws the solar sensor's settings: two source buttons, then either a level slider or the rows
 * for live sunlight. Values are read from the model's settings each frame and changes go back
 * through its setters. The text fields are edited in process-wide buffers, and edit_row tells its
 * caller when a buffer is ready to store.
 */
#include "launcher_ui/panels/solar_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/panels/setting_rows.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

constexpr float kButtonH = 28.0f;
constexpr float kSourceW = 96.0f;
constexpr float kEditW = 78.0f;
constexpr float kSliderW = 200.0f;
// In W/m², like the "Full sun" slider, and inside its range of 300 to 1200.
constexpr int kDefaultFullSun = 900;

// An edit field's state: shown, or edited in a buffer of its own. It lives
// for the process, so it survives page changes and the fixed source.
char s_zip_buf[16] = {};
bool s_zip_editing = false;
char s_cc_buf[8] = {};
bool s_cc_editing = false;

// Describes one text row for a single frame. It owns nothing: `stored` is the model's text, while
// `buf` and `editing` point to state that must outlast the frame. `buf_size` travels along because
// the size can't be had from the pointer.
struct EditRow {
    const char* label;
    const char* stored;
    const char* empty_text;  // shown dimmed when nothing is stored
    const char* edit_id;
    const char* input_id;
    const char* save_id;
    const char* cancel_id;
    char* buf;
    std::size_t buf_size;
    bool* editing;
    float input_floor;
};

// Returns true when the buffer is to be stored.
bool edit_row(const LauncherTheme& th, const EditRow& r) {
    setting_label(th, r.label);
    ImGui::SameLine(0.0f, th.pad);
    const float gap = th.item_gap;
    if (!*r.editing) {
        if (r.stored[0] != '\0') {
            noted_text(th.text, r.stored);
        } else {
            noted_text(th.text_dim, r.empty_text);
        }
        setting_control_at(th, kEditW);
        if (ui_button(i18n(r.edit_id), ImVec2(kEditW, kButtonH))) {
            // Each edit starts from the stored text, which also discards what a cancelled edit
            // left behind. Longer text is cut to the buffer, 15 bytes for the postal code and 7
            // for the country.
            std::snprintf(r.buf, r.buf_size, "%s", r.stored);
            *r.editing = true;
        }
        return false;
    }
    // The field takes what two buttons and two gaps leave: 400 free with a gap of 8 gives 400 -
    // 156 - 16 = 228. `input_floor` keeps it usable in a narrow panel.
    ImGui::SetNextItemWidth(
        std::max(r.input_floor, ImGui::GetContentRegionAvail().x - 2.0f * kEditW - 2.0f * gap));
    bool store = ImGui::InputText(r.input_id, r.buf, r.buf_size, ImGuiInputTextFlags_EnterReturnsTrue);
    note_item(r.input_id, r.buf);
    ImGui::SameLine(0.0f, gap);
    // The button stands left of || so that it is drawn even in the frame where Enter set `store`;
    // the other way round it would be skipped then.
    store = ui_button(i18n(r.save_id), ImVec2(kEditW, kButtonH)) || store;
    ImGui::SameLine(0.0f, gap);
    if (ui_button(i18n(r.cancel_id), ImVec2(kEditW, kButtonH))) *r.editing = false;
    // Enter and "Save" both end the edit here. The buffer stays filled, so the caller can read it
    // after a true result.
    if (store) *r.editing = false;
    return store;
}

void source_buttons(LauncherModel* m, const LauncherTheme& th) {
    setting_label(th, "Light source");
    // Source 0 is live and every other value counts as fixed, the same split draw_solar_controls
    // makes. Taken once, so that the two tick marks agree within a frame even if a click changes
    // the source.
    const bool live = m->settings.solar_source == 0;
    const float block = 2.0f * kSourceW + th.item_gap;
    setting_control_at(th, block);
    if (ui_button(i18n(live ? "Live \xe2\x9c\x93" : "Live"), ImVec2(kSourceW, kButtonH)))
        launcher_model_set_solar_source(m, 0);
    ui_tooltip_on_hover(i18n("Read the current sunlight where you are."));
    ImGui::SameLine(0.0f, th.item_gap);
    if (ui_button(i18n(!live ? "Fixed \xe2\x9c\x93" : "Fixed"), ImVec2(kSourceW, kButtonH)))
        launcher_model_set_solar_source(m, 1);
    ui_tooltip_on_hover(i18n("Hold a chosen level. Makes no network request."));
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
}

void level_row(LauncherModel* m, const LauncherTheme& th) {
    setting_label(th, "Level");
    setting_control_at(th, kSliderW);
    int level = m->settings.solar_manual_step;
    ImGui::SetNextItemWidth(kSliderW);
    // The slider works on a local copy, and the setter runs only when it reports a change.
    // AlwaysClamp holds typed numbers to 0 to 8 as well.
    if (ImGui::SliderInt("##solarlevel", &level, 0, 8, "%d / 8", ImGuiSliderFlags_AlwaysClamp))
        launcher_model_set_solar_manual_step(m, level);
    note_item("##solarlevel", "");
}

void live_rows(LauncherModel* m, const LauncherTheme& th) {
    LauncherSettings& s = m->settings;
    const EditRow zip{"Postal code",  s.solar_zip,  "(not set \xe2\x80\x94 sensor stays dark)",
                      "Edit",         "##solarzip", "Save",
                      "Cancel",       s_zip_buf,    sizeof s_zip_buf,
                      &s_zip_editing, 80.0f};
    if (edit_row(th, zip)) launcher_model_set_solar_zip(m, s_zip_buf);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    // The "##cc" endings keep this row's buttons apart from the postal code's, which bear the same
    // words; ImGui does not show what follows "##".
    const EditRow cc{"Country",       s.solar_country, "us",         "Edit##cc",
                     "##solarcc",     "Save##cc",      "Cancel##cc", s_cc_buf,
                     sizeof s_cc_buf, &s_cc_editing,   60.0f};
    if (edit_row(th, cc)) launcher_model_set_solar_country(m, s_cc_buf);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    setting_label(th, "Full sun");
    setting_control_at(th, kSliderW);
    // A stored 0 (never set) shows the default without storing it.
    int watts = s.solar_full_sun > 0 ? s.solar_full_sun : kDefaultFullSun;
    ImGui::SetNextItemWidth(kSliderW);
    if (ImGui::SliderInt("##solarfullsun", &watts, 300, 1200, "%d W/m\xc2\xb2", ImGuiSliderFlags_AlwaysClamp))
        launcher_model_set_solar_full_sun(m, watts);
    note_item("##solarfullsun", "");
    ui_tooltip_on_hover(
        i18n("Irradiance that reads as a full gauge. Lower it in winter or at high latitude."));
}

}  // namespace

void draw_solar_controls(LauncherModel* m, const LauncherTheme& th) {
    eyebrow_tracked(i18n("SOLAR SENSOR"));
    source_buttons(m, th);
    // The source is read again after the buttons, so a change they made to the settings picks the
    // rows in the same frame.
    if (m->settings.solar_source != 0) {
        level_row(m, th);
    } else {
        live_rows(m, th);
    }
}

void panel_solar_draw(LauncherModel* model, const LauncherTheme* theme) {
    // The only null check of the panel: draw_solar_controls uses the model at once, so whoever
    // calls it directly must pass a valid one.
    if (model == nullptr || theme == nullptr) return;
    compat::begin_auto_height_child("solar", 0.0f, true);
    draw_solar_controls(model, *theme);
    compat::end_auto_height_child();
}

}  // namespace halvex::launcher_ui
