#pragma once
// Solar light sensor of the "Boktai" cartridges: a reset on pin 1 loads the
// comparator threshold from the light level, clock pulses on pin 0 count up,
// and pin 3 reads 1 once the count reaches the threshold. Pin 2 low selects
// the chip. The brighter the light, the fewer pulses the game counts.

#include <cstdint>

#include "machine/cart/gpio.h"

namespace gba {

class GbaSolarSensor final : public GpioDevice {
public:
    using LevelSource = int (*)(GbaSolarSensor*);

    bool active = false;
    LevelSource level_source = nullptr;  // light level 0..255 (low 8 bits used)
    std::uint16_t counter = 0;           // 12-bit conversion counter
    std::uint8_t threshold = 0xFF;
    bool armed = false;
    bool selected = false;
    bool pinned = false;
    std::uint8_t pinned_level = 0;

    void configure(bool enable);
    std::int32_t sample_threshold();

    bool gpio_active() const override { return active; }
    void gpio_write(std::uint8_t pins) override;
    int gpio_drive(std::uint8_t pin) const override;
};

}  // namespace gba
