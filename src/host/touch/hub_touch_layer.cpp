// The window's touch layer over the process-wide touch hub.

#include "host/touch_layer.h"

namespace halvex {

namespace {

class HubTouchLayer final : public HostTouchLayer {
public:
    std::uint32_t clock_ms() override { return touch_clock_ms(); }
    void set_presentation(const TouchPresentation& p) override { TouchHub::instance().set_presentation(p); }
    void configure(std::uint32_t claims, std::uint32_t tap_ms, std::uint32_t long_press_ms) override {
        TouchHub& hub = TouchHub::instance();
        hub.set_claims(claims);
        hub.set_timing(tap_ms, long_press_ms);
    }
    void advance(std::uint32_t now_ms) override {
        TouchHub& hub = TouchHub::instance();
        hub.advance(now_ms);
        // Nothing in the window acts on host actions yet: taking them keeps the list from
        // holding stale ones.
        hub.take_host_actions();
    }
    void submit(const TouchEvent& event) override { TouchHub::instance().submit(event); }
    void submit_gesture(const Gesture& gesture) override { TouchHub::instance().submit_gesture(gesture); }
    void cancel_all(std::uint32_t now_ms) override { TouchHub::instance().cancel_all(now_ms); }
};

}  // namespace

std::unique_ptr<HostTouchLayer> make_hub_touch_layer() {
    return std::make_unique<HubTouchLayer>();
}

}  // namespace halvex
