/*
 * Draws the BIOS choice of the current title and turns its buttons into requests to the launcher
 * model. Nothing about the choice is stored here: a picked path travels through the pick callback
 * to the model, and later draws read the path and the message back from it. The one piece of state
 * kept in this code is the text of the last refusal, which the callback writes and the drawing
 * code compares with the model's message to pick the warning colour.
 */
#include "launcher_ui/panels/system_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/pickers/pick_request.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

constexpr float kRowHeight = 34.0f;
constexpr std::size_t kValueBytes = 192;

// The verdict on a file the check refused replaces the model's message while
// the earlier choice stays (and may be valid): it is drawn as a warning for
// as long as the model shows it.
std::string s_refused_verdict;

// A model without a profile, or a profile without an id, matches nothing, so callers then take the
// generic branches.
bool profile_is(const LauncherModel* m, const char* id) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, id) == 0;
}

bool job_busy(const LauncherModel* m) {
    return m->job_running != 0;
}

// `chosen` means that a BIOS path is set. Without one the bundled BIOS is already in use, so the
// first button is greyed out and its tooltip says so. The optimisation part below appears only
// when the model has a `pgo_cb`.
void psx_row(LauncherModel* m, const LauncherTheme& th, bool chosen) {
    if (!chosen) ImGui::BeginDisabled();
    if (ui_button(i18n("Use OpenBIOS"), ImVec2(0.0f, kRowHeight))) launcher_model_request_bios_path(m, "");
    if (!chosen) ImGui::EndDisabled();
    ui_tooltip_on_hover(
        i18n(chosen ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected."));
    if (m->pgo_cb == nullptr) return;

    ImGui::Dummy(ImVec2(0.0f, 14.0f));
    text_wrapped_coloured(
        th.text_dim,
        "Train this PC on the intro FMV, then rebuild with profile-guided optimization. Safe for "
        "rollback netplay \xE2\x80\x94 each peer may optimize independently.");
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    const bool busy = job_busy(m);
    // Needs a loaded disc with a path and a size text other than "--", and no job running. When it
    // is false, the tooltip below tells a running job apart from a missing disc.
    const bool enabled =
        m->rom_loaded && m->rom_path[0] != '\0' && std::strcmp(m->rom_size_text, "--") != 0 && !busy;
    if (!enabled) ImGui::BeginDisabled();
    if (ui_button(i18n("Optimize FMV Playback"), ImVec2(0.0f, kRowHeight)))
        launcher_model_request_pgo_optimize(m);
    if (!enabled) ImGui::EndDisabled();
    if (enabled)
        ui_tooltip_on_hover(
            i18n("Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. Uses "
                 "existing generated C (no setup wizard)."));
    else
        ui_tooltip_on_hover(i18n(busy ? "A build job is already running." : "Select a disc image first."));
}

}  // namespace

void system_clear_bios(LauncherModel* model) {
    if (model == nullptr) return;
    if (profile_is(model, "gba")) {
        // The retail check refuses an empty choice, so asking the model to
        // drop it would keep the old path; the button promises removal.
        launcher_model_set_bios_path(model, "");
        return;
    }
    // For other profiles an empty path goes through the same request as a picked file, so the
    // model's own handling of an empty choice applies.
    launcher_model_request_bios_path(model, "");
}

void request_bios_picker(LauncherModel* model, const char* title, bool in_setup) {
    PickRequest r;
    r.kind = kPickOpenFile;
    r.title = title != nullptr && title[0] != '\0' ? title : "Select BIOS file";
    r.patterns = {"*.bin", "*.rom"};
    r.description = "BIOS image (.bin .rom)";
    if (model != nullptr) r.start_path = model->settings.bios_path;
    r.in_setup = in_setup;
    // The callback keeps the raw model pointer, so the model has to outlive the pending pick. A
    // null path leaves the model and the stored verdict untouched.
    r.on_pick = [model](const char* path) {
        if (path == nullptr) return;
        char asked[LAUNCHER_PATH_CHARS];
        lm_full_path(path, asked, sizeof asked);
        // Has to be worked out before the request, which may replace bios_path. Picking the
        // current file again leaves the path equal and must not be read as a refusal or an
        // acceptance by comparison alone.
        const bool again = lps_streq_ci(asked, model->settings.bios_path) != 0;
        launcher_model_request_bios_path(model, path);
        // A refusal is inferred from the path: with a.bin set and b.bin picked, bios_path still
        // naming a.bin afterwards means b.bin was turned down. An open confirmation is excluded
        // because the answer is still pending.
        const bool refused =
            !again && !model->bios_confirm_open && !lps_streq_ci(asked, model->settings.bios_path);
        s_refused_verdict = refused ? model->bios_message : "";
    };
    ui_pick(model, std::move(r));
}

void panel_system_draw(LauncherModel* model, const LauncherTheme* theme) {
    if (model == nullptr || theme == nullptr) return;
    compat::begin_auto_height_child("system", 0.0f, true);
    draw_system_controls(model, *theme);
    compat::end_auto_height_child();
}

void draw_system_controls(LauncherModel* m, const LauncherTheme& th) {
    eyebrow_tracked(i18n("SYSTEM"));
    const bool gba = profile_is(m, "gba");
    const bool psx = profile_is(m, "psx");
    const bool chosen = m->settings.bios_path[0] != '\0';

    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 8.0f));
    const char* label = i18n("BIOS");
    ImGui::AlignTextToFramePadding();
    text_coloured(th.text_dim, label);
    ImGui::SameLine(0.0f, th.pad);

    // The text gets what the button and gap leave: with 400 available, a 96 button and a gap of 8,
    // that is 296. The minimum keeps the width positive in a very narrow window.
    const float value_w =
        std::max(kSystemValueMinWidth, ImGui::GetContentRegionAvail().x - kSystemButtonWidth - th.item_gap);
    char value[kValueBytes];
    if (chosen) {
        elide_left(m->settings.bios_path, value_w, value, sizeof value);
        ImGui::PushStyleColor(ImGuiCol_Text, colour(th.text));
    } else {
        elide_left(i18n(gba ? "Retail GBA BIOS required" : "OpenBIOS"), value_w, value, sizeof value);
        ImGui::PushStyleColor(ImGuiCol_Text, colour(th.text_dim));
    }
    ImGui::TextUnformatted(value);
    ImGui::PopStyleColor();
    probe_last_item("##bios_value", value);

    ImGui::SameLine();
    // Right-aligns the button, but never moves left of the cursor, so it can't cover the value
    // when that was held at its minimum width.
    ImGui::SetCursorPosX(
        std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - kSystemButtonWidth));
    if (ui_button(i18n("Browse"), ImVec2(kSystemButtonWidth, kRowHeight)))
        request_bios_picker(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file",
                            false);

    // Lines the second row and the verdict up with the value, past the label and its gap.
    const float indent = ImGui::CalcTextSize(label).x + th.pad;
    if (psx || chosen) {
        ImGui::Indent(indent);
        if (psx) {
            psx_row(m, th, chosen);
        } else {
            if (ui_button(i18n("Clear"), ImVec2(0.0f, kRowHeight))) system_clear_bios(m);
            ui_tooltip_on_hover(
                i18n(gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                         : "Stop using this BIOS and go back to the one included with this build."));
        }
        ImGui::Unindent(indent);
    }

    // The model's verdict on the current choice (or on a file it refused).
    if (m->bios_message[0] != '\0') {
        ImGui::Indent(indent);
        // Comparing texts lets the warning lapse by itself: once the model shows another message,
        // the remembered refusal no longer matches. Without this test, a refusal would be drawn in
        // the ok colour whenever the earlier choice is still valid.
        const bool refused = !s_refused_verdict.empty() && s_refused_verdict == m->bios_message;
        text_wrapped_coloured(m->bios_valid && !refused ? th.ok : th.warn, m->bios_message);
        probe_last_item("##bios_verdict", m->bios_message);
        ImGui::Unindent(indent);
    }
    ImGui::PopStyleVar();
}

}  // namespace halvex::launcher_ui
