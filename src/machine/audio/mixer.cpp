// The per-sample path: channel stepping, the mix, the sample event and the
// catch-up before register writes. Nothing here allocates.

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "machine/audio/gba_audio.h"

namespace gba {

// Frame-sequencer periods in produced samples, from R = samples per second:
// envelope 64 Hz per step unit, length 256 Hz, sweep 128 Hz per step unit.
struct GbaAudio::Timebase {
    std::uint32_t cycles;  // cycles per sample
    std::uint32_t env_unit;
    std::uint32_t length_unit;
    std::uint32_t sweep_unit;
};

namespace {

using Square = GbaAudioState::Square;
using SweepSquare = GbaAudioState::SweepSquare;
using WaveChannel = GbaAudioState::WaveChannel;
using NoiseChannel = GbaAudioState::NoiseChannel;

// 1 = high. Duty 0 is 12.5 %, 1 is 25 %, 2 is 50 %, 3 is 25 % inverted.
constexpr std::uint8_t kDutyPatterns[4][8] = {
    {0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 0},
};
constexpr std::int32_t kSampleLimit = 32767;

using Timebase = GbaAudio::Timebase;

GbaAudio::Timebase timebase(std::uint32_t cycles_per_sample) {
    // cycles_per_sample is a power of two (512 >> resolution, validated on load).
    const std::uint32_t rate = GbaAudio::kCyclesPerSecond >> std::countr_zero(cycles_per_sample);
    return {cycles_per_sample, rate >> 6, rate >> 8, rate >> 7};
}

// Advances a period timer by one sample's cycles; returns the periods passed.
inline std::uint32_t advance_timer(std::uint32_t& timer, std::uint32_t cycles, std::uint32_t period) {
    timer += cycles;
    if (timer < period) return 0;
    const std::uint32_t steps = timer / period;
    timer -= steps * period;
    return steps;
}

template <class Ch>
inline void step_envelope(Ch& c, std::uint32_t unit) {
    if (c.env_step == 0) return;
    if (c.env_timer + 1 >= unit * c.env_step) {
        c.env_timer = 0;
        if (c.env_up) {
            if (c.volume < 15) ++c.volume;
        } else if (c.volume > 0) {
            --c.volume;
        }
    } else {
        ++c.env_timer;
    }
}

// False when the length counter runs out in this sample: the channel goes
// inactive and this sample's output is 0.
template <class Ch>
inline bool step_length(Ch& c, std::uint32_t unit) {
    if (!c.length_enable) return true;
    if (c.length_timer + 1 >= unit) {
        c.length_timer = 0;
        if (c.length != 0 && --c.length == 0) {
            c.active = false;
            return false;
        }
    } else {
        ++c.length_timer;
    }
    return true;
}

inline std::uint32_t square_period(std::uint16_t freq) {
    const std::uint32_t p = (2048u - freq) * 16u;
    return p != 0 ? p : 16u;
}

// +volume when the duty step is high, else -volume (branch-free: the step
// pattern changes every few samples).
inline std::int32_t square_level(const Square& c) {
    return c.volume * (2 * kDutyPatterns[c.duty & 3][c.duty_pos & 7] - 1);
}

inline std::int32_t step_square(Square& c, const Timebase& tb) {
    c.duty_pos = static_cast<std::uint8_t>(
        (c.duty_pos + advance_timer(c.freq_timer, tb.cycles, square_period(c.freq))) & 7);
    step_envelope(c, tb.env_unit);
    return step_length(c, tb.length_unit) ? square_level(c) : 0;
}

inline std::int32_t step_sweep_square(SweepSquare& c, const Timebase& tb) {
    c.duty_pos = static_cast<std::uint8_t>(
        (c.duty_pos + advance_timer(c.freq_timer, tb.cycles, square_period(c.freq))) & 7);
    step_envelope(c, tb.env_unit);
    bool sounding = step_length(c, tb.length_unit);
    if (c.sweep_time != 0) {
        if (c.sweep_timer + 1 >= tb.sweep_unit * c.sweep_time) {
            c.sweep_timer = 0;
            const std::uint16_t d = static_cast<std::uint16_t>(c.freq >> c.sweep_shift);
            if (c.sweep_down) {
                if (c.freq >= d) c.freq = static_cast<std::uint16_t>(c.freq - d);
            } else if (c.freq + d > 0x7FF) {
                c.active = false;  // the sweep ran past the top: silenced in this very sample
                sounding = false;
            } else {
                c.freq = static_cast<std::uint16_t>(c.freq + d);
            }
        } else {
            ++c.sweep_timer;
        }
    }
    return sounding ? square_level(c) : 0;
}

inline std::int32_t step_wave(WaveChannel& c, const Timebase& tb) {
    std::uint32_t p = (2048u - c.freq) * 8u;
    if (p == 0) p = 8;
    const std::uint32_t steps = advance_timer(c.freq_timer, tb.cycles, p);
    c.pos = static_cast<std::uint8_t>((c.pos + steps) & (c.two_banks ? 63 : 31));
    if (!step_length(c, tb.length_unit)) return 0;
    // Bank 1 starts at byte 16; with two banks the position runs on into the
    // other bank. High nibble first.
    const std::uint32_t j = c.bank * 32u + c.pos;
    const std::uint8_t byte = c.wave_ram[(j >> 1) & 31];
    const std::int32_t x = (byte >> ((~j & 1) << 2)) & 0xF;  // odd j: low nibble
    const std::int32_t level = 2 * x - 15;
    if (c.force_75) return level * 3 / 4;
    switch (c.volume_code & 3) {
        case 0:
            return 0;
        case 1:
            return level;
        case 2:
            return level / 2;
        default:
            return level / 4;
    }
}

// One LFSR step: the XOR of the two low bits shifts in at bit 14 (and, in
// 7-bit mode, also replaces bit 6).
template <bool kWidth7>
inline std::uint32_t clock_lfsr(std::uint32_t lfsr, std::uint32_t& timer, std::uint32_t period) {
    while (timer >= period) {
        timer -= period;
        const std::uint32_t b = (lfsr ^ (lfsr >> 1)) & 1;
        lfsr = (lfsr >> 1) | (b << 14);
        if constexpr (kWidth7) lfsr = (lfsr & ~0x40u) | (b << 6);
    }
    return lfsr;
}

inline std::int32_t step_noise(NoiseChannel& c, const Timebase& tb) {
    static constexpr std::uint32_t kNoiseDiv[8] = {8, 16, 32, 48, 64, 80, 96, 112};
    std::uint32_t p = (kNoiseDiv[c.divisor_code & 7] << (c.shift & 15)) << 2;
    if (p == 0) p = 4;
    // Kept in locals so the loop runs in registers.
    std::uint32_t timer = c.freq_timer + tb.cycles;
    const std::uint32_t lfsr =
        c.width7 ? clock_lfsr<true>(c.lfsr, timer, p) : clock_lfsr<false>(c.lfsr, timer, p);
    c.freq_timer = timer;
    c.lfsr = static_cast<std::uint16_t>(lfsr);
    step_envelope(c, tb.env_unit);
    if (!step_length(c, tb.length_unit)) return 0;
    return c.volume * (1 - 2 * static_cast<std::int32_t>(c.lfsr & 1));  // bit 0 set: -volume
}

inline std::int32_t clamp_sample(std::int32_t v) {
    return std::clamp(v, -kSampleLimit, kSampleLimit);
}

}  // namespace

[[gnu::always_inline]] inline std::int16_t GbaAudio::mix_sample(std::uint32_t slot, bool include_fifo,
                                                                ChannelTap* tap, const Timebase& tb) {
    if (!master_enable) return 0;
    const std::int32_t o1 = ch1.active ? step_sweep_square(ch1, tb) : 0;
    const std::int32_t o2 = ch2.active ? step_square(ch2, tb) : 0;
    const std::int32_t o3 = (ch3.active && ch3.dac_on) ? step_wave(ch3, tb) : 0;
    const std::int32_t o4 = ch4.active ? step_noise(ch4, tb) : 0;

    // A channel routed to both sides is mixed once: the output is mono.
    const std::int32_t sum = ((ch1_left || ch1_right) ? o1 : 0) + ((ch2_left || ch2_right) ? o2 : 0) +
                             ((ch3_left || ch3_right) ? o3 : 0) + ((ch4_left || ch4_right) ? o4 : 0);
    // Tone ratio (SOUNDCNT_H): 25 %, 50 %, 100 %; 3 mutes the tone channels.
    // Constant divisors keep the truncating division cheap.
    const std::int32_t scaled = (vol_left + vol_right) * sum / 14;
    std::int32_t result = 0;
    switch (psg_ratio) {
        case 0:
            result = scaled / 4 * 600;
            break;
        case 1:
            result = scaled / 2 * 600;
            break;
        case 2:
            result = scaled * 600;
            break;
        default:
            break;
    }

    std::int8_t raw_a = 0, raw_b = 0;
    if (include_fifo) {
        raw_a = fifo_a.samples[slot];
        raw_b = fifo_b.samples[slot];
        const std::int32_t a = raw_a * (a_full ? 4 : 2);
        const std::int32_t b = raw_b * (b_full ? 4 : 2);
        const std::int32_t direct =
            (a_left ? a : 0) + (a_right ? a : 0) + (b_left ? b : 0) + (b_right ? b : 0);
        result += 24 * direct;
    }
    if (tap != nullptr) {
        *tap = ChannelTap{static_cast<std::int16_t>(o1),
                          static_cast<std::int16_t>(o2),
                          static_cast<std::int16_t>(o3),
                          static_cast<std::int16_t>(o4),
                          raw_a,
                          raw_b};
    }
    return static_cast<std::int16_t>(clamp_sample(result));
}

std::int16_t GbaAudio::mix_one_sample(std::uint32_t slot, bool include_fifo, ChannelTap* tap) {
    return mix_sample(slot, include_fifo, tap, timebase(cycles_per_sample));
}

void GbaAudio::run_due_events() {
    while (cycle_accumulator >= kEventCycles) {
        cycle_accumulator -= kEventCycles;
        run_sample_event();
    }
}

void GbaAudio::sample_until_current_time() {
    const std::uint32_t due =
        std::min(samples_per_event(), cycle_accumulator >> std::countr_zero(cycles_per_sample));
    for (std::uint32_t i = event_done; i < due; ++i) event_samples[i] = mix_one_sample(i, true, nullptr);
    if (due > event_done) event_done = due;
}

std::int16_t GbaAudio::shadow_sample(std::uint32_t slot, ChannelTap& tap, const Timebase& tb) {
    float left = 0.0f, right = 0.0f;
    shadow.render(shadow_view, fifo_a.samples[slot], fifo_b.samples[slot], left, right, shadow_message_);
    if (!shadow_message_.empty())
        std::fprintf(stderr, "[audio] MP2K shadow DEGRADED: %s\n", shadow_message_.c_str());
    ++shadow_samples;
    if (++shadow_since_hook >= shadow_hook_period) {
        shadow.frame_hook(shadow_view, shadow_samples, shadow.sig_count > 0 ? shadow.sound_main[0] : 0);
        shadow_since_hook = 0;
    }
    // While trusted, the re-rendered voices replace the Direct Sound part of
    // the mix; the tone channels still come from the hardware model.
    const bool trusted = shadow.enabled && shadow.live && shadow.verifier.trusted;
    const std::int16_t s = mix_sample(slot, !trusted, &tap, tb);
    if (!trusted) return s;
    const float add = std::clamp((left + right) * 0.5f * 24000.0f, -65534.0f, 65534.0f);
    return static_cast<std::int16_t>(clamp_sample(s + static_cast<std::int32_t>(add)));
}

void GbaAudio::run_sample_event() {
    const std::uint32_t n = samples_per_event();
    const std::uint64_t base = samples_generated;
    // Slots produced by the catch-up keep their output and carry no tap.
    for (std::uint32_t k = 0; k < event_done && k < n; ++k) {
        capture[(base + k) % kCaptureSize] = CapSample{event_samples[k], ChannelTap{}};
    }
    const Timebase tb = timebase(cycles_per_sample);
    for (std::uint32_t i = event_done; i < n; ++i) {
        ChannelTap tap;
        const std::int16_t s = shadow_armed ? shadow_sample(i, tap, tb) : mix_sample(i, true, &tap, tb);
        event_samples[i] = s;
        capture[(base + i) % kCaptureSize] = CapSample{s, tap};
        event_done = i + 1;
    }
    for (std::uint32_t k = 0; k < n; ++k) ring_push(event_samples[k]);  // advances samples_generated
    event_done = 0;
    // Sample hold: the last slot's FIFO sample plays on until a timer
    // overflow replaces it.
    std::memset(fifo_a.samples, static_cast<std::uint8_t>(fifo_a.samples[n - 1]), sizeof fifo_a.samples);
    std::memset(fifo_b.samples, static_cast<std::uint8_t>(fifo_b.samples[n - 1]), sizeof fifo_b.samples);
}

}  // namespace gba
