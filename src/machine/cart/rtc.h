#pragma once
// The cartridge's serial real-time clock (the "SIIRTC" chip) on the GPIO
// port: pin 0 = SCK, pin 1 = SIO (both ways), pin 2 = CS. It shows the host's
// local time, or an epoch pinned by VANTRY_RTC_EPOCH, plus an offset that the
// game's own clock settings change, and keeps counting from the host's
// monotonic clock. Date and time travel in BCD.

#include <cstdint>

#include "machine/cart/gpio.h"

namespace halvex::debug {
class SnapshotWriter;
class SnapshotReader;
}  // namespace halvex::debug

namespace halvex::platform {
class HostClock;
}  // namespace halvex::platform

namespace gba {

class GbaRtc final : public GpioDevice {
public:
    struct Civil {
        std::int32_t year = 1970;
        std::uint8_t month = 1;    // 1..12
        std::uint8_t day = 1;      // 1..31
        std::uint8_t weekday = 4;  // 0 = Sunday .. 6 = Saturday
        std::uint8_t hour = 0;     // 0..23
        std::uint8_t minute = 0;
        std::uint8_t second = 0;
    };

    static constexpr std::size_t kRecordSize = 42;

    bool active = false;
    bool sck_level = false;
    bool cs_level = false;
    std::uint8_t out_bit = 0;
    std::int32_t state = 0;  // 0 idle, 1 command, 2 sending data, 3 receiving data
    std::uint8_t command = 0;
    std::uint8_t bit_index = 0;
    std::uint64_t byte_index = 0;
    std::uint64_t length = 0;
    std::uint8_t buffer[7] = {};
    std::uint8_t reg = 0;
    bool command_msb_first = false;
    std::uint8_t control = 0;  // bit 6 set: 24-hour mode
    std::int64_t offset = 0;
    bool baseline_set = false;
    std::int64_t baseline = 0;
    std::int64_t baseline_steady = 0;
    bool epoch_pinned = false;
    std::int64_t epoch = 0;
    bool trace = false;
    // Where the host's date, time and monotonic seconds come from; the
    // process's own clocks unless a test supplies others.
    const halvex::platform::HostClock* host_clock;

    GbaRtc();

    void configure(const std::uint8_t* rom, std::uint64_t size);

    bool gpio_active() const override { return active; }
    void gpio_write(std::uint8_t pins) override;
    int gpio_drive(std::uint8_t pin) const override { return pin == 1 ? out_bit : -1; }

    std::int64_t current_seconds() const;
    void load_datetime();
    void load_time();
    void decode_command();
    void clock_bit(bool sio);
    void commit_write();
    Civil now() const;
    Civil host_now() const;
    void set_offset_from(const Civil& civil);
    void seed_boot_time();
    void reset_clock();
    std::uint8_t bit_pos() const { return command_msb_first ? bit_index : 7 - bit_index; }
    void advance_byte(bool commit);

    // 42-byte record inside the bus payload. A short record, or one whose
    // state or bit index is out of range, clears the reader's ok flag and
    // changes nothing.
    void serialize(halvex::debug::SnapshotWriter& w) const;
    void deserialize(halvex::debug::SnapshotReader& r);

    // Linear seconds: seconds since 1970-01-01 00:00:00 in the proleptic
    // Gregorian calendar, with no time zone.
    static std::int64_t linear_seconds(const Civil& civil);
    static Civil civil_from_seconds(std::int64_t seconds);

private:
    std::int64_t base_seconds() const;
    std::int64_t host_seconds() const;
    std::int64_t monotonic_seconds() const;
    std::uint8_t hour_byte(std::uint8_t hour) const;
    std::uint8_t hour_from_byte(std::uint8_t h) const;
};

}  // namespace gba
