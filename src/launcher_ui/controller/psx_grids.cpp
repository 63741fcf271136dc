/*
 * Draws the PlayStation binding grids: one pad input per button, or a primary and an alternate key
 * for each. Both grids walk the same column-major order table, show the labels held in the model
 * and start a capture there on a click; a later frame shows the new label by reading the model
 * again. A cell knows that it is listening from the model's capture fields, so nothing about a
 * capture is stored here. The only state kept is the end time of each grid's saved note.
 */
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/facade/binds_facade.h"
#include "launcher/gamepad/gamepad_poll.h"
#include "launcher/model/model_api.h"
#include "launcher_ui/controller/console_sections.h"
#include "launcher_ui/controller/section_helpers.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

using namespace sections;

// Cell (row r, column c) is entry c x 8 + r: row 1 of column 1, counting from 0, is entry 9, which
// is button 5. Each index from 0 to 23 must appear exactly once, or a button would be missing from
// both grids or drawn twice. The header's extern declaration gives this constant external linkage,
// so it has to be included here.
const int kPsxGamepadBindOrder[kPsxGridColumns * kPsxGridRows] = {
    0, 1, 2,  3,  16, 17, 18, 19,  // column 1
    6, 5, 7,  4,  20, 21, 22, 23,  // column 2
    8, 9, 10, 11, 14, 15, 12, 13,  // column 3
};

namespace {

// Equals the 3 x 8 cells of the order table and bounds the loops over the label arrays; the two
// must change together.
constexpr int kButtons = 24;
// Doubles as a marker: slot_text returns it for an empty label and key_slot compares against it to
// tell whether a slot is bound.
constexpr const char* kUnbound = "(unbound)";
constexpr const char* kMapAllSuffix = " \xE2\x80\x94 Map All";
constexpr double kSavedSeconds = 2.5;
constexpr float kPadButton = 140.0f;
constexpr float kKeyButton = 112.0f;
constexpr float kSlotGap = 6.0f;
constexpr float kSaveWidth = 120.0f;
constexpr std::size_t kAlsoBoundBytes = 160;

// Each grid has its own end time, so saving one profile does not show the note under the other
// grid.
double s_profile_saved_until = 0.0;
double s_kb_profile_saved_until = 0.0;

const char* name_or_unknown(const LauncherModel& m, int index) {
    return index >= 0 && index < kButtons ? profile_button_name(m, index) : "?";
}

// Label width: the widest button name plus 20, at least 90.
float label_width(const LauncherModel& m) {
    // A widest name of 64 gives the minimum of 90, since 84 is below it; one of 100 gives 120.
    // Both grids use the result for every column, so the buttons line up.
    float w = 0.0f;
    for (int i = 0; i < kButtons; ++i) w = std::max(w, ImGui::CalcTextSize(profile_button_name(m, i)).x);
    return std::max(90.0f, w + 20.0f);
}

void cell_label(const LauncherTheme& th, const LauncherModel& m, int i, float w) {
    const char* name = profile_button_name(m, i);
    ImGui::AlignTextToFramePadding();
    text_coloured(th.text_dim, name);
    // Fills the rest of the label width with spacing: at a width of 120, a name 50 wide is
    // followed by a gap of 70. A name that leaves less than 6 keeps that gap and pushes its button
    // to the right.
    ImGui::SameLine(0.0f, std::max(6.0f, w - ImGui::CalcTextSize(i18n(name)).x));
}

// The assist flag rules out both this test and capturing_key, so no cell lights up during such a
// capture.
bool capturing_pad(const LauncherModel& m) {
    return m.capture_active && m.capture_pad && !m.capture_assist;
}

bool capturing_key(const LauncherModel& m) {
    return m.capture_active && !m.capture_pad && !m.capture_assist;
}

// After a pad capture starts: a held button or stick must come back to rest
// before the next input counts.
void arm_release_wait(LauncherModel* m, int p) {
    // Must run after the begin call, because it looks at capture_active. A player with no open
    // pad, instance 0, has nothing to wait for.
    if (m->capture_active && m->pad_instance[p] != 0 && !launcher_input_gamepad_at_rest(m->pad_instance[p]))
        m->capture_wait_release = 1;
}

bool save_button(const char* label) {
    // With the region ending at 600 the button starts at 480; the maximum keeps it from starting
    // left of the line in a region narrower than 120.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - kSaveWidth));
    return ui_button(label, ImVec2(kSaveWidth, 0.0f));
}

void saved_note(const LauncherTheme& th, double until) {
    if (ImGui::GetTime() < until) text_coloured(th.link, "Input Profile Saved!");
}

void gamepad_grid(LauncherModel* m, const LauncherTheme& th, int p, float w) {
    char title[64];
    std::snprintf(title, sizeof title, "GAMEPAD BINDINGS - PLAYER %d", p + 1);
    heading(th, title);
    if (ImGui::BeginTable("psx_pad_binds", kPsxGridColumns, ImGuiTableFlags_SizingFixedFit)) {
        for (int c = 0; c < kPsxGridColumns; ++c)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, w + kPadButton + 16.0f);
        for (int r = 0; r < kPsxGridRows; ++r) {
            ImGui::TableNextRow();
            for (int c = 0; c < kPsxGridColumns; ++c) {
                const int i = kPsxGamepadBindOrder[c * kPsxGridRows + r];
                ImGui::TableSetColumnIndex(c);
                ImGui::PushID(i);
                cell_label(th, *m, i, w);
                // Worked out before the button is drawn, so a click in this cell shows the prompt
                // from the next frame on.
                const bool listening = capturing_pad(*m) && m->capture_button == i;
                char id[64];
                bool pressed = false;
                if (listening) {
                    std::snprintf(
                        id, sizeof id, "%s##pad%d",
                        i18n(m->capture_wait_release ? "[ release button... ]" : "[ press a button... ]"), i);
                    pressed = filled_button(id, ImVec2(kPadButton, 0.0f), th.accent);
                } else {
                    const char* bound = m->pad_label[p][i];
                    std::snprintf(id, sizeof id, "%s##pad%d", bound[0] != '\0' ? bound : i18n(kUnbound), i);
                    pressed = ui_button(id, ImVec2(kPadButton, 0.0f));
                }
                if (pressed) {
                    // A click on a single cell ends a running map-all. The wait flag is cleared
                    // before the new capture so that none is left from an earlier one, and
                    // arm_release_wait sets it again if the pad is not at rest, for instance when
                    // a pad button that activated this cell is still down.
                    m->map_all_active = 0;
                    m->capture_wait_release = 0;
                    launcher_model_begin_pad_capture(m, i);
                    arm_release_wait(m, p);
                }
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    if (ui_button(i18n("Map All Bindings"))) {
        m->capture_wait_release = 0;
        launcher_model_begin_map_all(m);
        arm_release_wait(m, p);
    }
    ImGui::SameLine();
    if (ui_button(i18n("Reset to Defaults"))) launcher_binds_reset_player(m, m->config_player + 1);
    if (save_button(i18n("Save Profile"))) {
        launcher_binds_save_psx_gamepad(m, p + 1);
        s_profile_saved_until = ImGui::GetTime() + kSavedSeconds;
    }
    if (capturing_pad(*m)) {
        char line[192];
        const char* suffix = m->map_all_active ? kMapAllSuffix : "";
        // The wait comes first: while it lasts the line asks for a release, and it names the
        // button to map only afterwards.
        if (m->capture_wait_release) {
            std::snprintf(line, sizeof line, "Release Button (Esc cancels, Backspace unbinds)%s", suffix);
        } else {
            std::snprintf(line, sizeof line, "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                          name_or_unknown(*m, m->capture_button), suffix);
        }
        warning_text(th, line);
    }
    saved_note(th, s_profile_saved_until);
}

// Never returns an empty string, so callers can compare slots by their text alone. Slot 0 is the
// primary key, any other value the alternate.
const char* slot_text(const LauncherModel& m, int p, int i, int slot) {
    const char* s = slot == 0 ? m.key_label[p][i] : m.key_label_alt[p][i];
    return s[0] != '\0' ? s : kUnbound;
}

// The buttons the slot's key is also bound to, joined by ", ", stopping
// before the first name that would not fit in 160 bytes.
std::string also_bound(const LauncherModel& m, int p, int i, int slot, const char* key) {
    std::string list;
    for (int j = 0; j < kButtons; ++j) {
        // The other slot is compared for the button itself too, so a key bound twice to one button
        // lists that button. The slot in question is skipped by j != i, since it would always
        // match itself. A button that matches in both slots is added once.
        const bool other_slot = std::strcmp(slot_text(m, p, j, 1 - slot), key) == 0;
        const bool same_slot = j != i && std::strcmp(slot_text(m, p, j, slot), key) == 0;
        if (!other_slot && !same_slot) continue;
        const std::string name = profile_button_name(m, j);
        // Counts the separator and, in the test below, the terminating null: a list of 150 bytes
        // takes a name of 7, as 150 + 2 + 7 + 1 is 160, but not one of 8.
        const std::size_t grown = list.size() + (list.empty() ? 0 : 2) + name.size();
        if (grown + 1 > kAlsoBoundBytes) break;
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

void key_slot(LauncherModel* m, const LauncherTheme& th, int p, int i, int slot, int uses) {
    const char* key = slot_text(*m, p, i, slot);
    const bool bound = std::strcmp(key, kUnbound) != 0;
    // The count includes this slot, so 1 means no other use. Unbound slots all share one text and
    // would count each other, which is why bound is tested as well.
    const bool twice = bound && uses > 1;
    const bool listening = capturing_key(*m) && m->capture_button == i && m->capture_slot == slot;
    char id[64];
    bool pressed = false;
    const ImVec2 size(kKeyButton, 0.0f);
    // The order of the cases matters: a listening slot shows the prompt even if its key is bound
    // twice, and only an empty alternate is reduced to a dim dash.
    if (listening) {
        std::snprintf(id, sizeof id, "%s##k%d_%d", i18n("[ press... ]"), i, slot);
        pressed = filled_button(id, size, th.accent);
    } else if (twice) {
        std::snprintf(id, sizeof id, "%s##k%d_%d", key, i, slot);
        pressed = filled_button(id, size, th.warn);
    } else if (slot == 1 && !bound) {
        std::snprintf(id, sizeof id, "-##k%d_%d", i, slot);
        ImGui::PushStyleColor(ImGuiCol_Text, colour(th.text_dim));
        pressed = ui_button(id, size);
        ImGui::PopStyleColor();
    } else {
        std::snprintf(id, sizeof id, "%s##k%d_%d", key, i, slot);
        pressed = ui_button(id, size);
    }
    if (pressed) {
        m->map_all_active = 0;
        launcher_model_begin_capture_slot(m, i, slot);
    }
    // IsItemHovered refers to the button just drawn, here and for the tooltip, so no other item
    // may come in between. Key 0 clears the slot; an unbound slot and a running capture are left
    // alone.
    if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right) && !m->capture_active &&
        bound)
        launcher_binds_set_button_slot(m, m->config_player + 1, i, slot, 0);
    if (!listening) {
        const char* which = i18n(slot == 0 ? "Primary" : "Alternate");
        char tip[512];
        if (twice) {
            std::snprintf(
                tip, sizeof tip,
                "%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click to clear",
                which, key, also_bound(*m, p, i, slot, key).c_str());
        } else {
            std::snprintf(tip, sizeof tip,
                          "%s bind: %s\nClick to rebind (key or mouse button), right-click to clear", which,
                          key);
        }
        if (ImGui::IsItemHovered()) ui_tooltip(tip);
    }
}

void keyboard_grid(LauncherModel* m, const LauncherTheme& th, int p, float w) {
    char title[64];
    std::snprintf(title, sizeof title, "KEYBOARD BINDINGS - PLAYER %d", p + 1);
    heading(th, title);
    ImGui::SameLine();
    text_coloured(th.text_dim, "  (click to rebind, right-click to clear; yellow = bound more than once)");
    if (ImGui::BeginTable("psx_key_binds", kPsxGridColumns, ImGuiTableFlags_SizingFixedFit)) {
        for (int c = 0; c < kPsxGridColumns; ++c)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed,
                                    w + 2.0f * kKeyButton + kSlotGap + 16.0f);
        for (int r = 0; r < kPsxGridRows; ++r) {
            ImGui::TableNextRow();
            for (int c = 0; c < kPsxGridColumns; ++c) {
                const int i = kPsxGamepadBindOrder[c * kPsxGridRows + r];
                ImGui::TableSetColumnIndex(c);
                ImGui::PushID(i);
                cell_label(th, *m, i, w);
                for (int slot = 0; slot < 2; ++slot) {
                    const char* key = slot_text(*m, p, i, slot);
                    // Counts the slots, out of all 48, that show this text, this one included. A
                    // key that is primary on button 0 and alternate on button 6 gives 2 in both
                    // cells, and both turn to the warning colour.
                    int uses = 0;
                    for (int j = 0; j < kButtons; ++j) {
                        uses += std::strcmp(slot_text(*m, p, j, 0), key) == 0 ? 1 : 0;
                        uses += std::strcmp(slot_text(*m, p, j, 1), key) == 0 ? 1 : 0;
                    }
                    if (slot == 1) ImGui::SameLine(0.0f, kSlotGap);
                    key_slot(m, th, p, i, slot, uses);
                }
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    if (ui_button(i18n("Map All Bindings"))) launcher_model_begin_map_all(m);
    ImGui::SameLine();
    if (ui_button(i18n("Reset to Defaults"))) launcher_binds_reset_player(m, m->config_player + 1);
    if (save_button(i18n("Save Profile"))) {
        launcher_binds_save_psx_keyboard(m, p + 1);
        s_kb_profile_saved_until = ImGui::GetTime() + kSavedSeconds;
    }
    // Tested after the grid and its buttons, so a capture begun by a click above can show its
    // prompt in the same frame.
    if (capturing_key(*m)) {
        char line[192];
        std::snprintf(line, sizeof line, "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                      m->capture_slot == 1 ? "an alternate key / mouse button" : "a key",
                      name_or_unknown(*m, m->capture_button), m->map_all_active ? kMapAllSuffix : "");
        warning_text(th, line);
    }
    saved_note(th, s_kb_profile_saved_until);
}

}  // namespace

// False tells the caller that the grid is still to be drawn; true means one of the two grids was
// drawn here.
bool draw_psx_binding_grids(LauncherModel* model, const LauncherTheme& th) {
    if (model == nullptr || !profile_is(*model, "psx")) return false;
    const int p = shown_player(*model);
    const float w = label_width(*model);
    // The same test enables the pad-profile buttons in console_sections.cpp, so a player for whom
    // they are greyed out gets the keyboard grid.
    if (pad_with_guid(*model, p)) {
        gamepad_grid(model, th, p, w);
    } else {
        keyboard_grid(model, th, p, w);
    }
    return true;
}

}  // namespace halvex::launcher_ui
