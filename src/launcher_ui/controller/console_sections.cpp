/*
 * Draws the cards of the controller page that depend on the console or title, mostly for the
 * player that shown_player returns. A section first tests whether it applies and otherwise draws
 * nothing; the cards then open an auto-height child, copy settings into locals for the widgets and
 * hand changes back through launcher_model and launcher_binds calls. Player indices count from 0
 * in the model's arrays but from 1 in the facade's save, rename and delete calls. The rename
 * dialogs and the saved note outlive a frame in file-level statics, so each has one state for all
 * players.
 */
#include "launcher_ui/controller/console_sections.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/facade/binds_facade.h"
#include "launcher/gamepad/gamepad_poll.h"
#include "launcher/model/model_api.h"
#include "launcher/mods/mod_table.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/controller/section_helpers.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/panels/tpak_panel.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

using namespace sections;

namespace {

// Includes the terminating null, so a display name holds at most 63 bytes.
constexpr std::size_t kRenameBytes = 64;
constexpr double kSavedSeconds = 2.5;
constexpr float kDeleteWidth = 130.0f;
constexpr float kMeterMaxWidth = 360.0f;
constexpr float kMeterHeight = 26.0f;
// Full scale of the motion meter: gyro_meter_output clamps to it in both directions and gyro_meter
// maps it to half the meter's width. The same number is written out in the values line of
// draw_motion_section.
constexpr float kMeterRange = 1536.0f;

// Row i edits settings.mouse_bind[i], so the order here fixes which binding each combo changes.
constexpr const char* kMouseRows[] = {"Left click", "Right click", "Middle click"};
// Entry j names the action whose key is model->camera_label[j] and whose capture starts with index
// j. kPadDefaults is read with the same j, so the two tables and the model must keep one order.
constexpr const char* kActionLabels[LAUNCHER_CAMERA_ACTIONS] = {
    "Look up", "Look down", "Look left",       "Look right",     "Roll left",  "Roll right",
    "Zoom in", "Zoom out",  "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
// Display text only: the camera table shows these strings as they stand and reads no gamepad
// binding for them.
constexpr const char* kPadDefaults[LAUNCHER_CAMERA_ACTIONS] = {"Right stick up",
                                                               "Right stick down",
                                                               "Right stick left",
                                                               "Right stick right",
                                                               "-",
                                                               "-",
                                                               "-",
                                                               "-",
                                                               "-",
                                                               "-",
                                                               "-",
                                                               "-"};

// The rename dialogs of the three pad-profile consoles.
struct RenameDialog {
    // Also the popup's ImGui ID, so the open test, OpenPopup and BeginPopupModal must all get this
    // string. Two dialogs share a title without clashing, because draw_pad_profile_buttons draws
    // the buttons of one profile per call.
    const char* title;
    const char* prompt;
    const char* input;
    // The request to show the dialog: rename_dialog opens the ImGui popup from it and clears it
    // once the popup is gone.
    bool open = false;
    // The text being edited, kept across frames so that the name in the model stays as it is until
    // OK or Enter.
    char buf[kRenameBytes] = {};
};
RenameDialog s_snes_rename{"Rename Controller", "Display name for this controller:", "##snes_rename_pad"};
RenameDialog s_n64_rename{"Rename Gamepad", "Display name for this gamepad:", "##n64_rename_pad"};
RenameDialog s_rename{"Rename Gamepad", "Display name for this gamepad:", "##rename_pad"};

// ImGui time in seconds until which the saved note shows: a save at 10.0 keeps it up until 12.5.
double s_n64_saved_until = 0.0;

// Only fills the buffer and sets the flag, because it is called inside a BeginDisabled block;
// rename_dialog opens the popup after that block has ended. Here p counts from 0, and a longer
// name is cut to 63 bytes.
void start_rename(RenameDialog& d, const LauncherModel& m, int p) {
    std::snprintf(d.buf, sizeof d.buf, "%s", m.pad_name[p]);
    d.open = true;
}

// Draws the dialog while it is open; the name goes to `rename` on OK or Enter.
void rename_dialog(RenameDialog& d, LauncherModel* m, int player,
                   void (*rename)(LauncherModel*, int, const char*)) {
    if (!d.open) return;
    // Opened here rather than at the click, so that OpenPopup and BeginPopupModal run at the same
    // level of the ID stack, which ImGui needs to match them.
    if (!ImGui::IsPopupOpen(d.title)) ImGui::OpenPopup(d.title);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    bool keep = true;
    // False means the popup is no longer shown, for instance after its title bar's close button.
    // If open stayed set, the next frame would open the popup again. EndPopup must not be called
    // on this path.
    if (!ImGui::BeginPopupModal(d.title, &keep, ImGuiWindowFlags_AlwaysAutoResize)) {
        d.open = false;
        return;
    }
    text(d.prompt);
    ImGui::SetNextItemWidth(320.0f);
    const bool enter = ImGui::InputText(d.input, d.buf, sizeof d.buf, ImGuiInputTextFlags_EnterReturnsTrue);
    probe_last_item(d.input);
    bool close = false;
    if (ui_button(i18n("Cancel"), ImVec2(120.0f, 0.0f))) close = true;
    ImGui::SameLine();
    // Greys out OK alone while the name is empty. Enter in the text field does not go through the
    // button, so the test is repeated before the rename call.
    ImGui::BeginDisabled(d.buf[0] == '\0');
    const bool ok = ui_button(i18n("OK"), ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    if ((ok || enter) && d.buf[0] != '\0') {
        rename(m, player, d.buf);
        close = true;
    }
    if (close || !keep) {
        d.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// This and the next two wrappers give the facade's rename calls the one signature that
// rename_dialog takes; player counts from 1.
void rename_snes(LauncherModel* m, int player, const char* name) {
    launcher_binds_rename_snes_gamepad(m, player, name);
}
void rename_n64(LauncherModel* m, int player, const char* name) {
    launcher_binds_rename_n64_gamepad(m, player, name);
}
void rename_psx(LauncherModel* m, int player, const char* name) {
    launcher_binds_rename_psx_gamepad(m, player, name);
}

// A button right-aligned in a slot of `width` at the content region's edge.
bool right_button(const char* label, float width) {
    // SameLine takes a position inside the window: with the region ending at 400 and a width of
    // 130 the button starts at 270. In a region narrower than the button the difference drops
    // below the line's start, and the maximum keeps the button from starting left of it.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));
    return ui_button(label, ImVec2(width, 0.0f));
}

// Callers pass the flag that also enables the button, so a disabled button shows no tooltip.
void tooltip_if(bool show, const char* text) {
    if (show) ui_tooltip_on_hover(i18n(text));
}

// All three buttons need a pad that pad_with_guid accepts. The dialog is drawn after EndDisabled
// so that its field and buttons do not inherit the disabled state, and on every call, since it has
// to go on showing after the frame of the click.
void snes_buttons(LauncherModel* m, int p) {
    const int player = p + 1;
    const bool ok = pad_with_guid(*m, p);
    ImGui::BeginDisabled(!ok);
    if (ui_button(i18n("Save Profile"))) launcher_binds_save_snes_gamepad(m, static_cast<unsigned>(player));
    tooltip_if(
        ok, "Store this controller's mapping, name and deadzone so it comes back next time it is selected");
    ImGui::SameLine();
    if (ui_button(i18n("Rename"))) start_rename(s_snes_rename, *m, p);
    if (right_button(i18n("Delete Profile"), kDeleteWidth)) launcher_binds_delete_snes_gamepad(m, player);
    tooltip_if(ok, "Forget this controller's saved profile. The mapping in use is not changed.");
    ImGui::EndDisabled();
    rename_dialog(s_snes_rename, m, player, rename_snes);
}

// Works like snes_buttons, with a note for 2.5 seconds after a click on save. The note also stands
// after EndDisabled, so it is not dimmed with the buttons.
void n64_buttons(LauncherModel* m, const LauncherTheme& th, int p) {
    const int player = p + 1;
    const bool ok = pad_with_guid(*m, p);
    ImGui::BeginDisabled(!ok);
    if (ui_button(i18n("Save Profile"))) {
        launcher_binds_save_n64_gamepad(m, player);
        s_n64_saved_until = ImGui::GetTime() + kSavedSeconds;
    }
    tooltip_if(
        ok, "Store this controller's mapping, name and deadzone so it comes back next time it is selected");
    ImGui::SameLine();
    if (ui_button(i18n("Rename Gamepad"))) start_rename(s_n64_rename, *m, p);
    if (right_button(i18n("Delete Gamepad"), kDeleteWidth)) launcher_binds_delete_n64_gamepad(m, player);
    tooltip_if(ok, "Forget this controller's saved mapping, name and deadzone.");
    ImGui::EndDisabled();
    if (ImGui::GetTime() < s_n64_saved_until) text_coloured(th.link, "Input Profile Saved!");
    rename_dialog(s_n64_rename, m, player, rename_n64);
}

// Has no save button: for this profile the save buttons sit below the binding grids in
// psx_grids.cpp.
void psx_buttons(LauncherModel* m, int p) {
    const int player = p + 1;
    const bool ok = pad_with_guid(*m, p);
    ImGui::BeginDisabled(!ok);
    if (ui_button(i18n("Rename Gamepad"))) start_rename(s_rename, *m, p);
    if (right_button(i18n("Delete Gamepad"), kDeleteWidth)) launcher_binds_delete_psx_gamepad(m, player);
    ImGui::EndDisabled();
    rename_dialog(s_rename, m, player, rename_psx);
}

// Player 1's controller for the motion meter, or null.
const LauncherGamepad* motion_pad(const LauncherModel& m) {
    if (m.settings.player_source[0] != LAUNCHER_SOURCE_GAMEPAD || g_pad_count < 1) return nullptr;
    const char* guid = m.settings.pad_guid[0];
    const int id = m.pad_instance[0];
    for (int i = 0; i < g_pad_count && i < LAUNCHER_MAX_OPEN_GAMEPADS; ++i) {
        const LauncherGamepad& pad = g_pads[i];
        // strcmp finds two empty strings equal, so both are tested first; otherwise a pad without
        // a GUID would match a player who has none stored.
        const bool same_guid = guid[0] != '\0' && pad.guid[0] != '\0' && std::strcmp(pad.guid, guid) == 0;
        // An instance number of 0 leaves only the GUID to match by. With a number either is
        // enough: id 3 finds the pad numbered 3, and also one numbered 5 that has the stored GUID.
        if (id != 0 ? (pad.instance_id == id || same_guid) : same_guid) return &pad;
    }
    return nullptr;
}

// The invisible button reserves the space in the layout and supplies the rectangle; everything
// visible is then painted over it through the draw list, later shapes on top.
void gyro_meter(const LauncherTheme& th, float output, bool has_gyro) {
    const float w = std::min(ImGui::GetContentRegionAvail().x, kMeterMaxWidth);
    ImGui::InvisibleButton("##gyro_meter", ImVec2(w, kMeterHeight));
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, ImGui::GetColorU32(colour(th.control)), th.control_rounding);
    dl->AddRect(a, b, ImGui::GetColorU32(colour(th.border)), th.control_rounding, 0, 1.0f);
    const float cx = (a.x + b.x) * 0.5f;
    // Five ticks, 0.2 of the width apart: at a width of 360 they stand at -144, -72, 0, 72 and 144
    // from the centre. One step equals an output of 614.4.
    for (int k = -2; k <= 2; ++k) {
        const float x = cx + static_cast<float>(k) * 0.2f * w;
        const bool centre = k == 0;
        dl->AddLine(ImVec2(x, a.y + 7.0f), ImVec2(x, b.y - 7.0f),
                    ImGui::GetColorU32(colour(centre ? th.text_dim : th.border)), centre ? 2.0f : 1.0f);
    }
    // Full output moves the needle by half the width, so the clamped range ends at the meter's
    // edges. At a width of 360 an output of -384 gives 360 x -0.25 x 0.5 = -45, left of the
    // centre.
    const float needle = cx + w * (output / kMeterRange) * 0.5f;
    // The bar runs from the centre to the needle, and the minimum and maximum order its corners
    // because the needle may be on either side. At zero the bar would have no width, so only the
    // needle is drawn.
    if (output != 0.0f) {
        dl->AddRectFilled(ImVec2(std::min(cx, needle), a.y + 9.0f), ImVec2(std::max(cx, needle), b.y - 9.0f),
                          ImGui::GetColorU32(colour(th.accent)), 3.0f);
    }
    dl->AddLine(ImVec2(needle, a.y + 3.0f), ImVec2(needle, b.y - 3.0f),
                ImGui::GetColorU32(colour(has_gyro ? th.ok : th.warn)), 3.0f);
    char note[48];
    std::snprintf(note, sizeof note, "needle %+.1f %s", static_cast<double>(needle - cx),
                  has_gyro ? "ok" : "warn");
    probe_last_item("##gyro_meter", note);
}

}  // namespace

// A positive rate gives a negative output, so the needle moves left. A rate of 1.5 at sensitivity
// 2 gives -384; a rate of 20 at sensitivity 1 gives -2560, held at -1536. The limit is reached at
// 12 rad/s for sensitivity 1 and at 3 rad/s for sensitivity 4.
float gyro_meter_output(float rate, float sensitivity) {
    return std::clamp(-128.0f * rate * sensitivity, -kMeterRange, kMeterRange);
}

void draw_pad_profile_buttons(LauncherModel* model, const LauncherTheme& th) {
    if (model == nullptr) return;
    const int p = shown_player(*model);
    if (profile_is(*model, "snes")) {
        snes_buttons(model, p);
    } else if (profile_is(*model, "n64")) {
        n64_buttons(model, th, p);
    } else if (profile_is(*model, "psx")) {
        psx_buttons(model, p);
    }
}

void draw_controller_pak_section(LauncherModel* model, const LauncherTheme& th) {
    if (model == nullptr) return;
    const int p = shown_player(*model);
    // Players count from 0 here: with two pak ports, players 0 and 1 get the card and player 2
    // does not.
    if (p >= launcher_model_pak_ports(model)) return;
    compat::begin_auto_height_child("cfg_pak", 0.0f, true);
    eyebrow_tracked(i18n("CONTROLLER PAK"));
    // Keeps widget IDs apart per player, so ImGui does not carry a widget's state from one port to
    // another when the shown player changes.
    ImGui::PushID(p);
    pak_kind_picker(model, p, ImGui::GetContentRegionAvail().x);
    // Looked up after the picker has run, so a choice that the picker has stored in the model
    // already decides which body is drawn.
    const PakKind& kind = kPakKinds[launcher_model_tpak_enabled(model, p) ? 1 : 0];
    // A kind without a body shows the picker alone, and the spacer is left out with it so the card
    // does not end in a gap.
    if (kind.body != nullptr) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        kind.body(model, th, p);
    }
    ImGui::PopID();
    compat::end_auto_height_child();
}

void draw_mouse_section(LauncherModel* model, const LauncherTheme& th) {
    if (model == nullptr) return;
    const int p = shown_player(*model);
    // The mouse values read below carry no player index, so they are the same whichever keyboard
    // player is shown.
    if (!model->mouse_offered || model->settings.player_source[p] != LAUNCHER_SOURCE_KEYBOARD) return;
    compat::begin_auto_height_child("cfg_mouse", 0.0f, true);
    eyebrow_tracked(i18n("MOUSE"));
    label(th, "Sensitivity");
    ImGui::SetNextItemWidth(200.0f);
    float sens = model->settings.mouse_sensitivity;
    if (ImGui::SliderFloat("##msens", &sens, 0.01f, 0.5f, "%.2f"))
        launcher_model_set_mouse_sensitivity(model, sens);
    // The checkbox flips this local copy; the model changes through the toggle call alone, which
    // therefore has to run once per click.
    bool invert_x = model->settings.mouse_invert_x != 0;
    if (ui_checkbox(i18n("Invert X"), &invert_x)) launcher_model_toggle_mouse_invert_x(model);
    bool invert_y = model->settings.mouse_invert_y != 0;
    if (ui_checkbox(i18n("Invert Y"), &invert_y)) launcher_model_toggle_mouse_invert_y(model);
    // Without a profile the count is 0, which puts every bound index out of range: the combos show
    // None and the loop below never touches the profile.
    const int buttons = model->profile != nullptr ? model->profile->button_count : 0;
    for (int i = 0; i < 3; ++i) {
        // The three combos share the label ##mbtn, so the pushed row number is what keeps their
        // IDs apart.
        ImGui::PushID(i);
        label(th, kMouseRows[i]);
        const int bound = model->settings.mouse_bind[i];
        // An index outside the button list reads as None, here and for the marked entry in the
        // open list: with 12 buttons, -1 and 12 are treated alike.
        const char* preview =
            bound >= 0 && bound < buttons ? model->profile->buttons[bound].name : i18n("None");
        ImGui::SetNextItemWidth(200.0f);
        const bool open = ImGui::BeginCombo("##mbtn", preview);
        probe_last_item("##mbtn", preview);
        if (open) {
            if (ImGui::Selectable(i18n("None"), bound < 0 || bound >= buttons))
                launcher_model_set_mouse_bind(model, i, -1);
            probe_last_item(i18n("None"));
            for (int j = 0; j < buttons; ++j) {
                // Two entries may show the same text, so the index goes into the ID.
                ImGui::PushID(j);
                const char* name = model->profile->buttons[j].name;
                if (ImGui::Selectable(name != nullptr ? name : "?", bound == j))
                    launcher_model_set_mouse_bind(model, i, j);
                probe_last_item(name != nullptr ? name : "?");
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
    compat::end_auto_height_child();
}

void draw_motion_section(LauncherModel* model, const LauncherTheme& th) {
    if (model == nullptr) return;
    if (shown_player(*model) != 0 || !model->gyro_offered) return;
    compat::begin_auto_height_child("cfg_motion", 0.0f, true);
    eyebrow_tracked(i18n("MOTION"));
    label(th, "Gyro sensitivity");
    ImGui::SetNextItemWidth(200.0f);
    float sens = model->settings.gyro_sensitivity;
    if (ImGui::SliderFloat("##gyrosens", &sens, 0.25f, 4.0f, "%.2fx"))
        launcher_model_set_gyro_sensitivity(model, sens);

    const LauncherGamepad* pad = motion_pad(*model);
    // Without a pad or a valid sensor the rate stays 0: the needle rests at the centre in the
    // warning colour, and the source line tells which of the two is lacking.
    const bool has_gyro = pad != nullptr && pad->gyro_valid != 0;
    const float rate = has_gyro ? pad->gyro_rate : 0.0f;
    // Uses the model's sensitivity, not the slider's local, so the meter follows what the setter
    // above has stored.
    const float output = gyro_meter_output(rate, model->settings.gyro_sensitivity);
    const char* source = pad == nullptr ? i18n("No gyro controller detected")
                         : has_gyro     ? pad->name
                                        : i18n("Selected controller has no gyro sensor");
    ImGui::TextUnformatted(source);
    probe_last_item("##gyro_source", source);
    gyro_meter(th, output, has_gyro);
    char values[96];
    std::snprintf(values, sizeof values, "Output %+.0f / 1536   Sensor %+.2f rad/s",
                  static_cast<double>(output), static_cast<double>(rate));
    ImGui::TextUnformatted(values);
    probe_last_item("##gyro_values", values);
    text_wrapped_coloured(th.text_dim,
                          "A compatible controller motion sensor is used automatically. Mouse drag remains "
                          "available as a fallback.");
    compat::end_auto_height_child();
}

void draw_camera_section(LauncherModel* model, const LauncherTheme& th) {
    if (model == nullptr) return;
    const LauncherModCallbacks* mods = model->mod_callbacks;
    // The callbacks are optional; without both of these no mod can be asked whether it wants the
    // camera keys, so there is no card.
    if (shown_player(*model) != 0 || model->gyro_offered || mods == nullptr ||
        mods->feature_count == nullptr || mods->feature_get == nullptr)
        return;
    const int count = mods->feature_count(mods->user);
    bool wanted = false;
    for (int i = 0; i < count && !wanted; ++i) {
        VantryLauncherCModFeature feature;
        // Cleared before each call, so a field that the callback leaves alone reads as 0 and
        // counts as not enabled.
        std::memset(&feature, 0, sizeof feature);
        if (mods->feature_get(mods->user, i, &feature) && feature.enabled && feature.camera_controls)
            wanted = true;
    }
    if (!wanted) return;
    // Called before the rows read the model's camera labels, and not reached while no mod asks for
    // the card.
    launcher_binds_refresh_camera(model);

    compat::begin_auto_height_child("cfg_camera", 0.0f, true);
    eyebrow_tracked(i18n("3D CAMERA"));
    text_coloured(
        th.text_dim,
        "Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; keyboard "
        "actions use the numpad.");
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg;
    if (ImGui::BeginTable("camera_binds", 3, kFlags)) {
        ImGui::TableSetupColumn(i18n("Action"), ImGuiTableColumnFlags_WidthStretch, 1.2f);
        ImGui::TableSetupColumn(i18n("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn(i18n("Gamepad default"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        for (int j = 0; j < LAUNCHER_CAMERA_ACTIONS; ++j) {
            ImGui::PushID(j);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::AlignTextToFramePadding();
            text(kActionLabels[j]);
            ImGui::TableSetColumnIndex(1);
            const ImVec2 size(ImGui::GetContentRegionAvail().x, 0.0f);
            // The index counts only while a capture is active, so at most one row shows the
            // prompt.
            const bool listening = model->camera_capture_active && model->camera_capture_index == j;
            char id[64];
            // Text after ## is hidden but still part of the ID. Rows whose key labels are equal
            // are kept apart by the pushed j.
            std::snprintf(id, sizeof id, "%s##cam",
                          listening ? i18n("[ press a key... ]") : model->camera_label[j]);
            const bool pressed = listening ? filled_button(id, size, th.accent) : ui_button(id, size);
            if (pressed) launcher_model_begin_camera_capture(model, j);
            ImGui::TableSetColumnIndex(2);
            text_coloured(th.text_dim, kPadDefaults[j]);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (ui_button(i18n("Reset Camera Bindings"))) launcher_binds_reset_camera(model);
    // Tested after the rows, so a capture started by a click above can show its hint in the same
    // frame.
    if (model->camera_capture_active) warning_text(th, "Listening... (Esc cancels, Backspace unbinds)");
    compat::end_auto_height_child();
}

// Does not ask for the shown player, unlike the other sections: the title's offer alone decides.
void draw_zapper_section(LauncherModel* model, const LauncherTheme& th) {
    if (model == nullptr || !model->zapper_offered) return;
    compat::begin_auto_height_child("cfg_zapper", 0.0f, true);
    text_coloured(th.accent, "ZAPPER (LIGHT GUN)");
    text_coloured(th.text_dim, "The mouse is the Zapper: move to aim, left-click to fire.");
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    bool mouse = model->zapper_mouse != 0;
    if (ui_checkbox(i18n("Mouse acts as the Zapper"), &mouse)) launcher_model_toggle_zapper_mouse(model);
    bool crosshair = model->zapper_crosshair != 0;
    if (ui_checkbox(i18n("Show crosshair (hides the OS cursor)"), &crosshair))
        launcher_model_toggle_zapper_crosshair(model);
    compat::end_auto_height_child();
}

}  // namespace halvex::launcher_ui
