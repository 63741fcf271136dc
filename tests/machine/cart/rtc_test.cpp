/*
 * Tests a serial clock chip behind the cartridge's GPIO pins, mostly by toggling those pins
 * through a GpioPort and comparing the BCD bytes that come back. RtcFixture is the bus driver:
 * begin() raises CS, a command byte selects a register, data bytes follow and end() drops CS.
 * configure() seeds the chip from the wall time of FakeClock; from then on it counts monotonic
 * seconds plus an offset that clock writes change. Some tests bypass the pins to reach decoding,
 * saved records or the calendar arithmetic directly.
 */
#include "machine/cart/rtc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/snapshot.h"
#include "machine/cart/gpio.h"
#include "platform/host_clock.h"
#include "support/scoped_env.h"

namespace {

using gba::GbaRtc;

// The two times are independent: advance() moves only the monotonic one, so a test can tell which
// source a result came from.
class FakeClock final : public halvex::platform::HostClock {
public:
    halvex::platform::LocalDateTime local{2024, 5, 17, 5, 13, 5, 9};  // Friday 13:05:09
    std::int64_t mono_ns = 5'000'000'000;

    halvex::platform::LocalDateTime local_now() const override { return local; }
    std::int64_t monotonic_ns() const override { return mono_ns; }
    void advance(std::int64_t seconds) { mono_ns += seconds * 1'000'000'000; }
};

constexpr std::uint8_t kSck = 1, kSio = 2, kCs = 4;

std::vector<std::uint8_t> rtc_rom() {
    std::vector<std::uint8_t> rom(0x2000, 0);
    std::memcpy(rom.data() + 0x1235, "SIIRTC_V001", 11);  // any byte offset
    return rom;
}

// Drives the chip's three pins the way the game's library does.
class RtcFixture : public ::testing::Test {
protected:
    void SetUp() override { make(); }

    // Tests call this again for a fresh chip, because the trace switch is read at construction and
    // the wall time when seeding. host_clock has to be set before configure(), which reads it for
    // the baseline.
    void make() {
        rtc = std::make_unique<GbaRtc>();
        rtc->host_clock = &clock;
        const auto rom = rtc_rom();
        rtc->configure(rom.data(), rom.size());
        ASSERT_TRUE(rtc->active);
        // Replacing the port drops its link to the chip destroyed above before the new one is
        // attached.
        port = gba::GpioPort{};
        port.attach(rtc.get());
        // receive_bit() depends on this, since the data register returns pin levels only while
        // reading is enabled.
        port.write(gba::GpioPort::kReadEnable, 1);
        port.write(gba::GpioPort::kDirection, kSck | kSio | kCs);
    }

    void pins(std::uint8_t v) { port.write(gba::GpioPort::kData, v); }

    // The direction is restored first because a preceding read left SIO as an input. CS then rises
    // while SCK is already high, so selecting the chip adds no clock edge.
    void begin() {
        port.write(gba::GpioPort::kDirection, kSck | kSio | kCs);
        pins(kSck);
        pins(kSck | kCs);
    }
    void end() { pins(kSck); }

    // SIO is set while SCK is low and held through the rising edge, so the bit is settled when it
    // is clocked in.
    void send_bit(bool b) {
        const std::uint8_t sio = b ? kSio : 0;
        pins(kCs | sio);
        pins(kCs | sio | kSck);
    }
    void send_byte(std::uint8_t v, bool msb_first) {
        for (int i = 0; i < 8; ++i) send_bit((v >> (msb_first ? 7 - i : i)) & 1);
    }
    // Takes one full clock and samples after SCK has risen. SIO is bit 1 of the data register,
    // hence the shift.
    bool receive_bit() {
        pins(kCs);
        pins(kCs | kSck);
        return (port.read(gba::GpioPort::kData) >> 1) & 1;
    }
    std::uint8_t receive_byte(bool msb_first) {
        std::uint8_t v = 0;
        for (int i = 0; i < 8; ++i)
            if (receive_bit()) v |= static_cast<std::uint8_t>(1u << (msb_first ? 7 - i : i));
        return v;
    }

    // A command sent most significant bit first; data then travels LSB first.
    std::vector<std::uint8_t> read_reg(std::uint8_t cmd, std::size_t n) {
        begin();
        send_byte(cmd, true);
        port.write(gba::GpioPort::kDirection, kSck | kCs);  // SIO becomes an input
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < n; ++i) out.push_back(receive_byte(false));
        end();
        return out;
    }
    void write_reg(std::uint8_t cmd, const std::vector<std::uint8_t>& data) {
        begin();
        send_byte(cmd, true);
        for (std::uint8_t b : data) send_byte(b, false);
        end();
    }
    // 0x65 splits into 0110, register 010 and the read bit 1. 0x64 is the matching write, and 0x66
    // and 0x67 address register 3, the time alone.
    std::vector<std::uint8_t> datetime() { return read_reg(0x65, 7); }
    // Bit 6 of the control register selects 24-hour mode; a fresh chip has it clear.
    void set_24h(bool on) { write_reg(0x62, {static_cast<std::uint8_t>(on ? 0x40 : 0x00)}); }

    // Declared here so that they are in place before SetUp() builds the chip, which keeps
    // variables from the surrounding shell out of the tests. clock precedes rtc and therefore
    // outlives it.
    ScopedEnv epoch_env{"VANTRY_RTC_EPOCH", nullptr};
    ScopedEnv off_env{"VANTRY_RTC_OFF", nullptr};
    ScopedEnv trace_env{"VANTRY_TRACE_RTC", nullptr};
    FakeClock clock;
    std::unique_ptr<GbaRtc> rtc;
    gba::GpioPort port;
};

using Bytes = std::vector<std::uint8_t>;

TEST(Rtc, InactiveWithoutLibraryStringOrWhenSwitchedOff) {
    ScopedEnv off("VANTRY_RTC_OFF", nullptr);
    FakeClock clock;
    GbaRtc rtc;
    rtc.host_clock = &clock;
    std::vector<std::uint8_t> rom(0x1000, 0);
    // Seven characters without the V are not enough. The sizes 0x1235 + 7 and + 8 below show that
    // all of SIIRTC_V must lie inside the given size.
    std::memcpy(rom.data() + 0x10, "SIIRTC_", 7);
    rtc.configure(rom.data(), rom.size());
    EXPECT_FALSE(rtc.active);
    EXPECT_FALSE(rtc.baseline_set);
    const auto good = rtc_rom();
    rtc.configure(good.data(), 0x1235 + 7);  // string cut by the size
    EXPECT_FALSE(rtc.active);
    rtc.configure(good.data(), 0x1235 + 8);
    EXPECT_TRUE(rtc.active);

    ScopedEnv now_off("VANTRY_RTC_OFF", "");
    GbaRtc off_rtc;
    off_rtc.host_clock = &clock;
    off_rtc.configure(good.data(), good.size());
    EXPECT_FALSE(off_rtc.active);
}

TEST_F(RtcFixture, TwelveAndTwentyFourHourReads) {
    // 12-hour mode (control 0): 13:05:09 shows as 1 PM.
    EXPECT_EQ(datetime(), (Bytes{0x24, 0x05, 0x17, 5, 0x81, 0x05, 0x09}));
    // Until here bit 7 of the hour marked PM, so 13 read as 0x80 | 0x01 = 0x81. In 24-hour mode it
    // is plain BCD.
    set_24h(true);
    EXPECT_EQ(datetime(), (Bytes{0x24, 0x05, 0x17, 5, 0x13, 0x05, 0x09}));
    EXPECT_EQ(read_reg(0x67, 3), (Bytes{0x13, 0x05, 0x09}));
    EXPECT_EQ(read_reg(0x63, 1), (Bytes{0x40}));
}

TEST_F(RtcFixture, TwelveHourMidnightAndNoon) {
    struct Case {
        int hour;
        std::uint8_t byte12;
        std::uint8_t byte24;
    };
    // Hours 0 and 12 both show as 12 and differ only in the PM bit: 0x12 against 0x80 | 0x12 =
    // 0x92.
    for (const Case& c :
         {Case{0, 0x12, 0x00}, Case{12, 0x92, 0x12}, Case{11, 0x11, 0x11}, Case{23, 0x91, 0x23}}) {
        clock.local.hour = c.hour;
        make();  // a fresh clock seeded at that hour
        EXPECT_EQ(read_reg(0x67, 3)[0], c.byte12) << c.hour;
        set_24h(true);
        EXPECT_EQ(read_reg(0x67, 3)[0], c.byte24) << c.hour;
    }
}

TEST_F(RtcFixture, CommandBitOrders) {
    const Bytes expect = {0x24, 0x05, 0x17, 5, 0x13, 0x05, 0x09};
    ScopedEnv trace("VANTRY_TRACE_RTC", "1");
    make();  // trace is read at construction
    // Runs before the capture starts, which keeps its trace line out of the log.
    set_24h(true);

    ::testing::internal::CaptureStderr();
    begin();
    send_byte(0x65, true);  // MSB first: data LSB first
    EXPECT_TRUE(rtc->command_msb_first);
    port.write(gba::GpioPort::kDirection, kSck | kCs);
    Bytes msb;
    for (int i = 0; i < 7; ++i) msb.push_back(receive_byte(false));
    end();

    begin();
    send_byte(0x65, false);  // LSB first, received as 0xA6: data MSB first
    EXPECT_FALSE(rtc->command_msb_first);
    port.write(gba::GpioPort::kDirection, kSck | kCs);
    Bytes lsb;
    for (int i = 0; i < 7; ++i) lsb.push_back(receive_byte(true));
    end();
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(msb, expect);
    EXPECT_EQ(lsb, expect);
    EXPECT_NE(log.find("rtc: cmd reg=2 read len=7 msb\n"), std::string::npos) << log;
    EXPECT_NE(log.find("rtc: cmd reg=2 read len=7 lsb\n"), std::string::npos) << log;

    // Clocks beyond the register's length change nothing.
    begin();
    send_byte(0x67, true);
    port.write(gba::GpioPort::kDirection, kSck | kCs);
    // The time register has 3 bytes, or 24 bits, so the last 16 clocks must leave byte_index at 3.
    for (int i = 0; i < 40; ++i) receive_bit();
    EXPECT_EQ(rtc->byte_index, 3u);
    end();
}

TEST(Rtc, PinnedEpochNeverAdvances) {
    ScopedEnv epoch("VANTRY_RTC_EPOCH", "0");
    FakeClock clock;
    GbaRtc rtc;
    rtc.host_clock = &clock;
    ASSERT_TRUE(rtc.epoch_pinned);
    const auto rom = rtc_rom();
    rtc.configure(rom.data(), rom.size());
    rtc.decode_command();  // command 0 = reset: 12-hour mode
    rtc.command = 0x65;
    // Decoding fills buffer with the whole reply at once, without any pin activity. Epoch 0 is
    // Thursday 1970-01-01 00:00, and midnight reads 0x12 in 12-hour mode.
    rtc.decode_command();
    EXPECT_EQ(Bytes(rtc.buffer, rtc.buffer + 7), (Bytes{0x70, 0x01, 0x01, 4, 0x12, 0x00, 0x00}));
    clock.advance(3600);
    rtc.command = 0x65;
    rtc.decode_command();
    EXPECT_EQ(Bytes(rtc.buffer, rtc.buffer + 7), (Bytes{0x70, 0x01, 0x01, 4, 0x12, 0x00, 0x00}));
    EXPECT_EQ(rtc.host_now().year, 1970);
}

TEST(Rtc, EpochParsing) {
    struct Case {
        const char* value;
        bool pinned;
        std::int64_t epoch;
    };
    // Parsing is decimal and stops at the first character that does not fit. So 0x10 gives 0 but
    // still pins the clock, while x1 has no leading digit and pins nothing.
    for (const Case& c : {Case{"86400", true, 86400}, Case{"-5 days", true, -5}, Case{"x1", false, 0},
                          Case{"", false, 0}, Case{"0x10", true, 0}}) {
        ScopedEnv epoch("VANTRY_RTC_EPOCH", c.value);
        GbaRtc rtc;
        EXPECT_EQ(rtc.epoch_pinned, c.pinned) << c.value;
        EXPECT_EQ(rtc.epoch, c.epoch) << c.value;
    }
}

TEST_F(RtcFixture, ClockKeepsCountingFromMonotonicTime) {
    set_24h(true);
    // 13:05:09 plus 65 seconds is 13:06:14.
    clock.advance(65);
    clock.local.second = 0;  // the wall clock is read only when seeding
    EXPECT_EQ(read_reg(0x67, 3), (Bytes{0x13, 0x06, 0x14}));
}

TEST_F(RtcFixture, WritingDateAndTimeClampsFields) {
    set_24h(true);
    // 2031, month 0 -> January, day 0x45 -> 31, 22:75:30 -> 22:59:30.
    write_reg(0x64, {0x31, 0x00, 0x45, 0x06, 0x22, 0x75, 0x30});
    // The weekday written was 6, but the chip reports 5, worked out from the date.
    EXPECT_EQ(datetime(), (Bytes{0x31, 0x01, 0x31, 5, 0x22, 0x59, 0x30}));  // 2031-01-31 was a Friday
    const GbaRtc::Civil c = rtc->now();
    EXPECT_EQ(c.year, 2031);
    clock.advance(31);
    EXPECT_EQ(datetime(), (Bytes{0x31, 0x01, 0x31, 5, 0x23, 0x00, 0x01}));

    // Month above 12 -> December; seconds above 59 -> 59.
    write_reg(0x64, {0x99, 0x13, 0x01, 0x00, 0x00, 0x00, 0x99});
    EXPECT_EQ(datetime(), (Bytes{0x99, 0x12, 0x01, 2, 0x00, 0x00, 0x59}));
}

// In 12-hour writes 12 counts as 0 and the PM bit adds 12: 0x12 gives 0, 0x92 gives 12 and 0x87
// gives 7 + 12 = 19.
TEST_F(RtcFixture, TwelveHourWritesUsePmBit) {
    write_reg(0x64, {0x25, 0x03, 0x04, 0x00, 0x92, 0x00, 0x00});  // 12 PM in 12-hour mode
    EXPECT_EQ(rtc->now().hour, 12);
    write_reg(0x66, {0x12, 0x30, 0x00});  // 12 AM
    EXPECT_EQ(rtc->now().hour, 0);
    write_reg(0x66, {0x87, 0x30, 0x00});  // 7 PM
    EXPECT_EQ(rtc->now().hour, 19);
    set_24h(true);
    write_reg(0x66, {0x3F, 0x00, 0x00});  // (3*10 + 15) limited to 23
    EXPECT_EQ(rtc->now().hour, 23);
}

TEST_F(RtcFixture, WritingTimeKeepsTheDate) {
    set_24h(true);
    // The date comes from the running clock. The offset is written time minus running time, here
    // 08:15:00 - 13:05:09 = -17409 seconds, so it can be negative.
    write_reg(0x66, {0x08, 0x15, 0x00});
    EXPECT_EQ(datetime(), (Bytes{0x24, 0x05, 0x17, 5, 0x08, 0x15, 0x00}));
}

TEST_F(RtcFixture, ResetCommandClearsControlAndOffset) {
    // Both commands address register 0, and the read bit makes no difference. No data follows, so
    // the command byte alone performs the reset.
    for (std::uint8_t cmd : {0x60, 0x61}) {
        set_24h(true);
        write_reg(0x64, {0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x10});
        // Without a non-zero offset at this point, the later check for 0 would prove nothing.
        ASSERT_NE(rtc->offset, 0);
        begin();
        send_byte(cmd, true);
        end();
        EXPECT_EQ(rtc->control, 0);
        EXPECT_EQ(rtc->offset, 0);
        EXPECT_EQ(datetime(), (Bytes{0x24, 0x05, 0x17, 5, 0x81, 0x05, 0x09}));
    }
}

TEST_F(RtcFixture, DroppingCsMidWriteLeavesClockUnchanged) {
    set_24h(true);
    begin();
    send_byte(0x64, true);
    // Six of the seven bytes go out whole. A register write takes effect only when complete, so
    // dropping CS discards them all.
    for (std::uint8_t b : {0x10, 0x10, 0x10, 0x00, 0x10, 0x10}) send_byte(b, false);
    send_bit(true);  // one bit of the last byte
    end();
    EXPECT_EQ(rtc->state, 0);
    EXPECT_EQ(rtc->offset, 0);
    // Further clocks while CS is low are ignored.
    for (int i = 0; i < 8; ++i) {
        pins(kSio);
        pins(kSio | kSck);
    }
    EXPECT_EQ(datetime(), (Bytes{0x24, 0x05, 0x17, 5, 0x13, 0x05, 0x09}));
}

TEST_F(RtcFixture, TraceLineOnClockSet) {
    ScopedEnv trace("VANTRY_TRACE_RTC", "");
    make();
    set_24h(true);
    ::testing::internal::CaptureStderr();
    write_reg(0x66, {0x14, 0x05, 0x09});  // one hour later
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("rtc: clock set to 2024-05-17 14:05:09 (offset 3600 s)\n"), std::string::npos) << log;
}

std::vector<std::uint8_t> record(const GbaRtc& rtc) {
    halvex::debug::SnapshotWriter w;
    rtc.serialize(w);
    return w.take();
}

TEST_F(RtcFixture, SnapshotRestoresASetClock) {
    set_24h(true);
    write_reg(0x64, {0x05, 0x11, 0x20, 0x00, 0x07, 0x30, 0x00});  // 2005-11-20 07:30:00
    const auto saved = record(*rtc);
    ASSERT_EQ(saved.size(), GbaRtc::kRecordSize);

    // Neither these 1000 seconds nor the new wall date may show up in the restored time.
    clock.advance(1000);
    clock.local = {2030, 1, 1, 2, 0, 0, 0};
    make();  // a new session on another day
    halvex::debug::SnapshotReader r(saved);
    rtc->deserialize(r);
    ASSERT_TRUE(r.ok());
    // Loading turns the set time into the new baseline, so no offset remains and counting resumes
    // from the current monotonic time.
    EXPECT_EQ(rtc->offset, 0);
    EXPECT_EQ(datetime(), (Bytes{0x05, 0x11, 0x20, 0, 0x07, 0x30, 0x00}));
    clock.advance(90);
    EXPECT_EQ(datetime(), (Bytes{0x05, 0x11, 0x20, 0, 0x07, 0x31, 0x30}));
    EXPECT_EQ(record(*rtc).size(), saved.size());
}

TEST_F(RtcFixture, SnapshotWithoutBaselineShowsHostTime) {
    auto saved = record(*rtc);
    // 41 is a byte position in the record, so this index has to follow any change of layout, as do
    // those in the next test.
    saved[41] = 0;  // baseline_set
    halvex::debug::SnapshotReader r(saved);
    rtc->deserialize(r);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(rtc->baseline_set);
    // Without a baseline now() reads the wall clock, so a change made after loading is visible.
    clock.local.minute = 45;
    EXPECT_EQ(rtc->now().minute, 45);
}

TEST_F(RtcFixture, SnapshotLimitsTransferIndices) {
    auto saved = record(*rtc);
    saved[4] = 2;                                  // state: sending
    // Both 8-byte fields become all ones. Loading limits them to 7, the length of the longest
    // register, because byte_index selects a byte of buffer.
    for (int i = 7; i < 23; ++i) saved[i] = 0xFF;  // byte_index and length
    halvex::debug::SnapshotReader r(saved);
    rtc->deserialize(r);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(rtc->byte_index, 7u);
    EXPECT_EQ(rtc->length, 7u);
    // These clocks would send two more bytes if the index could pass the length.
    for (int i = 0; i < 16; ++i) rtc->clock_bit(true);  // nothing past the buffer
    EXPECT_EQ(rtc->byte_index, 7u);
}

TEST(Rtc, CivilConversions) {
    struct Case {
        std::int64_t seconds;
        GbaRtc::Civil civil;
    };
    // -1 needs division that rounds down, or it would land in 1970. 2000 is a leap year as a
    // multiple of 400, and 2100 is not. The last two cases are the first second of year 1 and the
    // last of year 9999.
    const Case cases[] = {
        {0, {1970, 1, 1, 4, 0, 0, 0}},          {-1, {1969, 12, 31, 3, 23, 59, 59}},
        {951782400, {2000, 2, 29, 2, 0, 0, 0}}, {4107542399, {2100, 2, 28, 0, 23, 59, 59}},
        {-62135596800, {1, 1, 1, 1, 0, 0, 0}},  {253402300799, {9999, 12, 31, 5, 23, 59, 59}},
    };
    for (const Case& c : cases) {
        const GbaRtc::Civil got = GbaRtc::civil_from_seconds(c.seconds);
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(got.year, c.civil.year);
        EXPECT_EQ(got.month, c.civil.month);
        EXPECT_EQ(got.day, c.civil.day);
        EXPECT_EQ(got.weekday, c.civil.weekday);
        EXPECT_EQ(got.hour, c.civil.hour);
        EXPECT_EQ(got.minute, c.civil.minute);
        EXPECT_EQ(got.second, c.civil.second);
        EXPECT_EQ(GbaRtc::linear_seconds(c.civil), c.seconds);
    }
    // A day beyond the month's length runs into the next month.
    EXPECT_EQ(GbaRtc::linear_seconds({2001, 2, 30, 0, 0, 0, 0}),
              GbaRtc::linear_seconds({2001, 3, 2, 0, 0, 0, 0}));
}

}  // namespace
