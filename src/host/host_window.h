#pragma once
// The SDL2 front end of a window-mode session: one window, renderer and
// streaming texture for the guest frames, colour correction, scaling, the
// fps readout, audio output through the rate-adaptive bridge, keyboard and
// controller input with hotkeys, and present-cadence statistics.
//
// Knows SDL2 and plain buffers only: frames are RGB888, sound is signed
// 16-bit mono, keys come back as the guest's active-low keypad word.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/input/key_bindings.h"

namespace halvex {

// Drawing interface handed to overlay clients for one presentation (host/overlay.h).
class HostOverlay;
using HostOverlayFn = void (*)(HostOverlay*);

// One pump's input snapshot. "Pressed" fields are edges of this pump; `keyinput` is active low
// (bit clear = held): bits 0..9 = A, B, Select, Start, Right, Left, Up, Down, R, L.
struct PumpResult {
    std::uint8_t quit = 0;
    std::uint16_t keyinput = 0x3FF;
    std::int32_t save_slot = 0;  // 1..9: Shift+F1..F9
    std::int32_t load_slot = 0;  // 1..9: F1..F9 without Shift
    std::uint8_t solar_brighter = 0;
    std::uint8_t solar_dimmer = 0;
    std::uint8_t solar_live = 0;
    std::uint8_t turbo = 0;  // held now (level)
    std::uint8_t rewind_step = 0;
    std::uint8_t toggle_fullscreen = 0;
    std::uint8_t toggle_pause = 0;
    std::uint8_t window_bigger = 0;
    std::uint8_t window_smaller = 0;
    std::uint8_t volume_up = 0;
    std::uint8_t volume_down = 0;
    std::uint8_t toggle_perf = 0;
    std::int32_t mouse_drag_dx = 0;
    std::uint8_t mouse_drag = 0;
    float gyro_z = 0.0f;  // rad/s after the dead zone
    std::uint8_t background = 0;
    std::uint8_t terminating = 0;
};

class HostWindow;
namespace host_detail {
struct Backend;
Backend* backend_of(HostWindow& window);
}  // namespace host_detail

class HostWindow {
public:
    HostWindow();
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Whether a window can be shown: a desktop display is named (DISPLAY or
    // WAYLAND_DISPLAY), or SDL_VIDEODRIVER names the driver on purpose (a
    // console's kmsdrm, an offscreen driver for tests). Without either SDL
    // would fall back to a driver whose window nobody sees.
    static bool is_available();

    // Creates window, renderer, texture, audio device, controller and colour table. Width or
    // height below 1 mean 240 / 160, scale below 1 means 1, a null title "halvex"; `screen`
    // names a screen kind (null = raw). True on success or when already open.
    bool open(int scale, int width, int height, const char* title, const char* screen, bool linear_filter,
              bool sharp_scaler, bool adaptive_view, bool resizable);
    // Frees everything; idempotent.
    void close();
    bool is_open() const { return is_open_; }

    // Shows one RGB888 frame of the current view size (rows packed). Null or closed: nothing.
    void present(const std::uint8_t* rgb);

    // Changes the view size (resize-driven view).
    bool set_surface_size(int width, int height);
    bool drawable_size(int* width, int* height) const;

    void set_fullscreen(int mode);  // 0 windowed, 1 desktop borderless, 2 exclusive
    int fullscreen() const;
    void adjust_scale(int delta);  // 1..8, ignored in fullscreen
    int window_scale() const;
    void set_volume(int volume);  // 0..100
    int volume() const;
    void set_linear_filter(bool on);
    bool linear_filter() const;
    void set_audio_enabled(bool on);
    bool audio_enabled() const;
    void set_resize_driven_view(bool on);
    // Wide-view margins, kept in the order given and handed on to touch input.
    void set_view_margins(std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom);
    // A client drawing callback called on every present, under the touch pad; null removes it.
    void set_host_overlay(HostOverlayFn fn);
    float px_per_mm() const;
    void set_presentation_anchor_top(bool on);
    // Blocks while the application is in the background, with every touch cancelled and the
    // pad's fingers released. False when it terminates meanwhile.
    bool wait_for_foreground();

    // Touch policy from the host: whether touch input belongs to the game (`claims`, the touch
    // hub's claims mask, counts only then), the pad's default visibility (> 0 shows it unless a
    // saved choice exists) and mouse clicks as touches (which also enables the pad).
    void configure_touch(bool game_policy, std::uint32_t claims, int pad_default, bool mouse_touch_emulation);
    // Reads the [Touch] section of "<dir>/config.ini" and keeps the pad's placement there.
    void set_touch_config_dir(const char* dir);
    // Shows or hides the on-screen pad (a show is refused while touch controls are off).
    void set_touch_pad_visible(bool visible);
    bool touch_pad_visible() const;
    void set_fps_readout(bool on);
    bool fps_readout() const;
    // Pumps the SDL event queue without reading it.
    void service_events();
    bool assist_tools_enabled() const;
    int fast_forward_multiplier() const;

    // Input: drains the event queue once per frame. Closed: quit = 1.
    PumpResult pump();
    // Reads "keybinds.ini" and "config.ini" from `dir`.
    void load_input_config(const char* dir, bool assist_tools_default, int fast_forward_default);
    void haptic_pulse(int duration_ms, float strength);

    // Sound: signed 16-bit mono samples at the current input rate.
    void push_audio_samples(const std::int16_t* samples, std::size_t count);
    // The sound unit's current sample rate (16,777,216 / cycles per sample); the bridge is
    // reconfigured when it changes. 65,536 Hz until set.
    void set_audio_input_rate(double hz);
    double audio_input_rate() const;
    // The rate the sound device plays at: the bridge resamples the sound
    // unit's samples to it. 0 (the start) asks for the input rate; a device
    // that cannot play the rate asked for gets its own, and the bridge follows.
    // An open device is opened again. audio_output_rate() is the rate the
    // device plays at (0 without sound).
    void set_audio_output_rate(int hz);
    int audio_output_rate() const;

private:
    friend host_detail::Backend* host_detail::backend_of(HostWindow& window);
    bool is_open_ = false;
    std::unique_ptr<host_detail::Backend> impl_;
};

// The sound unit's sample rate for a given number of guest cycles per sample.
constexpr double sound_unit_rate_hz(std::uint32_t cycles_per_sample) {
    return cycles_per_sample == 0 ? 65536.0 : 16777216.0 / static_cast<double>(cycles_per_sample);
}

// Rumble on the window that opened last (nothing when none is open).
void host_haptic_pulse(int duration_ms, float strength);
// Asks for the settings menu; the next pump clears the request without reporting it.
void host_request_settings_menu();

// Frees what SDL keeps for the calling thread (its error text, per-thread
// state of the video and audio code). A thread that SDL did not create and
// that used a window calls it before it ends, or those allocations are lost.
void host_release_thread_state();

// The window that opened last; read by host_haptic_pulse.
extern HostWindow* g_haptic_window;

}  // namespace halvex
