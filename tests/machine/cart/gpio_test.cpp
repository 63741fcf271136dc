/*
 * Checks the four-pin cartridge GPIO port and two devices that sit on it, a gyro and a solar
 * sensor. The port tests use a scripted device to show how data writes reach the active devices,
 * how the levels they drive are latched, and how the direction mask picks between written data and
 * device on a read. The sensor tests drive the devices through port writes and reads, or call them
 * directly where one internal step matters. Environment variables can override both sensors, so
 * each ScopedEnv is created before the device it affects.
 */
#include "machine/cart/gpio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/cart/gyro.h"
#include "machine/cart/solar_sensor.h"
#include "support/scoped_env.h"

namespace {

using gba::GpioPort;

// A device that records writes and drives fixed levels.
class FakeDevice final : public gba::GpioDevice {
public:
    bool active = true;
    // -1 leaves the pin undriven; 0 or 1 is the level put on it.
    int levels[4] = {-1, -1, -1, -1};
    std::vector<std::uint8_t> writes;

    bool gpio_active() const override { return active; }
    void gpio_write(std::uint8_t pins) override { writes.push_back(pins); }
    int gpio_drive(std::uint8_t pin) const override { return levels[pin]; }
};

TEST(GpioPort, AttachIgnoresNullDuplicatesAndAFifth) {
    GpioPort port;
    FakeDevice d[5];
    port.attach(nullptr);
    port.attach(&d[0]);
    port.attach(&d[0]);
    // d[4] is the fifth distinct device. The null and the second d[0] take no slot, so d[0] to
    // d[3] fill slots 0 to 3 and d[4] is dropped.
    for (int i = 1; i < 5; ++i) port.attach(&d[i]);
    EXPECT_EQ(port.count, 4);
    EXPECT_EQ(port.devices[3], &d[3]);

    for (auto& dev : d) dev.active = false;
    EXPECT_FALSE(port.active());
    d[2].active = true;
    EXPECT_TRUE(port.active());
}

TEST(GpioPort, PinRoutingAndDirection) {
    GpioPort port;
    FakeDevice rtc_like;  // drives pin 1 high, nothing else
    rtc_like.levels[1] = 1;
    port.attach(&rtc_like);

    port.write(GpioPort::kData, 0xF5);
    ASSERT_EQ(rtc_like.writes.size(), 1u);
    EXPECT_EQ(rtc_like.writes[0], 0x5);        // only bits 0-3 reach the devices
    EXPECT_EQ(port.read(GpioPort::kData), 0);  // reads disabled
    port.write(GpioPort::kReadEnable, 1);
    EXPECT_EQ(port.read(GpioPort::kReadEnable), 1);
    // All inputs: pin 1 is driven by the device, the others read 0.
    EXPECT_EQ(port.read(GpioPort::kData), 0x2);

    // Pin 1 turns from input to output, so it now reads the written data bit, 0, instead of the
    // device's 1.
    port.write(GpioPort::kDirection, 0x7);  // pins 0-2 outputs
    EXPECT_EQ(port.read(GpioPort::kDirection), 0x7);
    EXPECT_EQ(port.read(GpioPort::kData), 0x5);  // data bits for pins 0-2, 0 for pin 3
    EXPECT_EQ(port.read_data(), 0x5);
    // Odd offsets and the one beyond the registers read 0 even while reads are enabled.
    for (std::uint32_t off : {0xC5u, 0xC7u, 0xC9u, 0xCAu}) EXPECT_EQ(port.read(off), 0) << off;

    // The enable bit gates read() only; read_data() still returns the pins.
    port.write(GpioPort::kReadEnable, 0);
    EXPECT_EQ(port.read(GpioPort::kDirection), 0);
    EXPECT_EQ(port.read_data(), 0x5);
}

TEST(GpioPort, DrivenIsLatchedOnDataAndDirectionWritesOnly) {
    GpioPort port;
    FakeDevice first, second;
    first.levels[3] = 1;
    second.levels[3] = 0;  // asked second: loses
    second.levels[0] = 1;
    port.attach(&first);
    port.attach(&second);
    // With all pins as inputs, pin 3 takes the 1 of the first device and pin 0 falls through to
    // the second, since the first answers -1 there: 0x8 | 0x1 = 0x9.
    port.write(GpioPort::kDirection, 0);
    EXPECT_EQ(port.driven, 0x9);

    first.levels[3] = 0;
    port.write(GpioPort::kReadEnable, 1);  // does not re-latch
    EXPECT_EQ(port.driven, 0x9);
    port.write(GpioPort::kDirection, 0x1);  // pin 0 is an output now
    EXPECT_EQ(port.driven, 0x0);

    first.active = false;  // inactive devices neither drive nor see writes
    second.levels[3] = 1;
    port.write(GpioPort::kData, 0);
    EXPECT_EQ(first.writes.size(), 0u);
    // One write, although direction and read-enable were written before: only data writes are
    // forwarded to devices.
    EXPECT_EQ(second.writes.size(), 1u);
    EXPECT_EQ(port.driven, 0x8);
}

// --- Gyro ---

std::vector<std::uint8_t> rom_with_code(const char* code) {
    // The four-character game code sits at 0xAC in the cartridge header; the copy leaves out the
    // string's terminator.
    std::vector<std::uint8_t> rom(0x100, 0);
    std::memcpy(rom.data() + 0xAC, code, 4);
    return rom;
}

// Conversion on pin 0, then 15 falling edges of pin 1, reading pin 2 each time.
std::uint16_t shift_out(GpioPort& port) {
    port.write(GpioPort::kData, 0x1);
    // The top bit is on pin 2 straight after the conversion, before any clock, so this read plus
    // 15 clocked ones make 16 bits.
    std::uint16_t v = (port.read_data() >> 2) & 1;
    for (int i = 0; i < 15; ++i) {
        port.write(GpioPort::kData, 0x2);
        port.write(GpioPort::kData, 0x0);
        v = static_cast<std::uint16_t>(v << 1 | ((port.read_data() >> 2) & 1));
    }
    return v;
}

TEST(Gyro, ActivationByGameCode) {
    ScopedEnv env("HALVEX_GYRO_TEST", nullptr);
    for (const char* code : {"RZWJ", "RZWE", "RZWP"}) {
        gba::GbaGyro g;
        const auto rom = rom_with_code(code);
        g.configure(rom.data(), rom.size());
        EXPECT_TRUE(g.active) << code;
    }
    gba::GbaGyro g;
    auto rom = rom_with_code("RZWE");
    g.configure(rom.data(), rom.size());
    // The code ends at 0xAC + 4 = 176, so 175 bytes are one too few. The gyro was active before
    // this call, which shows that configuring again also switches it off.
    g.configure(rom.data(), 175);
    EXPECT_FALSE(g.active);
    rom = rom_with_code("BKZP");
    g.configure(rom.data(), rom.size());
    EXPECT_FALSE(g.active);
    g.configure(nullptr, 0x1000);
    EXPECT_FALSE(g.active);
}

TEST(Gyro, SampleShiftsOutMsbFirst) {
    ScopedEnv env("HALVEX_GYRO_TEST", nullptr);
    gba::GbaGyro g;
    const auto rom = rom_with_code("RZWE");
    g.configure(rom.data(), rom.size());
    GpioPort port;
    port.attach(&g);
    port.write(GpioPort::kDirection, 0x3);  // pins 0, 1 out; pin 2 in
    // 0x0700 is 1792, the sample at rest; the offset is added to it, so 100 gives 1892.
    EXPECT_EQ(shift_out(port), 0x0700);
    g.set_sample_offset(100);
    EXPECT_EQ(shift_out(port), 1892);
    EXPECT_EQ(g.gpio_drive(1), -1);
}

TEST(Gyro, TestModeFromEnvironment) {
    struct Case {
        const char* value;
        std::int32_t offset;
        bool sweep;
    };
    // Offsets are limited so that 1792 + offset stays within 12 bits: 4095 - 1792 = 2303 at the
    // top and -1792 at the bottom. Hex and octal prefixes are honoured, and text that is no number
    // gives 0.
    const Case cases[] = {{"3000", 2303, false}, {"-5000", -1792, false}, {"0x10", 16, false},
                          {"010", 8, false},     {"abc", 0, false},       {"sweep", 0, true}};
    const auto rom = rom_with_code("RZWP");
    for (const Case& c : cases) {
        ScopedEnv env("HALVEX_GYRO_TEST", c.value);
        gba::GbaGyro g;
        g.configure(rom.data(), rom.size());
        EXPECT_EQ(g.sample_offset, c.offset) << c.value;
        EXPECT_EQ(g.sweep, c.sweep) << c.value;
    }
    ScopedEnv env("HALVEX_GYRO_TEST", "3000");
    gba::GbaGyro g;
    g.configure(rom.data(), rom.size());
    g.capture_sample();
    EXPECT_EQ(g.shift, 4095);
    g.set_sample_offset(-5000);
    g.capture_sample();
    EXPECT_EQ(g.shift, 0);
}

TEST(Gyro, SweepRunsUpAndDown) {
    ScopedEnv env("HALVEX_GYRO_TEST", "sweep");
    const auto rom = rom_with_code("RZWJ");
    gba::GbaGyro g;
    g.configure(rom.data(), rom.size());
    std::vector<std::uint16_t> samples;
    for (int i = 0; i < 240; ++i) {
        g.capture_sample();
        samples.push_back(g.shift);
    }
    EXPECT_EQ(samples[0], 512);
    // The ramp takes 120 samples each way and gives each end value twice in a row where it turns,
    // so one period is 240 samples.
    EXPECT_EQ(samples[119], 3072);
    EXPECT_EQ(samples[120], 3072);
    EXPECT_EQ(samples[239], 512);
    // Two writes with pin 0 high take two samples.
    g.gpio_write(1);
    // Pin 0 is not lowered in between, so its level starts a conversion, not its edge: 240 + 2 =
    // 242.
    g.gpio_write(1);
    EXPECT_EQ(g.sweep_count, 242u);
}

// --- Solar sensor ---

TEST(SolarSensor, PinnedLevelCountsToThreshold) {
    ScopedEnv off("VANTRY_SOLAR_OFF", nullptr);
    ScopedEnv fixed("VANTRY_SOLAR_FIXED", "200");
    gba::GbaSolarSensor s;
    s.configure(true);
    ASSERT_TRUE(s.active);
    ASSERT_TRUE(s.pinned);
    GpioPort port;
    port.attach(&s);
    port.write(GpioPort::kDirection, 0x7);  // pin 3 in
    port.write(GpioPort::kData, 0x2);       // reset, pin 0 low, selected
    // The threshold is 255 - level, so brighter light needs fewer clocks: 255 - 200 = 55.
    EXPECT_EQ(s.threshold, 55);
    for (int edge = 1; edge <= 55; ++edge) {
        port.write(GpioPort::kData, 0x1);
        EXPECT_EQ((port.read_data() >> 3) & 1, edge >= 55 ? 1 : 0) << edge;
        // The clock must go low again, because the counter advances on the rising edge of pin 0.
        port.write(GpioPort::kData, 0x0);
    }
    // Deselected: the clock is ignored and pin 3 is not driven.
    port.write(GpioPort::kData, 0x4);
    // Pin 0 rises here with pin 2 high; the counter stays at 55, and although the threshold is
    // reached, pin 3 is released.
    port.write(GpioPort::kData, 0x5);
    EXPECT_EQ(s.counter, 55);
    EXPECT_EQ(s.gpio_drive(3), -1);
    EXPECT_EQ((port.read_data() >> 3) & 1, 0);
}

TEST(SolarSensor, ResetWithClockHighCountsOnce) {
    ScopedEnv fixed("VANTRY_SOLAR_FIXED", nullptr);
    gba::GbaSolarSensor s;
    s.configure(true);
    // Reset and clock rise in the same write. The reset is applied first and the clock edge after
    // it, which leaves 1 and not 0.
    s.gpio_write(0x3);
    EXPECT_EQ(s.counter, 1);
    EXPECT_EQ(s.threshold, 255);  // no level: darkness
    EXPECT_EQ(s.sample_threshold(), -1);
    s.level_source = [](gba::GbaSolarSensor*) { return 10; };
    // The result is the complement of the level: ~0 is -1 and ~10 is -11, whose low bytes are the
    // thresholds 255 and 245.
    EXPECT_EQ(s.sample_threshold(), ~10);
    s.gpio_write(0x2);
    EXPECT_EQ(s.threshold, 245);
}

TEST(SolarSensor, EnvironmentSwitches) {
    struct Case {
        const char* fixed;
        bool pinned;
        std::uint8_t level;
    };
    // Values outside 0 to 255 are ignored, not clamped as the gyro does. "0" still pins the
    // sensor, which differs from having no pinned level.
    const Case cases[] = {{"256", false, 0}, {"abc", false, 0},  {"0x10", true, 16},
                          {"-1", false, 0},  {"255", true, 255}, {"0", true, 0}};
    for (const Case& c : cases) {
        ScopedEnv fixed("VANTRY_SOLAR_FIXED", c.fixed);
        gba::GbaSolarSensor s;
        s.configure(false);  // pinning happens also when the sensor is off
        EXPECT_FALSE(s.active);
        EXPECT_EQ(s.pinned, c.pinned) << c.fixed;
        EXPECT_EQ(s.pinned_level, c.level) << c.fixed;
    }
    ScopedEnv off("VANTRY_SOLAR_OFF", "");
    gba::GbaSolarSensor s;
    s.configure(true);
    EXPECT_FALSE(s.active);
}

}  // namespace
