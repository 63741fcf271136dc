#pragma once
// Gyro sensor of the "RZW*" cartridges: a conversion is started on pin 0 and
// the 16-bit sample shifted out on pin 2, most significant bit first, one bit
// per falling edge of pin 1.

#include <cstdint>

#include "machine/cart/gpio.h"

namespace gba {

class GbaGyro final : public GpioDevice {
public:
    static constexpr std::int32_t kMinOffset = -1792;
    static constexpr std::int32_t kMaxOffset = 2303;
    static constexpr std::uint16_t kCentre = 1792;  // reading at rest

    bool active = false;
    bool clock_level = false;
    bool driving = false;
    std::uint8_t out_bit = 0;
    bool sweep = false;
    std::int32_t sample_offset = 0;
    std::uint16_t shift = 0;
    std::uint32_t sweep_count = 0;

    void configure(const std::uint8_t* rom, std::uint64_t size);
    void set_sample_offset(std::int32_t offset);
    void capture_sample();

    bool gpio_active() const override { return active; }
    void gpio_write(std::uint8_t pins) override;
    int gpio_drive(std::uint8_t pin) const override;

private:
    std::uint16_t next_sample();
};

}  // namespace gba
