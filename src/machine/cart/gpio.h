#pragma once
// The cartridge's four-pin general-purpose I/O port at ROM offsets 0xC4
// (data), 0xC6 (direction) and 0xC8 (read enable), and the interface of the
// devices wired to it. Pins 0-3 are bits 0-3 of every register.

#include <cstdint>

namespace gba {

class GpioDevice {
public:
    virtual ~GpioDevice() = default;
    // The device takes part in the port.
    virtual bool gpio_active() const = 0;
    // The game wrote the data register; `pins` holds its bits 0-3.
    virtual void gpio_write(std::uint8_t pins) = 0;
    // Level driven on `pin` (0 or 1), or -1 when the device leaves it alone.
    virtual int gpio_drive(std::uint8_t pin) const = 0;
};

class GpioPort {
public:
    static constexpr std::uint32_t kData = 0xC4;
    static constexpr std::uint32_t kDirection = 0xC6;
    static constexpr std::uint32_t kReadEnable = 0xC8;
    static constexpr int kMaxDevices = 4;

    std::uint8_t data = 0;
    std::uint8_t driven = 0;
    std::uint8_t direction = 0;  // bit set: console output; clear: input
    bool read_enable = false;
    GpioDevice* devices[kMaxDevices] = {};
    std::int32_t count = 0;

    void attach(GpioDevice* device);
    bool active() const;
    std::uint8_t read(std::uint32_t offset) const;
    std::uint8_t read_data() const {
        return static_cast<std::uint8_t>((data & direction) | (driven & ~direction & 0xF));
    }
    void write(std::uint32_t offset, std::uint8_t value);
    void latch_driven();
};

}  // namespace gba
