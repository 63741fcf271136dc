#include "machine/system/device_events.h"

#include <algorithm>

#include "machine/bus/gba_bus.h"
#include "machine/ppu/gba_ppu.h"

namespace gba {

namespace {

constexpr std::uint16_t kStatVblankIrq = 1u << 3;
constexpr std::uint16_t kStatHblankIrq = 1u << 4;
constexpr std::uint16_t kStatVcountIrq = 1u << 5;

// The work of the display events one step crossed.
void on_display_events(GbaBus& bus, GbaPpu& ppu, std::uint32_t events, const DeviceEventHooks& hooks) {
    GbaIo& io = bus.io;
    const std::uint16_t stat = io.dispstat();
    const bool hblank = (events & kEventHBlank) != 0;
    const bool vblank = (events & kEventVBlank) != 0;
    const bool wrapped = (events & kEventFrameWrap) != 0;
    if (hblank && ppu.line < kScreenHeight) {
        if (hooks.render_line != nullptr) {
            hooks.render_line(hooks.context, bus, ppu);
        } else {
            render_visible_line(bus, ppu);
        }
        io.run_timed_dma(2);
    }
    if (vblank) {
        ppu.mark_framebuffer_latched();
        io.run_timed_dma(1);
    }
    if ((vblank || wrapped) && hooks.frame_event != nullptr) hooks.frame_event(hooks.context, events);
    if (vblank && (stat & kStatVblankIrq)) io.request_irq(irq::kVblank);
    if (hblank && (stat & kStatHblankIrq)) io.request_irq(irq::kHblank);
    if ((events & kEventVCountMatch) && (stat & kStatVcountIrq)) io.request_irq(irq::kVcount);
}

}  // namespace

std::uint32_t cycles_until_next_device_event(const GbaBus& bus, const GbaPpu& ppu) {
    const std::uint32_t n =
        std::min({bus.audio.cycles_until_next_sample(), bus.io.cycles_until_next_timer_event(),
                  bus.io.cycles_until_next_sio_event(), ppu.cycles_until_next_event()});
    return n == 0 ? 1 : n;
}

namespace {

// Cycles from the picture processor's counters to dot `dot` of the line
// `lines` on from the current one.
std::uint32_t ppu_cycles_to(const GbaPpu& ppu, std::uint32_t lines, std::uint32_t dot) {
    return (lines * kDotsPerLine + dot - ppu.dot) * kCyclesPerDot - ppu.cycle_remainder;
}

// The picture processor's next stop: the HBlank start of a drawn line, the
// start of VBlank and of the frame, and where DISPSTAT asks for an
// interrupt, every HBlank start and the start of the line VCOUNT is set to.
std::uint32_t ppu_stop(const GbaBus& bus, const GbaPpu& ppu) {
    const std::uint16_t stat = bus.io.dispstat();
    const bool hblank_irq = (stat & kStatHblankIrq) != 0;
    const bool vcount_irq = (stat & kStatVcountIrq) != 0;
    const std::uint32_t lyc = stat >> 8;
    const std::uint32_t line = ppu.line;
    // This line's HBlank start, unless it is past.
    if (ppu.dot < kHBlankStartDot && (line < kScreenHeight || hblank_irq))
        return ppu_cycles_to(ppu, 0, kHBlankStartDot);
    // Lines ahead to the next line start that stops (the frame's, the
    // vertical blank's, the VCOUNT line's), and to the next line whose
    // HBlank start stops (the next one, while it is drawn or interrupts).
    const auto lines_to = [line](std::uint32_t l) {
        const std::uint32_t k = (l + kLinesPerFrame - line) % kLinesPerFrame;
        return k == 0 ? kLinesPerFrame : k;
    };
    std::uint32_t start = std::min(lines_to(0), lines_to(kVBlankStartLine));
    if (vcount_irq && lyc < kLinesPerFrame) start = std::min(start, lines_to(lyc));
    const bool next_hblank = hblank_irq || line + 1 < kScreenHeight;
    if (!next_hblank || start == 1) return ppu_cycles_to(ppu, start, 0);
    return ppu_cycles_to(ppu, 1, kHBlankStartDot);
}

}  // namespace

std::uint32_t cycles_until_next_stop(const GbaBus& bus, const GbaPpu& ppu) {
    std::uint32_t n = std::min({bus.io.cycles_until_next_timer_event(), bus.io.cycles_until_next_sio_event(),
                                std::max(ppu_stop(bus, ppu), 1u)});
    if (bus.audio.shadow_armed) n = std::min(n, bus.audio.cycles_until_next_sample());
    return n == 0 ? 1 : n;
}

std::uint32_t run_devices(GbaBus& bus, GbaPpu& ppu, std::uint32_t cycles, const DeviceEventHooks& hooks) {
    GbaIo& io = bus.io;
    GbaAudio& audio = bus.audio;
    // The steps end at the events of the timers, the serial port and the
    // picture processor; the sound unit's sample events fall inside them
    // (its step runs the sample events it reaches, before the timers' step
    // ends at an overflow that feeds its FIFOs), unless a shadow mixer reads
    // guest memory at them.
    const auto next_event = [&bus, &ppu] {
        const std::uint32_t n =
            std::min({bus.io.cycles_until_next_timer_event(), bus.io.cycles_until_next_sio_event(),
                      ppu.cycles_until_next_event()});
        return bus.audio.shadow_armed ? std::min(n, bus.audio.cycles_until_next_sample()) : n;
    };
    while (cycles != 0) {
        const std::uint32_t step = std::min(cycles, std::max(next_event(), 1u));
        audio.tick(step);
        io.tick_timers(step);
        io.tick_sio(step);
        const std::uint32_t events = ppu.tick(step, static_cast<std::uint16_t>(io.dispstat() >> 8));
        if (events != 0) on_display_events(bus, ppu, events, hooks);
        cycles -= step;
    }
    return cycles_until_next_stop(bus, ppu);
}

void render_visible_line(GbaBus& bus, GbaPpu& ppu) {
    ppu.render_scanline(ppu.line, bus.io.read16(0), bus.io.regs, bus.vram, bus.oam, bus.pal,
                        bus.video_writes);
}

}  // namespace gba
