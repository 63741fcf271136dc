/*
 * Lays out the settings page in one or two columns, according to the width available. The
 * profile's panel list decides what is drawn: video first, audio beside or below it, further slot
 * 1 panels under audio, and the hotkeys at the bottom unless the loop over the list has drawn
 * them. Columns are placed by hand in window coordinates, so a column's bottom edge is measured
 * for the step after it. The column choice goes out through g_settings_two_col, which the audio
 * panel reads to pick its own kind of child.
 */
#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/pages/pages.h"
#include "launcher_ui/panels/panel_registry.h"

namespace halvex::launcher_ui {

namespace {

// The settings page's column test measures its widest row label.
constexpr const char* kWidestLabel = "Affine background smoothing";
// Applies only with two columns and a panel that is not tall. Both columns share it, so two short
// panels end level.
constexpr float kShortColumnHeight = 240.0f;

bool is_psx(const LauncherModel* model) {
    return model->profile != nullptr && model->profile->id != nullptr &&
           std::strcmp(model->profile->id, "psx") == 0;
}

// A column child with a transparent background: a fixed height, or the
// height of its content when `fitted`.
void begin_column(const char* id, float width, bool fitted, float height) {
    if (fitted) {
        compat::begin_auto_height_child(id, width, false);
    } else {
        ImGui::BeginChild(id, ImVec2(width, height), false);
    }
}

// The flag must be the one given to begin_column, because the two kinds of child are closed by
// different calls.
void end_column(bool fitted) {
    if (fitted) {
        compat::end_auto_height_child();
    } else {
        ImGui::EndChild();
    }
}

}  // namespace

// An option missing from this test leaves the column at kShortColumnHeight when two columns are
// shown.
bool video_panel_tall(LauncherModel* m) {
    return m->window_size_offered || launcher_model_renderer_offered(m) || m->supersampling_offered ||
           m->antialias_offered || m->texture_filter_offered || m->fmv_filter_offered ||
           m->screen_kind_offered || m->scanlines_offered || m->frame_interp_offered || m->rewind_offered ||
           m->skip_fmv_offered || m->perspective_offered || m->aspect_count > 0 || m->aspect_bits != 0 ||
           m->shader_offered || m->sharp_filter_offered || m->affine_filter_offered ||
           m->frame_blend_offered || m->run_ahead_offered || m->vsync_offered || m->integer_scale_offered ||
           m->hdpack_offered || m->display_layout_count > 0;
}

// The page's column and the audio panel's own child both follow this answer, which keeps them
// agreed on a fixed or fitted height.
bool audio_panel_tall(const LauncherModel* m) {
    return m->audio_panel_offered || m->language_count > 0 ||
           (m->audio_device_names != nullptr && m->audio_device_count > 0);
}

void draw_settings(LauncherModel* model, const LauncherTheme& theme) {
    if (model == nullptr) return;
    if (model->snes_settings) {
        ImGui::TextDisabled("%s", "Changes are saved when you press Play or close the launcher.");
        ImGui::Spacing();
    }
    const float g = theme.pad;
    // Room for the label, a 150 pixel control and three pads. With a pad of 12 and a label of 200
    // this is 386: 800 pixels give halves of 394 and two columns, 780 give 384 and one.
    const float need = ImGui::CalcTextSize(kWidestLabel).x + 150.0f + 3.0f * g;
    const float half = (ImGui::GetContentRegionAvail().x - g) * 0.5f;
    const bool two = half >= need;
    // Must be set before any panel is drawn, since panel_audio_draw reads it in the same frame.
    g_settings_two_col = two;
    const float w = two ? half : ImGui::GetContentRegionAvail().x;

    const char* const* list = model->profile != nullptr ? model->profile->settings_panels : nullptr;
    const LauncherPanelRow* video = find_composed(list, "video", model);
    const LauncherPanelRow* audio = find_composed(list, "audio", model);
    const LauncherPanelRow* hotkeys = find_composed(list, "hotkeys", model);
    const bool psx = is_psx(model);

    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const ImVec2 origin = ImGui::GetCursorPos();
    float left_bottom = origin.y;
    if (video != nullptr) {
        const bool fitted = !two || video_panel_tall(model);
        begin_column("set_l", w, fitted, kShortColumnHeight);
        draw_panel(video, model, theme);
        end_column(fitted);
        // The child just closed is the last item, and its rectangle is in screen coordinates.
        // Taking off the window position and adding the scroll gives what SetCursorPos expects:
        // 500 on screen, window at 100, scrolled by 50, gives 450.
        left_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
    }

    float right_x = origin.x;
    float right_bottom = origin.y;
    bool right_drawn = false;
    if (audio != nullptr) {
        if (two) {
            // Without a video panel the audio column moves to the left edge instead of leaving a
            // hole.
            right_x = video != nullptr ? origin.x + w + g : origin.x;
            ImGui::SetCursorPos(ImVec2(right_x, origin.y));
        } else if (video != nullptr) {
            ImGui::SetCursorPos(ImVec2(origin.x, left_bottom + g));
            right_x = origin.x;
        }
        const bool fitted = audio_panel_tall(model) || !two;
        begin_column("set_r", w, fitted, kShortColumnHeight);
        draw_panel(audio, model, theme);
        end_column(fitted);
        right_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
        right_drawn = true;
    }

    // The other listed panels of slot 1 (and, for the PlayStation, the
    // hotkeys where the list puts them).
    bool hotkeys_drawn = false;
    int extra = 0;
    for (const char* const* p = list; p != nullptr && *p != nullptr; ++p) {
        const char* id = *p;
        if (id[0] == '\0' || std::strcmp(id, "video") == 0 || std::strcmp(id, "audio") == 0) continue;
        const bool hk = std::strcmp(id, "hotkeys") == 0;
        // Other profiles get their hotkeys after the loop, at full width.
        if (hk && !psx) continue;
        const LauncherPanelRow* row = find_composed(list, id, model);
        // The hotkeys are exempt from the slot test; other panels must belong to slot 1.
        if (row == nullptr || (!hk && row->slot != 1)) continue;
        if (hk) hotkeys_drawn = true;
        ++extra;
        // With an audio panel the extras stack under it, each moving right_bottom down for the
        // next. Without one they follow the normal layout flow.
        if (audio != nullptr) {
            ImGui::SetCursorPos(ImVec2(right_x, right_bottom + g));
            char name[64];
            std::snprintf(name, sizeof name, "set_r_%s", id);
            compat::begin_auto_height_child(name, w, false);
            draw_panel(row, model, theme);
            compat::end_auto_height_child();
            right_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
        } else {
            draw_panel(row, model, theme);
        }
    }
    // The cursor stands below the right column only, so it is moved under the taller of the two;
    // otherwise what follows could overlap the left one.
    if (right_drawn && extra > 0) {
        ImGui::SetCursorPos(ImVec2(origin.x, std::max(left_bottom, right_bottom) + g));
    } else if (right_drawn && two && video != nullptr) {
        ImGui::SetCursorPos(
            ImVec2(origin.x, std::max(left_bottom, right_bottom) + ImGui::GetStyle().ItemSpacing.y));
    }
    ImGui::PopStyleColor();

    if (hotkeys != nullptr && !hotkeys_drawn) draw_panel(hotkeys, model, theme);
}

}  // namespace halvex::launcher_ui
