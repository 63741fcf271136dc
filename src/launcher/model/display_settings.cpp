/*
 * Changes the display settings held in the model and turns them into the texts shown for them.
 * Cycles, toggles and setters write straight into model->settings, and options with an offered
 * flag stay untouched while that flag is off. Stored values may lie outside the expected range, so
 * labels and cycles map them to something usable without relying on an earlier correction.
 * Formatted labels live in a static buffer per function: the next call of the same function
 * overwrites the text, so it must be used or copied before then. Every function accepts a null
 * model.
 */
#include "launcher/model/display_settings.h"

#include <cstdio>

#include "launcher/model/op_helpers.h"

using namespace halvex::launcher;

namespace {

constexpr int kMaxScale = 6;
// Stands in for a stored ws_cells of 0, in the label as well as in the stepping.
constexpr int kDefaultWsCells = 8;
constexpr int kDefaultScanlineStrength = 50;

// Indexed by settings.fullscreen; the cycle's modulo 3 and the clamps to 0..2 depend on there
// being three entries.
constexpr const char* kNames[] = {"Off", "Borderless", "Exclusive"};
// The screen kinds of a profile without its own list.
constexpr const char* kScreenKindNames[] = {"Raw", "CRT", "Composite", "Trinitron"};
constexpr int kWindowWidths[] = {960, 1280, 1600, 1920};
// The 0 entry is the one labelled "Display refresh".
constexpr int kInterpFpsTable[] = {0, 90, 120, 144, 165, 240};
// A step added here needs its own case in launcher_model_aa_label, or it will read "On".
constexpr int kAntialiasSteps[] = {0, 2, 4, 8};

// The list the screen-kind cycle and label walk.
struct ScreenKinds {
    const char* const* names;
    int count;
};

// A profile's list is taken only with a non-null array and a positive count, so callers can rely
// on at least one entry and on count - 1 being a valid index.
ScreenKinds screen_kinds(const LauncherModel* m) {
    if (m != nullptr && m->profile != nullptr && m->profile->screen_kinds != nullptr &&
        m->profile->screen_kind_count > 0)
        return {m->profile->screen_kinds, m->profile->screen_kind_count};
    return {kScreenKindNames, 4};
}

}  // namespace

extern "C" {

void launcher_model_cycle_scale(LauncherModel* model) {
    if (model == nullptr) return;
    int32_t& scale = model->settings.window_scale;
    // Steps 1 to 6 and back to 1; 0, negative values and values above 6 also land on 1.
    scale = (scale >= 0 && scale < kMaxScale) ? scale + 1 : 1;
}

void launcher_model_set_scale(LauncherModel* model, int scale) {
    if (model != nullptr) model->settings.window_scale = clamp_int(scale, 1, kMaxScale);
}

const char* launcher_model_scale_label(LauncherModel* model) {
    static char s_text[16];
    const int scale = model != nullptr ? model->settings.window_scale : 0;
    std::snprintf(s_text, sizeof s_text, "%dx", scale > 1 ? scale : 1);
    return s_text;
}

void launcher_model_toggle_filter(LauncherModel* model) {
    if (model == nullptr) return;
    LauncherSettings& s = model->settings;
    s.linear_filter = toggled(s.linear_filter);
    // Linear and sharp exclude each other. Sharp has to be cleared here because the label tests it
    // first and would go on showing "Sharp fractional".
    if (s.linear_filter && model->sharp_filter_offered) s.sharp_filter = 0;
}

// Runs Nearest, Linear, Sharp fractional and back, spread over two flags. Sharp is tested first,
// as in the label, so a state with both flags set also moves on to Nearest.
void launcher_model_cycle_scaling_filter(LauncherModel* model) {
    if (model == nullptr || !model->sharp_filter_offered) return;
    LauncherSettings& s = model->settings;
    if (s.sharp_filter) {
        s.sharp_filter = 0;
        s.linear_filter = 0;
    } else if (s.linear_filter) {
        s.linear_filter = 0;
        s.sharp_filter = 1;
    } else {
        s.linear_filter = 1;
    }
}

const char* launcher_model_scaling_filter_label(LauncherModel* model) {
    if (model == nullptr) return "Nearest";
    if (model->settings.sharp_filter) return "Sharp fractional";
    return model->settings.linear_filter ? "Linear" : "Nearest";
}

void launcher_model_toggle_affine_filter(LauncherModel* model) {
    if (model != nullptr && model->affine_filter_offered)
        model->settings.affine_filter = toggled(model->settings.affine_filter);
}

void launcher_model_toggle_frame_blend(LauncherModel* model) {
    if (model != nullptr && model->frame_blend_offered)
        model->settings.frame_blend = toggled(model->settings.frame_blend);
}

void launcher_model_set_run_ahead(LauncherModel* model, int frames) {
    if (model != nullptr && model->run_ahead_offered) model->settings.run_ahead = clamp_int(frames, 0, 4);
}

void launcher_model_toggle_widescreen(LauncherModel* model) {
    if (model != nullptr && model->widescreen_offered)
        model->settings.widescreen = toggled(model->settings.widescreen);
}

void launcher_model_toggle_adaptive_view(LauncherModel* model) {
    if (model != nullptr && model->adaptive_view_offered)
        model->settings.adaptive_view = toggled(model->settings.adaptive_view);
}

// Returns the new cell count, or 0 when the profile does not offer the setting. A stored 0 is
// stepped from the default: a delta of -1 gives 7, and even a delta of 0 stores 8.
int launcher_model_ws_cells_delta(LauncherModel* model, int delta) {
    if (model == nullptr || model->profile == nullptr || !model->profile->ws_cells_offered) return 0;
    int32_t& cells = model->settings.ws_cells;
    // The 64-bit base keeps the addition from overflowing with an extreme stored value or delta.
    const long long base = cells == 0 ? kDefaultWsCells : cells;
    cells = clamp_int(base + delta, 1, 16);
    return cells;
}

const char* launcher_model_ws_cells_label(LauncherModel* model) {
    static char s_text[16];
    const int cells = model != nullptr ? model->settings.ws_cells : 0;
    std::snprintf(s_text, sizeof s_text, "%d cells", cells == 0 ? kDefaultWsCells : clamp_int(cells, 1, 16));
    return s_text;
}

void launcher_model_cycle_window_size(LauncherModel* model) {
    if (model == nullptr) return;
    model->settings.window_width = next_in_cycle(model->settings.window_width, kWindowWidths, 1280);
}

// The height is derived from the width and the aspect setting, rounded down: 1280 gives 960 at
// 4:3, 720 at 16:9 (aspect 1) and 548 at 21:9 (aspect 2 and up). A width that is not positive is
// shown as 960.
const char* launcher_model_window_size_label(LauncherModel* model) {
    static char s_text[32];
    // 64 bits, since a large stored width times 9 would overflow an int.
    long long width = 960;
    int aspect = 0;
    if (model != nullptr) {
        if (model->settings.window_width > 0) width = model->settings.window_width;
        aspect = model->settings.aspect;
    }
    long long height = width * 3 / 4;
    if (aspect == 1) height = width * 9 / 16;
    if (aspect >= 2) height = width * 9 / 21;
    // U+00D7 MULTIPLICATION SIGN in UTF-8.
    std::snprintf(s_text, sizeof s_text, "%lld \xC3\x97 %lld", width, height);
    return s_text;
}

void launcher_model_cycle_fullscreen(LauncherModel* model) {
    if (model == nullptr) return;
    // Clamping before the step keeps the result within 0..2: a stored -5 becomes 1, a stored 7
    // becomes 0.
    model->settings.fullscreen = (clamp_int(model->settings.fullscreen, 0, 2) + 1) % 3;
}

void launcher_model_set_fullscreen(LauncherModel* model, int mode) {
    if (model != nullptr) model->settings.fullscreen = clamp_int(mode, 0, 2);
}

// Any mode other than Off goes to Off, and Off goes to Borderless, so two toggles from Exclusive
// end in Borderless.
void launcher_model_toggle_fullscreen(LauncherModel* model) {
    if (model != nullptr) model->settings.fullscreen = model->settings.fullscreen == 0 ? 1 : 0;
}

const char* launcher_model_fullscreen_label(LauncherModel* model) {
    return kNames[model != nullptr ? clamp_int(model->settings.fullscreen, 0, 2) : 0];
}

void launcher_model_cycle_screen_kind(LauncherModel* model) {
    if (model == nullptr) return;
    model->settings.screen_kind = next_list_index(model->settings.screen_kind, screen_kinds(model).count);
}

const char* launcher_model_screen_kind_label(LauncherModel* model) {
    const ScreenKinds kinds = screen_kinds(model);
    const int kind = model != nullptr ? model->settings.screen_kind : 0;
    // The stored index may not fit the current profile's list; a 5 with four names shows the last
    // one.
    const char* name = kinds.names[clamp_int(kind, 0, kinds.count - 1)];
    return name != nullptr ? name : "";
}

void launcher_model_toggle_scanlines(LauncherModel* model) {
    if (model == nullptr || !model->scanlines_offered) return;
    LauncherSettings& s = model->settings;
    s.scanlines = toggled(s.scanlines);
    // A strength of 0 means none was chosen yet, so switching on supplies 50; a strength already
    // stored is kept.
    if (s.scanlines && s.scanline_strength == 0) s.scanline_strength = kDefaultScanlineStrength;
}

void launcher_model_set_scanline_strength_pct(LauncherModel* model, int pct) {
    if (model != nullptr && model->scanlines_offered)
        model->settings.scanline_strength = clamp_int(pct, 1, 100);
}

// Values outside 1..100 read as the default rather than the nearest limit: a stored 150 gives 50,
// although the setter would turn 150 into 100.
int launcher_model_scanline_strength_pct(LauncherModel* model) {
    const int pct = model != nullptr ? model->settings.scanline_strength : 0;
    return (pct >= 1 && pct <= 100) ? pct : kDefaultScanlineStrength;
}

void launcher_model_toggle_frame_interp(LauncherModel* model) {
    if (model != nullptr) model->settings.frame_interp = toggled(model->settings.frame_interp);
}

void launcher_model_cycle_interp_fps(LauncherModel* model) {
    if (model != nullptr)
        model->settings.interp_fps = next_in_cycle(model->settings.interp_fps, kInterpFpsTable, 90);
}

const char* launcher_model_interp_fps_label(LauncherModel* model) {
    static char s_text[16];
    const int fps = model != nullptr ? model->settings.interp_fps : 0;
    if (fps == 0) return "Display refresh";
    std::snprintf(s_text, sizeof s_text, "%d fps", fps);
    return s_text;
}

void launcher_model_cycle_supersampling(LauncherModel* model) {
    if (model == nullptr) return;
    int32_t& factor = model->settings.supersampling;
    // An unset factor is shown as 1x, so the next step from it is 2, the same as from 1. From 4
    // upwards the cycle returns to 1.
    if (factor <= 0)
        factor = 2;
    else
        factor = factor >= 4 ? 1 : factor + 1;
}

const char* launcher_model_supersampling_label(LauncherModel* model) {
    static char s_text[16];
    const int factor = model != nullptr ? model->settings.supersampling : 0;
    if (factor <= 1) return "1x";
    std::snprintf(s_text, sizeof s_text, "%dx", factor < 4 ? factor : 4);
    return s_text;
}

void launcher_model_cycle_aa(LauncherModel* model) {
    if (model != nullptr)
        model->settings.antialias = next_in_cycle(model->settings.antialias, kAntialiasSteps, 0);
}

const char* launcher_model_aa_label(LauncherModel* model) {
    switch (model != nullptr ? model->settings.antialias : 0) {
        case 0:
            return "Off";
        case 2:
            return "2x";
        case 4:
            return "4x";
        case 8:
            return "8x";
        default:
            return "On";
    }
}

void launcher_model_toggle_texture_filter(LauncherModel* model) {
    if (model != nullptr) model->settings.texture_filter = toggled(model->settings.texture_filter);
}

const char* launcher_model_texture_filter_label(LauncherModel* model) {
    return (model != nullptr && model->settings.texture_filter) ? "Bilinear" : "Nearest";
}

// Steps through 1 to 4. The label shows both 0 and 4 as "Bicubic", and from either the next step
// is 1, "Nearest".
void launcher_model_cycle_fmv_filter(LauncherModel* model) {
    if (model == nullptr || !model->fmv_filter_offered) return;
    int32_t& filter = model->settings.fmv_filter;
    filter = (filter >= 1 && filter < 4) ? filter + 1 : 1;
}

const char* launcher_model_fmv_filter_label(LauncherModel* model) {
    switch (model != nullptr ? model->settings.fmv_filter : 0) {
        case 1:
            return "Nearest";
        case 2:
            return "Bilinear";
        case 3:
            return "Sharp";
        default:
            return "Bicubic";
    }
}

void launcher_model_toggle_geometry_correction(LauncherModel* model) {
    if (model != nullptr) model->settings.geometry_correction = toggled(model->settings.geometry_correction);
}

// Reports 1 while geometry correction is on but supersampling is at 1x or unset. The setting
// itself is left on, so raising the factor to 2 is enough to end the report.
int launcher_model_geometry_correction_inert(LauncherModel* model) {
    if (model == nullptr) return 0;
    return (model->settings.geometry_correction && model->settings.supersampling <= 1) ? 1 : 0;
}

void launcher_model_toggle_perspective_texturing(LauncherModel* model) {
    if (model != nullptr)
        model->settings.perspective_texturing = toggled(model->settings.perspective_texturing);
}

}  // extern "C"
