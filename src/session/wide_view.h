#pragma once
// How wide the view is: the extended view from the options and the
// environment, limited by what the title allows, and the resize-driven view
// that follows the window's shape during the session. Both keep the picture
// processor's margins and the wide-view globals in step.

#include <cstdint>
#include <vector>

#include "machine/ppu/gba_ppu.h"
#include "session/args.h"
#include "session/run_options.h"

extern "C" {

// Read by the widescreen probe and sidecar.
extern uint32_t g_ws_view_width;   // 240 + left margin + right margin
extern uint32_t g_ws_extra_left;   // left margin in pixels
extern uint32_t g_ws_extra_right;  // right margin in pixels
extern uint32_t g_ws_extra;        // the larger side margin
extern uint32_t g_ws_active;       // 1 while any margin is non-zero

}  // extern "C"

namespace halvex {

class HostWindow;

// The window as the resize-driven view sees it.
class ViewSurface {
public:
    virtual ~ViewSurface() = default;
    virtual bool is_open() const = 0;
    virtual bool drawable_size(int* width, int* height) const = 0;
    virtual bool set_surface_size(int width, int height) = 0;
};

class HostWindowSurface : public ViewSurface {
public:
    explicit HostWindowSurface(HostWindow& window) : window_(window) {}
    bool is_open() const override;
    bool drawable_size(int* width, int* height) const override;
    bool set_surface_size(int width, int height) override;

private:
    HostWindow& window_;
};

// The widest view any title may open: the picture processor's side margins
// are at most 168 pixels each.
constexpr std::uint32_t kMaxViewWidth = 576;

// The view of one session.
class WideView {
public:
    // The view set-up: HALVEX_RESIZE_VIEW, HALVEX_VIEW_WIDTH and
    // HALVEX_WIDESCREEN over `args`, the title's limits (`ws_wip`, the set-up's
    // reading of HALVEX_WS_WIP, lifts the extended one to 576), then the
    // margins and the globals. Rewrites
    // args.resize_view and args.view_width; reads window, fullscreen, quiet.
    void configure(Args& args, const RunOptions& options, bool ws_wip, gba::GbaPpu& ppu);

    // Sizes the resize-driven view from the window's drawable: true when the
    // view changed, `frame` then being the new size, all zero.
    bool update_resize_view(ViewSurface& surface, Args& args, const RunOptions& options, gba::GbaPpu& ppu,
                            std::vector<std::uint8_t>& frame);

    bool resize_driven() const { return resize_driven_; }

private:
    // Copies the margins back from the picture processor into the globals and
    // the options, and tells the title the first time the view is wide.
    void publish_margins(Args& args, const RunOptions& options, const gba::GbaPpu& ppu);

    bool resize_driven_ = false;
    bool active_notified_ = false;
};

}  // namespace halvex
