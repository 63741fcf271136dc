// Presenting one guest frame: colour correction, layout, the sharp scaler,
// the overlay pass, cadence statistics and the fps title.

#include <algorithm>
#include <cstdio>

#include "host/backend.h"
#include "host/layout.h"
#include "host/overlay/sdl_overlay.h"
#include "host/touch/touch_pad.h"

namespace halvex {

namespace host_detail {

// Counts presents until at least half a second has passed, then sets fps and returns true;
// otherwise fps is left untouched. The caller owns both counters, and a window start of 0 means no
// measurement is running yet.
bool FpsCounter::on_present(std::uint32_t& window_start, std::uint32_t& frames, std::uint32_t now,
                            double& fps) {
    constexpr std::uint32_t kWindowMs = 500;
    frames += 1;
    if (window_start == 0) {
        window_start = now;  // the present that starts a measurement is counted
        return false;
    }
    // Unsigned subtraction keeps the interval right when the millisecond clock wraps around.
    const std::uint32_t elapsed = now - window_start;
    if (elapsed < kWindowMs) return false;
    // 30 frames over 500 ms give 60.0. The real elapsed time is used because a present seldom
    // falls exactly on the window's end.
    fps = static_cast<double>(frames) * 1000.0 / static_cast<double>(elapsed);
    // The present that closes this window also opens the next one, where it is not counted a
    // second time.
    window_start = now;
    frames = 0;
    return true;
}

std::string FpsCounter::title(const std::string& base, double fps) {
    char text[192];
    // The output is bounded by the buffer, so a very long base title is cut short.
    std::snprintf(text, sizeof text, "%s \xE2\x80\x94 %.1f fps", base.c_str(), fps);
    return text;
}

namespace {

constexpr Uint8 kBackground[4] = {7, 11, 20, 255};

void drawable_for_layout(const Backend& b, int& w, int& h) {
    // The adaptive view is laid out in window units; the other modes use the renderer's output
    // size, which can differ on high-density displays, and fall back to the window size if that
    // query fails.
    if (b.adaptive_view) {
        SDL_GetWindowSize(b.window, &w, &h);
        return;
    }
    if (SDL_GetRendererOutputSize(b.renderer, &w, &h) != 0) SDL_GetWindowSize(b.window, &w, &h);
}

GameRect compute_layout(const Backend& b, int dw, int dh) {
    GameRect r;
    if (b.adaptive_view)
        r = layout_adaptive(dw, dh, b.view_w, b.view_h);
    else if (b.non_native_view)
        r = layout_aspect_step(dw, dh, b.view_w, b.view_h);
    else
        r = layout_native(dw, dh, b.view_w, b.view_h);
    // The native view is left out because the renderer's logical size places its picture, so
    // moving this rectangle would not move the frame. Inset 1 is the top one.
    if ((b.non_native_view || b.adaptive_view) && b.anchor_top)
        r = anchor_to_top(r, dw, dh, b.safe_insets[1]);
    return r;
}

void note_layout(Backend& b, int dw, int dh, const GameRect& r) {
    // Compared before the fields are overwritten. The backend copy is refreshed on each present,
    // while the log below is written just when the size or rectangle moves.
    const bool changed = dw != b.pres_drawable_w || dh != b.pres_drawable_h || r.x != b.pres_x ||
                         r.y != b.pres_y || r.w != b.pres_w || r.h != b.pres_h;
    b.pres_drawable_w = dw;
    b.pres_drawable_h = dh;
    b.pres_x = r.x;
    b.pres_y = r.y;
    b.pres_w = r.w;
    b.pres_h = r.h;
    b.pres_integer_scale = r.integer_scale;
    if (!changed) return;
    int ow = 0, oh = 0, ww = 0, wh = 0;
    SDL_GetRendererOutputSize(b.renderer, &ow, &oh);
    SDL_GetWindowSize(b.window, &ww, &wh);
    SDL_Rect vp{};
    SDL_RenderGetViewport(b.renderer, &vp);
    std::fprintf(stderr,
                 "host_window: presentation drawable=%dx%d output=%dx%d window=%dx%d viewport=%d,%d %dx%d "
                 "logical=%dx%d layout=%d,%d %dx%d\n",
                 dw, dh, ow, oh, ww, wh, vp.x, vp.y, vp.w, vp.h, b.view_w, b.view_h, r.x, r.y, r.w, r.h);
    std::fflush(stderr);
    if (b.touch_controls) log_pad_layout(b);
}

// Makes sure a sharp-scaler target of w x h exists. False means: use the plain copy.
bool ensure_sharp_target(Backend& b, int w, int h) {
    // The target is reused while its size holds, which avoids creating a texture for each frame.
    if (b.sharp_target && b.sharp_target_w == w && b.sharp_target_h == h) return true;
    int max_w = b.max_texture_override_w, max_h = b.max_texture_override_h;
    // The renderer is asked for its limits when neither override is set. A limit that stays at 0
    // is treated as unknown and not enforced.
    if (max_w <= 0 && max_h <= 0) {
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(b.renderer, &info) == 0) {
            max_w = info.max_texture_width;
            max_h = info.max_texture_height;
        }
    }
    if ((max_w > 0 && max_w < w) || (max_h > 0 && max_h < h)) {
        // The flag keeps a lasting failure from printing on each frame; a successful creation
        // clears it, so a later failure is reported again.
        if (!b.sharp_fallback_reported) {
            std::fprintf(stderr,
                         "host_window: sharp scaler target %dx%d exceeds renderer limit %dx%d; using nearest "
                         "fallback\n",
                         w, h, max_w, max_h);
            std::fflush(stderr);
            b.sharp_fallback_reported = true;
        }
        // The old target is released and its size zeroed, so the reuse test at the top cannot
        // match a destroyed texture.
        if (b.sharp_target) SDL_DestroyTexture(b.sharp_target);
        b.sharp_target = nullptr;
        b.sharp_target_w = b.sharp_target_h = 0;
        return false;
    }
    if (b.sharp_target) SDL_DestroyTexture(b.sharp_target);
    b.sharp_target = nullptr;
    b.sharp_target_w = b.sharp_target_h = 0;
    SDL_Texture* t = SDL_CreateTexture(b.renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!t) {
        if (!b.sharp_fallback_reported) {
            std::fprintf(stderr,
                         "host_window: sharp scaler target creation failed: %s; using nearest fallback\n",
                         SDL_GetError());
            std::fflush(stderr);
            b.sharp_fallback_reported = true;
        }
        return false;
    }
    b.sharp_fallback_reported = false;
    b.sharp_target = t;
    b.sharp_target_w = w;
    b.sharp_target_h = h;
    // The target replaces what lies under it without blending, and linear filtering applies to its
    // final stretch onto the window.
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return true;
}

// Copies the frame into the rectangle, through the sharp scaler when it applies: an exact
// integer prescale (nearest) into a render target, then one linear scale to the rectangle.
void draw_game_picture(Backend& b, const GameRect& r) {
    if (!b.non_native_view && !b.adaptive_view) {
        SDL_RenderCopy(b.renderer, b.frame_texture, nullptr, nullptr);  // logical size letterboxes
        return;
    }
    if (r.w <= 0 || r.h <= 0) return;
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    // For a 240 x 160 view in a 1000 x 667 rectangle the factor is min(4, 4) = 4, so the target is
    // 960 x 640 and is then stretched slightly to fit.
    const int f = b.sharp_scaler ? sharp_prescale_factor(r, b.view_w, b.view_h) : 0;
    if (f >= 2 && ensure_sharp_target(b, b.view_w * f, b.view_h * f)) {
        bool ok = SDL_SetRenderTarget(b.renderer, b.sharp_target) == 0;
        ok = ok && SDL_RenderCopy(b.renderer, b.frame_texture, nullptr, nullptr) == 0;
        // The reset call stands before "&& ok" so that it runs even after a failed copy; otherwise
        // drawing would stay directed at the texture.
        ok = SDL_SetRenderTarget(b.renderer, nullptr) == 0 && ok;
        ok = ok && SDL_RenderCopy(b.renderer, b.sharp_target, nullptr, &dst) == 0;
        if (ok) return;
    }
    // Reached when the sharp scaler does not apply or one of its steps failed; the window is
    // selected again before the plain copy.
    SDL_SetRenderTarget(b.renderer, nullptr);
    SDL_RenderCopy(b.renderer, b.frame_texture, nullptr, &dst);
}

// Drawn in drawable pixels over the picture: the client overlay first, then the pad, then its
// show/hide toggle.
void overlay_pass(Backend& b) {
    if (!b.host_overlay && !b.touch_in_use()) return;
    // The logical size and viewport are saved, since overlay drawing needs unscaled drawable
    // pixels over the whole window.
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(b.renderer, &lw, &lh);
    SDL_Rect viewport{};
    SDL_RenderGetViewport(b.renderer, &viewport);
    SDL_RenderSetLogicalSize(b.renderer, 0, 0);
    SDL_RenderSetViewport(b.renderer, nullptr);
    // The overlay lives on this stack frame, so the pointer given to the client callback is
    // invalid once this function returns.
    SdlOverlay overlay(&b, b.renderer, touch_now(b));
    if (b.host_overlay) b.host_overlay(&overlay);
    if (b.pad_visible && b.touch_controls) draw_touch_pad(b, overlay);
    // This does not depend on pad_visible, so the toggle stays on screen while the pad is hidden
    // and can bring it back.
    if (b.touch_policy_game && (b.touch_controls || b.mouse_touch_emulation)) draw_touch_toggle(b, overlay);
    // The logical size goes back before the viewport, because setting it makes SDL compute a
    // viewport of its own.
    if (lw > 0 && lh > 0) SDL_RenderSetLogicalSize(b.renderer, lw, lh);
    SDL_RenderSetViewport(b.renderer, &viewport);
    SDL_SetRenderDrawBlendMode(b.renderer, SDL_BLENDMODE_NONE);
}

void update_fps_title(Backend& b) {
    if (!b.fps_readout) return;
    double fps = 0.0;
    if (!FpsCounter::on_present(b.fps_window_start, b.fps_frames, SDL_GetTicks(), fps)) return;
    set_window_title(b.window, FpsCounter::title(b.title, fps).c_str());
}

}  // namespace
}  // namespace host_detail

void HostWindow::present(const std::uint8_t* rgb) {
    using namespace host_detail;
    if (!impl_ || !rgb) return;
    Backend& b = *impl_;
    // Three bytes per pixel: 240 x 160 needs 115200. Widening the first factor keeps the product
    // out of int arithmetic.
    const std::size_t frame_bytes = static_cast<std::size_t>(b.view_w) * b.view_h * 3;
    const std::uint8_t* upload = rgb;
    // Mapping needs a scratch buffer of exactly one frame; without that, or with an identity
    // table, the caller's pixels are uploaded directly.
    if (b.color_lut && !b.color_lut->identity() && b.mapped_frame.size() == frame_bytes) {
        b.color_lut->map_rgb888(rgb, b.mapped_frame.data(), b.view_w, b.view_h);
        upload = b.mapped_frame.data();
    }
    SDL_UpdateTexture(b.frame_texture, nullptr, upload, b.view_w * 3);
    SDL_SetRenderDrawColor(b.renderer, kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
    SDL_RenderClear(b.renderer);

    int dw = 0, dh = 0;
    drawable_for_layout(b, dw, dh);
    const GameRect r = compute_layout(b, dw, dh);
    // Must come before the touch layer and overlay steps, which work from the presentation state
    // stored here.
    note_layout(b, dw, dh, r);
    if (b.touch_in_use() && b.touch_layer) b.touch_layer->set_presentation(touch_presentation(b));
    draw_game_picture(b, r);
    overlay_pass(b);

    if (b.cadence.enabled()) {
        // The two readings enclose the present call alone, so their difference is the time it
        // blocked.
        const std::uint64_t t0 = SDL_GetPerformanceCounter();
        SDL_RenderPresent(b.renderer);
        const std::uint64_t t1 = SDL_GetPerformanceCounter();
        b.cadence.record(t0, t1, b.fullscreen_mode != 0);
    } else {
        SDL_RenderPresent(b.renderer);
    }
    update_fps_title(b);
}

}  // namespace halvex
