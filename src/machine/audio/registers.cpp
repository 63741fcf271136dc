// Guest writes to the sound registers (offsets from 0x04000000).

#include "machine/audio/gba_audio.h"

namespace gba {
namespace {

// Registers whose writes change what the tone channels or the master controls
// play: the samples already due are produced with the old values first.
// SOUNDCNT_H (0x082-0x083) and everything else in 0x060-0x0AF do not catch up.
constexpr std::uint32_t kCatchUpRegs[] = {
    0x060, 0x062, 0x063, 0x064, 0x065,  // channel 1
    0x068, 0x069, 0x06C, 0x06D,         // channel 2
    0x070, 0x072, 0x073, 0x074, 0x075,  // channel 3
    0x078, 0x079, 0x07C, 0x07D,         // channel 4
    0x080, 0x081, 0x084, 0x088, 0x089,  // SOUNDCNT_L, SOUNDCNT_X, SOUNDBIAS
    0x090, 0x091, 0x092, 0x093, 0x094, 0x095, 0x096, 0x097,
    0x098, 0x099, 0x09A, 0x09B, 0x09C, 0x09D, 0x09E, 0x09F,  // wave RAM
};
constexpr std::uint32_t kCatchUpBase = 0x060;

// Bit n stands for offset 0x060 + n, so 0x060 to 0x09F fill the 64 bits exactly. A list entry
// outside that range would be an invalid shift and stop the compile-time evaluation.
constexpr std::uint64_t catch_up_mask() {
    std::uint64_t m = 0;
    for (std::uint32_t r : kCatchUpRegs) m |= 1ull << (r - kCatchUpBase);
    return m;
}
constexpr std::uint64_t kCatchUpMask = catch_up_mask();

// The range test must come before the shift, since shifting by 64 or more is undefined.
bool needs_catch_up(std::uint32_t offset) {
    return offset >= kCatchUpBase && offset < kCatchUpBase + 64 &&
           ((kCatchUpMask >> (offset - kCatchUpBase)) & 1);
}

// Stores the settings only; the channel's volume takes env_initial at the next trigger. For
// example, 0xF3 gives initial volume 15, falling, step 3.
template <class Ch>
void write_envelope(Ch& c, std::uint8_t v) {
    c.env_step = v & 7;
    c.env_up = (v & 0x08) != 0;
    c.env_initial = v >> 4;
}

// The length field holds what is left to play, not the written value: 0 gives 64 and 63 gives 1. A
// write therefore never leaves it at 0, the value a trigger refills.
template <class Ch>
void write_duty_length(Ch& c, std::uint8_t v) {
    c.duty = v >> 6;
    c.length = static_cast<std::uint8_t>(64 - (v & 0x3F));
}

// The 11-bit frequency arrives in two bytes, and each writer keeps the other's bits: 0x85 on a
// freq of 0x123 gives 0x523. Bit 7, the trigger, is left to the caller.
template <class Ch>
void write_freq_high(Ch& c, std::uint8_t v) {
    c.freq = static_cast<std::uint16_t>((c.freq & 0xFF) | (v & 7) << 8);
    c.length_enable = (v & 0x40) != 0;
}

template <class Ch>
void write_freq_low(Ch& c, std::uint8_t v) {
    c.freq = static_cast<std::uint16_t>((c.freq & 0x700) | v);
}

// Channels 1, 2 and 4 restart with the envelope's initial volume; a channel
// whose envelope starts at 0 and falls has its DAC off and stays silent.
template <class Ch>
void trigger_enveloped(Ch& c) {
    c.active = true;
    // Only a used-up length is refilled; a partly run one continues from where it was.
    if (c.length == 0) c.length = 64;
    c.freq_timer = 0;
    c.env_timer = 0;
    c.length_timer = 0;
    c.volume = c.env_initial;
    if (c.env_initial == 0 && !c.env_up) c.active = false;
}

}  // namespace

void GbaAudio::ch1_trigger() {
    ch1.duty_pos = 0;
    ch1.sweep_timer = 0;
    trigger_enveloped(ch1);
}

void GbaAudio::ch2_trigger() {
    ch2.duty_pos = 0;
    trigger_enveloped(ch2);
}

// The wave channel has no envelope, so its DAC switch alone decides whether a trigger can start
// it. Its length register uses all eight bits, hence the refill of 256 instead of 64.
void GbaAudio::ch3_trigger() {
    if (!ch3.dac_on) {
        ch3.active = false;
        return;
    }
    ch3.active = true;
    if (ch3.length == 0) ch3.length = 256;
    ch3.pos = 0;
    ch3.freq_timer = 0;
    ch3.length_timer = 0;
}

void GbaAudio::ch4_trigger() {
    ch4.lfsr = 0x7FFF;
    trigger_enveloped(ch4);
}

// Bits 14-15 pick the output resolution: 0 gives 512 cycles per sample, 1 gives 256, 3 gives 64.
// Both fields must change together, because a save state whose cycles_per_sample disagrees with
// its soundbias is refused on load.
void GbaAudio::update_soundbias(std::uint16_t value) {
    soundbias = value;
    cycles_per_sample = 512u >> (value >> 14);
}

// Wider writes are split into calls of this one, FIFO words excepted, so a case must update only
// its own byte of a register and keep the rest. Offsets that match nothing are ignored.
void GbaAudio::write_io8(std::uint32_t offset, std::uint8_t v) {
    if (needs_catch_up(offset)) sample_until_current_time();
    switch (offset) {
        case 0x060:
            ch1.sweep_shift = v & 7;
            ch1.sweep_down = (v & 0x08) != 0;
            ch1.sweep_time = (v >> 4) & 7;
            break;
        case 0x062:
            write_duty_length(ch1, v);
            break;
        case 0x063:
            write_envelope(ch1, v);
            break;
        case 0x064:
            write_freq_low(ch1, v);
            break;
        case 0x065:
            write_freq_high(ch1, v);
            if (v & 0x80) ch1_trigger();
            break;
        case 0x068:
            write_duty_length(ch2, v);
            break;
        case 0x069:
            write_envelope(ch2, v);
            break;
        case 0x06C:
            write_freq_low(ch2, v);
            break;
        case 0x06D:
            write_freq_high(ch2, v);
            if (v & 0x80) ch2_trigger();
            break;
        case 0x070:
            ch3.two_banks = (v & 0x20) != 0;
            ch3.bank = (v >> 6) & 1;
            ch3.dac_on = (v & 0x80) != 0;
            // Turning the DAC off stops the channel at once; after turning it on again, a trigger
            // is needed to make it active.
            if (!ch3.dac_on) ch3.active = false;
            break;
        case 0x072:
            ch3.length = static_cast<std::uint16_t>(256 - v);
            break;
        case 0x073:
            ch3.volume_code = (v >> 5) & 3;
            ch3.force_75 = (v & 0x80) != 0;
            break;
        case 0x074:
            write_freq_low(ch3, v);
            break;
        case 0x075:
            write_freq_high(ch3, v);
            if (v & 0x80) ch3_trigger();
            break;
        case 0x078:
            ch4.length = static_cast<std::uint8_t>(64 - (v & 0x3F));
            break;
        case 0x079:
            write_envelope(ch4, v);
            break;
        case 0x07C:
            ch4.divisor_code = v & 7;
            ch4.width7 = (v & 0x08) != 0;
            ch4.shift = v >> 4;
            break;
        case 0x07D:
            ch4.length_enable = (v & 0x40) != 0;
            if (v & 0x80) ch4_trigger();
            break;
        case 0x080:
            vol_right = v & 7;
            vol_left = (v >> 4) & 7;
            break;
        case 0x081:
            ch1_right = v & 0x01, ch2_right = v & 0x02, ch3_right = v & 0x04, ch4_right = v & 0x08;
            ch1_left = v & 0x10, ch2_left = v & 0x20, ch3_left = v & 0x40, ch4_left = v & 0x80;
            break;
        case 0x082:
            psg_ratio = v & 3;
            a_full = (v & 0x04) != 0;
            b_full = (v & 0x08) != 0;
            break;
        case 0x083:
            a_right = v & 0x01, a_left = v & 0x02, a_timer = v & 0x04;
            // The FIFO reset bits act once and are not stored, unlike the routing bits beside
            // them.
            if (v & 0x08) fifo_clear_queue(fifo_a);
            b_right = v & 0x10, b_left = v & 0x20, b_timer = v & 0x40;
            if (v & 0x80) fifo_clear_queue(fifo_b);
            break;
        case 0x084:
            master_enable = (v & 0x80) != 0;
            // Master off silences the channels; turning it back on restarts
            // nothing until each channel is triggered again.
            if (!master_enable) ch1.active = ch2.active = ch3.active = ch4.active = false;
            break;
        case 0x088:
            update_soundbias(static_cast<std::uint16_t>((soundbias & 0xFF00) | v));
            break;
        case 0x089:
            update_soundbias(static_cast<std::uint16_t>((soundbias & 0x00FF) | v << 8));
            break;
        default:
            if (offset >= 0x090 && offset <= 0x09F) {
                // The CPU sees the bank that is not selected for playback.
                const std::uint32_t base = ch3.bank == 1 ? 0 : 16;
                // With bank 0 selected, a write to 0x093 lands at index 19, in the upper 16 bytes.
                ch3.wave_ram[base + offset - 0x090] = v;
            }
            break;
    }
}

// The low byte must go first: in the frequency registers the high byte carries the trigger, so the
// channel restarts with its new low bits in place. 0x8400 at 0x064 stores 0x00, then makes freq
// 0x400 and triggers channel 1.
void GbaAudio::write_io16(std::uint32_t offset, std::uint16_t value) {
    write_io8(offset, static_cast<std::uint8_t>(value));
    write_io8(offset + 1, static_cast<std::uint8_t>(value >> 8));
}

void GbaAudio::write_io32(std::uint32_t offset, std::uint32_t value) {
    // Only word writes reach the FIFOs; they need no catch-up because the
    // timers, not the write, decide when a byte is heard.
    if (offset == 0x0A0) return fifo_push_word(fifo_a, value);
    if (offset == 0x0A4) return fifo_push_word(fifo_b, value);
    // Bytes go out in ascending order, so a word at 0x080 sets SOUNDCNT_L first and then
    // SOUNDCNT_H.
    for (int i = 0; i < 4; ++i) write_io8(offset + i, static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace gba
