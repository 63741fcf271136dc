/*
 * Turns a requested width into left and right margins, sets them on the picture processor, then
 * reads them back to fill the globals and args.view_width. configure must run first: it decides
 * resize_driven_, without which update_resize_view does nothing. After that, each update fits the
 * width to the window's drawable and, when it differs from the current one, changes the surface,
 * the margins and the frame buffer in that order.
 */
#include "session/wide_view.h"

#include <algorithm>
#include <cstdio>

#include "host/host_window.h"
#include "platform/env_catalogue.h"
#include "session/config_text.h"

uint32_t g_ws_view_width = 240;
uint32_t g_ws_extra_left = 0;
uint32_t g_ws_extra_right = 0;
uint32_t g_ws_extra = 0;
uint32_t g_ws_active = 0;

namespace halvex {

namespace {

constexpr std::uint32_t kNativeWidth = 240;
constexpr std::uint32_t kNativeHeight = 160;

// A limit outside the range is moved to its nearer end, not refused: 0 gives 240 and 1000 gives
// 576.
std::uint32_t clamp_view_limit(std::uint16_t limit) {
    return std::clamp<std::uint32_t>(limit, kNativeWidth, kMaxViewWidth);
}

const char* yes_no(bool b) {
    return b ? "yes" : "no";
}

}  // namespace

bool HostWindowSurface::is_open() const {
    return window_.is_open();
}
bool HostWindowSurface::drawable_size(int* width, int* height) const {
    return window_.drawable_size(width, height);
}
bool HostWindowSurface::set_surface_size(int width, int height) {
    return window_.set_surface_size(width, height);
}

// Must follow set_view_margins, since it takes the values from `ppu` and not from the caller's
// sums. Margins of 40 and 41 give a width of 321 and a g_ws_extra of 41.
void WideView::publish_margins(Args& args, const RunOptions& options, const gba::GbaPpu& ppu) {
    g_ws_extra_left = ppu.margin_left;
    g_ws_extra_right = ppu.margin_right;
    g_ws_extra = std::max(ppu.margin_left, ppu.margin_right);
    g_ws_view_width = kNativeWidth + ppu.margin_left + ppu.margin_right;
    args.view_width = static_cast<std::int32_t>(g_ws_view_width);
    g_ws_active = ppu.has_margins() ? 1 : 0;
    // The flag is set before the call and is not cleared when the view narrows, so the title hears
    // of a wide view at most once per WideView, even if it returns to 240 and widens again.
    if (g_ws_active && !active_notified_ && options.on_wide_view_active != nullptr) {
        active_notified_ = true;
        options.on_wide_view_active(ppu.margin_left, ppu.margin_right);
    }
}

void WideView::configure(Args& args, const RunOptions& options, bool ws_wip, gba::GbaPpu& ppu) {
    const bool quiet = args.quiet;
    using platform::Env;
    // When set, the variable wins over the option both ways: it can switch the resize-driven view
    // off as well as on.
    if (platform::env_set(Env::kResizeView)) args.resize_view = platform::env_on(Env::kResizeView);

    std::int32_t requested = args.view_width;
    resize_driven_ = false;
    if (args.resize_view) {
        // A maximum of 240 leaves no room to widen, so it counts as not capable even when the
        // title declares support.
        const bool capable = options.resize_view_supported && options.max_resize_width > kNativeWidth;
        resize_driven_ = capable && args.window;
        if (!quiet) {
            std::fprintf(
                stderr, "[halvex:runtime] resize-driven request: capability=%s window=%s max=%u enabled=%s\n",
                yes_no(options.resize_view_supported), yes_no(args.window),
                static_cast<unsigned>(options.max_resize_width), yes_no(resize_driven_));
            if (!resize_driven_) {
                std::fputs(capable
                               ? "[halvex:runtime] resize-driven view requires a host window; rendering the "
                                 "configured fixed view\n"
                               : "[halvex:runtime] resize-driven view requested, but this game has not opted "
                                 "in; rendering faithful/fixed view\n",
                           stderr);
            }
        }
        // A full-screen start begins at 240 and leaves the widening to update_resize_view. The
        // environment widths below can still replace this value.
        if (resize_driven_ && args.fullscreen != 0) requested = kNativeWidth;
    }

    bool width_from_env = false;
    if (const char* v = platform::env_text(Env::kViewWidth)) {
        int n = 0;
        // A rejected value leaves width_from_env false, so HALVEX_WIDESCREEN is still consulted.
        if (parse_int(v, &n) && n >= static_cast<int>(kNativeWidth)) {
            requested = n;
            width_from_env = true;
        } else if (!quiet) {
            std::fprintf(stderr,
                         "[halvex:runtime] ignoring invalid HALVEX_VIEW_WIDTH='%s' (expected >= 240)\n", v);
        }
    }
    // HALVEX_WIDESCREEN counts extra pixels per side, so 40 asks for 320. It is read only when
    // HALVEX_VIEW_WIDTH gave no width, and a bad value is passed over without a message.
    if (!width_from_env) {
        if (const char* v = platform::env_text(Env::kWidescreen)) {
            int n = 0;
            // 240 + 2n must fit a signed 32-bit width.
            if (parse_int(v, &n) && n >= 0 && n <= 1073741703)
                requested = static_cast<std::int32_t>(240 + 2 * n);
        }
    }

    const std::uint32_t cap = ws_wip ? kMaxViewWidth : clamp_view_limit(options.max_view_width);
    // The inner max comes before the cast because a negative request would become a huge unsigned
    // number and end up at the cap. As written, -5 becomes 0 and then 240.
    const std::uint32_t effective = std::min(
        std::max<std::uint32_t>(static_cast<std::uint32_t>(std::max(requested, 0)), kNativeWidth), cap);
    // A width of 321 gives 160 - 120 = 40 on the left and 321 - 240 - 40 = 41 on the right. The
    // subtraction cannot wrap, because the width is at least 240.
    const std::uint32_t left = effective / 2 - 120;
    const std::uint32_t right = effective - kNativeWidth - left;  // an odd surplus goes right

    if (!quiet) {
        const bool wider = requested > static_cast<std::int32_t>(kNativeWidth);
        // The first message is for a title that allows nothing beyond 240, the second for a limit
        // that cut the request short. The 64-bit comparison keeps the sign, so a negative request
        // raised to 240 is not reported as clamped.
        if (effective == kNativeWidth && wider && options.max_view_width <= kNativeWidth && !ws_wip) {
            std::fprintf(
                stderr,
                "[halvex:runtime] extended view requested at %dx160, but this game has not opted in; "
                "rendering faithful 240x160\n",
                requested);
        } else if (static_cast<std::int64_t>(effective) < requested) {
            std::fprintf(
                stderr,
                "[halvex:runtime] requested view %dx160 exceeds this game's validated maximum; clamping to "
                "%ux160\n",
                requested, effective);
        }
    }

    ppu.set_view_margins(left, right, 0, 0);
    publish_margins(args, options, ppu);
    // The title's callback may have changed the view: report what is now set.
    if (g_ws_active && ppu.has_margins() && !quiet) {
        std::fprintf(stderr,
                     "[halvex:runtime] extended view ON: requested=%dx160 effective=%ux%u margins=%u/%u; set "
                     "--view-width 240 for the faithful view\n",
                     requested, ppu.frame_width(), ppu.frame_height(), ppu.margin_left, ppu.margin_right);
    }
}

// The returns before set_view_margins leave margins, globals and `frame` as they were, so the
// caller can go on using its current frame after a false result.
bool WideView::update_resize_view(ViewSurface& surface, Args& args, const RunOptions& options,
                                  gba::GbaPpu& ppu, std::vector<std::uint8_t>& frame) {
    if (!resize_driven_ || !surface.is_open()) return false;
    int w = 0;
    int h = 0;
    if (!surface.drawable_size(&w, &h)) return false;
    const std::uint32_t max_width = clamp_view_limit(options.max_resize_width);
    std::uint32_t logical = kNativeWidth;
    // A drawable with a zero side has no aspect and would divide by zero, so the view stays at
    // 240. Otherwise 1920x1080 gives (307200 + 540) / 1080 = 284, which is then held between 240
    // and max_width.
    if (w > 0 && h > 0) {
        // The width that keeps 160 lines at the drawable's aspect, rounded.
        const std::uint64_t fit =
            (std::uint64_t(w) * kNativeHeight + std::uint64_t(h) / 2) / static_cast<std::uint64_t>(h);
        logical = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::max<std::uint64_t>(fit, kNativeWidth), max_width));
    }
    if (logical == ppu.frame_width()) return false;
    // The surface goes first because it can refuse. The picture processor then still has its old
    // width, so the next call sees the difference and tries again.
    if (!surface.set_surface_size(static_cast<int>(logical),
                                  static_cast<int>(kNativeHeight + ppu.margin_top + ppu.margin_bottom)))
        return false;
    const std::uint32_t left = logical / 2 - 120;
    ppu.set_view_margins(left, logical - kNativeWidth - left, 0, 0);
    publish_margins(args, options, ppu);
    // Sized only after the new margins are set, so that frame_bytes() answers for the new width.
    frame.assign(ppu.frame_bytes(), 0);
    if (!args.quiet) {
        std::fprintf(stderr,
                     "[halvex:runtime] resize-driven view: drawable=%dx%d logical=%ux%u margins=%u/%u\n", w,
                     h, ppu.frame_width(), ppu.frame_height(), ppu.margin_left, ppu.margin_right);
    }
    return true;
}

}  // namespace halvex
