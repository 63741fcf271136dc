/*
 * Arranges the profile's dashboard panels in one of four ways, chosen by window width, by whether
 * a save panel exists and by the number of visible players. Panels are looked up by name first,
 * and a null row stands for one that is not shown. Two globals, g_game_fill_h and g_save_fill_h,
 * carry the height mode of the game and save panels, so they have to be set before the panel
 * concerned is drawn.
 */
#include <imgui.h>

#include <algorithm>

#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/pages/pages.h"
#include "launcher_ui/panels/panel_registry.h"

namespace halvex::launcher_ui {

namespace {

// A vertical gap of `px` between two panels.
void gap(float px) {
    ImGui::Dummy(ImVec2(0.0f, px));
}

// Child windows of the dashboard show the page's background through them.
void push_transparent_child() {
    // Must be matched by pop_transparent_child on each way out of the wide layouts; the colour
    // stays pushed while the panels are drawn.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
}

void pop_transparent_child() {
    ImGui::PopStyleColor();
}

// Draws the rows that exist, `first_gap` before the first one, `px` between them.
void draw_after_gaps(const LauncherPanelRow* const* rows, int n, LauncherModel* model,
                     const LauncherTheme& theme, float px, bool first_gap) {
    bool any = !first_gap;
    for (int i = 0; i < n; ++i) {
        // A missing row is skipped before its gap, so absent panels leave no double space.
        if (rows[i] == nullptr) continue;
        if (any) gap(px);
        any = true;
        draw_panel(rows[i], model, theme);
    }
}

}  // namespace

void draw_dashboard(LauncherModel* model, const LauncherTheme& theme, int ui_width) {
    if (model == nullptr || model->profile == nullptr || model->profile->dashboard_panels == nullptr) return;
    const char* const* list = model->profile->dashboard_panels;
    const LauncherPanelRow* game = find_composed(list, "game", model);
    const LauncherPanelRow* controller = find_composed(list, "controller", model);
    const LauncherPanelRow* save = find_composed(list, "save", model);
    const LauncherPanelRow* tpak = find_composed(list, "tpak", model);
    const LauncherPanelRow* identity = find_composed(list, "identity", model);
    const float g = theme.pad;

    // Too narrow for two columns: the panels follow one another with the save panel last.
    if (ui_width < kDashboardWideWidth) {
        g_game_fill_h = false;
        const LauncherPanelRow* order[] = {game, controller, tpak, identity, save};
        bool any = false;
        for (const LauncherPanelRow* row : order) {
            if (row == nullptr) continue;
            if (any) ImGui::Spacing();
            any = true;
            draw_panel(row, model, theme);
        }
        return;
    }

    push_transparent_child();
    // Without a save panel the left column takes the full height and the game panel is told to
    // fill it.
    if (save == nullptr) {
        ImGui::BeginChild("dash_l", ImVec2(kDashboardLeftWidth, 0.0f), false);
        g_game_fill_h = true;
        draw_panel(game, model, theme);
        ImGui::EndChild();
        if (controller != nullptr) {
            ImGui::SameLine(0.0f, g);
            ImGui::BeginChild("dash_r", ImVec2(0.0f, 0.0f), false);
            draw_panel(controller, model, theme);
            const LauncherPanelRow* rest[] = {tpak, identity};
            draw_after_gaps(rest, 2, model, theme, g, true);
            ImGui::EndChild();
        }
        pop_transparent_child();
        return;
    }

    // With a save panel (the PlayStation layout).
    compat::begin_auto_height_child("dash_l", kDashboardLeftWidth, false);
    // This column is as tall as its content, so there is no spare height for the game panel to
    // fill. The flag is reset because it keeps its value between frames.
    g_game_fill_h = false;
    draw_panel(game, model, theme);
    compat::end_auto_height_child();
    ImGui::SameLine(0.0f, g);
    // One or two players fit in a column that grows with its content. From three on, the column
    // gets a fixed height and the controller panel its own child window, so a long player list
    // scrolls there and the panels below keep their place.
    if (launcher_model_visible_player_count(model) < 3) {
        compat::begin_auto_height_child("dash_r", 0.0f, false);
        const LauncherPanelRow* rows[] = {controller, tpak, identity, save};
        draw_after_gaps(rows, 4, model, theme, g, false);
        compat::end_auto_height_child();
    } else {
        const float h = std::max(80.0f, ImGui::GetContentRegionAvail().y);
        ImGui::BeginChild("dash_r", ImVec2(0.0f, h), false, ImGuiWindowFlags_NoScrollbar);
        // Reserves 300 and one gap for the panels below: with 700 available and a pad of 12 the
        // controllers get 388. With 350 the result would be 38, so the minimum of 100 applies.
        const float ctrl_h = std::max(100.0f, ImGui::GetContentRegionAvail().y - 300.0f - g);
        ImGui::BeginChild("dash_ctrl", ImVec2(0.0f, ctrl_h), false);
        draw_panel(controller, model, theme);
        ImGui::EndChild();
        const LauncherPanelRow* rows[] = {tpak, identity};
        draw_after_gaps(rows, 2, model, theme, g, true);
        if (save != nullptr) {
            gap(g);
            // Raised for this one call and lowered at once, so the stacked layout does not find it
            // set in a later frame.
            g_save_fill_h = true;
            draw_panel(save, model, theme);
            g_save_fill_h = false;
        }
        ImGui::EndChild();
    }
    pop_transparent_child();
}

}  // namespace halvex::launcher_ui
