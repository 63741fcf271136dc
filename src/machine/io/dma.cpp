// The four DMA channels: immediate transfers started by a control write,
// VBlank- and HBlank-timed transfers, and the Direct Sound FIFO refill. A
// transfer runs to completion inside one call, one bus read and one bus write
// per unit, and its cost is added to the cycle debt once.

#include <cstdio>
#include <cstdlib>

#include "armv4t/cpu_state.h"
#include "machine/io/gba_io.h"
#include "platform/env_catalogue.h"

namespace gba {

using namespace io_reg;

namespace {

struct Channel {
    std::uint32_t base;  // SAD of the channel
    std::uint16_t control;
    std::uint32_t count;  // units; 0 in the register means the maximum
    std::uint32_t unit;   // bytes
    bool word;
};

// HALVEX_DMA_WATCH_ADDR: a number in C notation (0x.. hex, 0.. octal); unset,
// or 2^63 and above, turns the watch off. Read once per process (until the
// catalogue of switches is reset); both transfer paths see the one reading.
struct Watch {
    bool on = false;
    std::uint32_t addr = 0;
};

Watch read_watch() {
    Watch w;
    const auto parsed = halvex::platform::env_unsigned(halvex::platform::Env::kDmaWatchAddr);
    if (!parsed || *parsed >= (1ull << 63)) return w;
    w.on = true;
    w.addr = static_cast<std::uint32_t>(*parsed);
    return w;
}

// Source and destination steps by their control fields. Source control 3
// increments in immediate transfers and stays put in timed ones; destination
// control 3 increments (and reloads on repeat).
std::int32_t src_step(std::uint16_t control, std::uint32_t unit, bool timed) {
    switch ((control >> 7) & 3) {
        case 0:
            return static_cast<std::int32_t>(unit);
        case 1:
            return -static_cast<std::int32_t>(unit);
        case 2:
            return 0;
        default:
            return timed ? 0 : static_cast<std::int32_t>(unit);
    }
}
std::int32_t dst_step(std::uint16_t control, std::uint32_t unit) {
    switch ((control >> 5) & 3) {
        case 1:
            return -static_cast<std::int32_t>(unit);
        case 2:
            return 0;
        default:
            return static_cast<std::int32_t>(unit);
    }
}

}  // namespace

std::uint32_t GbaIo::dma_transfer_cost(std::uint32_t src, std::uint32_t dst, bool word,
                                       std::uint32_t count) const {
    if (!dma_bus || count == 0) return 0;
    // With the interface's default of one cycle per access this is 2 x count + 2.
    const std::uint8_t width = word ? 4 : 2;
    const std::uint32_t n =
        dma_bus->access_cycles(src, width, false) + dma_bus->access_cycles(dst, width, false);
    const std::uint32_t s =
        dma_bus->access_cycles(src, width, true) + dma_bus->access_cycles(dst, width, true);
    return n + 2 + s * (count - 1);
}

namespace {

Channel channel(const GbaIo& io, int ch) {
    Channel c;
    c.base = kDma0Sad + kDmaStride * static_cast<std::uint32_t>(ch);
    c.control = io.load16(c.base + 10);
    c.count = io.load16(c.base + 8);
    if (c.count == 0) c.count = ch == 3 ? 0x10000 : 0x4000;
    c.word = (c.control & 0x400) != 0;
    c.unit = c.word ? 4 : 2;
    return c;
}

// Moves the units; returns the source and destination after the last step.
template <class Report>
void move_units(armv4t::Bus& bus, const Channel& c, std::uint32_t& src, std::uint32_t& dst, std::int32_t ds,
                std::int32_t dd, const Watch& watch, Report report) {
    for (std::uint32_t i = 0; i < c.count; ++i) {
        if (c.word) {
            bus.write32(dst, bus.read32(src));
        } else {
            bus.write16(dst, bus.read16(src));
        }
        if (watch.on && dst == watch.addr) [[unlikely]] {
            const std::uint32_t back = c.word ? bus.read32(dst) : bus.read16(dst);
            report(i, src, dst, back);
        }
        src += static_cast<std::uint32_t>(ds);
        dst += static_cast<std::uint32_t>(dd);
    }
}

}  // namespace

void GbaIo::run_immediate_dma(int ch) {
    if (!dma_bus) return;
    const Channel c = channel(*this, ch);
    const std::uint32_t align = ~(c.unit - 1);
    const std::uint32_t src0 = (load32(c.base) & 0x0FFFFFFF) & align;
    const std::uint32_t dst0 = (load32(c.base + 4) & 0x0FFFFFFF) & align;
    dma_runs[ch] += 1;
    dma_words[ch] += c.count;
    std::uint32_t src = src0;
    std::uint32_t dst = dst0;
    move_units(*dma_bus, c, src, dst, src_step(c.control, c.unit, false), dst_step(c.control, c.unit),
               read_watch(), [&](std::uint32_t i, std::uint32_t s, std::uint32_t d, std::uint32_t v) {
                   std::fprintf(stderr,
                                "[dma-watch] ch=%d dad=0x%08X (hit 0x%08X) src=0x%08X val=0x%08X size=%u "
                                "word=%u/%u cnt_h=0x%04X\n",
                                ch, dst0, d, s, v, c.unit, i, c.count, c.control);
               });
    dma_cycle_debt += dma_transfer_cost(src0, dst0, c.word, c.count);
    // Without repeat the channel switches itself off; with it the enable bit
    // stays and nothing starts the channel again until it is rewritten.
    if (!(c.control & 0x200)) regs[c.base + 11] &= 0x7F;
    if (c.control & 0x4000) request_irq(static_cast<std::uint16_t>(irq::kDma0 << ch));
}

void GbaIo::run_timed_dma(int timing) {
    if (!dma_bus || (timing != 1 && timing != 2)) return;
    for (int ch = 0; ch < 4; ++ch) {
        // Most HBlank and VBlank starts find no channel to run.
        const std::uint16_t control = load16(kDma0Sad + kDmaStride * static_cast<std::uint32_t>(ch) + 10);
        if (!(control & 0x8000) || ((control >> 12) & 3) != static_cast<std::uint32_t>(timing)) continue;
        const Channel c = channel(*this, ch);
        const std::uint32_t align = ~(c.unit - 1);
        std::uint32_t src = dma_next_source[ch] & align;
        std::uint32_t dst = dma_next_dest[ch] & align;
        dma_cycle_debt += dma_transfer_cost(src, dst, c.word, c.count);
        move_units(*dma_bus, c, src, dst, src_step(c.control, c.unit, true), dst_step(c.control, c.unit),
                   read_watch(), [&](std::uint32_t i, std::uint32_t s, std::uint32_t d, std::uint32_t v) {
                       std::fprintf(
                           stderr,
                           "[dma-watch:timed] mode=%d ch=%d dad=0x%08X src=0x%08X val=0x%08X size=%u "
                           "word=%u/%u cnt_h=0x%04X\n",
                           timing, ch, d, s, v, c.unit, i, c.count, c.control);
                   });
        dma_runs[ch] += 1;
        dma_words[ch] += c.count;
        dma_next_source[ch] = src;
        if (!(c.control & 0x200)) {
            dma_next_dest[ch] = dst;
            regs[c.base + 11] &= 0x7F;
        } else {
            dma_next_dest[ch] = ((c.control >> 5) & 3) == 3 ? (load32(c.base + 4) & 0x0FFFFFFF) : dst;
        }
        if (c.control & 0x4000) request_irq(static_cast<std::uint16_t>(irq::kDma0 << ch));
    }
}

// Four words into the FIFO register; the destination never moves. Needs
// enable, start timing 3 and 32-bit units; repeat is not required and the
// channel stays enabled.
void GbaIo::run_sound_fifo_dma(int ch) {
    if (!dma_bus || (ch != 1 && ch != 2)) return;
    const Channel c = channel(*this, ch);
    if ((c.control & 0xB400) != 0xB400) return;
    std::uint32_t src = dma_next_source[ch] ? dma_next_source[ch] : (load32(c.base) & 0x0FFFFFFF);
    std::uint32_t dst = dma_next_dest[ch] ? dma_next_dest[ch] : load32(c.base + 4);
    src &= ~3u;
    dst &= ~3u;
    dma_runs[ch] += 1;
    dma_words[ch] += 4;
    dma_fifo_refills[ch] += 1;
    dma_fifo_words[ch] += 4;
    dma_cycle_debt += dma_transfer_cost(src, dst, true, 4);
    const std::int32_t step = src_step(c.control, 4, true);
    const std::int32_t ds = ((c.control >> 7) & 3) == 3 ? 4 : step;
    for (int i = 0; i < 4; ++i) {
        dma_bus->write32(dst, dma_bus->read32(src));
        src += static_cast<std::uint32_t>(ds);
    }
    dma_next_source[ch] = src;
    dma_next_dest[ch] = dst;
    if (c.control & 0x4000) request_irq(static_cast<std::uint16_t>(irq::kDma0 << ch));
}

void GbaIo::dma_control_written(int ch, std::uint16_t old_control, std::uint16_t value) {
    if ((old_control & 0x8000) || !(value & 0x8000)) return;
    const std::uint32_t base = kDma0Sad + kDmaStride * static_cast<std::uint32_t>(ch);
    dma_next_source[ch] = load32(base) & 0x0FFFFFFF;
    dma_next_dest[ch] = load32(base + 4);
    if (((value >> 12) & 3) == 0) run_immediate_dma(ch);
}

}  // namespace gba
