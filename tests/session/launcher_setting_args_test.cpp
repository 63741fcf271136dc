// The launcher's choices as the game's options: which options each of the
// title's capabilities adds, and the view-width choice between adaptive
// view, the aspect list and the plain wide view.

#include "session/launcher_setting_args.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Index 1 picks 400, while 320 is also the expected answer for an index outside the list. The
// options receive a pointer and a separate count, so the aspect_count of 2 set in each case has to
// follow this array's length.
const std::uint16_t kAspectWidths[] = {320, 400};
// The first entry is the 240 width that must yield no option; 400 follows it, so wrongly moving on
// to the next entry would show up as an extra --view-width.
const std::uint16_t kNativeFirst[] = {240, 400};

// scale 2, volume 80, the default sample rate, linear filtering and the
// front-lit screen; every capability off, as for this title.
const Strings kCommon = {"--scale",         "2", "--volume", "80",      "--sample-rate", "32768",
                         "--linear-filter", "1", "--screen", "frontlit"};

// The head is taken by value, so appending to it leaves the shared kCommon untouched for the later
// rows.
Strings with(Strings head, const Strings& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(SeamSettingArgs, EachCapabilityAddsItsOptions) {
    struct Case {
        const char* what;
        // Runs after the shared values are in place, so a row can override them as well as switch
        // capabilities on.
        std::function<void(halvex_seam::SeamConfig&, halvex::RunOptions&)> set;
        Strings want;
    };
    const Case cases[] = {
        {"no optional feature, wide view chosen but none wider than 240",
         [](auto& c, auto& o) {
             // The choice is on, but 240 is not wider than 240, so no width option may appear.
             c.widescreen = 1;
             o.wide_view_width = 240;
         },
         kCommon},
        {"borderless fullscreen", [](auto& c, auto&) { c.fullscreen = 1; }, with(kCommon, {"--fullscreen"})},
        {"exclusive fullscreen is the same option", [](auto& c, auto&) { c.fullscreen = 2; },
         with(kCommon, {"--fullscreen"})},
        {"sharp and affine filters",
         [](auto& c, auto& o) {
             // Being offered decides whether the options appear; the value only decides 1 or 0.
             // Thus 5 becomes "1" and 0 is still written out. Both land before --screen, so this
             // row spells out its whole list.
             o.sharp_filter_offered = true;
             o.affine_filter_offered = true;
             c.sharp_filter = 5;
             c.affine_filter = 0;
         },
         {"--scale", "2", "--volume", "80", "--sample-rate", "32768", "--linear-filter", "1",
          "--sharp-filter", "1", "--affine-filter", "0", "--screen", "frontlit"}},
        {"the sample rate chosen",
         [](auto& c, auto&) { c.sample_rate = 48000; },
         {"--scale", "2", "--volume", "80", "--sample-rate", "48000", "--linear-filter", "1", "--screen",
          "frontlit"}},
        {"a gyro title gets six decimals",
         [](auto& c, auto& o) {
             o.gyro_sensitivity_offered = true;
             // 0.25 is exact in binary, so the six-decimal text involves no rounding.
             c.gyro_sensitivity = 0.25f;
         },
         with(kCommon, {"--gyro-sensitivity", "0.250000"})},
        {"plain wide view",
         [](auto& c, auto& o) {
             c.widescreen = 1;
             o.wide_view_width = 400;
         },
         with(kCommon, {"--view-width", "400"})},
        {"wide view with the resize capability",
         [](auto& c, auto& o) {
             // A resize limit of 480 exceeds 240, so --resize-view replaces the fixed width of
             // 400, even without adaptive view.
             c.widescreen = 1;
             o.wide_view_width = 400;
             o.resize_view_supported = true;
             o.max_resize_width = 480;
         },
         with(kCommon, {"--resize-view"})},
        {"resize support no wider than 240 is no capability",
         [](auto& c, auto& o) {
             c.widescreen = 1;
             o.wide_view_width = 400;
             o.resize_view_supported = true;
             // The limit must exceed 240; at exactly 240 the fixed width comes back.
             o.max_resize_width = 240;
         },
         with(kCommon, {"--view-width", "400"})},
        {"wide view off", [](auto&, auto& o) { o.wide_view_width = 400; }, kCommon},
        {"aspect list",
         [](auto& c, auto& o) {
             o.aspect_widths = kAspectWidths;
             o.aspect_count = 2;
             c.aspect_index = 1;
         },
         with(kCommon, {"--view-width", "400"})},
        {"aspect index past the list takes the first width",
         [](auto& c, auto& o) {
             o.aspect_widths = kAspectWidths;
             o.aspect_count = 2;
             // With two entries the last valid index is 1, so 2 is the nearest bad value. It falls
             // back to 320 and is not clamped to 400.
             c.aspect_index = 2;
         },
         with(kCommon, {"--view-width", "320"})},
        {"a negative aspect index takes the first width",
         [](auto& c, auto& o) {
             o.aspect_widths = kAspectWidths;
             o.aspect_count = 2;
             c.aspect_index = -1;
         },
         with(kCommon, {"--view-width", "320"})},
        {"an aspect width of 240 is never passed",
         [](auto& c, auto& o) {
             o.aspect_widths = kNativeFirst;
             o.aspect_count = 2;
             c.aspect_index = 0;
             // The wide view is also on with 400, which proves that a 240 picked from the list
             // does not fall through to that width.
             c.widescreen = 1;
             o.wide_view_width = 400;
         },
         kCommon},
        {"adaptive view in fullscreen: resize only",
         [](auto& c, auto& o) {
             c.adaptive_view = 1;
             // Fullscreen is what suppresses the list's width here; the windowed row below gets
             // both options.
             c.fullscreen = 1;
             o.resize_view_offered = true;
             o.resize_view_supported = true;
             o.max_resize_width = 480;
             o.aspect_widths = kAspectWidths;
             o.aspect_count = 2;
         },
         with(kCommon, {"--fullscreen", "--resize-view"})},
        {"adaptive view in a window with an aspect list",
         [](auto& c, auto& o) {
             c.adaptive_view = 1;
             c.aspect_index = 1;
             o.resize_view_offered = true;
             o.resize_view_supported = true;
             o.max_resize_width = 480;
             o.aspect_widths = kAspectWidths;
             o.aspect_count = 2;
         },
         with(kCommon, {"--resize-view", "--view-width", "400"})},
        {"adaptive view with the wide view",
         [](auto& c, auto& o) {
             // Without an aspect list, the 400 comes from the wide view setting.
             c.adaptive_view = 1;
             c.widescreen = 1;
             o.resize_view_offered = true;
             o.resize_view_supported = true;
             o.max_resize_width = 480;
             o.wide_view_width = 400;
         },
         with(kCommon, {"--resize-view", "--view-width", "400"})},
        {"adaptive view without the resize capability",
         [](auto& c, auto& o) {
             c.adaptive_view = 1;
             c.widescreen = 1;
             // Offered but not supported: --resize-view is dropped and the width remains.
             o.resize_view_offered = true;
             o.wide_view_width = 400;
         },
         with(kCommon, {"--view-width", "400"})},
        {"adaptive view chosen but not offered: the plain rules",
         [](auto& c, auto& o) {
             // Not being offered cancels this choice, so --resize-view comes from the wide view
             // rule, as it does without adaptive view.
             c.adaptive_view = 1;
             c.fullscreen = 1;
             c.widescreen = 1;
             o.resize_view_supported = true;
             o.max_resize_width = 480;
         },
         with(kCommon, {"--fullscreen", "--resize-view"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each row so no capability leaks into the next; the sample rate stays at
        // its default, which kCommon expects as 32768.
        halvex_seam::SeamConfig config;
        config.scale = 2;
        config.volume = 80;
        config.linear_filter = 1;
        config.screen = 2;
        halvex::RunOptions options;
        c.set(config, options);
        // Arguments already present must survive, in front of the appended ones.
        Strings args = {"game", "--keep"};
        halvex_seam::seam_append_setting_args(args, config, options);
        // Compares the entire list, so a wrong order or an unexpected extra option fails too.
        EXPECT_EQ(args, with({"game", "--keep"}, c.want));
    }
}

}  // namespace
