// The "AUD0" save-state payload. One field list serves writing and reading;
// a load is decoded into a copy, validated as a whole and only then applied.
//
// Layout (little-endian): channel 1 image (36 bytes), channel 2 image (28),
// master settings (8), FIFO A and B images (60 each), Direct Sound routing (8),
// SOUNDBIAS, cycles per sample, cycle accumulator, the ring length N and the
// N ring entries, ring indices, samples generated, the event's 16 samples and
// the slots done: 274 + 2N bytes. Channels 3 and 4, the capture and trace
// rings and the shadow mixer are not saved.

#include "common/snapshot.h"

#include <vector>

#include "machine/audio/gba_audio.h"

namespace gba {
namespace {

using halvex::debug::SnapshotReader;
using halvex::debug::SnapshotWriter;

struct PayloadOut {
    SnapshotWriter& w;
    void u8(std::uint8_t v) { w.u8(v); }
    void i8(std::int8_t v) { w.u8(static_cast<std::uint8_t>(v)); }
    void flag(bool v) { w.boolean(v); }
    void u16(std::uint16_t v) { w.u16(v); }
    void i16(std::int16_t v) { w.u16(static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v) { w.u32(v); }
    void u64(std::uint64_t v) { w.u64(v); }
    void pad(int n) {
        for (int i = 0; i < n; ++i) w.u8(0);
    }
    void ring(const std::vector<std::int16_t>& r) {
        w.u32(static_cast<std::uint32_t>(r.size()));
        for (std::int16_t s : r) w.u16(static_cast<std::uint16_t>(s));
    }
};

struct PayloadIn {
    SnapshotReader& r;
    bool ring_ok = false;
    void u8(std::uint8_t& v) { v = r.u8(); }
    void i8(std::int8_t& v) { v = static_cast<std::int8_t>(r.u8()); }
    void flag(bool& v) { v = r.boolean(); }
    void u16(std::uint16_t& v) { v = r.u16(); }
    void i16(std::int16_t& v) { v = static_cast<std::int16_t>(r.u16()); }
    void u32(std::uint32_t& v) { v = r.u32(); }
    void u64(std::uint64_t& v) { v = r.u64(); }
    void pad(int n) {
        for (int i = 0; i < n; ++i) r.u8();
    }
    // The length is checked before anything is sized by it: only the ring
    // this unit writes is accepted.
    void ring(std::vector<std::int16_t>& dst) {
        const std::uint32_t n = r.u32();
        if (!r.ok() || n != GbaAudio::kRingSize || r.remaining() < 2 * std::size_t{n}) {
            r.fail();
            return;
        }
        dst.resize(n);
        for (std::int16_t& s : dst) s = static_cast<std::int16_t>(r.u16());
        ring_ok = true;
    }
};

// Bytes 0-27 of a channel image, shared by channels 1 and 2.
template <class IO, class Ch>
void square_image(IO& io, Ch& c) {
    io.flag(c.active);
    io.u8(c.duty);
    io.u8(c.length);
    io.flag(c.length_enable);
    io.u8(c.env_initial);
    io.flag(c.env_up);
    io.u8(c.env_step);
    io.u8(c.volume);
    io.u16(c.freq);
    io.pad(2);
    io.u32(c.freq_timer);
    io.u8(c.duty_pos);
    io.pad(3);
    io.u32(c.env_timer);
    io.u32(c.length_timer);
}

template <class IO, class Ch>
void sweep_square_image(IO& io, Ch& c) {
    square_image(io, c);
    io.u8(c.sweep_shift);
    io.flag(c.sweep_down);
    io.u8(c.sweep_time);
    io.pad(1);
    io.u32(c.sweep_timer);
}

template <class IO, class Fifo>
void fifo_image(IO& io, Fifo& f) {
    for (auto& w : f.words) io.u32(w);
    io.u8(f.write);
    io.u8(f.read);
    io.u8(f.count);
    io.pad(1);
    io.u32(f.shift_word);
    io.u8(f.bytes_remaining);
    for (auto& s : f.samples) io.i8(s);
    io.pad(3);
}

template <class IO, class State, class Ring>
void transfer(IO& io, State& s, Ring& ring) {
    sweep_square_image(io, s.ch1);
    square_image(io, s.ch2);
    io.flag(s.master_enable);
    io.u8(s.vol_left);
    io.u8(s.vol_right);
    io.flag(s.ch1_left);
    io.flag(s.ch1_right);
    io.flag(s.ch2_left);
    io.flag(s.ch2_right);
    io.u8(s.psg_ratio);
    fifo_image(io, s.fifo_a);
    fifo_image(io, s.fifo_b);
    io.flag(s.a_left);
    io.flag(s.a_right);
    io.flag(s.a_timer);
    io.flag(s.a_full);
    io.flag(s.b_left);
    io.flag(s.b_right);
    io.flag(s.b_timer);
    io.flag(s.b_full);
    io.u16(s.soundbias);
    io.u32(s.cycles_per_sample);
    io.u32(s.cycle_accumulator);
    io.ring(ring);
    io.u64(s.ring_write);
    io.u64(s.ring_read);
    io.u64(s.samples_generated);
    for (auto& e : s.event_samples) io.i16(e);
    io.u32(s.event_done);
}

// Largest values the timers can hold at any resolution: a square period is at
// most 2,048 x 16 cycles; envelope, length and sweep count up to 4,096 x 7,
// 1,024 and 2,048 x 7 samples at 262,144 samples per second.
constexpr std::uint32_t kMaxSquarePeriod = 2048 * 16;
constexpr std::uint32_t kMaxEnvTimer = 4096 * 7;
constexpr std::uint32_t kMaxLengthTimer = 1024;
constexpr std::uint32_t kMaxSweepTimer = 2048 * 7;

bool valid_square(const GbaAudioState::Square& c) {
    return c.duty <= 3 && c.length <= 64 && c.env_initial <= 15 && c.env_step <= 7 && c.volume <= 15 &&
           c.freq <= 0x7FF && c.freq_timer < kMaxSquarePeriod && c.duty_pos <= 7 &&
           c.env_timer < kMaxEnvTimer && c.length_timer < kMaxLengthTimer;
}

bool valid_fifo(const GbaAudioState::DirectFifo& f) {
    return f.write <= 7 && f.read <= 7 && f.count <= 8 && f.bytes_remaining <= 4;
}

bool valid_state(const GbaAudioState& s) {
    const std::uint32_t res = s.soundbias >> 14;
    return valid_square(s.ch1) && s.ch1.sweep_shift <= 7 && s.ch1.sweep_time <= 7 &&
           s.ch1.sweep_timer < kMaxSweepTimer && valid_square(s.ch2) && s.vol_left <= 7 && s.vol_right <= 7 &&
           s.psg_ratio <= 3 && valid_fifo(s.fifo_a) && valid_fifo(s.fifo_b) &&
           s.cycles_per_sample == (512u >> res) && s.cycle_accumulator <= GbaAudio::kEventCycles &&
           s.ring_write < GbaAudio::kRingSize && s.ring_read < GbaAudio::kRingSize &&
           s.event_done <= GbaAudio::kMaxSlots;
}

// Reads a payload over `next`, a copy of the live state, and the output ring;
// false (the reader's ok flag cleared) unless the whole payload is valid.
bool decode(SnapshotReader& r, GbaAudioState& next, std::vector<std::int16_t>& next_ring) {
    PayloadIn in{r};
    transfer(in, next, next_ring);
    if (!r.ok() || !in.ring_ok || !valid_state(next)) {
        r.fail();
        return false;
    }
    return true;
}

}  // namespace

void GbaAudio::serialize(SnapshotWriter& w) const {
    PayloadOut out{w};
    transfer(out, static_cast<const GbaAudioState&>(*this), ring);
}

bool GbaAudio::validate_snapshot(SnapshotReader& r) const {
    GbaAudioState next = *this;
    std::vector<std::int16_t> next_ring;
    return decode(r, next, next_ring);
}

bool GbaAudio::deserialize(SnapshotReader& r) {
    GbaAudioState next = *this;
    std::vector<std::int16_t> next_ring;
    if (!decode(r, next, next_ring)) return false;
    // Channels 3 and 4 are not saved: they return to power-on and stay silent
    // until the game triggers them; their side enables are kept.
    next.ch3 = GbaAudioState::WaveChannel{};
    next.ch4 = GbaAudioState::NoiseChannel{};
    static_cast<GbaAudioState&>(*this) = next;
    ring.swap(next_ring);
    return true;
}

}  // namespace gba
