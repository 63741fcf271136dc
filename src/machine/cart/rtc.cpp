/*
 * Emulates the serial clock chip bit by bit. gpio_write() follows chip select and the serial clock
 * and hands each rising edge to clock_bit(), which gathers a command byte, then sends or receives
 * the bytes of one register through buffer. The time is never stored as a date: it is a baseline
 * in seconds, plus elapsed monotonic time, plus an offset that game writes change. configure()
 * seeds the baseline when the game uses the clock library, and snapshots fold all three parts into
 * one number.
 */
#include "machine/cart/rtc.h"

#include <cstdio>
#include <cstring>

#include "common/snapshot.h"
#include "platform/env_catalogue.h"
#include "platform/host_clock.h"

namespace gba {
namespace {

enum State : std::int32_t { kIdle = 0, kCommand = 1, kSending = 2, kReceiving = 3 };

enum Register : std::uint8_t { kRegReset = 0, kRegControl = 1, kRegDateTime = 2, kRegTime = 3 };

constexpr std::uint8_t kControl24Hour = 0x40;
constexpr std::uint8_t kControlPowerFail = 0x80;
constexpr char kLibraryString[] = "SIIRTC_V";
constexpr std::uint64_t kLibraryStringLen = sizeof(kLibraryString) - 1;

// Clock values from a damaged snapshot or an extreme epoch must not overflow:
// sums of seconds wrap instead.
std::int64_t wrap_add(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t wrap_sub(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// Keeps the last two decimal digits: 59 becomes 0x59 and 123 becomes 0x23.
std::uint8_t to_bcd(unsigned v) {
    return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10));
}

// Invalid digits are taken arithmetically, as the chip's counters would.
unsigned from_bcd(std::uint8_t b) {
    // 0x1F gives 1 * 10 + 15 = 25, and the largest result is 165 from 0xFF. Callers therefore
    // clamp fields that have a smaller range.
    return (b >> 4) * 10u + (b & 0xFu);
}

std::uint8_t clamp_u8(unsigned v, unsigned lo, unsigned hi) {
    return static_cast<std::uint8_t>(v < lo ? lo : (v > hi ? hi : v));
}

std::uint8_t reverse_bits(std::uint8_t v) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>(r << 1 | ((v >> i) & 1));
    return r;
}

// Looks at every byte position, with no alignment needed. Jumping from one 'S' to the next avoids
// comparing the full string everywhere.
bool contains_library_string(const std::uint8_t* rom, std::uint64_t size) {
    for (std::uint64_t i = 0; i + kLibraryStringLen <= size; ++i) {
        const void* hit =
            std::memchr(rom + i, 'S', static_cast<std::size_t>(size - kLibraryStringLen + 1 - i));
        if (hit == nullptr) return false;
        i = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - rom);
        if (std::memcmp(rom + i, kLibraryString, kLibraryStringLen) == 0) return true;
    }
    return false;
}

}  // namespace

GbaRtc::GbaRtc() : host_clock(&halvex::platform::system_host_clock()) {
    using halvex::platform::Env;
    if (const auto v = halvex::platform::env_signed(Env::kRtcEpoch)) {
        epoch_pinned = true;
        epoch = *v;
    }
    trace = halvex::platform::env_set(Env::kTraceRtc);
}

void GbaRtc::configure(const std::uint8_t* rom, std::uint64_t size) {
    active = false;
    if (halvex::platform::env_set(halvex::platform::Env::kRtcOff) || rom == nullptr ||
        size < kLibraryStringLen)
        return;
    active = contains_library_string(rom, size);
    // Seeding after the search leaves the baseline unset for games without the library string.
    if (active) seed_boot_time();
}

void GbaRtc::seed_boot_time() {
    // A second configure() must not restart a running clock, so the first baseline stays.
    if (baseline_set) return;
    baseline = epoch_pinned ? epoch : host_seconds();
    // Taken together with the baseline, so elapsed time counts from the same moment.
    baseline_steady = monotonic_seconds();
    offset = 0;
    control &= static_cast<std::uint8_t>(~kControlPowerFail);
    baseline_set = true;
}

std::int64_t GbaRtc::monotonic_seconds() const {
    return host_clock->monotonic_ns() / 1000000000;
}

std::int64_t GbaRtc::host_seconds() const {
    // Local date and time are turned into seconds as they read, without a time zone. Once the
    // baseline is set, later changes to the host's wall clock no longer move the game's clock.
    return linear_seconds(host_now());
}

GbaRtc::Civil GbaRtc::host_now() const {
    if (epoch_pinned) return civil_from_seconds(epoch);
    const halvex::platform::LocalDateTime t = host_clock->local_now();
    Civil c;
    c.year = t.year;
    c.month = static_cast<std::uint8_t>(t.month);
    c.day = static_cast<std::uint8_t>(t.day);
    c.weekday = static_cast<std::uint8_t>(t.weekday);
    c.hour = static_cast<std::uint8_t>(t.hour);
    c.minute = static_cast<std::uint8_t>(t.minute);
    c.second = static_cast<std::uint8_t>(t.second);
    return c;
}

std::int64_t GbaRtc::base_seconds() const {
    if (baseline_set) {
        // A pinned epoch never advances.
        const std::int64_t elapsed = epoch_pinned ? 0 : wrap_sub(monotonic_seconds(), baseline_steady);
        return wrap_add(baseline, elapsed);
    }
    // Without a baseline there is nothing to count from, so the host's current time is read on
    // each call.
    return epoch_pinned ? epoch : host_seconds();
}

std::int64_t GbaRtc::current_seconds() const {
    return wrap_add(base_seconds(), offset);
}

GbaRtc::Civil GbaRtc::now() const {
    return civil_from_seconds(current_seconds());
}

void GbaRtc::set_offset_from(const Civil& c) {
    // Stores the distance from the base, so current_seconds() gives the written time now and runs
    // on from it. With a base of 1000 and a written time of 4600 the offset is 3600.
    offset = wrap_sub(linear_seconds(c), base_seconds());
    if (trace) {
        std::fprintf(stderr, "rtc: clock set to %04d-%02u-%02u %02u:%02u:%02u (offset %lld s)\n", c.year,
                     unsigned{c.month}, unsigned{c.day}, unsigned{c.hour}, unsigned{c.minute},
                     unsigned{c.second}, static_cast<long long>(offset));
    }
}

void GbaRtc::reset_clock() {
    // Clearing control also selects 12-hour mode, so later hour bytes change format.
    control = 0;
    offset = 0;
}

std::uint8_t GbaRtc::hour_byte(std::uint8_t hour) const {
    if (control & kControl24Hour) return to_bcd(hour);
    // 12-hour mode: 12 stands for 0, bit 7 marks the afternoon.
    const unsigned h12 = hour % 12;
    const std::uint8_t pm = hour >= 12 ? 0x80 : 0x00;
    return static_cast<std::uint8_t>((h12 == 0 ? 0x12 : to_bcd(h12)) | pm);
}

// Undoes hour_byte() under the current mode. In 12-hour mode 0x83 gives 3 + 12 = 15, 0x12 gives 0
// and 0x92 gives 12. The mask on the tens digit removes the afternoon flag, which 24-hour mode
// ignores.
std::uint8_t GbaRtc::hour_from_byte(std::uint8_t h) const {
    const unsigned t = ((h >> 4) & 3u) * 10u + (h & 0xFu);
    if (control & kControl24Hour) return static_cast<std::uint8_t>(t > 23 ? 23 : t);
    return static_cast<std::uint8_t>(t % 12 + ((h & 0x80) ? 12 : 0));
}

void GbaRtc::load_datetime() {
    // One reading fills the whole buffer when the command is decoded, so a second that passes
    // during the transfer cannot mix two times.
    const Civil c = now();
    // The second remainder keeps years before 0 in range: -1 becomes 99.
    buffer[0] = to_bcd(static_cast<unsigned>((c.year % 100 + 100) % 100));
    buffer[1] = to_bcd(c.month);
    buffer[2] = to_bcd(c.day);
    buffer[3] = c.weekday;
    buffer[4] = hour_byte(c.hour);
    buffer[5] = to_bcd(c.minute);
    buffer[6] = to_bcd(c.second);
}

void GbaRtc::load_time() {
    const Civil c = now();
    buffer[0] = hour_byte(c.hour);
    buffer[1] = to_bcd(c.minute);
    buffer[2] = to_bcd(c.second);
}

void GbaRtc::decode_command() {
    // The command's fixed high nibble 0110 tells the bit order it came in.
    command_msb_first = (command >> 4) == 0x6;
    // A byte received as 0xA6 is reversed to 0x65, which means register 2 with the read bit set: a
    // date and time read.
    if (!command_msb_first) command = reverse_bits(command);
    reg = (command >> 1) & 7;
    const bool read = command & 1;
    std::memset(buffer, 0, sizeof buffer);
    bit_index = 0;
    byte_index = 0;
    switch (reg) {
        case kRegReset:
            length = 0;
            // The reset has no data bytes, so it acts as soon as the command is complete,
            // whichever way the read bit stands.
            reset_clock();
            break;
        case kRegControl:
            length = 1;
            if (read) buffer[0] = control;
            break;
        case kRegDateTime:
            length = 7;
            if (read) load_datetime();
            break;
        case kRegTime:
            length = 3;
            if (read) load_time();
            break;
        default:
            // With length 0, clock_bit() ignores further clocks until chip select starts a new
            // command.
            length = 0;
            break;
    }
    state = read ? kSending : kReceiving;
    if (trace) {
        std::fprintf(stderr, "rtc: cmd reg=%u %s len=%zu %s\n", unsigned{reg}, read ? "read" : "write",
                     static_cast<std::size_t>(length), command_msb_first ? "msb" : "lsb");
    }
}

// Moves to the next bit, and after eight bits to the next byte. A write takes effect only once its
// last byte is full, so a transfer cut short changes no clock setting.
void GbaRtc::advance_byte(bool commit) {
    if (++bit_index <= 7) return;
    bit_index = 0;
    ++byte_index;
    if (commit && byte_index == length) commit_write();
}

void GbaRtc::clock_bit(bool sio) {
    switch (state) {
        case kCommand:
            command = static_cast<std::uint8_t>(command << 1 | (sio ? 1 : 0));
            // decode_command() sets bit_index back to 0, so the data phase starts at its first
            // bit.
            if (++bit_index == 8) decode_command();
            break;
        case kSending:
            if (byte_index < length) {
                // bit_pos() runs opposite to the command: one that arrived with 0110 first gets
                // its data from bit 0 upwards, a reversed one from bit 7 downwards. After the last
                // byte out_bit keeps its level.
                out_bit = (buffer[byte_index] >> bit_pos()) & 1;
                advance_byte(false);
            }
            break;
        case kReceiving:
            if (byte_index < length) {
                const std::uint8_t mask = static_cast<std::uint8_t>(1u << bit_pos());
                buffer[byte_index] = static_cast<std::uint8_t>(sio ? (buffer[byte_index] | mask)
                                                                   : (buffer[byte_index] & ~mask));
                advance_byte(true);
            }
            break;
        default:
            break;
    }
}

// Runs once per transfer, since byte_index then equals length and later clocks are ignored.
void GbaRtc::commit_write() {
    switch (reg) {
        case kRegControl:
            control = buffer[0];
            break;
        case kRegDateTime: {
            Civil c;
            // Two digits cover 2000 to 2099 when the BCD is valid: 0x24 means 2024.
            c.year = 2000 + static_cast<std::int32_t>(from_bcd(buffer[0]));
            c.month = clamp_u8(from_bcd(buffer[1]), 1, 12);
            c.day = clamp_u8(from_bcd(buffer[2]), 1, 31);
            // The byte is read in the mode control holds now, so a game must set 12-hour or
            // 24-hour mode before it writes the time.
            c.hour = hour_from_byte(buffer[4]);  // buffer[3], the weekday, follows from the date
            c.minute = clamp_u8(from_bcd(buffer[5]), 0, 59);
            c.second = clamp_u8(from_bcd(buffer[6]), 0, 59);
            set_offset_from(c);
            break;
        }
        case kRegTime: {
            // Starts from the current date so that a time-only write keeps year, month and day.
            Civil c = now();
            c.hour = hour_from_byte(buffer[0]);
            c.minute = clamp_u8(from_bcd(buffer[1]), 0, 59);
            c.second = clamp_u8(from_bcd(buffer[2]), 0, 59);
            set_offset_from(c);
            break;
        }
        // decode_command() gives other registers length 0, so this is reached only when a restored
        // snapshot pairs one with a longer transfer.
        default:
            break;
    }
}

void GbaRtc::gpio_write(std::uint8_t pins) {
    const bool sck = pins & 1;
    const bool sio = (pins >> 1) & 1;
    const bool cs = (pins >> 2) & 1;
    if (cs_level && !cs) state = kIdle;  // an unfinished write is dropped
    // Chip select is handled before the clock, so a write that raises both pins already delivers
    // the first command bit.
    if (!cs_level && cs) {
        state = kCommand;
        command = 0;
        bit_index = 0;
    }
    if (cs && !sck_level && sck) clock_bit(sio);
    // The level is tracked even while chip select is low; otherwise a clock pin that was already
    // high could look like a rising edge at selection.
    sck_level = sck;
    cs_level = cs;
}

void GbaRtc::serialize(halvex::debug::SnapshotWriter& w) const {
    w.boolean(active);
    w.boolean(sck_level);
    w.boolean(cs_level);
    w.u8(out_bit);
    w.u8(static_cast<std::uint8_t>(state));
    w.u8(command);
    w.u8(bit_index);
    w.u64(byte_index);
    w.u64(length);
    w.bytes(buffer, sizeof buffer);
    w.u8(reg);
    w.boolean(command_msb_first);
    w.u8(control);
    // Saves the resulting time, not its parts, because a monotonic reading has no meaning in
    // another run of the host.
    w.u64(static_cast<std::uint64_t>(current_seconds()));
    w.boolean(baseline_set);
}

void GbaRtc::deserialize(halvex::debug::SnapshotReader& r) {
    const bool in_active = r.boolean();
    const bool in_sck = r.boolean();
    const bool in_cs = r.boolean();
    const std::uint8_t in_out_bit = r.u8();
    const std::uint8_t in_state = r.u8();
    const std::uint8_t in_command = r.u8();
    const std::uint8_t in_bit_index = r.u8();
    const std::uint64_t in_byte_index = r.u64();
    const std::uint64_t in_length = r.u64();
    std::uint8_t in_buffer[7];
    r.bytes(in_buffer, sizeof in_buffer);
    const std::uint8_t in_reg = r.u8();
    const bool in_msb_first = r.boolean();
    const std::uint8_t in_control = r.u8();
    const std::int64_t in_clock = static_cast<std::int64_t>(r.u64());
    const bool in_baseline_set = r.boolean();
    if (!r.ok()) return;
    // A bit index of 8 or more would step past the test for a full command byte and shift outside
    // the data byte, so the record is refused before any field is assigned.
    if (in_state > kReceiving || in_bit_index > 7 || in_reg > 7) {
        r.fail();
        return;
    }

    active = in_active;
    sck_level = in_sck;
    cs_level = in_cs;
    out_bit = in_out_bit;
    state = in_state;
    command = in_command;
    bit_index = in_bit_index;
    // Transfers must stay inside the 7-byte buffer.
    byte_index = in_byte_index > 7 ? 7 : in_byte_index;
    length = in_length > 7 ? 7 : in_length;
    std::memcpy(buffer, in_buffer, sizeof buffer);
    reg = in_reg;
    command_msb_first = in_msb_first;
    control = in_control;
    // The clock goes on from the saved value (and stays there with a pinned epoch).
    baseline = in_clock;
    baseline_steady = monotonic_seconds();
    // The saved value already includes the offset; keeping the old one would count it twice.
    offset = 0;
    // If this is false, base_seconds() ignores the restored baseline and uses the host time or the
    // pinned epoch.
    baseline_set = in_baseline_set;
}

}  // namespace gba
