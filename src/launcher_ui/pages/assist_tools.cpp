/*
 * Draws the assist page from top to bottom inside one auto-height child, and supplies the label
 * and capture helpers that the controller page's assist table shares. The master switch and the
 * fast-forward speed are written straight into the model's settings. Bindings take a longer path:
 * a click asks the model to begin a capture, and later frames compare the capture fields with a
 * row's index and device to decide which button shows a prompt. Controller codes are turned into
 * text according to the profile, because the "psx" profile treats single buttons differently and
 * may hide the controller column.
 */
#include "launcher_ui/pages/assist_tools.h"

#include <SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/input/pad_labels.h"
#include "launcher_ui/panels/setting_rows.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

constexpr const char* kDefaultHelp =
    "This optional host mode enables game-specific convenience features. The game window should disclose "
    "when "
    "it is active.";
constexpr const char* kListening = "Listening... (Esc cancels, Backspace unbinds)";
// Size of the label buffers. snprintf cuts longer text: the 9 characters of "select + " leave room
// for 86 more in a buffer of 96, with one kept for the terminator.
constexpr int kPadLabelChars = 96;

// A missing profile or a profile without an id counts as another console. The model itself is not
// tested here, so callers must rule out null first.
bool is_psx(const LauncherModel* m) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, "psx") == 0;
}

// Codes from 1 to 999 count as one button. 0, negative codes and anything from 1000 up do not, so
// 999 gets the Select treatment and 1000 does not.
bool single_button(int code) {
    return code >= 1 && code <= 999;
}

// Used when assist_pad_column_available said no. With source 2 (a gamepad) the cause is then that
// no connected pad matched; with another source it is the source itself.
void hidden_pad_note(const LauncherModel* m, const LauncherTheme& th) {
    noted_text(th.text_dim, m->settings.player_source[0] == 2
                                ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                                : "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
}

// Needs a non-null name array, which the caller checks; a single null name in it is drawn as empty
// text.
void bindings_table(LauncherModel* m, const LauncherTheme& th) {
    noted_text(th.link, m->assist_offered ? "ASSIST CONTROLS" : "HOST SHORTCUTS");
    noted_text(th.text_dim, m->assist_offered
                                ? "Global controls; they only operate while Assist Tools is enabled."
                                : "Press a controller button or chord.");
    // Asked once per frame, so that the table's column count, its headers, its rows and the note
    // below agree.
    const bool pad_column = assist_pad_column_available(m);
    const int columns = pad_column ? 3 : 2;
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg;
    if (ImGui::BeginTable("assist_binds", columns, kFlags)) {
        ImGui::TableSetupColumn(i18n("Action"), ImGuiTableColumnFlags_WidthFixed, 150.0f);
        ImGui::TableSetupColumn(i18n("Keyboard"), ImGuiTableColumnFlags_WidthFixed, 180.0f);
        if (pad_column) ImGui::TableSetupColumn(i18n("Controller"), ImGuiTableColumnFlags_WidthFixed, 180.0f);
        ImGui::TableHeadersRow();
        for (int i = 0; i < m->assist_binding_count; ++i) {
            // ImGui builds a button's identity from its label, and several rows can read
            // "(unbound)". The row index keeps them apart.
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            text(m->assist_binding_names[i] != nullptr ? m->assist_binding_names[i] : "");
            ImGui::TableNextColumn();
            const char* key = assist_capture(m, i, false) ? i18n("[ press a key... ]")
                                                          : scancode_text(m->settings.assist_key[i]);
            // The label was chosen before the click is seen, so the prompt appears in a later
            // frame, once the capture fields match this row.
            if (ui_button(key, ImVec2(170.0f, 0.0f))) launcher_model_begin_assist_capture(m, i, false);
            if (pad_column) {
                ImGui::TableNextColumn();
                char pad[kPadLabelChars];
                if (assist_capture(m, i, true)) {
                    std::snprintf(pad, sizeof pad, "%s", i18n("[ press a button... ]"));
                } else {
                    assist_pad_text(m, m->settings.assist_pad[i], pad, sizeof pad);
                }
                // The two buttons of a row may carry the same text; this extra scope gives the
                // controller button an identity of its own.
                ImGui::PushID("pad");
                if (ui_button(pad, ImVec2(170.0f, 0.0f))) launcher_model_begin_assist_capture(m, i, true);
                ImGui::PopID();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (pad_column) {
        draw_assist_pad_chord_hint(m, th);
    } else {
        hidden_pad_note(m, th);
    }
    if (ui_button(i18n(m->assist_offered ? "Reset Assist Controls" : "Reset Host Shortcuts")))
        launcher_model_reset_assist_bindings(m);
    // Testing capture_assist keeps this line away while a player's ordinary button is being
    // captured.
    if (m->capture_active && m->capture_assist) noted_text(th.warn, kListening);
}

}  // namespace

// capture_button is an index shared with the captures of player buttons, so capture_assist has to
// be tested with it. While binding 2 waits for a controller button, (2, true) matches and (2,
// false) does not.
bool assist_capture(const LauncherModel* m, int i, bool pad) {
    return m->capture_active && m->capture_assist && (m->capture_pad != 0) == pad && m->capture_button == i;
}

const char* scancode_text(int code) {
    // The range is checked before the cast, so a damaged or foreign settings value never reaches
    // SDL as a scancode. Code 4, for example, passes and reads "A".
    if (code <= 0 || code >= SDL_NUM_SCANCODES) return i18n("(unbound)");
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    return name != nullptr && name[0] != '\0' ? name : i18n("(unbound)");
}

// `size` must be the full size of `out`; longer text is cut. A null model is allowed and gives the
// plain label.
void assist_pad_text(const LauncherModel* m, int code, char* out, int size) {
    char label[kPadLabelChars];
    settings_pad_label(code, label, sizeof label);
    if (m != nullptr && is_psx(m) && single_button(code)) {
        std::snprintf(out, static_cast<std::size_t>(size), "select + %s", label);
    } else {
        std::snprintf(out, static_cast<std::size_t>(size), "%s", label);
    }
}

bool assist_pad_column_available(const LauncherModel* m) {
    // Without a model or profile the column stays visible; the tests below apply to "psx" alone.
    if (m == nullptr || m->profile == nullptr || !is_psx(m)) return true;
    if (m->settings.player_source[0] != 2 || g_pad_count <= 0) return false;
    const char* guid = m->settings.pad_guid[0];
    for (int i = 0; i < g_pad_count; ++i) {
        // An instance id of 0 means no pad, so two zeros must not count as a match. The GUID test
        // below is the second chance: SDL hands out a new instance id when a pad is plugged in
        // again, while its GUID stays the same.
        if (g_pads[i].instance_id != 0 && g_pads[i].instance_id == m->pad_instance[0]) return true;
        if (guid[0] != '\0' && g_pads[i].guid[0] != '\0' && std::strcmp(g_pads[i].guid, guid) == 0)
            return true;
    }
    return false;
}

void draw_assist_pad_chord_hint(const LauncherModel* m, const LauncherTheme& th) {
    if (m == nullptr || m->profile == nullptr || m->assist_binding_count <= 0 || !is_psx(m)) return;
    for (int i = 0; i < m->assist_binding_count; ++i) {
        // One single-button code is enough: with codes 0, 1200 and 5 the third draws the hint, and
        // the return keeps it from appearing twice.
        if (single_button(m->settings.assist_pad[i])) {
            noted_text(
                th.text_dim,
                "Single-button shortcuts fire with Select held; capture two buttons together for a chord "
                "without Select.");
            return;
        }
    }
}

void draw_assist_tools(LauncherModel* m, const LauncherTheme& th) {
    if (m == nullptr) return;
    compat::begin_auto_height_child("assist_tools_page", 0.0f, true);
    eyebrow_tracked(i18n("ASSIST TOOLS / CHEATS"));
    // The setting is an integer but the checkbox edits a bool, hence the copy that is written back
    // on a change.
    bool on = m->settings.assist_enabled != 0;
    if (ui_checkbox(i18n("Enable Assist Tools / Cheats"), &on)) m->settings.assist_enabled = on ? 1 : 0;
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    const bool help = m->assist_help_text != nullptr && m->assist_help_text[0] != '\0';
    noted_text_wrapped(th.text_dim, help ? m->assist_help_text : kDefaultHelp);
    // An empty or reversed range, such as 2 to 2, leaves no choice to offer and hides the whole
    // block.
    if (m->fast_forward_min < m->fast_forward_max) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        noted_text(th.link, "FAST-FORWARD SPEED");
        noted_text(th.text_dim, "Target emulation speed while Fast-forward is held or latched.");
        // The slider edits a copy. A stored speed outside the range therefore stays as it is until
        // the user moves the slider, and AlwaysClamp holds typed numbers to the range too.
        int speed = m->settings.fast_forward_speed;
        ImGui::SetNextItemWidth(360.0f);
        if (ImGui::SliderInt("##assist_fast_forward_speed", &speed, m->fast_forward_min, m->fast_forward_max,
                             "%dx", ImGuiSliderFlags_AlwaysClamp))
            m->settings.fast_forward_speed = speed;
        note_item("##assist_fast_forward_speed", "");
    }
    if (m->assist_controls_offered) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        if (m->assist_binding_count > 0 && m->assist_binding_names != nullptr) bindings_table(m, th);
    }
    compat::end_auto_height_child();
}

}  // namespace halvex::launcher_ui
