#pragma once
// The sound unit: four programmable tone channels, the two Direct Sound FIFOs
// and the mixer that turns them into signed 16-bit mono samples.
//
// Time runs in guest cycles (16,777,216 per second) and the unit works in
// sample events of 1,024 cycles; each event yields 1,024 / cycles_per_sample
// samples (2, 4, 8 or 16, selected by the SOUNDBIAS resolution). Register
// writes that change what the tone channels play first produce the samples
// of the event that are already due, so a change is heard from the slot in
// which it happens.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/audio/audio_state.h"
#include "machine/audio/mp2k/mem_view.h"
#include "machine/audio/mp2k/mp2k_detect.h"
#include "machine/audio/mp2k/mp2k_shadow.h"

namespace halvex::debug {
class SnapshotWriter;
class SnapshotReader;
}  // namespace halvex::debug

namespace gba {

class GbaAudio : public GbaAudioState {
public:
    static constexpr std::uint32_t kCyclesPerSecond = 16777216;
    static constexpr std::uint32_t kEventCycles = 1024;
    static constexpr std::uint32_t kMaxSlots = 16;
    static constexpr std::size_t kRingSize = 16384;
    static constexpr std::size_t kCaptureSize = 0x40000;
    static constexpr std::size_t kTraceSize = 1024;
    static constexpr std::uint32_t kDefaultHookPeriod = 1097;

    // One sample's channel values: the tone channels before panning and
    // volume, and the raw FIFO samples (0 when the FIFOs were not mixed).
    struct ChannelTap {
        std::int16_t ch1 = 0, ch2 = 0, ch3 = 0, ch4 = 0;
        std::int16_t fifo_a = 0, fifo_b = 0;
    };
    struct CapSample {
        std::int16_t mix = 0;
        ChannelTap tap;
    };
    struct FifoTraceEntry {
        std::uint64_t base = 0;      // samples_generated at the step
        std::uint8_t fifo = 0;       // 0 = A, 1 = B
        std::uint32_t until = 0;     // cycles left to the end of the event
        std::uint32_t start = 0;     // first slot written
        std::uint32_t slots = 0;     // samples per event
        std::uint8_t count = 0;      // words queued after the refill
        std::uint8_t remaining = 0;  // bytes left in the word before this one is consumed
        std::int8_t sample = 0;      // the byte played
    };
    struct FifoDebugState {
        std::uint8_t write = 0, read = 0, count = 0;
        std::uint32_t shift_word = 0;
        std::uint8_t bytes_remaining = 0;
        std::int8_t samples[16] = {};
    };

    std::vector<std::int16_t> ring;          // output ring, kRingSize entries
    std::vector<CapSample> capture;          // capture ring, kCaptureSize records
    std::vector<FifoTraceEntry> fifo_trace;  // empty until the first traced step
    // Samples the output ring dropped because the host did not drain in time.
    std::uint64_t ring_dropped = 0;
    // Per-unit copy of the process-wide trace switch, read at construction.
    bool trace_on = false;

    Mp2kShadow shadow;
    MemView shadow_view;
    bool shadow_armed = false;
    std::uint64_t shadow_samples = 0;
    std::uint32_t shadow_since_hook = 0;
    std::uint32_t shadow_hook_period = kDefaultHookPeriod;

    GbaAudio();

    void reset();
    void tick(std::uint32_t cycles) {
        cycle_accumulator += cycles;
        if (cycle_accumulator >= kEventCycles) run_due_events();
    }
    std::uint32_t cycles_until_next_sample() const {
        return cycle_accumulator < kEventCycles ? kEventCycles - cycle_accumulator : 1;
    }

    void write_io8(std::uint32_t offset, std::uint8_t value);
    void write_io16(std::uint32_t offset, std::uint16_t value);
    void write_io32(std::uint32_t offset, std::uint32_t value);
    void timer_overflow(int timer);
    bool fifo_needs_dma(int fifo) const;

    void configure_shadow(const std::vector<Mp2kSig>& sigs, const std::uint8_t* rom, std::size_t rom_size,
                          const std::uint8_t* ewram, std::size_t ewram_size, const std::uint8_t* iwram,
                          std::size_t iwram_size, bool enable);

    // Output side.
    std::size_t drain_samples(std::int16_t* dst, std::size_t max);
    std::size_t samples_available() const;
    // Samples per second at the current resolution: 16,777,216 / cycles_per_sample.
    std::uint32_t output_rate() const;
    std::uint64_t query_capture(std::uint64_t first_seq, std::uint64_t max, CapSample* out,
                                std::uint64_t& actual_first) const;
    FifoDebugState debug_fifo_state(int fifo) const;
    static bool debug_fifo_trace_enabled();
    FifoTraceEntry debug_trace_entry(std::uint32_t i) const;
    // 1,024 / cycles_per_sample (2 to 16); cycles_per_sample is a power of two.
    std::uint32_t samples_per_event() const {
        return cycles_per_sample > kEventCycles
                   ? 1
                   : std::min<std::uint32_t>(kMaxSlots, kEventCycles >> std::countr_zero(cycles_per_sample));
    }
    std::uint32_t cycles_until_next_sample_event() const;

    // "AUD0" payload. Loading validates the whole payload before applying
    // any of it; an invalid one clears the reader's ok flag, returns false
    // and leaves the unit unchanged. validate_snapshot reads a payload the
    // same way and only reports whether deserialize would accept it.
    void serialize(halvex::debug::SnapshotWriter& w) const;
    bool validate_snapshot(halvex::debug::SnapshotReader& r) const;
    bool deserialize(halvex::debug::SnapshotReader& r);

    // Steps used inside the unit.
    void ch1_trigger();
    void ch2_trigger();
    void ch3_trigger();
    void ch4_trigger();
    std::int16_t mix_one_sample(std::uint32_t slot, bool include_fifo, ChannelTap* tap);
    void sample_until_current_time();
    void run_sample_event();
    // The sample events the accumulated cycles have reached.
    void run_due_events();
    // Appends to the output ring, dropping the oldest unread sample when the
    // host has not drained in time; advances samples_generated.
    void ring_push(std::int16_t s) {
        ring[ring_write] = s;
        ring_write = (ring_write + 1) % kRingSize;
        if (ring_write == ring_read) {
            ring_read = (ring_read + 1) % kRingSize;
            ++ring_dropped;
        }
        ++samples_generated;
    }
    static void fifo_clear_queue(DirectFifo& f);
    static void fifo_push_word(DirectFifo& f, std::uint32_t value);
    void fifo_timer_step(DirectFifo& f, int fifo);
    void update_soundbias(std::uint16_t value);

    struct Timebase;  // per-resolution periods of the mixer (mixer.cpp)

private:
    std::int16_t mix_sample(std::uint32_t slot, bool include_fifo, ChannelTap* tap, const Timebase& tb);
    std::int16_t shadow_sample(std::uint32_t slot, ChannelTap& tap, const Timebase& tb);

    std::string shadow_message_;  // reused so the sample path never allocates
};

}  // namespace gba
