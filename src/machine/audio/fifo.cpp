// Direct Sound FIFOs A and B: the word queue the game fills by DMA, the byte
// played at each overflow of the clocking timer, and the optional step trace.

#include <algorithm>
#include <bit>
#include <cstring>

#include "machine/audio/gba_audio.h"
#include "platform/env_catalogue.h"

namespace gba {
namespace {

// HALVEX_AUDIO_FIFO_TRACE set and not starting with '0'; read once per process.
bool fifo_trace_enabled() {
    return halvex::platform::env_on(halvex::platform::Env::kAudioFifoTrace);
}

// Writes `sample` into slots [first, end) of the 16 slot samples as two
// masked 64-bit words (this runs at every timer overflow).
void place_in_slots(std::int8_t (&slots)[16], std::int8_t sample, std::uint32_t first, std::uint32_t end) {
    const auto from = [](std::uint32_t s, int half) -> std::uint64_t {  // bytes at or above slot s
        const int bit = static_cast<int>(s) * 8 - half * 64;
        return bit <= 0 ? ~0ull : bit >= 64 ? 0 : ~0ull << bit;
    };
    const std::uint64_t splat = 0x0101010101010101ull * static_cast<std::uint8_t>(sample);
    for (int half = 0; half < 2; ++half) {
        const std::uint64_t mask = from(first, half) & ~from(end, half);
        std::uint64_t word;
        std::memcpy(&word, slots + 8 * half, 8);
        word = (word & ~mask) | (splat & mask);
        std::memcpy(slots + 8 * half, &word, 8);
    }
}

}  // namespace

bool GbaAudio::debug_fifo_trace_enabled() {
    return fifo_trace_enabled();
}

void GbaAudio::fifo_clear_queue(DirectFifo& f) {
    f.write = 0;
    f.read = 0;
    f.count = 0;
}

void GbaAudio::fifo_push_word(DirectFifo& f, std::uint32_t value) {
    f.words[f.write] = value;
    f.write = (f.write + 1) & 7;
    if (f.count <= 7) {
        ++f.count;
    } else {
        f.read = (f.read + 1) & 7;  // full: the new word replaced the oldest
    }
}

void GbaAudio::fifo_timer_step(DirectFifo& f, int fifo) {
    if (f.bytes_remaining == 0 && f.count > 0) {
        f.shift_word = f.words[f.read];
        f.read = (f.read + 1) & 7;
        --f.count;
        f.bytes_remaining = 4;
    }
    const auto sample = static_cast<std::int8_t>(f.shift_word & 0xFF);

    // The byte is heard from the slot in which the overflow falls to the end
    // of the event (and on, by the sample hold).
    const std::uint32_t n = samples_per_event();
    const std::uint32_t rem = cycle_accumulator < kEventCycles ? kEventCycles - cycle_accumulator : 1;
    const int shift = std::countr_zero(cycles_per_sample);
    const std::uint32_t k = std::min(n, (rem + cycles_per_sample - 1) >> shift);
    place_in_slots(f.samples, sample, n - k, n);

    if (trace_on) {
        if (fifo_trace.empty()) fifo_trace.assign(kTraceSize, FifoTraceEntry{});
        fifo_trace[trace_write] = FifoTraceEntry{samples_generated,
                                                 static_cast<std::uint8_t>(fifo),
                                                 rem,
                                                 n - k,
                                                 n,
                                                 f.count,
                                                 f.bytes_remaining,
                                                 sample};
        trace_write = static_cast<std::uint32_t>((trace_write + 1) % kTraceSize);
        trace_count = std::min<std::uint32_t>(trace_count + 1, kTraceSize);
    }

    if (f.bytes_remaining > 0) {
        f.shift_word >>= 8;
        --f.bytes_remaining;
    }
}

void GbaAudio::timer_overflow(int timer) {
    if (timer != 0 && timer != 1) return;
    const bool timer1 = timer == 1;
    if (a_timer == timer1) fifo_timer_step(fifo_a, 0);
    if (b_timer == timer1) fifo_timer_step(fifo_b, 1);
}

bool GbaAudio::fifo_needs_dma(int fifo) const {
    return (fifo == 0 ? fifo_a : fifo_b).count <= 3;
}

GbaAudio::FifoDebugState GbaAudio::debug_fifo_state(int fifo) const {
    const DirectFifo& f = fifo == 0 ? fifo_a : fifo_b;
    FifoDebugState d;
    d.write = f.write;
    d.read = f.read;
    d.count = f.count;
    d.shift_word = f.shift_word;
    d.bytes_remaining = f.bytes_remaining;
    std::copy(std::begin(f.samples), std::end(f.samples), d.samples);
    return d;
}

GbaAudio::FifoTraceEntry GbaAudio::debug_trace_entry(std::uint32_t i) const {
    if (fifo_trace.empty() || i >= trace_count) return FifoTraceEntry{};
    return fifo_trace[(trace_write + kTraceSize - trace_count + i) % kTraceSize];
}

}  // namespace gba
