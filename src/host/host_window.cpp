/*
 * Creates and frees the SDL window with the devices behind it, and applies the settings that can
 * change while it is open. The state sits in one Backend: open() fills a local one step by step
 * and moves it into impl_ only once window, renderer and frame texture exist, and close() releases
 * it again. The methods in between test impl_ first, so a setting made on a closed window is
 * dropped and a getter returns a fixed default. Fullscreen goes either through SDL or through
 * cover_display(), and the path used to enter decides the path used to leave.
 */
#include "host/host_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/backend.h"
#include "platform/env_catalogue.h"

namespace halvex {

// Does not own the window. A successful open() points it at the newest window, and close() clears
// it only if it still names the window being closed, so closing an older window leaves the newer
// one registered.
HostWindow* g_haptic_window = nullptr;

namespace host_detail {

using platform::Env;
using platform::env_on;
using platform::env_text;

Backend* backend_of(HostWindow& window) {
    return window.impl_.get();
}

// Asks SDL for the mode in effect instead of logging the one requested, so the line shows what a
// fullscreen change really gave. Prints nothing if SDL cannot tell the display or its mode.
void log_display_mode(SDL_Window* window, const char* label) {
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0) return;
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0) return;
    std::fprintf(stderr, "host_window: %s display=%d mode=%dx%d@%dHz\n", label, display, mode.w, mode.h,
                 mode.refresh_rate);
    std::fflush(stderr);
}

// Copies the values into a snapshot. It does not follow later changes of layout, view size,
// margins or density, so take a new one after any of these.
TouchPresentation touch_presentation(const Backend& b) {
    TouchPresentation p;
    p.drawable_w = b.pres_drawable_w;
    p.drawable_h = b.pres_drawable_h;
    p.layout_x = b.pres_x;
    p.layout_y = b.pres_y;
    p.layout_w = b.pres_w;
    p.layout_h = b.pres_h;
    p.integer_scale = b.pres_integer_scale;
    p.view_w = b.view_w;
    p.view_h = b.view_h;
    std::copy(std::begin(b.view_margins), std::end(b.view_margins), p.margins);
    p.px_per_mm = b.touch_px_per_mm;
    std::copy(std::begin(b.safe_insets), std::end(b.safe_insets), p.insets);
    return p;
}

namespace {

constexpr float kMmPerInch = 25.4f;
constexpr float kFallbackDpi = 96.0f;
// Densities below this, whether reported by the display or forced through the environment, are
// ignored. A display that reports 0 gets the fallback of 96 DPI, about 3.78 pixels per millimetre.
constexpr float kMinTrustedDpi = 40.0f;

void init_subsystems() {
    // Audio and controllers are optional: the session runs on without them.
    quiet_sound_library();
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) report_no_sound_device();
    const Uint32 pads = SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR;
    // SDL_WasInit returns the subset of the asked subsystems that is running, so comparing with
    // the whole mask still starts the sensors when only the controllers are up.
    if (SDL_WasInit(pads) != pads) {
        // Hints have to be set before the controller subsystem starts, since its drivers consult
        // them while detecting devices. Default priority lets a value from the user's environment
        // win.
        SDL_SetHintWithPriority(SDL_HINT_JOYSTICK_HIDAPI_PS5, "1", SDL_HINT_DEFAULT);
        SDL_SetHintWithPriority(SDL_HINT_JOYSTICK_HIDAPI_PS5_RUMBLE, "1", SDL_HINT_DEFAULT);
        if (SDL_InitSubSystem(pads) != 0)
            std::fprintf(stderr, "host_window: SDL controller/sensor init failed: %s\n", SDL_GetError());
    }
}

void read_touch_environment(Backend& b) {
    // Tests for presence first: an unset variable keeps the Backend's own default, while one that
    // is set can switch touch controls on or off.
    if (platform::env_set(Env::kTouchControls)) b.touch_controls = env_on(Env::kTouchControls);
    b.pad_visible = b.touch_controls;
    if (const char* insets = env_text(Env::kSafeInsets)) {
        int v[4];
        // All four numbers must parse or the insets stay as they were. "-5,0,40,0" gives 0, 0, 40,
        // 0, while "10,20,30" changes nothing.
        if (std::sscanf(insets, "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) == 4) {
            for (int i = 0; i < 4; ++i) b.safe_insets[i] = std::max(0, v[i]);
            b.safe_insets_fixed = true;
        }
    }
}

// Needs the window, because the density is that of the display it stands on. An override changes
// only touch_px_per_mm; display_px_per_mm keeps the measured or fallback value. A forced 160 DPI
// becomes about 6.3 pixels per millimetre.
void read_density(Backend& b) {
    float dpi = kFallbackDpi;
    const int display = SDL_GetWindowDisplayIndex(b.window);
    float ddpi = 0.0f;
    if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi >= kMinTrustedDpi)
        dpi = ddpi;
    b.display_px_per_mm = dpi / kMmPerInch;
    b.touch_px_per_mm = b.display_px_per_mm;
    if (const char* forced = env_text(Env::kTouchDpi)) {
        char* end = nullptr;
        const double v = std::strtod(forced, &end);
        // end equals forced when no number was found at all. Text after a number is accepted, so
        // "160dpi" counts as 160.
        if (end != forced && v >= kMinTrustedDpi) {
            b.touch_px_per_mm = static_cast<float>(v / kMmPerInch);
            b.touch_dpi_forced = true;
        }
    }
}

// Goes from the most wanted renderer to the least: synchronized if requested, then plain
// accelerated, then software, so a machine without usable graphics acceleration can still show a
// window. kNoVsync beats kVsync when both are on. Null means that all attempts failed.
SDL_Renderer* create_renderer(Backend& b) {
#ifdef _WIN32
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "direct3d11", SDL_HINT_DEFAULT);
#endif
    SDL_Renderer* r = nullptr;
    if (env_on(Env::kVsync) && !env_on(Env::kNoVsync)) {
        r = SDL_CreateRenderer(b.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!r)
            std::fprintf(stderr,
                         "host_window: synchronized renderer unavailable; falling back to unsynchronized "
                         "presentation: %s\n",
                         SDL_GetError());
    }
    if (!r) r = SDL_CreateRenderer(b.window, -1, SDL_RENDERER_ACCELERATED);
    if (!r) r = SDL_CreateRenderer(b.window, -1, SDL_RENDERER_SOFTWARE);
    return r;
}

void log_renderer(const Backend& b) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(b.renderer, &info) != 0) return;
    const char* scaler = b.sharp_scaler ? "sharp" : (b.linear_filter ? "linear" : "nearest");
    std::fprintf(stderr, "host_window: renderer=%s flags=0x%08x vsync=%s%s scaler=%s\n",
                 info.name ? info.name : "unknown", info.flags,
                 (info.flags & SDL_RENDERER_PRESENTVSYNC) ? "yes" : "no",
                 b.adaptive_view ? " (adaptive)" : "", scaler);
    std::fflush(stderr);
}

// Does nothing unless the switch is on. Without a path of its own, the dump goes to the current
// working directory.
void setup_cadence(Backend& b) {
    if (!env_on(Env::kPresentCadence)) return;
    const char* path = env_text(Env::kPresentCadenceDump);
    // No desktop compositor timing query on this platform: refresh counters read as unknown.
    b.cadence.enable(path ? path : "_present_cadence.csv", SDL_GetPerformanceFrequency(), nullptr);
}

// Relies on init_subsystems() having started the sensors. Finding no gyroscope is no error:
// device_gyro stays null, which close() checks.
void open_device_gyro(Backend& b) {
    if (b.device_gyro) return;
    const int n = SDL_NumSensors();
    for (int i = 0; i < n; ++i) {
        if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_GYRO) continue;
        b.device_gyro = SDL_SensorOpen(i);
        if (b.device_gyro) {
            const char* name = SDL_SensorGetName(b.device_gyro);
            std::fprintf(stderr, "host_window: device gyro=%s\n", name ? name : "available");
            std::fflush(stderr);
        }
        return;  // only the first gyroscope is tried
    }
}

// The environment is applied after the caller's choice and so overrides it. An unknown name leaves
// the earlier choice standing: "classic" from the caller with a misspelt variable stays classic,
// and with no valid name at all the kind is raw.
void build_color_lut(Backend& b, const char* screen) {
    runtime::ColorSettings settings;
    runtime::ScreenKind kind = runtime::ScreenKind::raw;
    if (screen) runtime::screen_kind_from_name(screen, kind);
    if (const char* env = env_text(Env::kScreen)) runtime::screen_kind_from_name(env, kind);
    settings.kind = static_cast<std::int32_t>(kind);
    b.color_lut = std::make_unique<runtime::ColorLut>(settings);
    // Raw needs no second buffer because its mapping is a plain copy. For the other kinds a
    // 240x160 view takes 115,200 bytes, three per pixel.
    if (!b.color_lut->identity()) b.mapped_frame.assign(static_cast<std::size_t>(b.view_w) * b.view_h * 3, 0);
}

SDL_Texture* create_frame_texture(Backend& b, int w, int h) {
    SDL_Texture* t = SDL_CreateTexture(b.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (t) SDL_SetTextureScaleMode(t, b.linear_filter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    return t;
}

void destroy_sharp_target(Backend& b) {
    if (b.sharp_target) SDL_DestroyTexture(b.sharp_target);
    b.sharp_target = nullptr;
    b.sharp_target_w = b.sharp_target_h = 0;
}

}  // namespace
}  // namespace host_detail

using host_detail::Backend;

// Looks only at the variables and does not try to connect to a display, so open() can still fail
// after this returns true.
bool HostWindow::is_available() {
    using platform::Env;
    return platform::env_text(Env::kDisplay) != nullptr ||
           platform::env_text(Env::kWaylandDisplay) != nullptr ||
           platform::env_text(Env::kSdlVideoDriver) != nullptr;
}

HostWindow::HostWindow() = default;
HostWindow::~HostWindow() {
    close();
}

bool HostWindow::open(int scale, int width, int height, const char* title, const char* screen,
                      bool linear_filter, bool sharp_scaler, bool adaptive_view, bool resizable) {
    using namespace host_detail;
    // A second call ignores its arguments; close the window first to open it with others.
    if (is_open_) return true;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "host_window: SDL_InitSubSystem(VIDEO) failed: %s\n", SDL_GetError());
        return false;
    }
    init_subsystems();

    auto b = std::make_unique<Backend>();
    b->view_w = width < 1 ? kNativeViewW : width;
    b->view_h = height < 1 ? kNativeViewH : height;
    b->non_native_view = b->view_w != kNativeViewW || b->view_h != kNativeViewH;
    b->adaptive_view = adaptive_view;
    b->resizable = resizable;
    b->sharp_scaler = sharp_scaler;
    // The two scalers exclude each other, and sharp wins when both are asked for.
    b->linear_filter = linear_filter && !sharp_scaler;
    b->window_scale = std::clamp(scale, 1, 8);
    b->title = title ? title : "halvex";
    read_touch_environment(*b);
    b->touch_layer = make_hub_touch_layer();
    set_default_bindings(b->bindings);

    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, linear_filter ? "linear" : "nearest");
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (b->non_native_view || adaptive_view || resizable) flags |= SDL_WINDOW_RESIZABLE;
    b->window = SDL_CreateWindow(b->title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 b->view_w * b->window_scale, b->view_h * b->window_scale, flags);
    if (!b->window) {
        std::fprintf(stderr, "host_window: SDL_CreateWindow failed: %s\n", SDL_GetError());
        return false;
    }
    set_window_title(b->window, b->title.c_str());
    read_density(*b);
    b->renderer = create_renderer(*b);
    // From here on a failed step destroys the SDL objects made before it, newest first. impl_ is
    // still empty at that point, so the object stays closed and open() can be called again.
    if (!b->renderer) {
        std::fprintf(stderr, "host_window: SDL_CreateRenderer failed: %s\n", SDL_GetError());
        SDL_DestroyWindow(b->window);
        return false;
    }
    log_renderer(*b);
    log_display_mode(b->window, "open");
    setup_cadence(*b);
    // A fixed native view leaves scaling and letterboxing to SDL's logical size. Other views work
    // in real output pixels and only get black as the draw colour.
    if (b->non_native_view || b->adaptive_view)
        SDL_SetRenderDrawColor(b->renderer, 0, 0, 0, 255);
    else
        SDL_RenderSetLogicalSize(b->renderer, b->view_w, b->view_h);
    b->frame_texture = create_frame_texture(*b, b->view_w, b->view_h);
    if (!b->frame_texture) {
        std::fprintf(stderr, "host_window: SDL_CreateTexture failed: %s\n", SDL_GetError());
        SDL_DestroyRenderer(b->renderer);
        SDL_DestroyWindow(b->window);
        return false;
    }
    // The controller, gyroscope, sound and colour table come after the last early return, so the
    // failure paths above have none of them to undo.
    if (!b->controller) open_first_game_controller(*b);
    open_device_gyro(*b);
    open_audio(*b);
    build_color_lut(*b, screen);

    impl_ = std::move(b);
    is_open_ = true;
    g_haptic_window = this;
    return true;
}

void HostWindow::close() {
    using namespace host_detail;
    if (impl_) {
        Backend& b = *impl_;
        // The statistics are written while the Backend still exists; impl_.reset() below discards
        // them.
        b.cadence.dump();
        close_audio(b);
        close_game_controller(b);
        if (b.device_gyro) SDL_SensorClose(b.device_gyro);
        b.device_gyro = nullptr;
        if (b.haptic) SDL_HapticClose(b.haptic);
        b.haptic = nullptr;
        if (g_haptic_window == this) g_haptic_window = nullptr;
        // Textures go before the renderer, because SDL frees a renderer's remaining textures along
        // with it and these pointers would then dangle. The window goes last, as the renderer
        // draws into it.
        destroy_sharp_target(b);
        if (b.frame_texture) SDL_DestroyTexture(b.frame_texture);
        if (b.renderer) SDL_DestroyRenderer(b.renderer);
        if (b.window) SDL_DestroyWindow(b.window);
        impl_.reset();
    }
    is_open_ = false;
}

// Builds the new texture before giving up the old one, so a failure returns false with the
// previous size still usable. The current size returns true without touching anything. After a
// change, frames handed over must have the new size.
bool HostWindow::set_surface_size(int w, int h) {
    using namespace host_detail;
    if (!impl_ || w <= 0 || h <= 0) return false;
    Backend& b = *impl_;
    if (w == b.view_w && h == b.view_h) return true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, b.linear_filter ? "linear" : "nearest");
    SDL_Texture* t = create_frame_texture(b, w, h);
    if (!t) {
        std::fprintf(stderr, "host_window: dynamic SDL_CreateTexture failed: %s\n", SDL_GetError());
        return false;
    }
    SDL_DestroyTexture(b.frame_texture);
    destroy_sharp_target(b);
    b.frame_texture = t;
    b.view_w = w;
    b.view_h = h;
    b.non_native_view = w != kNativeViewW || h != kNativeViewH;
    // Keeps the mapping buffer in step with the view: going from 240x160 to 320x160 grows it from
    // 115,200 to 153,600 bytes.
    if (b.color_lut && !b.color_lut->identity())
        b.mapped_frame.resize(static_cast<std::size_t>(w) * h * 3, 0);
    return true;
}

bool HostWindow::drawable_size(int* w, int* h) const {
    if (!impl_ || !w || !h) return false;
    // A forced size (HALVEX_FORCE_DRAWABLE=WxH), read once and kept for the
    // whole process (until the catalogue of switches is reset).
    if (const char* v = platform::env_text(platform::Env::kForceDrawable)) {
        int fw = 0, fh = 0;
        // Both numbers must be positive: "1920x1080" is taken, while "0x1080" falls through to the
        // real size.
        if (std::sscanf(v, "%dx%d", &fw, &fh) == 2 && fw > 0 && fh > 0) {
            *w = fw;
            *h = fh;
            return true;
        }
    }
    // The renderer's output size is asked for only when the window reports an empty one. The
    // outputs may have been written even when the result is false, so check it before using them.
    SDL_GetWindowSize(impl_->window, w, h);
    if (*w > 0 && *h > 0) return true;
    return SDL_GetRendererOutputSize(impl_->renderer, w, h) == 0 && *w > 0 && *h > 0;
}

namespace host_detail {
namespace {

// Fullscreen where no window manager does it: the window itself, without
// its border, takes the display's bounds (SDL's own fullscreen would only
// believe it had them), and goes back to where it stood.
bool cover_display(Backend& b, bool on) {
    // Returning early on a repeated request also protects windowed_rect: saving it again while
    // covering would replace the place to return to with the display's own bounds.
    if (on == b.covering_display) return true;
    if (on) {
        SDL_Rect bounds{};
        const int display = std::max(0, SDL_GetWindowDisplayIndex(b.window));
        // Checked before anything changes, so a failure leaves the window as it stood and the
        // caller keeps its old mode.
        if (SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return false;
        SDL_GetWindowPosition(b.window, &b.windowed_rect.x, &b.windowed_rect.y);
        SDL_GetWindowSize(b.window, &b.windowed_rect.w, &b.windowed_rect.h);
        SDL_SetWindowBordered(b.window, SDL_FALSE);
        SDL_SetWindowPosition(b.window, bounds.x, bounds.y);
        SDL_SetWindowSize(b.window, bounds.w, bounds.h);
        SDL_RaiseWindow(b.window);
    } else {
        SDL_SetWindowSize(b.window, b.windowed_rect.w, b.windowed_rect.h);
        SDL_SetWindowPosition(b.window, b.windowed_rect.x, b.windowed_rect.y);
        SDL_SetWindowBordered(b.window, SDL_TRUE);
    }
    b.covering_display = on;
    return true;
}

}  // namespace
}  // namespace host_detail

void HostWindow::set_fullscreen(int mode) {
    if (!impl_) return;
    mode = std::clamp(mode, 0, 2);
    Backend& b = *impl_;
    if (mode == b.fullscreen_mode) return;
    static constexpr Uint32 kFlags[3] = {0, SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN};
    static constexpr const char* kLabels[3] = {"windowed", "fullscreen-borderless", "fullscreen-exclusive"};
    // A window that covers the display must also leave that way, since SDL does not know it as
    // fullscreen. Going from mode 1 to 2 while covering moves nothing: cover_display() returns at
    // once and only the stored mode and the log label change.
    if (b.covering_display || (mode != 0 && !host_detail::system_does_fullscreen(b.window))) {
        // Both fullscreen modes cover the display as it is: there is nobody
        // to hand a display mode change to.
        if (!host_detail::cover_display(b, mode != 0)) return;
    } else if (SDL_SetWindowFullscreen(b.window, kFlags[mode]) != 0) {
        return;
    }
    // Stored only after the switch succeeded, so the same request can be made again after a
    // failure.
    b.fullscreen_mode = mode;
    host_detail::log_display_mode(b.window, kLabels[mode]);
}

int HostWindow::fullscreen() const {
    return impl_ ? impl_->fullscreen_mode : 0;
}

// Resizes from the view size and centres the window again on the display it is on. With a 240x160
// view, going from scale 2 to 3 turns 480x320 into 720x480; a step beyond 1 or 8 is clamped and
// leaves the window alone.
void HostWindow::adjust_scale(int delta) {
    if (!impl_ || impl_->fullscreen_mode != 0) return;
    Backend& b = *impl_;
    const int scale = std::clamp(b.window_scale + delta, 1, 8);
    if (scale == b.window_scale) return;
    b.window_scale = scale;
    SDL_SetWindowSize(b.window, b.view_w * scale, b.view_h * scale);
    const int display = std::max(0, SDL_GetWindowDisplayIndex(b.window));
    SDL_SetWindowPosition(b.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

int HostWindow::window_scale() const {
    return impl_ ? impl_->window_scale : 1;
}

void HostWindow::set_volume(int volume) {
    if (impl_) impl_->volume = std::clamp(volume, 0, 100);
}

int HostWindow::volume() const {
    return impl_ ? impl_->volume : 100;
}

void HostWindow::set_linear_filter(bool on) {
    if (!impl_) return;
    Backend& b = *impl_;
    // Turning linear on ends sharp scaling, but turning it off does not bring sharp back: on and
    // then off leaves nearest.
    if (on) {
        b.sharp_scaler = false;
        host_detail::destroy_sharp_target(b);
    }
    b.linear_filter = on;
    SDL_SetTextureScaleMode(b.frame_texture, on ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

bool HostWindow::linear_filter() const {
    return impl_ ? impl_->linear_filter : false;
}

void HostWindow::set_resize_driven_view(bool on) {
    if (!impl_) return;
    Backend& b = *impl_;
    b.adaptive_view = on;
    // Switching the adaptive view off does not fix the window size if the view is not native or
    // the window was opened as resizable.
    const bool resizable = on || b.non_native_view || b.resizable;
    SDL_SetWindowResizable(b.window, resizable ? SDL_TRUE : SDL_FALSE);
}

void HostWindow::set_view_margins(std::uint32_t left, std::uint32_t top, std::uint32_t right,
                                  std::uint32_t bottom) {
    if (!impl_) return;
    impl_->view_margins[0] = left;
    impl_->view_margins[1] = top;
    impl_->view_margins[2] = right;
    impl_->view_margins[3] = bottom;
}

void HostWindow::set_host_overlay(HostOverlayFn fn) {
    if (impl_) impl_->host_overlay = fn;
}

float HostWindow::px_per_mm() const {
    return impl_ ? impl_->touch_px_per_mm : host_detail::kFallbackPxPerMm;
}

void HostWindow::set_presentation_anchor_top(bool on) {
    if (impl_) impl_->anchor_top = on;
}

void HostWindow::set_fps_readout(bool on) {
    // Repeating the current setting must not restart a count in progress. A real change clears the
    // counters, and switching off writes the plain title back.
    if (!impl_ || impl_->fps_readout == on) return;
    Backend& b = *impl_;
    b.fps_readout = on;
    b.fps_window_start = 0;
    b.fps_frames = 0;
    if (!on) host_detail::set_window_title(b.window, b.title.c_str());
}

bool HostWindow::fps_readout() const {
    return impl_ ? impl_->fps_readout : false;
}

void HostWindow::service_events() {
    if (impl_) SDL_PumpEvents();
}

bool HostWindow::assist_tools_enabled() const {
    return impl_ ? impl_->bindings.assist_tools : true;
}
int HostWindow::fast_forward_multiplier() const {
    return impl_ ? impl_->bindings.fast_forward_multiplier : 4;
}

bool HostWindow::wait_for_foreground() {
    using namespace host_detail;
    if (!impl_) return false;
    Backend& b = *impl_;
    std::fprintf(stderr, "host_window: background \xE2\x80\x94 emulation suspended\n");
    pause_audio_for_background(b);
    if (b.touch_layer) b.touch_layer->cancel_all(b.touch_layer->clock_ms());
    // Fingers may be lifted while the application is away, so the pointers are reset here and no
    // pad button stays held on return.
    for (PadPointer& p : b.pad_pointers) p = PadPointer{};
    for (;;) {
        SDL_Event e;
        // A failed wait counts as termination; looping on it could spin without end. Sound is
        // resumed only on the return to the foreground, not on this path. Events of other types
        // are taken off the queue and dropped.
        if (SDL_WaitEvent(&e) == 0 || e.type == SDL_QUIT || e.type == SDL_APP_TERMINATING) {
            b.suspended = false;
            std::fprintf(stderr, "host_window: %s\n", "terminated while suspended");
            return false;
        }
        if (e.type == SDL_APP_DIDENTERFOREGROUND) {
            b.suspended = false;
            resume_audio_from_background(b);
            std::fprintf(stderr, "host_window: %s\n", "foreground \xE2\x80\x94 emulation resumed");
            return true;
        }
    }
}

void host_release_thread_state() {
    SDL_TLSCleanup();
}

}  // namespace halvex
