// The video page's picture settings: cycles, clamps, labels, capability
// gates, the aspect and view-mode cycles and the null model.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/plain_model.h"

namespace halvex::launcher::test {
namespace {

using Op = void (*)(LauncherModel*);
using Label = const char* (*)(LauncherModel*);
using Field = int32_t LauncherSettings::*;
using Gate = uint8_t LauncherModel::*;

// Each row drives one setting through a pointer to member: the stored value is set, the operation
// runs, and the same field is read back. The field must be an int32_t and the operation may take
// only the model, so setters with an argument are wrapped in a captureless lambda, which converts
// to the plain function pointer.
TEST(DisplaySettings, CyclesAndSetters) {
    struct Case {
        const char* name;
        Op op;
        Field field;
        int before;
        // For fullscreen and screen kind, a value past the end wraps to 0, and a negative one
        // counts as 0 and steps to 1: fullscreen 7 gives 0 and -4 gives 1.
        int after;
    };
    // Bad stored values recover in different ways, and the rows pin each one. A scale outside 1 to
    // 5 goes to 1, so 0 is not stepped on to 2, while supersampling takes 0 as 1 and steps to 2.
    // An unknown window width counts as the first entry, 960, so 1000 gives 1280; an unknown frame
    // rate of 100 gives 90, the entry after 0; an unknown antialias value of 3 goes back to 0.
    // Setters clamp instead: scale 9 becomes 6 and run-ahead 7 becomes 4.
    const Case cases[] = {
        {"scale", launcher_model_cycle_scale, &LauncherSettings::window_scale, 1, 2},
        {"scale", launcher_model_cycle_scale, &LauncherSettings::window_scale, 5, 6},
        {"scale", launcher_model_cycle_scale, &LauncherSettings::window_scale, 6, 1},
        {"scale", launcher_model_cycle_scale, &LauncherSettings::window_scale, 0, 1},
        {"scale", launcher_model_cycle_scale, &LauncherSettings::window_scale, -3, 1},
        {"scale", launcher_model_cycle_scale, &LauncherSettings::window_scale, 8, 1},
        {"set scale 9", [](LauncherModel* m) { launcher_model_set_scale(m, 9); },
         &LauncherSettings::window_scale, 2, 6},
        {"set scale 0", [](LauncherModel* m) { launcher_model_set_scale(m, 0); },
         &LauncherSettings::window_scale, 2, 1},
        {"window", launcher_model_cycle_window_size, &LauncherSettings::window_width, 960, 1280},
        {"window", launcher_model_cycle_window_size, &LauncherSettings::window_width, 1280, 1600},
        {"window", launcher_model_cycle_window_size, &LauncherSettings::window_width, 1600, 1920},
        {"window", launcher_model_cycle_window_size, &LauncherSettings::window_width, 1920, 960},
        {"window", launcher_model_cycle_window_size, &LauncherSettings::window_width, 1000, 1280},
        {"window", launcher_model_cycle_window_size, &LauncherSettings::window_width, 0, 1280},
        {"fullscreen", launcher_model_cycle_fullscreen, &LauncherSettings::fullscreen, 0, 1},
        {"fullscreen", launcher_model_cycle_fullscreen, &LauncherSettings::fullscreen, 1, 2},
        {"fullscreen", launcher_model_cycle_fullscreen, &LauncherSettings::fullscreen, 2, 0},
        {"fullscreen", launcher_model_cycle_fullscreen, &LauncherSettings::fullscreen, 7, 0},
        {"fullscreen", launcher_model_cycle_fullscreen, &LauncherSettings::fullscreen, -4, 1},
        {"toggle fullscreen", launcher_model_toggle_fullscreen, &LauncherSettings::fullscreen, 0, 1},
        {"toggle fullscreen", launcher_model_toggle_fullscreen, &LauncherSettings::fullscreen, 2, 0},
        {"set fullscreen 5", [](LauncherModel* m) { launcher_model_set_fullscreen(m, 5); },
         &LauncherSettings::fullscreen, 0, 2},
        {"set fullscreen -1", [](LauncherModel* m) { launcher_model_set_fullscreen(m, -1); },
         &LauncherSettings::fullscreen, 2, 0},
        {"interp", launcher_model_cycle_interp_fps, &LauncherSettings::interp_fps, 0, 90},
        {"interp", launcher_model_cycle_interp_fps, &LauncherSettings::interp_fps, 90, 120},
        {"interp", launcher_model_cycle_interp_fps, &LauncherSettings::interp_fps, 120, 144},
        {"interp", launcher_model_cycle_interp_fps, &LauncherSettings::interp_fps, 144, 165},
        {"interp", launcher_model_cycle_interp_fps, &LauncherSettings::interp_fps, 165, 240},
        {"interp", launcher_model_cycle_interp_fps, &LauncherSettings::interp_fps, 240, 0},
        {"interp", launcher_model_cycle_interp_fps, &LauncherSettings::interp_fps, 100, 90},
        {"supersampling", launcher_model_cycle_supersampling, &LauncherSettings::supersampling, 1, 2},
        {"supersampling", launcher_model_cycle_supersampling, &LauncherSettings::supersampling, 3, 4},
        {"supersampling", launcher_model_cycle_supersampling, &LauncherSettings::supersampling, 4, 1},
        {"supersampling", launcher_model_cycle_supersampling, &LauncherSettings::supersampling, 7, 1},
        {"supersampling", launcher_model_cycle_supersampling, &LauncherSettings::supersampling, 0, 2},
        {"supersampling", launcher_model_cycle_supersampling, &LauncherSettings::supersampling, -1, 2},
        {"aa", launcher_model_cycle_aa, &LauncherSettings::antialias, 0, 2},
        {"aa", launcher_model_cycle_aa, &LauncherSettings::antialias, 2, 4},
        {"aa", launcher_model_cycle_aa, &LauncherSettings::antialias, 4, 8},
        {"aa", launcher_model_cycle_aa, &LauncherSettings::antialias, 8, 0},
        {"aa", launcher_model_cycle_aa, &LauncherSettings::antialias, 3, 0},
        {"frame interp", launcher_model_toggle_frame_interp, &LauncherSettings::frame_interp, 0, 1},
        {"frame interp", launcher_model_toggle_frame_interp, &LauncherSettings::frame_interp, 5, 0},
        {"texture filter", launcher_model_toggle_texture_filter, &LauncherSettings::texture_filter, 0, 1},
        {"geometry", launcher_model_toggle_geometry_correction, &LauncherSettings::geometry_correction, 1, 0},
        {"perspective", launcher_model_toggle_perspective_texturing, &LauncherSettings::perspective_texturing,
         0, 1},
        // Without a profile list: Raw, CRT, Composite, Trinitron.
        {"screen kind", launcher_model_cycle_screen_kind, &LauncherSettings::screen_kind, 0, 1},
        {"screen kind", launcher_model_cycle_screen_kind, &LauncherSettings::screen_kind, 3, 0},
        {"screen kind", launcher_model_cycle_screen_kind, &LauncherSettings::screen_kind, 9, 0},
        {"screen kind", launcher_model_cycle_screen_kind, &LauncherSettings::screen_kind, -2, 1},
        // Gated operations, their capability offered (see CapabilityGates).
        {"fmv filter", launcher_model_cycle_fmv_filter, &LauncherSettings::fmv_filter, 1, 2},
        {"fmv filter", launcher_model_cycle_fmv_filter, &LauncherSettings::fmv_filter, 3, 4},
        {"fmv filter", launcher_model_cycle_fmv_filter, &LauncherSettings::fmv_filter, 4, 1},
        {"fmv filter", launcher_model_cycle_fmv_filter, &LauncherSettings::fmv_filter, 0, 1},
        {"fmv filter", launcher_model_cycle_fmv_filter, &LauncherSettings::fmv_filter, 9, 1},
        {"run ahead 7", [](LauncherModel* m) { launcher_model_set_run_ahead(m, 7); },
         &LauncherSettings::run_ahead, 0, 4},
        {"run ahead -2", [](LauncherModel* m) { launcher_model_set_run_ahead(m, -2); },
         &LauncherSettings::run_ahead, 3, 0},
        {"strength 0", [](LauncherModel* m) { launcher_model_set_scanline_strength_pct(m, 0); },
         &LauncherSettings::scanline_strength, 50, 1},
        {"strength 150", [](LauncherModel* m) { launcher_model_set_scanline_strength_pct(m, 150); },
         &LauncherSettings::scanline_strength, 50, 100},
    };
    for (const Case& c : cases) {
        auto model = plain_model();
        // Gated operations leave their field alone unless offered, so without these three flags
        // the fmv filter, run-ahead and strength rows would read back the value from before.
        model->fmv_filter_offered = 1;
        model->run_ahead_offered = 1;
        model->scanlines_offered = 1;
        model->settings.*c.field = c.before;
        c.op(model.get());
        EXPECT_EQ(model->settings.*c.field, c.after) << c.name << " from " << c.before;
    }
}

TEST(DisplaySettings, Labels) {
    struct Case {
        const char* name;
        Label label;
        Field field;
        int value;
        const char* text;
    };
    // Fullscreen 9 reads as the last entry and -1 as the first. Cells treat 0 as the default of 8
    // and clamp the rest to 1 to 16, so 20 reads 16 and -5 reads 1. Two labels have a fallback of
    // their own: an antialias value outside the list, such as 3, reads On, and an fmv filter of 0
    // reads Bicubic, although cycling from 0 goes to 1, which reads Nearest.
    const Case cases[] = {
        {"scale", launcher_model_scale_label, &LauncherSettings::window_scale, 3, "3x"},
        {"scale", launcher_model_scale_label, &LauncherSettings::window_scale, 0, "1x"},
        {"scale", launcher_model_scale_label, &LauncherSettings::window_scale, -2, "1x"},
        {"cells", launcher_model_ws_cells_label, &LauncherSettings::ws_cells, 0, "8 cells"},
        {"cells", launcher_model_ws_cells_label, &LauncherSettings::ws_cells, 4, "4 cells"},
        {"cells", launcher_model_ws_cells_label, &LauncherSettings::ws_cells, 20, "16 cells"},
        {"cells", launcher_model_ws_cells_label, &LauncherSettings::ws_cells, -5, "1 cells"},
        {"fullscreen", launcher_model_fullscreen_label, &LauncherSettings::fullscreen, 0, "Off"},
        {"fullscreen", launcher_model_fullscreen_label, &LauncherSettings::fullscreen, 1, "Borderless"},
        {"fullscreen", launcher_model_fullscreen_label, &LauncherSettings::fullscreen, 2, "Exclusive"},
        {"fullscreen", launcher_model_fullscreen_label, &LauncherSettings::fullscreen, 9, "Exclusive"},
        {"fullscreen", launcher_model_fullscreen_label, &LauncherSettings::fullscreen, -1, "Off"},
        {"screen kind", launcher_model_screen_kind_label, &LauncherSettings::screen_kind, 0, "Raw"},
        {"screen kind", launcher_model_screen_kind_label, &LauncherSettings::screen_kind, 1, "CRT"},
        {"screen kind", launcher_model_screen_kind_label, &LauncherSettings::screen_kind, 2, "Composite"},
        {"screen kind", launcher_model_screen_kind_label, &LauncherSettings::screen_kind, 7, "Trinitron"},
        {"interp", launcher_model_interp_fps_label, &LauncherSettings::interp_fps, 0, "Display refresh"},
        {"interp", launcher_model_interp_fps_label, &LauncherSettings::interp_fps, 144, "144 fps"},
        {"supersampling", launcher_model_supersampling_label, &LauncherSettings::supersampling, 0, "1x"},
        {"supersampling", launcher_model_supersampling_label, &LauncherSettings::supersampling, 1, "1x"},
        {"supersampling", launcher_model_supersampling_label, &LauncherSettings::supersampling, 3, "3x"},
        {"supersampling", launcher_model_supersampling_label, &LauncherSettings::supersampling, 9, "4x"},
        {"aa", launcher_model_aa_label, &LauncherSettings::antialias, 0, "Off"},
        {"aa", launcher_model_aa_label, &LauncherSettings::antialias, 2, "2x"},
        {"aa", launcher_model_aa_label, &LauncherSettings::antialias, 4, "4x"},
        {"aa", launcher_model_aa_label, &LauncherSettings::antialias, 8, "8x"},
        {"aa", launcher_model_aa_label, &LauncherSettings::antialias, 3, "On"},
        {"texture", launcher_model_texture_filter_label, &LauncherSettings::texture_filter, 0, "Nearest"},
        {"texture", launcher_model_texture_filter_label, &LauncherSettings::texture_filter, 1, "Bilinear"},
        {"fmv", launcher_model_fmv_filter_label, &LauncherSettings::fmv_filter, 1, "Nearest"},
        {"fmv", launcher_model_fmv_filter_label, &LauncherSettings::fmv_filter, 2, "Bilinear"},
        {"fmv", launcher_model_fmv_filter_label, &LauncherSettings::fmv_filter, 3, "Sharp"},
        {"fmv", launcher_model_fmv_filter_label, &LauncherSettings::fmv_filter, 4, "Bicubic"},
        {"fmv", launcher_model_fmv_filter_label, &LauncherSettings::fmv_filter, 0, "Bicubic"},
    };
    for (const Case& c : cases) {
        auto model = plain_model();
        model->settings.*c.field = c.value;
        EXPECT_STREQ(c.label(model.get()), c.text) << c.name << " " << c.value;
    }

    struct Size {
        int width;
        int aspect;
        const char* text;
    };
    // The height follows from width and aspect with the fraction cut off: 1280 at 21:9 is 1280 * 9
    // / 21 = 548.57, shown as 548, and 1600 gives 685. A width of 0 or less is replaced by 960,
    // and aspect 5 is taken as 2. The space after \x97 also ends the hex escape, which would
    // otherwise take in the digits that follow.
    const Size sizes[] = {
        {1280, 2, "1280 \xC3\x97 548"}, {1280, 0, "1280 \xC3\x97 960"}, {1920, 1, "1920 \xC3\x97 1080"},
        {1600, 5, "1600 \xC3\x97 685"}, {0, 0, "960 \xC3\x97 720"},     {-40, 1, "960 \xC3\x97 540"},
    };
    for (const Size& s : sizes) {
        auto model = plain_model();
        model->settings.window_width = s.width;
        model->settings.aspect = s.aspect;
        EXPECT_STREQ(launcher_model_window_size_label(model.get()), s.text) << s.width << " " << s.aspect;
    }

    auto model = plain_model();
    // {stored, reported}: 1 to 100 pass through and the values outside read as the default of 50.
    // The setter differs, because it clamps: setting 0 stores 1 and setting 150 stores 100.
    const int strengths[][2] = {{0, 50}, {1, 1}, {30, 30}, {100, 100}, {101, 50}, {-4, 50}};
    for (const auto& s : strengths) {
        model->settings.scanline_strength = s[0];
        EXPECT_EQ(launcher_model_scanline_strength_pct(model.get()), s[1]) << s[0];
    }
}

// Each row runs twice, with the capability absent and then present. Without it the operation must
// leave the stored setting exactly as it was, not reset it to a default.
TEST(DisplaySettings, CapabilityGates) {
    struct Case {
        const char* name;
        Op op;
        Gate gate;
        Field field;
        // Has to differ from offered_after, or the run with the capability absent would pass even
        // if the gate were ignored.
        int before;
        int offered_after;
    };
    // The scanline toggle and the strength setter share one gate, scanlines_offered. The scaling
    // filter row watches linear_filter because the first step from Nearest is Linear; the sharp
    // state is covered by ScalingFilterStates.
    const Case cases[] = {
        {"scaling filter", launcher_model_cycle_scaling_filter, &LauncherModel::sharp_filter_offered,
         &LauncherSettings::linear_filter, 0, 1},
        {"affine", launcher_model_toggle_affine_filter, &LauncherModel::affine_filter_offered,
         &LauncherSettings::affine_filter, 0, 1},
        {"frame blend", launcher_model_toggle_frame_blend, &LauncherModel::frame_blend_offered,
         &LauncherSettings::frame_blend, 1, 0},
        {"run ahead", [](LauncherModel* m) { launcher_model_set_run_ahead(m, 3); },
         &LauncherModel::run_ahead_offered, &LauncherSettings::run_ahead, 0, 3},
        {"widescreen", launcher_model_toggle_widescreen, &LauncherModel::widescreen_offered,
         &LauncherSettings::widescreen, 0, 1},
        {"adaptive", launcher_model_toggle_adaptive_view, &LauncherModel::adaptive_view_offered,
         &LauncherSettings::adaptive_view, 0, 1},
        {"scanlines", launcher_model_toggle_scanlines, &LauncherModel::scanlines_offered,
         &LauncherSettings::scanlines, 0, 1},
        {"strength", [](LauncherModel* m) { launcher_model_set_scanline_strength_pct(m, 40); },
         &LauncherModel::scanlines_offered, &LauncherSettings::scanline_strength, 70, 40},
        {"fmv filter", launcher_model_cycle_fmv_filter, &LauncherModel::fmv_filter_offered,
         &LauncherSettings::fmv_filter, 2, 3},
    };
    for (const Case& c : cases) {
        for (int offered = 0; offered < 2; ++offered) {
            auto model = plain_model();
            (*model).*c.gate = static_cast<uint8_t>(offered);
            model->settings.*c.field = c.before;
            c.op(model.get());
            EXPECT_EQ(model->settings.*c.field, offered ? c.offered_after : c.before)
                << c.name << (offered ? " offered" : " not offered");
        }
    }
}

TEST(DisplaySettings, ScalingFilterStates) {
    auto model = plain_model();
    LauncherModel* m = model.get();
    m->sharp_filter_offered = 1;
    // Three states live in two fields, linear_filter and sharp_filter. The list holds the label
    // after each step from Nearest, so its fourth entry, Linear again, proves that the cycle has
    // closed.
    const char* const expected[] = {"Linear", "Sharp fractional", "Nearest", "Linear"};
    EXPECT_STREQ(launcher_model_scaling_filter_label(m), "Nearest");
    for (const char* text : expected) {
        launcher_model_cycle_scaling_filter(m);
        EXPECT_STREQ(launcher_model_scaling_filter_label(m), text);
    }
    // Sharp on, linear switched on by its own toggle: the sharp filter goes.
    m->settings.sharp_filter = 1;
    m->settings.linear_filter = 0;
    launcher_model_toggle_filter(m);
    EXPECT_EQ(m->settings.linear_filter, 1);
    EXPECT_EQ(m->settings.sharp_filter, 0);
    // Without the sharp filter on offer the toggle leaves it alone.
    m->sharp_filter_offered = 0;
    m->settings.sharp_filter = 1;
    m->settings.linear_filter = 0;
    launcher_model_toggle_filter(m);
    EXPECT_EQ(m->settings.linear_filter, 1);
    EXPECT_EQ(m->settings.sharp_filter, 1);
}

TEST(DisplaySettings, ScanlinesKeepAStoredStrength) {
    auto model = plain_model();
    model->scanlines_offered = 1;
    model->settings.scanline_strength = 30;
    launcher_model_toggle_scanlines(model.get());
    EXPECT_EQ(model->settings.scanlines, 1);
    EXPECT_EQ(model->settings.scanline_strength, 30);
    launcher_model_toggle_scanlines(model.get());
    // The toggle before this line switched scanlines off, so the next one switches them on with 0
    // stored. That is outside 1 to 100, so switching on stores the default of 50, where the 30
    // above was kept.
    model->settings.scanline_strength = 0;
    launcher_model_toggle_scanlines(model.get());
    EXPECT_EQ(model->settings.scanline_strength, 50);
}

TEST(DisplaySettings, WideViewCellsNeedTheProfile) {
    auto model = plain_model();
    LauncherModel* m = model.get();
    m->profile = &kSystemProfileGba;  // no wide-view cells
    m->settings.ws_cells = 5;
    // The refusal returns 0 and not the stored 5, so a caller can tell it from a result: with a
    // suitable profile the count is at least 1.
    EXPECT_EQ(launcher_model_ws_cells_delta(m, 1), 0);
    EXPECT_EQ(m->settings.ws_cells, 5);

    m->profile = &kSystemProfileSnes;
    // {stored, delta, result}: a stored 0 stands for 8 cells, so +1 gives 9 and -1 gives 7.
    // Results are held to 1 to 16, also for a delta of 0, which turns a stored 40 into 16. The
    // last step adds the largest int to 2; a plain int sum would overflow, which is undefined, so
    // the limit has to be applied without forming that sum in an int.
    const int steps[][3] = {{0, 1, 9},   {0, -1, 7},  {15, 5, 16},
                            {3, -10, 1}, {40, 0, 16}, {2, 2147483647, 16}};
    for (const auto& s : steps) {
        m->settings.ws_cells = s[0];
        EXPECT_EQ(launcher_model_ws_cells_delta(m, s[1]), s[2]) << s[0] << " " << s[1];
        EXPECT_EQ(m->settings.ws_cells, s[2]);
    }

    // One buffer per label function: a second call rewrites the first text.
    m->settings.ws_cells = 3;
    const char* first = launcher_model_ws_cells_label(m);
    m->settings.ws_cells = 12;
    const char* second = launcher_model_ws_cells_label(m);
    // Equal pointers mean that a caller must copy a label before asking the same function again;
    // first now reads 12 cells, not the 3 cells it was fetched for.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "12 cells");
}

TEST(DisplaySettings, ProfileScreenKinds) {
    auto model = plain_model();
    LauncherModel* m = model.get();
    m->profile = &kSystemProfileGba;
    // The label after each step from Raw, for a profile that brings its own list: four other kinds
    // follow, and the fifth step returns to Raw. The built-in list with CRT and Composite plays no
    // part.
    const char* const order[] = {"Unlit", "Frontlit", "Backlit", "Classic", "Raw"};
    EXPECT_STREQ(launcher_model_screen_kind_label(m), "Raw");
    for (const char* name : order) {
        launcher_model_cycle_screen_kind(m);
        EXPECT_STREQ(launcher_model_screen_kind_label(m), name);
    }
    // A stored 9 reads as the last entry, Classic, and a step from there wraps to 0, so label and
    // cycle agree on where an out-of-range value stands.
    m->settings.screen_kind = 9;
    EXPECT_STREQ(launcher_model_screen_kind_label(m), "Classic");
    launcher_model_cycle_screen_kind(m);
    EXPECT_EQ(m->settings.screen_kind, 0);

    m->profile = &kSystemProfileGb;
    m->settings.screen_kind = 6;
    EXPECT_STREQ(launcher_model_screen_kind_label(m), "Super Game Boy (No Border)");
    launcher_model_cycle_screen_kind(m);
    EXPECT_STREQ(launcher_model_screen_kind_label(m), "DMG");
}

TEST(DisplaySettings, GeometryCorrectionNeedsSupersampling) {
    auto model = plain_model();
    // {correction, supersampling, inert}: correction has no effect at 1x, and a stored 0 counts as
    // 1x, so both report 1. With correction off the answer is 0, since no active setting is being
    // wasted.
    const int cases[][3] = {{1, 1, 1}, {1, 0, 1}, {1, 2, 0}, {0, 1, 0}};
    for (const auto& c : cases) {
        model->settings.geometry_correction = c[0];
        model->settings.supersampling = c[1];
        EXPECT_EQ(launcher_model_geometry_correction_inert(model.get()), c[2]) << c[0] << " " << c[1];
    }
}

TEST(AspectChoice, OfferedAspects) {
    auto model = plain_model();
    // {aspect_bits, offered for aspects -1, 0, 1, 2, 3}
    const int rows[][6] = {{0, 0, 1, 0, 0, 0}, {2, 0, 1, 1, 0, 0}, {4, 0, 1, 0, 1, 0}, {6, 0, 1, 1, 1, 0}};
    // Bit n of aspect_bits stands for aspect n: 2 offers aspect 1, 4 offers aspect 2 and 6 offers
    // both. Aspect 0 needs no bit, and -1 and 3 are refused. Column 0 of a row is the mask, so
    // aspect a is found at a + 2.
    for (const auto& r : rows) {
        model->aspect_bits = r[0];
        for (int a = -1; a <= 3; ++a)
            EXPECT_EQ(launcher_model_aspect_offered(model.get(), a), r[a + 2]) << r[0] << " " << a;
    }
}

TEST(AspectChoice, Cycle) {
    static const char* const kNames[] = {"Fit", "Stretch", "Zoom"};
    struct Case {
        const char* name;
        int bits;
        bool list;
        int before;
        int after;
    };
    // Without a list, the cycle steps through aspect 0 and the aspects whose bits are set: with
    // bits 4 it goes 0, 2, 0 and skips 1. With no bits it does nothing and even leaves a stored 3.
    // With a list, the count of 3 decides and the bits are ignored, so both 2 and 7 wrap to 0. A
    // negative value counts as 0 and steps to 1 in both forms.
    const Case cases[] = {
        {"only 21:9", 4, false, 0, 2}, {"only 21:9", 4, false, 2, 0}, {"only 16:9", 2, false, 0, 1},
        {"only 16:9", 2, false, 1, 0}, {"both", 6, false, 0, 1},      {"both", 6, false, 1, 2},
        {"both", 6, false, 2, 0},      {"both", 6, false, 9, 0},      {"both", 6, false, -3, 1},
        {"none", 0, false, 3, 3},      {"list", 0, true, 0, 1},       {"list", 6, true, 2, 0},
        {"list", 0, true, 7, 0},       {"list", 0, true, -1, 1},
    };
    for (const Case& c : cases) {
        auto model = plain_model();
        model->aspect_bits = c.bits;
        if (c.list) {
            model->aspect_names = kNames;
            model->aspect_count = 3;
        }
        model->settings.aspect = c.before;
        launcher_model_cycle_aspect(model.get());
        EXPECT_EQ(model->settings.aspect, c.after) << c.name << " from " << c.before;
    }

    // The adaptive view fills a fullscreen display: the aspect stays.
    auto model = plain_model();
    model->aspect_bits = 6;
    model->adaptive_view_offered = 1;
    model->settings.adaptive_view = 1;
    model->settings.fullscreen = 1;
    launcher_model_cycle_aspect(model.get());
    EXPECT_EQ(model->settings.aspect, 0);
    // Only the fullscreen flag changes, so it takes adaptive view and fullscreen together to hold
    // the aspect; in a window the same call steps from 0 to 1.
    model->settings.fullscreen = 0;
    launcher_model_cycle_aspect(model.get());
    EXPECT_EQ(model->settings.aspect, 1);

    // Labels: the title's list, clamped; else the three built-in labels.
    model->aspect_names = kNames;
    model->aspect_count = 3;
    model->settings.aspect = 5;
    EXPECT_STREQ(launcher_model_aspect_label(model.get()), "Zoom");
    // Clearing the pointer alone brings back the built-in labels. aspect_count is still 3 here, so
    // the model must test the pointer and not rely on the count.
    model->aspect_names = nullptr;
    // Indexed by a + 1 for aspects -1 to 3; the first and last labels appear twice because values
    // outside 0 to 2 are clamped.
    const char* const builtin[] = {"4:3 (Native)", "4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)",
                                   "21:9 (Ultrawide)"};
    for (int a = -1; a <= 3; ++a) {
        model->settings.aspect = a;
        EXPECT_STREQ(launcher_model_aspect_label(model.get()), builtin[a + 1]) << a;
    }
}

TEST(AspectChoice, ViewModeCycles) {
    static const char* const kNames[] = {"Native", "Wide"};
    struct Case {
        const char* name;
        bool list;
        int bits;
        uint8_t widescreen_offered;
        uint8_t adaptive_offered;
        std::vector<std::string> labels;  // the label at start, then after each cycle
    };
    // A full turn goes through the aspects in order, from the title's list or else from
    // aspect_bits, and then to Adaptive if offered. With neither list nor bits, widescreen_offered
    // supplies the pair Native and 16:9 fixed; with nothing offered the label stays Native. Each
    // row ends on the label it started with, which proves that the cycle closes.
    const Case cases[] = {
        {"list with adaptive", true, 0, 0, 1, {"Native", "Wide", "Adaptive", "Native"}},
        {"list", true, 0, 0, 0, {"Native", "Wide", "Native"}},
        {"both bits with adaptive",
         false,
         6,
         0,
         1,
         {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)", "Adaptive", "4:3 (Native)"}},
        {"21:9 only", false, 4, 0, 0, {"4:3 (Native)", "21:9 (Ultrawide)", "4:3 (Native)"}},
        {"16:9 only with adaptive",
         false,
         2,
         0,
         1,
         {"4:3 (Native)", "16:9 (Widescreen)", "Adaptive", "4:3 (Native)"}},
        {"fixed wide with adaptive", false, 0, 1, 1, {"Native", "16:9 fixed", "Adaptive", "Native"}},
        {"fixed wide", false, 0, 1, 0, {"Native", "16:9 fixed", "Native"}},
        {"native only", false, 0, 0, 0, {"Native", "Native"}},
    };
    for (const Case& c : cases) {
        auto model = plain_model();
        LauncherModel* m = model.get();
        if (c.list) {
            m->aspect_names = kNames;
            m->aspect_count = 2;
        }
        m->aspect_bits = c.bits;
        m->widescreen_offered = c.widescreen_offered;
        m->adaptive_view_offered = c.adaptive_offered;
        // labels holds std::string, so EXPECT_EQ compares text here although the label is a C
        // string; two C strings would be compared by address.
        EXPECT_EQ(launcher_model_view_mode_label(m), c.labels[0]) << c.name;
        for (std::size_t i = 1; i < c.labels.size(); ++i) {
            launcher_model_cycle_view_mode(m);
            EXPECT_EQ(launcher_model_view_mode_label(m), c.labels[i]) << c.name << " step " << i;
        }
    }

    // Leaving the adaptive view returns to the first aspect; a negative
    // aspect becomes 0; an adaptive view the title does not offer is ignored.
    auto model = plain_model();
    LauncherModel* m = model.get();
    m->aspect_bits = 6;
    m->adaptive_view_offered = 1;
    m->settings.adaptive_view = 1;
    m->settings.aspect = 2;
    launcher_model_cycle_view_mode(m);
    EXPECT_EQ(m->settings.adaptive_view, 0);
    EXPECT_EQ(m->settings.aspect, 0);
    // Here -4 becomes 0 and the step ends there, whereas launcher_model_cycle_aspect takes a
    // negative value on to 1.
    m->settings.aspect = -4;
    launcher_model_cycle_view_mode(m);
    EXPECT_EQ(m->settings.aspect, 0);
    m->adaptive_view_offered = 0;
    // The stored adaptive_view stays 1, yet the cycle and the label both act as if it were off, so
    // the aspect steps from 0 to 1. A title without the capability does not erase the user's
    // choice.
    m->settings.adaptive_view = 1;
    launcher_model_cycle_view_mode(m);
    EXPECT_EQ(m->settings.adaptive_view, 1);
    EXPECT_EQ(m->settings.aspect, 1);
    EXPECT_STREQ(launcher_model_view_mode_label(m), "16:9 (Widescreen)");
    // With no aspect bits and no list, the cycle works on the widescreen flag instead; the aspect
    // of 1 and the adaptive_view of 1 left by the steps above do not get in the way.
    m->aspect_bits = 0;
    m->widescreen_offered = 1;
    launcher_model_cycle_view_mode(m);
    EXPECT_EQ(m->settings.widescreen, 1);
}

TEST(AspectChoice, DisplayLayouts) {
    static const char* const kLayouts[] = {"Stacked", "Side by side", "Single"};
    auto model = plain_model();
    LauncherModel* m = model.get();
    // Without a list of names the cycle leaves the stored value alone, and the label is Default
    // although 1 is stored.
    m->settings.display_layout = 1;
    launcher_model_cycle_display_layout(m);
    EXPECT_EQ(m->settings.display_layout, 1);
    EXPECT_STREQ(launcher_model_display_layout_label(m), "Default");
    m->display_layout_names = kLayouts;
    m->display_layout_count = 3;
    // {stored, after the step}, for three layouts: the last one and a value past it wrap to 0, and
    // a negative value counts as 0 and steps to 1. The label clamps instead, so the 7 below reads
    // as the last name.
    const int steps[][2] = {{0, 1}, {2, 0}, {9, 0}, {-4, 1}};
    for (const auto& s : steps) {
        m->settings.display_layout = s[0];
        launcher_model_cycle_display_layout(m);
        EXPECT_EQ(m->settings.display_layout, s[1]) << s[0];
    }
    m->settings.display_layout = 7;
    EXPECT_STREQ(launcher_model_display_layout_label(m), "Single");
}

// The calls in this test have to accept a null model. The operations and setters return nothing,
// so for them the test passes simply by not crashing; queries and labels must also give a usable
// default.
TEST(DisplaySettings, NullModel) {
    const Op ops[] = {
        launcher_model_cycle_scale,
        launcher_model_toggle_filter,
        launcher_model_cycle_scaling_filter,
        launcher_model_toggle_affine_filter,
        launcher_model_toggle_frame_blend,
        launcher_model_toggle_widescreen,
        launcher_model_toggle_adaptive_view,
        launcher_model_cycle_view_mode,
        launcher_model_cycle_aspect,
        launcher_model_cycle_display_layout,
        launcher_model_cycle_window_size,
        launcher_model_cycle_fullscreen,
        launcher_model_toggle_fullscreen,
        launcher_model_cycle_screen_kind,
        launcher_model_toggle_scanlines,
        launcher_model_toggle_frame_interp,
        launcher_model_cycle_interp_fps,
        launcher_model_cycle_supersampling,
        launcher_model_cycle_aa,
        launcher_model_toggle_texture_filter,
        launcher_model_cycle_fmv_filter,
        launcher_model_toggle_geometry_correction,
        launcher_model_toggle_perspective_texturing,
    };
    for (Op op : ops) op(nullptr);
    launcher_model_set_scale(nullptr, 3);
    launcher_model_set_run_ahead(nullptr, 2);
    launcher_model_set_fullscreen(nullptr, 1);
    launcher_model_set_scanline_strength_pct(nullptr, 20);
    EXPECT_EQ(launcher_model_ws_cells_delta(nullptr, 1), 0);
    EXPECT_EQ(launcher_model_aspect_offered(nullptr, 0), 0);
    EXPECT_EQ(launcher_model_geometry_correction_inert(nullptr), 0);
    // The three queries above answer 0 without a model, but the strength answers its default of
    // 50, as it does for a stored value out of range.
    EXPECT_EQ(launcher_model_scanline_strength_pct(nullptr), 50);

    struct Case {
        Label label;
        const char* text;
    };
    // The texts match those for settings that are all 0: width 0 at aspect 0 reads as 960 by 720,
    // 0 cells as 8, and fmv filter 0 as Bicubic. A change to one of those defaults therefore
    // touches both this table and the Labels test.
    const Case labels[] = {
        {launcher_model_scale_label, "1x"},
        {launcher_model_scaling_filter_label, "Nearest"},
        {launcher_model_view_mode_label, "Native"},
        {launcher_model_aspect_label, "4:3 (Native)"},
        {launcher_model_display_layout_label, "Default"},
        {launcher_model_ws_cells_label, "8 cells"},
        {launcher_model_window_size_label, "960 \xC3\x97 720"},
        {launcher_model_fullscreen_label, "Off"},
        {launcher_model_screen_kind_label, "Raw"},
        {launcher_model_interp_fps_label, "Display refresh"},
        {launcher_model_supersampling_label, "1x"},
        {launcher_model_aa_label, "Off"},
        {launcher_model_texture_filter_label, "Nearest"},
        {launcher_model_fmv_filter_label, "Bicubic"},
    };
    for (const Case& c : labels) EXPECT_STREQ(c.label(nullptr), c.text);
}

}  // namespace
}  // namespace halvex::launcher::test
