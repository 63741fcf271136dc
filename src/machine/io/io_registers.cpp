// The register file's read and write dispatch, the keypad and construction.

#include "machine/audio/gba_audio.h"
#include "machine/io/gba_io.h"
#include "machine/io/mmio_capture.h"
#include "machine/ppu/gba_ppu.h"

namespace gba {

using namespace io_reg;

namespace {

constexpr std::uint32_t kLastByte = kSize - 1;

bool in_sound_range(std::uint32_t offset) {
    return offset >= kSoundFirst && offset <= kSoundLast;
}

// Timer n's counter/reload halfword at 0x100 + 4n, or -1.
int timer_counter_index(std::uint32_t offset) {
    // Only the counter halfwords match: 0x108 gives 2, while 0x10A, the control halfword of timer
    // 2, gives -1.
    return (offset >= kTimer0 && offset <= kTimer0 + 12 && (offset & 3) == 0) ? int((offset - kTimer0) >> 2)
                                                                              : -1;
}

}  // namespace

GbaIo::GbaIo() {
    // Key bits are active low, so ten set bits mean that nothing is pressed.
    store16(kKeyinput, 0x03FF);
    store16(kSoundbias, 0x0200);
}

// Bits 0-2 follow the picture processor: VBlank (lines 160-227), HBlank
// (dots 252-307) and VCOUNT equal to the setting in bits 8-15; read
// read_ahead cycles on from where its counters stand.
std::uint16_t GbaIo::live_dispstat() const {
    const std::uint16_t stored = dispstat();
    if (!ppu) return stored;
    const GbaPpu::Position at = ppu->position_after(read_ahead);
    std::uint16_t v = stored & 0xFFF8;
    if (at.line >= 160) v |= 1;
    if (at.dot > 251) v |= 2;
    // The comparison uses the line read_ahead cycles on, so the match flag agrees with a VCOUNT
    // read made at the same moment.
    if ((stored >> 8) == live_vcount()) v |= 4;
    return v;
}

std::uint16_t GbaIo::live_vcount() const {
    if (!ppu) return 0;
    return read_ahead == 0 ? ppu->vcount : static_cast<std::uint16_t>(ppu->position_after(read_ahead).line);
}

std::uint16_t GbaIo::timer_count_read(int n) const {
    const std::uint16_t control = timer_control[n];
    // A cascaded timer counts only overflows, which are events.
    if (read_ahead == 0 || !(control & 0x80) || (n > 0 && (control & 4))) return timer_counter[n];
    // Cycles already in the prescaler count too: at prescale 64, 50 accumulated plus 100 ahead is
    // 150, which gives 2 ticks. The sum wraps at 16 bits without applying the reload, so it holds
    // only while read_ahead stops short of the next overflow.
    const std::uint32_t ticks = (timer_prescale_acc[n] + read_ahead) >> kPrescaleShift[control & 3];
    return static_cast<std::uint16_t>(timer_counter[n] + ticks);
}

std::uint32_t GbaIo::steady_cycles(std::uint32_t offset, std::uint32_t width) const {
    std::uint32_t steady = 0xFFFFFFFFu;
    // Tests whether the access overlaps either halfword, so unaligned and 32-bit reads are covered
    // as well.
    if (ppu != nullptr && offset < kVcount + 2 && offset + width > kDispstat) {
        // DISPSTAT's flags change at the next HBlank start or line start,
        // VCOUNT at the next line start.
        const GbaPpu::Position at = ppu->position_after(read_ahead);
        // A dot lasts 4 cycles. At dot 100 with 1 cycle over, 401 cycles of the line are gone,
        // leaving 607 to HBlank at 1008 and 831 to the line end at 1232.
        const std::uint32_t into = at.dot * 4 + (ppu->cycle_remainder + read_ahead) % 4;
        const std::uint32_t to_line_end = 308 * 4 - into;
        const bool reads_flags = offset < kDispstat + 2;
        // A read of VCOUNT alone can ignore the HBlank edge. Once HBlank has begun, the flags also
        // hold until the line ends.
        steady = reads_flags && at.dot < 252 ? 252 * 4 - into : to_line_end;
    }
    if (offset + width <= kTimer0 || offset >= kTimer0 + 16) return steady;
    for (int n = 0; n < 4; ++n) {
        const std::uint32_t counter = kTimer0 + 4 * static_cast<std::uint32_t>(n);
        // Skips timers whose counter halfword is not touched; a read of the control halfword alone
        // sets no limit.
        if (offset >= counter + 2 || offset + width <= counter) continue;
        const std::uint16_t control = timer_control[n];
        // A stopped or cascaded counter does not move between events, so it does not shorten the
        // result.
        if (!(control & 0x80) || (n > 0 && (control & 4))) continue;
        const std::uint32_t mask = (1u << kPrescaleShift[control & 3]) - 1;
        // Cycles to the next count, from 1 up to the prescale. At prescale 64 with 50 accumulated
        // and 100 ahead, 150 & 63 is 22, so 42 remain.
        const std::uint32_t left = mask + 1 - ((timer_prescale_acc[n] + read_ahead) & mask);
        if (left < steady) steady = left;
    }
    return steady;
}

std::uint8_t GbaIo::read8(std::uint32_t offset) {
    if (offset > kLastByte) {
        warn_unhandled(offset, 0, false, 1);
        return 0;
    }
    switch (offset) {
        case kPostflg:
            return regs[kPostflg] & 1;
        case kVcount:
            return ppu ? static_cast<std::uint8_t>(live_vcount()) : regs[kVcount];
        case kDispstat:
            // Only the low byte holds live flags; the high byte, the VCOUNT setting, comes from
            // the stored registers below.
            return static_cast<std::uint8_t>(live_dispstat());
        default:
            break;
    }
    // The register copy of a counter is the count the last tick stored (or
    // a reload written since); a running timer's count moves on ahead.
    const int t = timer_counter_index(offset & ~1u);
    if (t >= 0 && read_ahead != 0 && (timer_control[t] & 0x80))
        return static_cast<std::uint8_t>(timer_count_read(t) >> ((offset & 1) * 8));
    return regs[offset];
}

std::uint16_t GbaIo::read16(std::uint32_t offset) {
    if (offset + 1 > kLastByte) {
        warn_unhandled(offset, 0, false, 2);
        return 0;
    }
    if (offset == kVcount) return live_vcount();
    if (offset == kDispstat) return live_dispstat();
    const int t = timer_counter_index(offset);
    if (t >= 0) return timer_count_read(t);
    return load16(offset);
}

std::uint32_t GbaIo::read32(std::uint32_t offset) {
    if (offset + 3 > kLastByte) {
        warn_unhandled(offset, 0, false, 4);
        return 0;
    }
    // A word read can straddle a live register and a stored one, so each such pairing is put
    // together by halves. A plain load32 would return stale flags, line or count.
    switch (offset) {
        case kDispstat:
            return live_dispstat() | std::uint32_t{live_vcount()} << 16;
        case kVcount:
            return live_vcount() | std::uint32_t{load16(0x008)} << 16;
        case 0x002:
            return load16(0x002) | std::uint32_t{live_dispstat()} << 16;
        // These offsets are two bytes below a counter, so the upper half is the live count: 0x106
        // gives (0x108 - 0x100) / 4, timer 2.
        case 0x0FE:
        case 0x102:
        case 0x106:
        case 0x10A:
            return load16(offset) |
                   std::uint32_t{timer_count_read(static_cast<int>((offset + 2 - kTimer0) / 4))} << 16;
        default:
            break;
    }
    const int t = timer_counter_index(offset);
    if (t >= 0) return timer_count_read(t) | std::uint32_t{load16(offset + 2)} << 16;
    return load32(offset);
}

void GbaIo::write8(std::uint32_t offset, std::uint8_t value) {
    // Tested before the range check so that this byte is captured but neither stored nor reported
    // as unhandled.
    if (offset == kIgnoredByte) {
        io_diag_internal::capture(offset, value, 1);
        return;
    }
    if (offset > kLastByte) {
        warn_unhandled(offset, value, true, 1);
        return;
    }
    // Captured before dispatch, so the ring holds the value as written, not what remains after
    // masking or acknowledging.
    io_diag_internal::capture(offset, value, 1);
    dispatch_write8(offset, value);
}

void GbaIo::write16(std::uint32_t offset, std::uint16_t value) {
    if (offset + 1 > kLastByte) {
        warn_unhandled(offset, value, true, 2);
        return;
    }
    io_diag_internal::capture(offset, value, 2);
    dispatch_write16(offset, value);
}

void GbaIo::write32(std::uint32_t offset, std::uint32_t value) {
    if (offset + 3 > kLastByte) {
        warn_unhandled(offset, value, true, 4);
        return;
    }
    io_diag_internal::capture(offset, value, 4);
    if (audio && in_sound_range(offset)) {
        // The FIFO registers take the whole word as one queue entry.
        audio->write_io32(offset, value);
        store32(offset, value);
        // store32 has just put the raw upper half into SOUNDCNT_H, so it is stored again without
        // bits 11 and 15: 0x8B0E becomes 0x030E.
        if (offset == kSoundcntL) store16(kSoundcntH, static_cast<std::uint16_t>((value >> 16) & 0x77FF));
        return;
    }
    // The low half must go first. In a word that covers a timer's reload and control, or a DMA
    // count and control, the upper half can start the unit, which then needs the new lower half
    // already in place.
    dispatch_write16(offset, static_cast<std::uint16_t>(value));
    dispatch_write16(offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// BG2X/BG2Y (0x028-0x02F) and BG3X/BG3Y (0x038-0x03F): the picture processor
// reloads its internal reference point at the next line.
void GbaIo::note_affine_write(std::uint32_t offset) {
    // The second argument is true for the Y registers: 0x02C and 0x03C end in 0xC, while 0x028 and
    // 0x038 are X.
    if (ppu) ppu->note_affine_reference_write(offset < kBg3RefFirst ? 2 : 3, (offset & 0xF) >= 0xC);
}

void GbaIo::dispatch_write8(std::uint32_t offset, std::uint8_t value) {
    if (in_sound_range(offset) && audio) {
        audio->write_io8(offset, value);
        regs[offset] = value;
        return;
    }
    switch (offset) {
        case kKeyinput:
        case kKeyinput + 1:
            return;  // read-only
        case kIf:
        case kIf + 1:
            // Clears just the bits written as 1: with 0x05 pending, writing 0x01 leaves 0x04.
            regs[offset] &= static_cast<std::uint8_t>(~value);
            return;  // writing 1 acknowledges
        case kPostflg:
            regs[kPostflg] = value & 1;
            return;
        case kHaltcnt:
            // Any value halts: STOP (bit 7) is treated as HALT.
            halted = true;
            regs[kHaltcnt] = value;
            return;
        default:
            break;
    }
    regs[offset] = value;
    if ((offset >= kBg2RefFirst && offset <= kBg2RefFirst + 7) ||
        (offset >= kBg3RefFirst && offset <= kBg3RefFirst + 7))
        note_affine_write(offset);
    // Byte writes to DMA, timer and serial control registers start nothing.
}

void GbaIo::dispatch_write16(std::uint32_t offset, std::uint16_t value) {
    if (in_sound_range(offset) && audio) {
        audio->write_io16(offset, value);
        store16(offset, offset == kSoundcntH ? static_cast<std::uint16_t>(value & 0x77FF) : value);
        return;
    }
    switch (offset) {
        case kSoundcntH:
            store16(offset, value & 0x77FF);
            return;  // the FIFO reset bits never stay set
        case kDispstat:
            // The three flag bits keep their stored value, since the guest can set only the bits
            // above them.
            store16(offset, static_cast<std::uint16_t>((value & ~7u) | (dispstat() & 7u)));
            return;
        case kVcount:
            return;
        case kKeyinput:
            return;
        case kIf:
            store16(kIf, static_cast<std::uint16_t>(if_reg() & ~value));
            return;
        case kSiocnt: {
            const std::uint16_t old = load16(kSiocnt);
            store16(kSiocnt, value);
            sio_control_written(old, value);
            return;
        }
        default:
            break;
    }
    if (offset >= kTimer0 && offset <= kTimer0 + 0xE) {
        const int n = static_cast<int>((offset - kTimer0) >> 2);
        if ((offset & 3) == 0) {
            // Sets the reload only; the current count in timer_counter is left alone.
            timer_reload[n] = value;
        } else if ((offset & 3) == 2) {
            const std::uint16_t old = timer_control[n];
            // The new control is stored before the enable rules run, and the event search comes
            // last because it works from the timer state those rules leave. Skipping it would
            // leave cycles_until_next_timer_event() with an outdated answer.
            timer_control[n] = value;
            store16(offset, value);
            timer_control_written(n, old, value);
            find_timer_event();
            return;
        }
        store16(offset, value);
        return;
    }
    // Matches the control halfword, 10 bytes into each channel's block.
    if (offset >= kDma0Sad && offset < kDma0Sad + 4 * kDmaStride && (offset - kDma0Sad) % kDmaStride == 10) {
        const int ch = static_cast<int>((offset - kDma0Sad) / kDmaStride);
        const std::uint16_t old = load16(offset);
        // Must come before dma_control_written(): an immediate transfer runs inside that call,
        // reads its control back from regs and may clear the enable bit there. Storing afterwards
        // would set the bit again. The old value is read first because only a change of enable
        // from 0 to 1 starts a channel.
        store16(offset, value);
        dma_control_written(ch, old, value);
        return;
    }
    store16(offset, value);
    // The last halfword of each 8-byte pair starts at +6, hence the bound differs from the byte
    // path's +7.
    if ((offset >= kBg2RefFirst && offset <= kBg2RefFirst + 6) ||
        (offset >= kBg3RefFirst && offset <= kBg3RefFirst + 6))
        note_affine_write(offset);
}

void GbaIo::set_keyinput(std::uint16_t keys) {
    keys_real = keys & 0x3FF;
    // With active-low bits, AND reports a key as down when either source holds it: 0x3FE & 0x3F7
    // is 0x3F6, two keys down.
    store16(kKeyinput, keys_real & keys_synth);
}

void GbaIo::set_synthesized_keyinput(std::uint16_t keys) {
    // Kept apart from keys_real, so releasing a synthesized key does not release the same key held
    // on the real keypad.
    keys_synth = keys & 0x3FF;
    store16(kKeyinput, keys_real & keys_synth);
}

}  // namespace gba
