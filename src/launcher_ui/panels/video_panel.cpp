/*
 * Draws the display settings as a column of rows, in a short or a full layout depending on what
 * the title offers. Rows are immediate-mode: each reads the current value from the model, draws
 * its control and calls a model setter, toggle or cycle function in the same pass, so no setting
 * is cached here. The panel entry picks the kind of child window, draw_display_controls picks the
 * layout, and the layout calls the rows in screen order. Rows the title doesn't offer are skipped,
 * either by the layout or by the row itself.
 */
#include "launcher_ui/panels/video_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/pages/pages.h"
#include "launcher_ui/panels/panel_registry.h"
#include "launcher_ui/panels/setting_rows.h"
#include "launcher_ui/panels/shader_presets.h"
#include "launcher_ui/pickers/pick_request.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

constexpr float kComboW = 150.0f;
constexpr float kWideButtonW = 180.0f;
constexpr float kScreenModelW = 220.0f;
constexpr float kBrowseW = 78.0f;
// Least width given to the shortened folder path, so a narrow window can't make it zero or
// negative.
constexpr float kElideFloor = 50.0f;
constexpr float kFolderGap = 14.0f;

constexpr const char* kFrameBlendTip =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
    "explosions) as a CRT would; costs a\nlittle motion ghosting.";
// Two texts for one setting: the simple layout has an on/off checkbox, while the full layout's
// combo gets the longer text that also explains the adaptive mode.
constexpr const char* kVsyncSimpleTip =
    "On: the swap waits for the panel \xe2\x80\x94 no tearing.\nOff: swap immediately \xe2\x80\x94 lowest "
    "display "
    "latency, may tear.\n\nThe runtime still paces frames to the console's own rate either way, so Off does "
    "not run the game fast.";
constexpr const char* kVsyncFullTip =
    "On: the swap waits for the panel \xe2\x80\x94 no tearing.\nOff: swap immediately \xe2\x80\x94 lowest "
    "display "
    "latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it drops below the refresh "
    "rate.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not run the "
    "game fast.";
constexpr const char* kRunAheadTip =
    "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of "
    "depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during "
    "netplay,\nwhere a peer's input cannot be predicted.";
constexpr const char* kSupersamplingTip =
    "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present quality "
    "via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.";
constexpr const char* kPerspectiveTip =
    "Interpolates textures with perspective, which stops large floors and walls from warping as the camera "
    "moves.\n\nApplied only to polygons the runtime can prove came from the 3D pipeline, so 2D art and menus "
    "are left alone.";
constexpr const char* kScanlinesTip =
    "Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline pitch; "
    "cleanest when the\nwindow is at least twice the console's line count tall.";
constexpr const char* kRewindTip =
    "Rewind the last few seconds of play (F8, or Select+R3).\nOff by default: it keeps whole-machine "
    "snapshots "
    "in memory,\nwhich costs hundreds of MB and a capture every few frames.\nTurning it off frees that "
    "immediately.";
constexpr const char* kRewindDepthTip =
    "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nEach one is a few MB of machine "
    "state.\nTakes effect on the next launch.";
constexpr const char* kRewindIntervalTip =
    "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nFMV still densifies toward 4 when this is "
    "sparser.\nTakes effect on the next launch.";
constexpr const char* kFmvNearestTip = "Antialiasing is off, so video is presented with hard pixels.";

bool has_text(const char* s) {
    return s != nullptr && s[0] != '\0';
}

// Callers place it directly after the control it describes and before drawing anything else. The
// text is translated here, so they pass it untranslated.
void delayed_tip(const char* text) {
    compat::item_tooltip_delayed(i18n(text));
}

// A setting row with a button showing `label`; true when pressed.
bool button_row(const LauncherTheme& th, const char* name, const char* id, const char* label, float w) {
    setting_label(th, name);
    setting_control_at(th, w);
    // ImGui derives a button's id from its label and the id stack. Several rows may show the same
    // value text, such as "Off", so the row's own id is pushed to keep them apart.
    ImGui::PushID(id);
    const bool pressed = ui_button(label, ImVec2(w, kRowButtonHeight));
    ImGui::PopID();
    return pressed;
}

// A setting row with a checkbox; true when it changed.
bool checkbox_row(const LauncherTheme& th, const char* name, const char* id, bool on) {
    setting_label(th, name);
    setting_control_at(th, ImGui::GetFrameHeight());
    // The widget flips only this copy. The caller reacts to a true result by calling the model's
    // toggle, which keeps the model in charge of the setting.
    bool value = on;
    return ui_checkbox(id, &value);
}

// Returns the translated label of `value`, or an empty string when the table doesn't hold it, so a
// stored value outside the table shows a blank preview instead of a wrong one.
const char* choice_label(const VideoChoice* table, std::size_t n, int value) {
    for (std::size_t i = 0; i < n; ++i) {
        if (table[i].value == value) return i18n(table[i].label);
    }
    return "";
}

// A combo over a choice table; returns the value shown after the frame's
// input (the current one, or the one just chosen).
template <std::size_t N>
int choice_combo(const char* id, const VideoChoice (&table)[N], int current, const char* preview) {
    // Starts as the current value, so a closed combo, or one left without a choice, returns it
    // unchanged. That holds for a value missing from the table too; opening the combo doesn't snap
    // it to a listed one.
    int value = current;
    ImGui::SetNextItemWidth(kComboW);
    const bool open = ImGui::BeginCombo(id, preview);
    note_item(id, preview);
    if (open) {
        for (const VideoChoice& c : table) {
            if (ImGui::Selectable(i18n(c.label), c.value == current)) value = c.value;
            note_item(c.label, i18n(c.label));
        }
        ImGui::EndCombo();
    }
    return value;
}

void row_screen_layout(LauncherModel* m, const LauncherTheme& th, float w) {
    // Titles without display layouts get no row, so both layouts can call this without a check of
    // their own.
    if (m->display_layout_count <= 0) return;
    if (button_row(th, "Screen layout", "display_layout", launcher_model_display_layout_label(m), w))
        launcher_model_cycle_display_layout(m);
}

void row_integer_scale(LauncherModel* m, const LauncherTheme& th) {
    if (!m->integer_scale_offered) return;
    if (checkbox_row(th, "Integer scaling", "##intscale", m->settings.integer_scale != 0))
        launcher_model_toggle_integer_scale(m);
}

// The width is a parameter because the simple layout draws this button wider than the full one,
// which lines it up with its combos.
void row_scaling_filter(LauncherModel* m, const LauncherTheme& th, float w) {
    if (button_row(th, "Scaling filter", "scaling_filter", launcher_model_scaling_filter_label(m), w))
        launcher_model_cycle_scaling_filter(m);
}

void row_linear_filter(LauncherModel* m, const LauncherTheme& th) {
    if (checkbox_row(th, "Linear filtering", "##filter", m->settings.linear_filter != 0))
        launcher_model_toggle_filter(m);
}

void row_affine(LauncherModel* m, const LauncherTheme& th) {
    if (!m->affine_filter_offered) return;
    if (checkbox_row(th, "Affine background smoothing", "##affine_filter", m->settings.affine_filter != 0))
        launcher_model_toggle_affine_filter(m);
}

void row_frame_blend(LauncherModel* m, const LauncherTheme& th) {
    if (!m->frame_blend_offered) return;
    if (checkbox_row(th, "Frame blending", "##frame_blend", m->settings.frame_blend != 0))
        launcher_model_toggle_frame_blend(m);
    // Belongs to the checkbox just drawn, and is reached whether or not it was toggled.
    delayed_tip(kFrameBlendTip);
}

// The HD pack folder of the simple layout: its path shortened from the left
// and a "Browse" button at the right edge.
void hdpack_simple(LauncherModel* m, const LauncherTheme& th) {
    // A copy for the widget to flip; the stored flag changes only through the model's toggle.
    bool on = m->settings.hdpack_enabled != 0;
    if (ui_checkbox(i18n("HD texture pack"), &on)) launcher_model_toggle_hdpack(m);
    ImGui::SameLine(0.0f, kFolderGap);
    const char* dir = has_text(m->settings.hdpack_dir) ? m->settings.hdpack_dir : i18n("(not set)");
    // Leaves space for the button and its gap: with 400 available and a gap of 8, the path gets
    // 400 - 78 - 8 = 314.
    const float room = std::max(kElideFloor, ImGui::GetContentRegionAvail().x - kBrowseW - th.item_gap);
    char shown[LAUNCHER_PATH_CHARS];
    elide_left(dir, room, shown, sizeof shown);
    ImGui::AlignTextToFramePadding();
    text_coloured(th.text_dim, shown);
    setting_control_at(th, kBrowseW);
    ImGui::PushID("hdpack");
    if (ui_button(i18n("Browse"), ImVec2(kBrowseW, kRowButtonHeight))) {
        // The lambda holds the model pointer until the folder dialog answers, so the model must
        // still exist then. A null path keeps the old folder.
        ui_pick_folder(m, "Select HD pack folder (contains hires.txt)", [m](const char* path) {
            if (path != nullptr) launcher_model_set_hdpack_dir(m, path);
        });
    }
    ImGui::PopID();
}

// The HD pack folder of the full layout: only the folder's last component,
// the whole path as a tooltip.
void hdpack_full(LauncherModel* m, const LauncherTheme& th) {
    bool on = m->settings.hdpack_enabled != 0;
    if (ui_checkbox(i18n("HD textures"), &on)) launcher_model_toggle_hdpack(m);
    ImGui::SameLine(0.0f, kFolderGap);
    const char* dir = m->settings.hdpack_dir;
    // Ends up just past the last separator of either style, so "/packs/snow" shows "snow". A name
    // without separators is shown whole.
    const char* last = dir;
    for (const char* p = dir; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') last = p + 1;
    }
    const char* name = has_text(dir) ? last : i18n("(none selected)");
    char shown[LAUNCHER_PATH_CHARS];
    elide_left(name, std::max(1.0f, ImGui::GetContentRegionAvail().x), shown, sizeof shown);
    text_coloured(th.text_dim, shown);
    note_item("hdpack_dir", shown);
    // The row shows only a shortened name, so the tooltip is where the full path can be read; with
    // no folder there is nothing to add.
    if (has_text(dir)) ui_tooltip_on_hover(dir);
}

// The call order is the order on screen. Conditions appear here only for rows that don't test
// their own offer flag, such as run-ahead, VSync and the HD pack.
void simple_layout(LauncherModel* m, const LauncherTheme& th) {
    row_window_scale(m, th);
    row_fullscreen(m, th);
    row_screen_layout(m, th, kWideButtonW);
    draw_aspect_row(m, th);
    row_integer_scale(m, th);
    // The two filter rows exclude each other: a title with the sharp filter gets the cycling
    // button, the rest get the plain checkbox.
    if (m->sharp_filter_offered) {
        row_scaling_filter(m, th, kWideButtonW);
    } else {
        row_linear_filter(m, th);
    }
    row_affine(m, th);
    row_frame_blend(m, th);
    if (m->run_ahead_offered) row_run_ahead(m, th);
    if (m->vsync_offered) {
        // Any stored value other than 2 shows as ticked, so a mode that only the full layout's
        // combo can name still reads as on here.
        if (checkbox_row(th, "VSync", "##vsync", m->settings.vsync != 2)) launcher_model_toggle_vsync(m);
        delayed_tip(kVsyncSimpleTip);
    }
    draw_shader_row(m, th);
    if (m->hdpack_offered) hdpack_simple(m, th);
}

void row_renderer(LauncherModel* m, const LauncherTheme& th) {
    setting_label(th, "Renderer");
    setting_control_at(th, kComboW);
    const char* current = launcher_model_renderer_label(m);
    ImGui::SetNextItemWidth(kComboW);
    const bool open = ImGui::BeginCombo("##renderer", current);
    note_item("##renderer", current);
    if (open) {
        const int n = launcher_model_renderer_count(m);
        for (int i = 0; i < n; ++i) {
            const char* label = launcher_model_renderer_label_at(m, i);
            // Entries without a label are left out of the list, but `i` still counts them, so the
            // index given to the model matches its own numbering and not the visible position.
            if (!has_text(label)) continue;
            // Keeps entries with equal labels distinct.
            ImGui::PushID(i);
            if (ImGui::Selectable(label, i == m->settings.renderer_index)) launcher_model_set_renderer(m, i);
            note_item(label, label);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Asks for the label again rather than reusing `current`, because a choice made in the open
    // list above may have changed it during this frame.
    delayed_tip(launcher_model_renderer_label(m));
    const char* note = launcher_model_renderer_note(m);
    if (has_text(note)) text_coloured(th.text_dim, note);
}

void row_fmv_filter(LauncherModel* m, const LauncherTheme& th) {
    // With antialiasing off, the row becomes a disabled button that always reads "Nearest". The
    // stored FMV filter isn't touched, so it shows again once antialiasing is back on.
    if (m->antialias_offered && m->settings.antialias == 0) {
        setting_label(th, "FMV filtering");
        setting_control_at(th, kComboW);
        ImGui::PushID("fmv_filter");
        ImGui::BeginDisabled();
        ui_button(i18n("Nearest"), ImVec2(kComboW, kRowButtonHeight));
        ImGui::EndDisabled();
        ImGui::PopID();
        // Comes after EndDisabled and explains why the button can't be pressed.
        ui_tooltip_on_hover(i18n(kFmvNearestTip));
        return;
    }
    if (button_row(th, "FMV filtering", "fmv_filter", launcher_model_fmv_filter_label(m), kComboW))
        launcher_model_cycle_fmv_filter(m);
}

void row_scanlines(LauncherModel* m, const LauncherTheme& th) {
    setting_label(th, "Scanlines");
    ImGui::SameLine(0.0f, th.pad);
    bool on = m->settings.scanlines != 0;
    if (ui_checkbox("##scanlines", &on)) launcher_model_toggle_scanlines(m);
    delayed_tip(kScanlinesTip);
    // Tests the model's setting rather than `on`, so the strength row follows what the toggle
    // really left behind.
    if (m->settings.scanlines == 0) return;
    setting_label(th, "Scanline strength");
    ImGui::SameLine(0.0f, th.pad);
    int pct = launcher_model_scanline_strength_pct(m);
    ImGui::SetNextItemWidth(kComboW);
    // AlwaysClamp holds typed values to 1..100 as well as dragged ones. Zero can't be reached
    // here; switching scanlines off is the checkbox's job.
    if (ImGui::SliderInt("##scanline_strength", &pct, 1, 100, "%d%%", ImGuiSliderFlags_AlwaysClamp))
        launcher_model_set_scanline_strength_pct(m, pct);
    note_item("##scanline_strength", "");
}

void row_vsync_combo(LauncherModel* m, const LauncherTheme& th) {
    setting_label(th, "VSync");
    setting_control_at(th, kComboW);
    const int chosen = choice_combo("##vsync_mode", kVsync, m->settings.vsync, launcher_model_vsync_label(m));
    delayed_tip(kVsyncFullTip);
    // Calls the setter only on a real change, unlike the scale, fullscreen and run-ahead rows,
    // which hand over their value on each draw.
    if (chosen != m->settings.vsync) launcher_model_set_vsync(m, chosen);
}

void row_rewind(LauncherModel* m, const LauncherTheme& th) {
    if (checkbox_row(th, "Rewind", "##rewind_enabled", m->settings.rewind_enabled != 0))
        launcher_model_toggle_rewind_enabled(m);
    delayed_tip(kRewindTip);
    // Read after the checkbox so a toggle takes effect on the rows below at once. Keeping it in a
    // variable guarantees that BeginDisabled and EndDisabled pair up, even if a call in between
    // were to change the setting.
    const bool off = m->settings.rewind_enabled == 0;
    if (off) ImGui::BeginDisabled();
    if (button_row(th, "Rewind buffer", "rewind_depth", launcher_model_rewind_depth_label(m), kComboW))
        launcher_model_cycle_rewind_depth(m);
    compat::item_tooltip_delayed(i18n(kRewindDepthTip));
    if (button_row(th, "Rewind interval", "rewind_interval", launcher_model_rewind_interval_label(m),
                   kComboW))
        launcher_model_cycle_rewind_interval(m);
    compat::item_tooltip_delayed(i18n(kRewindIntervalTip));
    if (off) ImGui::EndDisabled();
}

// Draws every row a title may offer, in screen order. A row that appears only in this layout needs
// its offer flag in video_full_layout too, or a title offering nothing else from that list would
// get the simple layout and never show it.
void full_layout(LauncherModel* m, const LauncherTheme& th) {
    // A title has either named window sizes or the plain scale combo, never both rows.
    if (m->window_size_offered) {
        if (button_row(th, "Window size", "window_size", launcher_model_window_size_label(m), kComboW))
            launcher_model_cycle_window_size(m);
    } else {
        row_window_scale(m, th);
    }
    row_integer_scale(m, th);
    if (launcher_model_renderer_offered(m)) row_renderer(m, th);
    if (m->supersampling_offered) {
        if (button_row(th, "Supersampling", "supersampling", launcher_model_supersampling_label(m), kComboW))
            launcher_model_cycle_supersampling(m);
        delayed_tip(kSupersamplingTip);
    }
    row_fullscreen(m, th);
    row_screen_layout(m, th, kWideButtonW);
    draw_aspect_row(m, th);
    // One filter row at most, by priority: the sharp filter first, then the texture filter, and
    // the linear checkbox when neither is offered. A title offering both of the first two shows
    // only the scaling filter.
    if (m->sharp_filter_offered) {
        row_scaling_filter(m, th, kComboW);
    } else if (m->texture_filter_offered) {
        if (button_row(th, "Texture filtering", "texture_filter", launcher_model_texture_filter_label(m),
                       kComboW))
            launcher_model_toggle_texture_filter(m);
    } else {
        row_linear_filter(m, th);
    }
    row_frame_blend(m, th);
    if (m->antialias_offered) {
        if (button_row(th, "Antialiasing", "antialias", launcher_model_aa_label(m), kComboW))
            launcher_model_cycle_aa(m);
    }
    if (m->fmv_filter_offered) row_fmv_filter(m, th);
    row_affine(m, th);
    draw_shader_row(m, th);
    if (m->perspective_offered) {
        if (checkbox_row(th, "Perspective textures", "##persptex", m->settings.perspective_texturing != 0))
            launcher_model_toggle_perspective_texturing(m);
        ui_tooltip_on_hover(i18n(kPerspectiveTip));
    }
    if (m->screen_kind_offered) {
        if (button_row(th, "Screen model", "screen_kind", launcher_model_screen_kind_label(m), kScreenModelW))
            launcher_model_cycle_screen_kind(m);
    }
    if (m->scanlines_offered) row_scanlines(m, th);
    // Needs a renderer other than the first one, so the row comes and goes as the renderer is
    // changed further up.
    if (m->frame_interp_offered && m->settings.renderer_index != 0) {
        if (checkbox_row(th, "Frame interpolation", "##fi", m->settings.frame_interp != 0))
            launcher_model_toggle_frame_interp(m);
        // The target rate matters only while interpolation is on; checking after the toggle shows
        // or hides the row accordingly.
        if (m->settings.frame_interp != 0) {
            if (button_row(th, "Presentation target", "interp_fps", launcher_model_interp_fps_label(m),
                           kComboW))
                launcher_model_cycle_interp_fps(m);
        }
    }
    if (m->vsync_offered) row_vsync_combo(m, th);
    if (m->skip_fmv_offered) {
        if (checkbox_row(th, "Skip FMVs", "##skipfmv", m->settings.skip_fmv != 0))
            launcher_model_toggle_skip_fmv(m);
    }
    if (m->rewind_offered) row_rewind(m, th);
    if (m->run_ahead_offered) row_run_ahead(m, th);
    if (m->hdpack_offered) hdpack_full(m, th);
}

}  // namespace

// True as soon as the title offers one feature that only the full layout can show. Features found
// in both layouts, such as VSync, run-ahead, integer scaling or the HD pack, are left out on
// purpose: alone they keep the simple layout.
bool video_full_layout(LauncherModel* m) {
    return m->window_size_offered || launcher_model_renderer_offered(m) || m->supersampling_offered ||
           m->antialias_offered || m->texture_filter_offered || m->screen_kind_offered ||
           m->scanlines_offered || m->fmv_filter_offered || m->frame_interp_offered || m->skip_fmv_offered ||
           m->perspective_offered || m->rewind_offered;
}

void row_window_scale(LauncherModel* m, const LauncherTheme& th) {
    setting_label(th, "Window scale");
    setting_control_at(th, kComboW);
    const int current = m->settings.window_scale;
    // Everything below 2 reads "1x", so stored values of 1, 0 or -3 look the same. From 2 up the
    // label comes from the table and is blank for a scale it doesn't list.
    const char* preview =
        current < 2 ? i18n("1x") : choice_label(kScaleChoices, std::size(kScaleChoices), current);
    const int value = choice_combo("##window_scale", kScaleChoices, current, preview);
    // A stored scale of 0 or less (an old or hand-edited file) is written back as 1.
    launcher_model_set_scale(m, value <= 0 ? 1 : value);
}

void row_fullscreen(LauncherModel* m, const LauncherTheme& th) {
    setting_label(th, "Fullscreen");
    setting_control_at(th, kComboW);
    const int current = m->settings.fullscreen;
    const int value = choice_combo("##fullscreen", kFullscreenChoices, current,
                                   choice_label(kFullscreenChoices, std::size(kFullscreenChoices), current));
    // Runs on every draw, mostly with the value already stored, so the setter has to accept an
    // unchanged value.
    launcher_model_set_fullscreen(m, value);
}

void row_run_ahead(LauncherModel* m, const LauncherTheme& th) {
    setting_label(th, "Run-ahead");
    setting_control_at(th, kComboW);
    const int current = m->settings.run_ahead;
    const int value = choice_combo("##run_ahead", kRunAheadChoices, current,
                                   choice_label(kRunAheadChoices, std::size(kRunAheadChoices), current));
    // Must stay right behind the combo, since the tooltip is meant for that control.
    delayed_tip(kRunAheadTip);
    launcher_model_set_run_ahead(m, value);
}

// The ratios may come as a list of names or as a bit set; with neither, the row is skipped. The
// button shows the model's current label and steps to the next ratio when pressed.
void draw_aspect_row(LauncherModel* m, const LauncherTheme& th) {
    const bool listed = m->aspect_names != nullptr && m->aspect_count > 0;
    if (!listed && m->aspect_bits == 0) return;
    const char* label = has_text(m->aspect_label) ? m->aspect_label : "Aspect ratio";
    const char* experimental = i18n("EXPERIMENTAL");
    // The control area includes the badge, so the button starts further left and both fit: a badge
    // text 90 wide makes it 180 + 90 + 8 = 278. The button itself keeps its width.
    float w = kWideButtonW;
    if (m->aspect_experimental) w += ImGui::CalcTextSize(experimental).x + 8.0f;
    setting_label(th, label);
    setting_control_at(th, w);
    ImGui::PushID("aspect_ratio");
    if (ui_button(launcher_model_aspect_label(m), ImVec2(kWideButtonW, kRowButtonHeight)))
        launcher_model_cycle_aspect(m);
    ImGui::PopID();
    // Has to come before the badge is drawn; afterwards the badge would be the last item and the
    // tooltip would no longer belong to the button.
    if (has_text(m->aspect_tooltip)) compat::item_tooltip_delayed(i18n(m->aspect_tooltip));
    if (m->aspect_experimental) {
        ImGui::SameLine(0.0f, 8.0f);
        ImGui::AlignTextToFramePadding();
        text_coloured(th.warn, experimental);
    }
}

void draw_display_controls(LauncherModel* m, const LauncherTheme& th) {
    eyebrow_tracked(i18n("DISPLAY"));
    // Decided anew on each draw from the model's offer flags, so a model whose offers change
    // switches layout without further work.
    if (video_full_layout(m)) {
        full_layout(m, th);
    } else {
        simple_layout(m, th);
    }
}

void panel_video_draw(LauncherModel* model, const LauncherTheme* theme) {
    if (model == nullptr || theme == nullptr) return;
    // A tall panel, or a page with a single column, gets a child that grows with its rows.
    // Otherwise the panel takes the space left in its column.
    if (video_panel_tall(model) || !g_settings_two_col) {
        compat::begin_auto_height_child("disp", 0.0f, true);
        draw_display_controls(model, *theme);
        compat::end_auto_height_child();
    } else {
        // A size of zero means all remaining space in both directions. Scrolling is switched off,
        // so rows that don't fit would be cut off; tall content must therefore take the branch
        // above.
        ImGui::BeginChild("disp", ImVec2(0.0f, 0.0f), true,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        draw_display_controls(model, *theme);
        // ImGui requires EndChild whatever BeginChild returned, which is why that result isn't
        // tested.
        ImGui::EndChild();
    }
}

}  // namespace halvex::launcher_ui
