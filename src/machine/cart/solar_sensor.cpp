/*
 * Emulates the sensor as a small state machine: gpio_write() selects the chip, latches a threshold
 * on reset and counts clock edges, while gpio_drive() compares count and threshold on each read of
 * pin 3.
 */
#include "machine/cart/solar_sensor.h"

#include <cstdio>

#include "platform/env_catalogue.h"

namespace gba {

void GbaSolarSensor::configure(bool enable) {
    using halvex::platform::Env;
    active = enable && !halvex::platform::env_set(Env::kSolarOff);
    counter = 0;
    threshold = 0xFF;
    armed = false;
    selected = false;
    pinned = false;
    pinned_level = 0;
    if (const auto level = halvex::platform::env_signed(Env::kSolarFixed);
        level && *level >= 0 && *level <= 255) {
        pinned = true;
        pinned_level = static_cast<std::uint8_t>(*level);
    }
    if (active) std::printf("solar_sensor=ENABLED%s\n", pinned ? " (VANTRY_SOLAR_FIXED pinned)" : "");
}

std::int32_t GbaSolarSensor::sample_threshold() {
    // A pinned level wins over the callback. Complementing inverts brightness: level 200 gives
    // -201, whose low byte makes the threshold 55.
    if (pinned) return ~std::int32_t{pinned_level};
    if (level_source) return ~level_source(this);
    return -1;  // no light source: complete darkness
}

void GbaSolarSensor::gpio_write(std::uint8_t pins) {
    const bool clock = pins & 1;
    const bool reset = (pins >> 1) & 1;
    selected = ((pins >> 2) & 1) == 0;
    if (!selected) return;
    if (reset) {
        armed = true;
        counter = 0;
        threshold = static_cast<std::uint8_t>(sample_threshold());
    }
    if (clock && armed) counter = (counter + 1) & 0xFFF;
    // Counting again needs a write with the clock low, so a clock held high counts once.
    armed = !clock;
}

int GbaSolarSensor::gpio_drive(std::uint8_t pin) const {
    if (pin != 3 || !selected) return -1;
    return counter >= threshold ? 1 : 0;
}

}  // namespace gba
