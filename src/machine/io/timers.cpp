// The four timers: prescaled or cascaded counting, reload and interrupt on
// overflow, and the Direct Sound FIFO clocking of timers 0 and 1. Timers
// advance arithmetically, a whole slice of cycles at a time.

#include "machine/audio/gba_audio.h"
#include "machine/io/gba_io.h"

namespace gba {

using namespace io_reg;

void GbaIo::timer_control_written(int n, std::uint16_t old_control, std::uint16_t value) {
    // Only a start (enable 0 -> 1) reloads the count; other control writes
    // keep the running count and accumulated cycles.
    if ((old_control & 0x80) || !(value & 0x80)) return;
    timer_counter[n] = timer_reload[n];
    timer_prescale_acc[n] = 0;
    store16(kTimer0 + 4 * static_cast<std::uint32_t>(n), timer_reload[n]);
}

// On an overflow of timer t (0 or 1): the FIFOs it clocks are asked whether
// they need a refill before the sample is taken, then sampled, then refilled
// (A through DMA 1 before B through DMA 2).
void GbaIo::timer_overflow_fifo_step(int t) {
    const std::uint16_t cnt_h = load16(kSoundcntH);
    const bool a_here = ((cnt_h >> 10) & 1) == static_cast<unsigned>(t);
    const bool b_here = ((cnt_h >> 14) & 1) == static_cast<unsigned>(t);
    const bool need_a = a_here && audio->fifo_needs_dma(0);
    const bool need_b = b_here && audio->fifo_needs_dma(1);
    audio->timer_overflow(t);
    if (need_a) run_sound_fifo_dma(1);
    if (need_b) run_sound_fifo_dma(2);
}

void GbaIo::tick_timers(std::uint32_t cycles) {
    if (cycles < timer_event) {
        // No timer overflows in this slice: the counting timers step their
        // counts and accumulators, and the next overflow comes as much
        // closer. (A cascaded timer only counts overflows.)
        if (timer_event != 0xFFFFFFFFu) {
            for (std::uint32_t counting = timer_counting; counting != 0; counting &= counting - 1) {
                const int n = __builtin_ctz(counting);
                const std::uint32_t shift = kPrescaleShift[timer_control[n] & 3];
                const std::uint32_t a = timer_prescale_acc[n] + cycles;
                timer_prescale_acc[n] = a & ((1u << shift) - 1);
                timer_counter[n] = static_cast<std::uint16_t>(timer_counter[n] + (a >> shift));
                store16(kTimer0 + 4 * static_cast<std::uint32_t>(n), timer_counter[n]);
            }
            timer_event -= cycles;
        }
        return;
    }
    std::uint64_t below_overflows = 0;  // overflows of timer n - 1 during this call
    for (int n = 0; n < 4; ++n) {
        const std::uint16_t control = timer_control[n];
        std::uint64_t overflows = 0;
        if (control & 0x80) {
            std::uint64_t ticks;
            if (n > 0 && (control & 4)) {
                ticks = below_overflows;
            } else {
                const std::uint32_t shift = kPrescaleShift[control & 3];
                const std::uint64_t a = std::uint64_t{timer_prescale_acc[n]} + cycles;
                ticks = a >> shift;
                timer_prescale_acc[n] = static_cast<std::uint32_t>(a & ((1u << shift) - 1));
            }
            std::uint32_t count = timer_counter[n];
            const std::uint32_t reload = timer_reload[n];
            const bool clocks_fifo = n < 2 && audio != nullptr;
            if (ticks >= 0x10000u - count) {
                ticks -= 0x10000u - count;
                count = reload;
                overflows = 1;
                if (!clocks_fifo) {
                    // Without FIFO work every further overflow is alike: count them at once.
                    const std::uint64_t period = 0x10000u - reload;
                    overflows += ticks / period;
                    ticks %= period;
                } else {
                    timer_overflow_fifo_step(n);
                    while (ticks >= 0x10000u - count) {
                        ticks -= 0x10000u - count;
                        count = reload;
                        ++overflows;
                        timer_overflow_fifo_step(n);
                    }
                }
                if (control & 0x40) request_irq(static_cast<std::uint16_t>(irq::kTimer0 << n));
            }
            count += static_cast<std::uint32_t>(ticks);
            timer_counter[n] = static_cast<std::uint16_t>(count);
            store16(kTimer0 + 4 * static_cast<std::uint32_t>(n), timer_counter[n]);
        }
        below_overflows = overflows;
    }
    find_timer_event();
}

void GbaIo::find_timer_event() {
    std::uint64_t best = 0xFFFFFFFFu;
    timer_counting = 0;
    for (int n = 0; n < 4; ++n) {
        const std::uint16_t control = timer_control[n];
        if (!(control & 0x80) || (n > 0 && (control & 4))) continue;
        timer_counting = static_cast<std::uint8_t>(timer_counting | 1u << n);
        const std::uint64_t full = std::uint64_t{0x10000u - timer_counter[n]} << kPrescaleShift[control & 3];
        const std::uint64_t left = full > timer_prescale_acc[n] ? full - timer_prescale_acc[n] : 1;
        if (left < best) best = left;
    }
    timer_event = static_cast<std::uint32_t>(best);
}

}  // namespace gba
