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

std::uint32_t run_devices(GbaBus& bus, GbaPpu& ppu, std::uint32_t cycles, const DeviceEventHooks& hooks) {
    GbaIo& io = bus.io;
    GbaAudio& audio = bus.audio;
    std::uint32_t next = cycles_until_next_device_event(bus, ppu);
    while (cycles != 0) {
        const std::uint32_t step = std::min(cycles, next);
        audio.tick(step);
        io.tick_timers(step);
        io.tick_sio(step);
        const std::uint32_t events = ppu.tick(step, static_cast<std::uint16_t>(io.dispstat() >> 8));
        if (events != 0) on_display_events(bus, ppu, events, hooks);
        cycles -= step;
        next = cycles_until_next_device_event(bus, ppu);
    }
    return next;
}

void render_visible_line(GbaBus& bus, GbaPpu& ppu) {
    ppu.render_scanline(ppu.line, bus.io.read16(0), bus.io.regs, bus.vram, bus.oam, bus.pal,
                        bus.video_writes);
}

}  // namespace gba
