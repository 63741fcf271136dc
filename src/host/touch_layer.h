#pragma once
// Where the window hands pointer input to the touch hub: the presentation of
// every present, finger and mouse events, ready-made gestures (the Back key,
// mouse buttons under touch emulation), the recogniser's clock, cancellation
// when the window goes to the background, and the touch policy. The window
// installs the hub's own layer at open (make_hub_touch_layer); tests put a
// recording stand-in in its place.

#include <cstdint>
#include <memory>

#include "host/touch/gesture_recognizer.h"
#include "host/touch/touch_hub.h"

namespace halvex {

class HostTouchLayer {
public:
    virtual ~HostTouchLayer() = default;

    // The touch clock in ms.
    virtual std::uint32_t clock_ms() = 0;
    // The geometry of this present, while touch input is in use.
    virtual void set_presentation(const TouchPresentation& presentation) = 0;
    // Claims mask and the recogniser's tap / long-press timing.
    virtual void configure(std::uint32_t claims, std::uint32_t tap_ms, std::uint32_t long_press_ms) = 0;
    // Lets the recogniser's time pass and drops the host actions collected so far.
    virtual void advance(std::uint32_t now_ms) = 0;
    virtual void submit(const TouchEvent& event) = 0;
    virtual void submit_gesture(const Gesture& gesture) = 0;
    // Ends every pointer (entering the background).
    virtual void cancel_all(std::uint32_t now_ms) = 0;
};

// The layer that forwards to TouchHub::instance() and reads touch_clock_ms().
std::unique_ptr<HostTouchLayer> make_hub_touch_layer();

}  // namespace halvex
