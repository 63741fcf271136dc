/*
 * Draws one player's controller page as a stack of cards and drives the automatic mapping that
 * walks through the binding grid. Each frame, generic_grid gathers its choices in a GridState,
 * lets bind_grid settle the shape, draws the cells and then advances the mapping. A click on a
 * cell or a step of the mapping merely begins a capture in the model; the sequence looks at the
 * capture flags in later frames to see when it may go on. Its position and player live in
 * s_automap_i and s_automap_player, which outlast the frame, so the grid has to be drawn for the
 * sequence to move.
 */
#include "launcher_ui/pages/controller_config.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "launcher/facade/binds_facade.h"
#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/controller/console_sections.h"
#include "launcher_ui/controller/section_helpers.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/input/pad_labels.h"
#include "launcher_ui/pages/assist_tools.h"
#include "launcher_ui/panels/player_cards.h"
#include "launcher_ui/panels/setting_rows.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

constexpr const char* kListening = "Listening... (Esc cancels, Backspace unbinds)";
constexpr const char* kAutomapLeave = "Esc or \"Cancel Auto Map\" stops Auto Map; the keys set so far stay.";
constexpr float kSourceComboW = 200.0f;
constexpr float kDeadzoneW = 240.0f;
constexpr float kOneSlotW = 160.0f;
constexpr float kSlotW = 118.0f;
constexpr float kSlotGap = 6.0f;
constexpr float kCellPad = 16.0f;
constexpr int kMaxColumns = 4;
constexpr int kPadLabelChars = 96;

// The profile's own names win; an index outside its list, or a profile without a list, falls back
// to the launcher's general names.
const char* button_name(const LauncherModel* m, int i) {
    if (m->profile != nullptr && m->profile->buttons != nullptr && i >= 0 && i < m->profile->button_count)
        return m->profile->buttons[i].name;
    return launcher_button_name(i);
}

void heading(const LauncherTheme& th, const char* text_id, int player) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %d", i18n(text_id), player);
    noted_text(th.link, buf);
}

// A negative index means that no sequence runs. The player is compared as well, so a sequence
// begun for one player does not advance or show its status on another player's page.
bool automap_running(int p) {
    return s_automap_i >= 0 && s_automap_player == p;
}

// Three separate kinds of capture can be open. The automatic mapping waits for whichever it is,
// since starting another would compete for the same input.
bool any_capture(const LauncherModel* m) {
    return m->capture_active || m->hk_capture_active || m->camera_capture_active;
}

void source_card(LauncherModel* m, const LauncherTheme& th, int p) {
    compat::begin_auto_height_child("cfg_src", 0.0f, true);
    heading(th, "CONTROLLER - PLAYER", p + 1);
    setting_label(th, "Input source");
    ImGui::SameLine(0.0f, th.pad);
    ImGui::SetNextItemWidth(kSourceComboW);
    const char* preview = launcher_model_player_src_label(m, p);
    // EndCombo may be called only when BeginCombo returned true, so the result is kept while the
    // item is noted.
    const bool open = ImGui::BeginCombo("##csrc", preview);
    note_item("##csrc", preview);
    if (open) {
        draw_source_selectables(m, p);
        ImGui::EndCombo();
    }
    draw_pad_profile_buttons(m, th);
    setting_label(th, "Deadzone");
    ImGui::SameLine(0.0f, th.pad);
    int dz = m->settings.deadzone[p];
    // The slider offers 0 to 50 unless the stored value is already higher: 35 gives a top of 50,
    // 70 gives a top of 100. Without the wider range a stored 70 would not fit on the slider.
    const int top = dz <= 50 ? 50 : 100;
    ImGui::SetNextItemWidth(kDeadzoneW);
    if (ImGui::SliderInt("##dz", &dz, 0, top, "%d%%", ImGuiSliderFlags_AlwaysClamp))
        launcher_model_set_deadzone(m, p, dz);
    note_item("##dz", "");
    compat::end_auto_height_child();
}

// One frame's decisions about the grid, filled by generic_grid and then passed read-only to the
// cells, the reset and the mapping, so that they agree on device, slots and order.
struct GridState {
    int player = 0;
    int slots = 1;
    // Set when the title offers assist controls. It forces one slot, makes the cells read their
    // text from the settings instead of the cached labels, and picks the other reset function.
    bool assist_reset = false;
    bool pad = false;  // the grid binds gamepad inputs
    int count = 0;
    BindGrid grid;
};

// An assist capture can carry the same index as a player button; excluding it keeps button 2 from
// lighting up while assist binding 2 is being captured.
bool capturing_key(const LauncherModel* m, int i) {
    return m->capture_active && !m->capture_pad && !m->capture_assist && m->capture_button == i;
}

bool capturing_pad(const LauncherModel* m, int i) {
    return m->capture_active && m->capture_pad && !m->capture_assist && m->capture_button == i;
}

// A grid button, highlighted while its capture is open.
bool highlighted_button(const LauncherTheme& th, bool on, const char* label, float w) {
    return on ? sections::filled_button(label, ImVec2(w, 0.0f), th.accent)
              : ui_button(label, ImVec2(w, 0.0f));
}

// Draws the name and then one of three button forms: one controller input, one key, or a row of
// key slots. The label is chosen before the button is drawn, because the open capture replaces it
// with a prompt.
void bind_cell(LauncherModel* m, const LauncherTheme& th, const GridState& g, int i, float label_w) {
    const int p = g.player;
    const char* name = i18n(button_name(m, i));
    ImGui::AlignTextToFramePadding();
    noted_text(th.text, name);
    // The gap fills the name up to label_w so that the buttons line up: with label_w 110, a name
    // 40 wide is followed by 70. It never falls below 6, which keeps a long name off its button.
    ImGui::SameLine(0.0f, std::max(6.0f, label_w - ImGui::CalcTextSize(name).x));
    // Cells often share a label such as "(unbound)", so the button index has to be part of the
    // ImGui identity.
    ImGui::PushID(i);
    if (g.slots == 1 && g.pad) {
        const bool on = capturing_pad(m, i);
        char label[kPadLabelChars];
        if (on) {
            std::snprintf(label, sizeof label, "%s", i18n("[ press a button... ]"));
        } else if (g.assist_reset) {
            // Here the text comes from the stored binding code; the branch below uses the label
            // cached in the model, where an empty string stands for no binding.
            settings_pad_label(m->settings.pad_bind[p][i], label, sizeof label);
        } else {
            std::snprintf(label, sizeof label, "%s",
                          m->pad_label[p][i][0] != '\0' ? m->pad_label[p][i] : i18n("(unbound)"));
        }
        if (highlighted_button(th, on, label, kOneSlotW)) launcher_model_begin_pad_capture(m, i);
    } else if (g.slots == 1) {
        const bool on = capturing_key(m, i);
        const char* label = on               ? i18n("[ press a key... ]")
                            : g.assist_reset ? scancode_text(m->settings.key_bind[p][i])
                                             : m->key_label[p][i];
        if (highlighted_button(th, on, label, kOneSlotW)) launcher_model_begin_capture(m, i);
    } else {
        for (int slot = 0; slot < g.slots; ++slot) {
            if (slot > 0) ImGui::SameLine(0.0f, kSlotGap);
            // The slot must match too, otherwise both buttons of the cell would light up when one
            // is clicked.
            const bool on =
                m->capture_active && !m->capture_assist && m->capture_button == i && m->capture_slot == slot;
            const char* text_now = slot == 0 ? m->key_label[p][i] : m->key_label_alt[p][i];
            ImGui::PushID(slot);
            if (highlighted_button(th, on, on ? i18n("[ press a key... ]") : text_now, kSlotW))
                launcher_model_begin_capture_slot(m, i, slot);
            ImGui::PopID();
        }
    }
    ImGui::PopID();
}

// The two reset functions count players differently: for the first player the model's takes 0 and
// the binding facade's takes 1.
void reset_bindings(LauncherModel* m, const GridState& g) {
    if (g.assist_reset) {
        launcher_model_reset_player_bindings(m, m->config_player);
    } else {
        launcher_binds_reset_player(m, m->config_player + 1);
    }
}

bool escape_reached_ui() {
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
}

// One frame of the automatic mapping: start the next capture once the last
// one has ended (and the pad is back at rest), stop after the last button.
// Escape during a capture ends the sequence in the event dispatcher; this
// sees an Escape that came between two captures.
void automap_step(LauncherModel* m, const GridState& g) {
    // Tested before the wait for open captures, so Escape ends the sequence whatever else is
    // pending.
    if (escape_reached_ui()) {
        stop_automap();
        return;
    }
    if (any_capture(m)) return;
    const int pad = m->pad_instance[g.player];
    // The last capture ends while its button is still down. Starting the next one at once could
    // take that same press again, so the pad must first be let go. Keyboard grids and players
    // without a pad instance skip this wait.
    if (pad != 0 && g.pad && !launcher_input_gamepad_at_rest(pad)) return;
    if (s_automap_i < g.grid.cells) {
        // s_automap_i is the cell to capture next, and it moves on as soon as the capture begins,
        // not when it ends. With 3 cells it reads 1 during the first capture and 3 during the
        // last; the first free frame after that reaches stop_automap.
        const int button = g.grid.cell_button(s_automap_i);
        if (g.pad) {
            launcher_model_begin_pad_capture(m, button);
        } else {
            launcher_model_begin_capture(m, button);
        }
        ++s_automap_i;
        return;
    }
    stop_automap();
}

// Tells the user which button is expected, or that the pad must be released first; that second
// text mirrors the waiting condition in automap_step and has to change with it.
void automap_status(const LauncherModel* m, const LauncherTheme& th, const GridState& g) {
    const int pad = m->pad_instance[g.player];
    if (pad != 0 && g.pad && !any_capture(m) && !launcher_input_gamepad_at_rest(pad)) {
        noted_text(th.warn, "Auto Map - release the controller to continue");
        return;
    }
    // The index is already one ahead, so the cell being captured is one back: at s_automap_i 1 the
    // line says "1/12" and names cell 0. Before the first capture cell 0 is named as well, and an
    // empty grid yields -1 and a "?".
    const int step = s_automap_i - 1;
    const int button = step >= 0 && step < g.grid.cells ? g.grid.cell_button(step) : g.grid.cell_button(0);
    const char* name = button >= 0 ? i18n(button_name(m, button)) : "?";
    char line[160];
    std::snprintf(line, sizeof line, "Auto Map %d/%d - press %s%s", s_automap_i, g.grid.cells, name,
                  g.pad ? i18n(" on the controller") : "");
    noted_text(th.accent, line);
}

// The grid of every profile without grids of its own, inside "cfg_binds".
void generic_grid(LauncherModel* m, const LauncherTheme& th, int p) {
    GridState g;
    g.player = p;
    // At least one slot, even when the profile gives 0 or is missing; assist controls then reduce
    // any number to one.
    g.slots = std::max(1, m->profile != nullptr ? static_cast<int>(m->profile->bind_slots) : 1);
    g.assist_reset = m->assist_controls_offered != 0;
    if (g.assist_reset) g.slots = 1;
    launcher_binds_refresh(m);

    const bool pad_heading = (m->profile != nullptr && m->profile->pad_binds) || g.assist_reset;
    // Controller binding needs both a profile or title that supports it and a gamepad as the
    // player's source. The heading depends on the first alone, so it stays the same when the
    // source changes.
    g.pad = pad_heading && m->settings.player_source[p] == 2;
    heading(th, pad_heading ? "INPUT BINDINGS - PLAYER" : "KEYBOARD BINDINGS - PLAYER", p + 1);

    g.count = launcher_model_active_button_count(m, p);
    float widest = 0.0f;
    for (int i = 0; i < g.count; ++i)
        widest = std::max(widest, ImGui::CalcTextSize(i18n(button_name(m, i))).x);
    // Names are measured after translation, so a longer language widens the column: a widest name
    // of 90 gives 110, one of 30 gives the minimum of 70.
    const float label_w = std::max(70.0f, widest + 20.0f);
    // With label_w 110 a one-slot cell is 110 + 160 + 16 = 286 wide and a two-slot cell 110 + 118
    // + 6 + 118 + 16 = 368. bind_grid divides the free width by this number, so it has to cover
    // what bind_cell draws.
    const float cell_w =
        g.slots == 1 ? label_w + kOneSlotW + kCellPad : label_w + kSlotW + kSlotGap + kSlotW + kCellPad;
    g.grid = bind_grid(m, g.count, ImGui::GetContentRegionAvail().x, cell_w);

    if (g.grid.cells > 0 && ImGui::BeginTable("binds", g.grid.columns, ImGuiTableFlags_SizingFixedFit)) {
        // Fixed at the width that was used to count the columns, so the cells fit as calculated.
        for (int c = 0; c < g.grid.columns; ++c)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, cell_w);
        for (int k = 0; k < g.grid.cells; ++k) {
            ImGui::TableNextColumn();
            bind_cell(m, th, g, g.grid.cell_button(k), label_w);
        }
        ImGui::EndTable();
    }

    // A sequence that runs for this player moves on first; "Auto Map All"
    // starts its first capture in the frame of the click.
    if (automap_running(p)) automap_step(m, g);
    // Asked again because the step above may just have ended the sequence; the start button then
    // returns in the same frame.
    if (!automap_running(p)) {
        if (ui_button(i18n("Auto Map All"))) {
            // Index and player are set together before the step, which reads the index. If a
            // capture is open or the pad is held, the step starts nothing and a later frame tries
            // again.
            s_automap_i = 0;
            s_automap_player = p;
            automap_step(m, g);
        }
        ImGui::SameLine();
        if (ui_button(i18n("Reset to Defaults"))) reset_bindings(m, g);
    } else {
        if (ui_button(i18n("Cancel Auto Map"))) {
            // The open capture is cancelled along with the sequence; otherwise the next key
            // pressed would still be bound.
            launcher_model_cancel_capture(m);
            stop_automap();
        } else {
            // GetItemRectMin and GetItemRectMax describe the last item drawn, so they must be read
            // before "Reset to Defaults" follows.
            const ImVec2 a = ImGui::GetItemRectMin();
            const ImVec2 b = ImGui::GetItemRectMax();
            g_automap_cancel = UiRect{a.x, a.y, b.x, b.y};
        }
        ImGui::SameLine();
        if (ui_button(i18n("Reset to Defaults"))) reset_bindings(m, g);
    }
    // A third look at the state, since the buttons above can have started or cancelled the
    // sequence in this frame.
    if (automap_running(p)) {
        automap_status(m, th, g);
        noted_text(th.text_dim, kAutomapLeave);
    } else if (m->capture_active && !m->capture_assist) {
        noted_text(th.warn, kListening);
    }
}

void bindings_card(LauncherModel* m, const LauncherTheme& th, int p) {
    compat::begin_auto_height_child("cfg_binds", 0.0f, true);
    // The PlayStation function reports whether it drew its own grids; the general grid fills the
    // card when it did not.
    if (!draw_psx_binding_grids(m, th)) generic_grid(m, th, p);
    compat::end_auto_height_child();
}

void assist_card(LauncherModel* m, const LauncherTheme& th) {
    // Leaves before the child window is begun, so no begin is left without its end.
    if (m->assist_binding_count <= 0 || m->assist_binding_names == nullptr) return;
    compat::begin_auto_height_child("cfg_assist_binds", 0.0f, true);
    noted_text(th.link, m->assist_offered ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
    ImGui::SameLine();
    noted_text(th.text_dim,
               m->assist_offered ? "(global; requires Assist Tools)" : "(keyboard and controller)");
    const bool pad_column = assist_pad_column_available(m);
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg;
    if (ImGui::BeginTable("controller_assist_binds", pad_column ? 3 : 2, kFlags)) {
        ImGui::TableSetupColumn(i18n("Action"), ImGuiTableColumnFlags_WidthStretch, 1.1f);
        ImGui::TableSetupColumn(i18n("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        if (pad_column) ImGui::TableSetupColumn(i18n("Controller"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        for (int i = 0; i < m->assist_binding_count; ++i) {
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            const char* name = m->assist_binding_names[i] != nullptr ? m->assist_binding_names[i] : "";
            noted_text(th.text, name);
            ImGui::TableNextColumn();
            const char* key =
                assist_capture(m, i, false) ? i18n("[ key... ]") : scancode_text(m->settings.assist_key[i]);
            // A width of -1 stretches the button to the right edge of its column, which suits the
            // proportional columns of this table.
            if (ui_button(key, ImVec2(-1.0f, 0.0f))) launcher_model_begin_assist_capture(m, i, false);
            if (pad_column) {
                ImGui::TableNextColumn();
                const bool pad_on = assist_capture(m, i, true);
                char pad[kPadLabelChars];
                if (pad_on) {
                    std::snprintf(pad, sizeof pad, "%s", i18n("[ button... ]"));
                } else {
                    assist_pad_text(m, m->settings.assist_pad[i], pad, sizeof pad);
                }
                ImGui::PushID("pad");
                if (ui_button(pad, ImVec2(-1.0f, 0.0f))) launcher_model_begin_assist_capture(m, i, true);
                ImGui::PopID();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (pad_column) {
        draw_assist_pad_chord_hint(m, th);
    } else {
        noted_text(th.text_dim,
                   m->settings.player_source[0] == 2
                       ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                       : "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
    }
    if (m->capture_active && m->capture_assist) noted_text(th.warn, kListening);
    compat::end_auto_height_child();
}

}  // namespace

// Cells are filled row by row, while the profile's order lists buttons column by column. With 2
// columns and 3 rows, cell 1 is the top of the second column and reads order[0 + 1 * 3], and cell
// 3 reads order[1 + 1 * 3]. An index outside the grid gives -1, which callers must not use as a
// button.
int BindGrid::cell_button(int k) const {
    if (k < 0 || k >= cells) return -1;
    if (order != nullptr) return order[k / columns + (k % columns) * rows];
    return k;
}

BindGrid bind_grid(const LauncherModel* m, int count, float available_width, float cell_width) {
    BindGrid g;
    g.cells = std::max(0, count);
    const SystemProfile* prof = m != nullptr ? m->profile : nullptr;
    // The profile's grid is taken only when its product equals the count: a 3 by 4 grid serves 12
    // buttons but not 10. This keeps the index calculated in cell_button inside the grid.
    if (prof != nullptr && prof->button_order != nullptr && prof->button_grid[0] > 0 &&
        prof->button_grid[1] > 0 && prof->button_grid[0] * prof->button_grid[1] == count) {
        g.columns = prof->button_grid[0];
        g.rows = prof->button_grid[1];
        g.order = prof->button_order;
        return g;
    }
    // Whole cells that fit side by side: 1000 / 286 gives 3 and 200 / 286 gives 0, which the clamp
    // raises to 1. Wide windows stop at 4. `rows` stays 0 here, as cell_button needs it only with
    // an order.
    const int fit = cell_width > 0.0f ? static_cast<int>(std::floor(available_width / cell_width)) : 1;
    g.columns = std::clamp(fit, 1, kMaxColumns);
    return g;
}

void draw_controller_config_view(LauncherModel* m, const LauncherTheme& th) {
    if (m == nullptr) return;
    const int p = sections::shown_player(*m);
    // Asks for the names only while a PlayStation player has a pad GUID but no name yet, so a
    // filled name ends the calls.
    if (sections::profile_is(*m, "psx") && m->settings.player_source[p] == 2 &&
        m->settings.pad_guid[p][0] != '\0' && m->pad_name[p][0] == '\0')
        launcher_binds_hydrate_psx_pad_names(m);
    source_card(m, th, p);
    draw_controller_pak_section(m, th);
    draw_mouse_section(m, th);
    draw_motion_section(m, th);
    draw_camera_section(m, th);
    // The zapper section and the assist card are left out along with the binding grid.
    if (m->bindings_hidden) return;  // the title takes its input elsewhere
    bindings_card(m, th, p);
    draw_zapper_section(m, th);
    assist_card(m, th);
}

// Adapts the registry's pointer to the reference the view takes; a null theme draws nothing, and a
// null model is turned away by the view.
void panel_controller_config_draw(LauncherModel* model, const LauncherTheme* theme) {
    if (theme != nullptr) draw_controller_config_view(model, *theme);
}

}  // namespace halvex::launcher_ui
