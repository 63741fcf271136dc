#pragma once
// The open window's whole state. Private to the host layer; tests reach it
// through host_detail::backend_of.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/rate_adaptive_bridge.h"
#include "host/color_lut.h"
#include "host/host_window.h"
#include "host/input/key_bindings.h"
#include "host/present_cadence.h"
#include "host/touch_layer.h"

namespace halvex::host_detail {

inline constexpr int kNativeViewW = 240;
inline constexpr int kNativeViewH = 160;
inline constexpr float kFallbackPxPerMm = 3.7795277f;  // 96 dpi
inline constexpr int kPadPointerSlots = 10;

// One finger tracked for the on-screen pad.
struct PadPointer {
    std::int64_t id = 0;     // the touch event's finger id
    float x = 0, y = 0;      // drawable pixels
    std::uint16_t keys = 0;  // pad bits this finger presses now (1 = pressed)
    bool active = false;
    bool on_pad = false;     // went down on a pad control: the pad's until lifted
    bool on_toggle = false;  // went down on the show/hide toggle
    bool dragging = false;   // the toggle finger moved far enough to drag it
    float down_x = 0, down_y = 0;
    float grab_dx = 0, grab_dy = 0;  // toggle centre minus the down point
    bool to_hub = false;             // handed to the touch hub instead
};

// Audio probe counters (bridge and direct mode).
struct AudioProbe {
    bool enabled = false;
    std::uint64_t pushes = 0;
    long double seconds = 0;  // input pushed, at the rate each push had
    std::uint64_t prev_compile_ns = 0;
    std::uint64_t underruns = 0;
    std::size_t block_samples = 0;
    std::size_t block_nonzero = 0;
    long double block_sum_squares = 0;
    int block_peak = 0;
    std::uint32_t min_queue = 0, max_queue = 0;
};

struct Backend {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frame_texture = nullptr;
    SDL_Texture* sharp_target = nullptr;
    int sharp_target_w = 0, sharp_target_h = 0;
    bool sharp_fallback_reported = false;
    SDL_AudioDeviceID audio_device = 0;
    SDL_GameController* controller = nullptr;
    SDL_JoystickID controller_instance = -1;
    bool controller_gyro_on = false;
    SDL_Sensor* device_gyro = nullptr;
    bool device_gyro_reported = false;
    PadPointer pad_pointers[kPadPointerSlots];
    bool touch_controls = false;
    bool pad_visible = false;
    // Pad placement: visibility as a user choice, the toggle's centre as fractions of the safe
    // area, and the folder whose "config.ini" keeps them (empty: not kept).
    bool pad_visible_saved = false;
    bool toggle_saved = false;
    float toggle_x = 0, toggle_y = 0;
    std::string touch_config_dir;
    bool touch_policy_game = false;
    std::uint32_t touch_claims = 0;
    bool mouse_touch_emulation = false;
    float touch_px_per_mm = kFallbackPxPerMm;
    float display_px_per_mm = kFallbackPxPerMm;
    bool touch_dpi_forced = false;
    int safe_insets[4] = {};  // left, top, right, bottom
    std::uint32_t view_margins[4] = {};
    // Last layout: drawable size, game rectangle, integer scale.
    int pres_drawable_w = 0, pres_drawable_h = 0;
    int pres_x = 0, pres_y = 0, pres_w = 0, pres_h = 0, pres_integer_scale = 0;
    HostOverlayFn host_overlay = nullptr;
    bool anchor_top = false;
    bool safe_insets_fixed = false;
    bool suspended = false;
    SDL_Haptic* haptic = nullptr;
    bool haptic_probed = false;
    // The connection to the touch hub, installed at open.
    std::unique_ptr<HostTouchLayer> touch_layer;

    rab_bridge bridge{};
    bool bridge_ready = false;
    SDL_mutex* bridge_mutex = nullptr;
    bool direct_queue = false;
    bool direct_started = false;
    int device_rate = 65536;
    double input_rate = 65536.0;
    int output_rate = 0;  // the rate asked of the device; 0: the input rate
    AudioProbe probe;
    bool reported_queue_failure = false;

    std::unique_ptr<runtime::ColorLut> color_lut;
    std::vector<std::uint8_t> mapped_frame;
    int view_w = kNativeViewW, view_h = kNativeViewH;
    bool non_native_view = false;
    bool adaptive_view = false;
    bool resizable = false;
    bool linear_filter = false;
    bool sharp_scaler = false;
    InputBindings bindings;
    RewindRepeat rewind;
    int window_scale = 1;
    int fullscreen_mode = 0;
    // Fullscreen without a window manager that does it: the window itself
    // covers the display, and this is where it stood before.
    bool covering_display = false;
    SDL_Rect windowed_rect{};
    int volume = 100;
    std::vector<std::int16_t> volume_scratch;
    bool fps_readout = false;
    std::string title;
    std::uint32_t fps_window_start = 0;
    std::uint32_t fps_frames = 0;
    PresentCadence cadence;

    // Renderer texture limit used instead of the renderer's own when positive (tests).
    int max_texture_override_w = 0, max_texture_override_h = 0;

    bool touch_in_use() const { return touch_controls || touch_policy_game || mouse_touch_emulation; }
};

// Internal pieces shared by the window's source files.
void log_display_mode(SDL_Window* window, const char* label);
// The title as window managers show it (SDL's, and on X11 the UTF-8 one).
void set_window_title(SDL_Window* window, const char* title);
// Whether asking SDL for fullscreen gets it: false only under X11 when no
// window manager that does fullscreen runs.
bool system_does_fullscreen(SDL_Window* window);
// Keeps the sound library's own error text off standard error (once per
// process, before SDL opens sound): the window reports a missing device in
// its own words.
void quiet_sound_library();
// The one line a session without sound prints: "host_window: no sound device:
// running silent (<SDL's reason>)".
void report_no_sound_device();
void open_audio(Backend& b);
void close_audio(Backend& b);
void pause_audio_for_background(Backend& b);
void resume_audio_from_background(Backend& b);
bool open_game_controller(Backend& b, int device_index);
void open_first_game_controller(Backend& b);
void close_game_controller(Backend& b);
// The presentation handed to the touch hub: cached layout, view, margins, density, insets.
TouchPresentation touch_presentation(const Backend& b);
// The pad's half of the finger events (pointer tracking, toggle, hand-off to the hub).
void handle_finger(Backend& b, const SDL_TouchFingerEvent& e);
// Shows or hides the pad as the user's choice (a show is refused without touch controls).
void set_touch_pad_visible(Backend& b, bool visible);
// The touch clock: the layer's, or the hub's when no layer is installed.
std::uint32_t touch_now(Backend& b);

// Overlay compile time on the game thread, for the audio probe line; null reads as 0. The
// session installs the translator's counter here.
extern std::uint64_t (*g_game_thread_compile_ns)();

// The fps readout: counts presents and yields the fps once 500 ms have passed.
struct FpsCounter {
    // Returns true and sets `fps` when a measurement completes at `now_ms`.
    static bool on_present(std::uint32_t& window_start, std::uint32_t& frames, std::uint32_t now_ms,
                           double& fps);
    // "<title> — <fps> fps", cut to the 192-byte title buffer.
    static std::string title(const std::string& base, double fps);
};

}  // namespace halvex::host_detail
