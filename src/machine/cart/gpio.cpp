/*
 * Connects a four-pin cartridge port to the devices attached to it. A data write goes to the
 * active devices, and data and direction writes then sample what those devices drive on the input
 * pins into one latched value. Devices are held by plain pointer, so they must outlive their use
 * here.
 */
#include "machine/cart/gpio.h"

namespace gba {

void GpioPort::attach(GpioDevice* device) {
    if (device == nullptr || count >= kMaxDevices) return;
    // A device listed twice would receive each data write twice.
    for (std::int32_t i = 0; i < count; ++i)
        if (devices[i] == device) return;
    devices[count++] = device;
}

bool GpioPort::active() const {
    for (std::int32_t i = 0; i < count; ++i)
        if (devices[i]->gpio_active()) return true;
    return false;
}

std::uint8_t GpioPort::read(std::uint32_t offset) const {
    if (!read_enable) return 0;
    switch (offset) {
        case kData:
            return read_data();
        case kDirection:
            return direction;
        case kReadEnable:
            return 1;
        default:
            return 0;
    }
}

void GpioPort::write(std::uint32_t offset, std::uint8_t value) {
    switch (offset) {
        case kData:
            data = value & 0xF;
            for (std::int32_t i = 0; i < count; ++i)
                if (devices[i]->gpio_active()) devices[i]->gpio_write(data);
            // Sampled after the loop, so the latch holds the levels that follow the write in all
            // active devices.
            latch_driven();
            break;
        case kDirection:
            direction = value & 0xF;
            latch_driven();
            break;
        case kReadEnable:
            read_enable = (value & 1) != 0;
            break;
        default:
            break;
    }
}

void GpioPort::latch_driven() {
    std::uint8_t levels = 0;
    for (std::uint8_t pin = 0; pin < 4; ++pin) {
        if (direction & (1u << pin)) continue;  // the console drives its outputs
        for (std::int32_t i = 0; i < count; ++i) {
            if (!devices[i]->gpio_active()) continue;
            const int level = devices[i]->gpio_drive(pin);
            // A negative level leaves the pin to the next device; the first one to drive it wins,
            // and an undriven pin stays 0.
            if (level < 0) continue;
            levels |= static_cast<std::uint8_t>((level & 1) << pin);
            break;
        }
    }
    driven = levels;
}

}  // namespace gba
