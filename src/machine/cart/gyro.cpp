/*
 * Feeds gyro readings to the game one bit at a time through the GPIO port. configure() switches
 * the device on by game code and may set a test tilt or a sweep. gpio_write() then loads a sample
 * while pin 0 is high and shifts it on falling clock edges, and gpio_drive() reports the bit held
 * in out_bit.
 */
#include "machine/cart/gyro.h"

#include <cstring>

#include "platform/env_catalogue.h"

namespace gba {
namespace {

constexpr std::uint64_t kHeaderEnd = 176;  // the game code ends at 0xB0
constexpr std::uint32_t kSweepPeriod = 240;

bool has_gyro(const std::uint8_t* code) {
    return std::memcmp(code, "RZWJ", 4) == 0 || std::memcmp(code, "RZWE", 4) == 0 ||
           std::memcmp(code, "RZWP", 4) == 0;
}

// The limits keep kCentre + offset within 12 bits: 1792 - 1792 = 0 and 1792 + 2303 = 4095.
std::int32_t clamp_offset(std::int64_t v) {
    if (v < GbaGyro::kMinOffset) return GbaGyro::kMinOffset;
    if (v > GbaGyro::kMaxOffset) return GbaGyro::kMaxOffset;
    return static_cast<std::int32_t>(v);
}

}  // namespace

void GbaGyro::configure(const std::uint8_t* rom, std::uint64_t size) {
    *this = GbaGyro{};
    if (rom == nullptr || size < kHeaderEnd) return;
    active = has_gyro(rom + 0xAC);
    if (!active) return;
    // Test mode: "sweep" rocks the reading back and forth; a number tilts it.
    const char* test = halvex::platform::env_text(halvex::platform::Env::kGyroTest);
    if (test == nullptr || test[0] == '\0') return;
    if (std::strcmp(test, "sweep") == 0) {
        sweep = true;
        return;
    }
    // Text that is no number leaves 0.
    sample_offset = clamp_offset(
        halvex::platform::parse_env_signed(halvex::platform::EnvKind::kInteger, test).value_or(0));
}

void GbaGyro::set_sample_offset(std::int32_t offset) {
    sample_offset = clamp_offset(offset);
}

std::uint16_t GbaGyro::next_sample() {
    if (!sweep) return static_cast<std::uint16_t>(kCentre + sample_offset);
    // A triangle from 512 up to 3072 and back over 240 samples.
    const std::uint32_t t = sweep_count % kSweepPeriod;
    // t = 0 gives 512, t = 119 and t = 120 both give 3072, and t = 239 is back at 512.
    const std::uint32_t tri = t < kSweepPeriod / 2 ? t : kSweepPeriod - 1 - t;
    ++sweep_count;
    return static_cast<std::uint16_t>(kCentre + tri * 2560 / 119 - 1280);
}

void GbaGyro::capture_sample() {
    shift = next_sample();
}

void GbaGyro::gpio_write(std::uint8_t pins) {
    const bool start = pins & 1;
    const bool clock = (pins >> 1) & 1;
    // A high start pin wins over the clock and takes a new sample on every write. Bit 15 goes out
    // at once, so fifteen falling edges bring the rest.
    if (start) {
        const std::uint16_t sample = next_sample();
        out_bit = static_cast<std::uint8_t>(sample >> 15);
        shift = static_cast<std::uint16_t>(sample << 1);
        driving = true;
    } else if (clock_level && !clock) {
        out_bit = static_cast<std::uint8_t>(shift >> 15);
        shift = static_cast<std::uint16_t>(shift << 1);
        driving = true;
    }
    clock_level = clock;
}

int GbaGyro::gpio_drive(std::uint8_t pin) const {
    return (pin == 2 && driving) ? out_bit : -1;
}

}  // namespace gba
