/*
 * Checks how a requested view width becomes extra columns on the left and right of a 240x160
 * picture. The fixture clears the environment switches, runs the view's configuration with stderr
 * captured, and then compares the margins held by the picture unit, the process globals and the
 * arguments. Fixed widths come from the arguments or the environment. Resize-driven widths come
 * from a fake surface whose size the tests change between updates. Configuration writes the
 * effective width back into the arguments, so a test that configures again must first set the
 * width it wants.
 */
#include "session/wide_view.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/scratch_folder.h"

using halvex::Args;
using halvex::RunOptions;
using halvex::WideView;

namespace {

// The callback receives only the two margins, so its calls are recorded in globals. SetUp resets
// just the count; the margins mean something only after a call.
int g_active_calls = 0;
std::uint32_t g_active_left = 0, g_active_right = 0;
void on_active(std::uint32_t left, std::uint32_t right) {
    ++g_active_calls;
    g_active_left = left;
    g_active_right = right;
}

class FakeSurface : public halvex::ViewSurface {
public:
    int w = 0, h = 0;
    bool open = true;
    std::vector<std::pair<int, int>> sizes;
    bool is_open() const override { return open; }
    // Always succeeds, so a zero height reaches the view as a valid answer and not as a failed
    // query.
    bool drawable_size(int* width, int* height) const override {
        *width = w;
        *height = h;
        return true;
    }
    bool set_surface_size(int width, int height) override {
        sizes.emplace_back(width, height);
        return true;
    }
};

class WideViewTest : public ::testing::Test {
protected:
    // Puts the caller's values back when the fixture is destroyed, so SetUp may clear them freely.
    EnvGuard env{{"HALVEX_VIEW_WIDTH", "HALVEX_WIDESCREEN", "HALVEX_RESIZE_VIEW"}};
    RunOptions options = halvex::make_run_options(halvex::TitleIdentity{});
    Args args;
    gba::GbaPpu ppu;
    WideView view;
    std::string err;

    void SetUp() override {
        env.unset("HALVEX_VIEW_WIDTH");
        env.unset("HALVEX_WIDESCREEN");
        env.unset("HALVEX_RESIZE_VIEW");
        g_active_calls = 0;
    }
    // Replaces err on each call, so a test sees only the messages of its latest configuration.
    void configure(bool ws_wip) {
        ::testing::internal::CaptureStderr();
        view.configure(args, options, ws_wip, ppu);
        err = ::testing::internal::GetCapturedStderr();
    }
    // Every holder of the width must agree: margins 93 and 94 mean a width of 427, a g_ws_extra of
    // 94 (the larger side) and an active flag of 1.
    void expect_margins(std::uint32_t left, std::uint32_t right) {
        EXPECT_EQ(ppu.margin_left, left);
        EXPECT_EQ(ppu.margin_right, right);
        EXPECT_EQ(g_ws_extra_left, left);
        EXPECT_EQ(g_ws_extra_right, right);
        EXPECT_EQ(g_ws_extra, std::max(left, right));
        EXPECT_EQ(g_ws_view_width, 240 + left + right);
        EXPECT_EQ(args.view_width, static_cast<int>(240 + left + right));
        EXPECT_EQ(g_ws_active, (left | right) ? 1u : 0u);
    }
};

}  // namespace

TEST_F(WideViewTest, TitleWithoutOptInStaysNative) {
    args.view_width = 427;
    configure(false);
    expect_margins(0, 0);
    EXPECT_EQ(
        err,
        "[halvex:runtime] extended view requested at 427x160, but this game has not opted in; rendering "
        "faithful 240x160\n");
    // The first call left 240 here, so the wide request has to be made again for quiet to have a
    // message to suppress.
    args.view_width = 427;
    args.quiet = true;
    configure(false);
    EXPECT_EQ(err, "");
}

TEST_F(WideViewTest, OptInSplitsTheSurplusAndCapsAt576) {
    options.on_wide_view_active = on_active;
    args.view_width = 427;
    configure(true);
    // 427 - 240 leaves 187 columns; the odd one goes to the right.
    expect_margins(93, 94);
    EXPECT_EQ(err,
              "[halvex:runtime] extended view ON: requested=427x160 effective=427x160 margins=93/94; set "
              "--view-width 240 for the faithful view\n");
    EXPECT_EQ(g_active_calls, 1);
    EXPECT_EQ(g_active_left, 93u);
    EXPECT_EQ(g_active_right, 94u);

    WideView second;
    args.view_width = 1000;
    ::testing::internal::CaptureStderr();
    second.configure(args, options, true, ppu);
    err = ::testing::internal::GetCapturedStderr();
    // Clamped to 576, the surplus is 336, or 168 a side.
    expect_margins(168, 168);
    EXPECT_NE(
        err.find("requested view 1000x160 exceeds this game's validated maximum; clamping to 576x160\n"),
        std::string::npos);

    // The title's own limit applies without the switch.
    options.max_view_width = 300;
    args.view_width = 427;
    configure(false);
    expect_margins(30, 30);
}

TEST_F(WideViewTest, EnvironmentWidths) {
    // One below the minimum, so it is reported and the next variable decides; that one counts
    // columns per side, giving 240 + 2 * 10.
    env.set("HALVEX_VIEW_WIDTH", "239");
    env.set("HALVEX_WIDESCREEN", "10");
    configure(true);
    EXPECT_NE(err.find("[halvex:runtime] ignoring invalid HALVEX_VIEW_WIDTH='239' (expected >= 240)\n"),
              std::string::npos);
    expect_margins(10, 10);  // widescreen consulted: 260

    // Hexadecimal is accepted, and the variable wins over the 260 the previous call left in the
    // arguments.
    env.set("HALVEX_VIEW_WIDTH", "0x100");
    configure(true);
    expect_margins(8, 8);  // 256; widescreen not consulted

    env.unset("HALVEX_VIEW_WIDTH");
    env.set("HALVEX_WIDESCREEN", "-1");
    // Clears the 256 left by the previous call, which would otherwise count as a request of its
    // own.
    args.view_width = 240;
    configure(true);
    expect_margins(0, 0);
    EXPECT_EQ(err, "");  // ignored silently
}

TEST_F(WideViewTest, ResizeDrivenViewFollowsTheWindow) {
    options.resize_view_supported = true;
    options.max_resize_width = 576;
    options.on_wide_view_active = on_active;
    args.window = true;
    env.set("HALVEX_RESIZE_VIEW", "1");
    configure(false);
    EXPECT_TRUE(args.resize_view);
    EXPECT_TRUE(view.resize_driven());
    EXPECT_EQ(err, "[halvex:runtime] resize-driven request: capability=yes window=yes max=576 enabled=yes\n");

    FakeSurface surface;
    std::vector<std::uint8_t> frame;
    surface.w = 1920;
    surface.h = 1080;
    args.quiet = true;
    EXPECT_TRUE(view.update_resize_view(surface, args, options, ppu, frame));
    // 160 * 1920 / 1080 is 284.4, cut to 284; the 44 extra columns split evenly.
    expect_margins(22, 22);  // 284 wide
    EXPECT_EQ(surface.sizes.back(), std::make_pair(284, 160));
    EXPECT_EQ(frame.size(), std::size_t{284} * 160 * 3);
    EXPECT_FALSE(view.update_resize_view(surface, args, options, ppu, frame));  // same aspect: nothing

    // A portrait window works out at 90 columns, so the width stops at the native 240.
    surface.w = 1080;
    surface.h = 1920;
    EXPECT_TRUE(view.update_resize_view(surface, args, options, ppu, frame));
    expect_margins(0, 0);
    // 160 * 4000 / 1000 is 640, above the limit of 576.
    surface.w = 4000;
    surface.h = 1000;
    EXPECT_TRUE(view.update_resize_view(surface, args, options, ppu, frame));
    expect_margins(168, 168);
    // With no height there is no aspect to follow; the view returns to 240, which still counts as
    // a change.
    surface.h = 0;
    EXPECT_TRUE(view.update_resize_view(surface, args, options, ppu, frame));
    expect_margins(0, 0);
    EXPECT_EQ(g_active_calls, 1);  // once per session however often the width changes

    surface.open = false;
    // The size would again call for 576 columns, so the false result comes from the closed surface
    // alone.
    surface.h = 1000;
    EXPECT_FALSE(view.update_resize_view(surface, args, options, ppu, frame));
}

TEST_F(WideViewTest, ResizeDrivenRequestWithoutCapabilityOrWindow) {
    args.resize_view = true;
    configure(false);
    EXPECT_FALSE(view.resize_driven());
    EXPECT_EQ(err,
              "[halvex:runtime] resize-driven request: capability=no window=no max=240 enabled=no\n"
              "[halvex:runtime] resize-driven view requested, but this game has not opted in; rendering "
              "faithful/fixed view\n");
    options.resize_view_supported = true;
    options.max_resize_width = 400;
    configure(false);
    EXPECT_NE(err.find("resize-driven view requires a host window; rendering the configured fixed view\n"),
              std::string::npos);
    // A value of 0 overrides the request already set in the arguments, and with no request left
    // nothing is printed.
    env.set("HALVEX_RESIZE_VIEW", "0");
    configure(false);
    EXPECT_FALSE(args.resize_view);
    EXPECT_EQ(err, "");
}

TEST_F(WideViewTest, FullscreenResizeDrivenViewStartsNative) {
    options.resize_view_supported = true;
    options.max_resize_width = 576;
    args.window = true;
    args.resize_view = true;
    args.fullscreen = 1;
    // With the opt-in passed below, this width alone would give margins of 93 and 94; the
    // resize-driven request takes precedence and starts from 240.
    args.view_width = 427;
    args.quiet = true;
    configure(true);
    expect_margins(0, 0);
}
