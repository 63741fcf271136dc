#pragma once
// The one device-event stepping of the machine: the devices the guest clock
// drives (sound unit, timers, serial port, picture processor) advance in
// steps that end at the nearest event of any of them, so every event is
// processed at its exact cycle, with the work of each display event. Whoever
// drives the processor (the runtime, a test's interpreter loop) counts the
// processor's cycles and hands them over; it also charges the cycles of the
// DMA that these steps ran (GbaIo::dma_cycle_debt) and takes interrupts.

#include <cstdint>

namespace gba {

class GbaBus;
class GbaPpu;

// What the driver adds to the display events; each hook is optional.
struct DeviceEventHooks {
    void* context = nullptr;
    // At each VBlank start (after the frame is latched and the VBlank DMA
    // ran) and at each wrap from line 227 to line 0, before the interrupt
    // requests of that step; `events` are GbaPpu::tick's bits.
    void (*frame_event)(void* context, std::uint32_t events) = nullptr;
    // Renders the visible line in place of render_visible_line (a profiler
    // that times the rendering calls render_visible_line itself).
    void (*render_line)(void* context, GbaBus& bus, GbaPpu& ppu) = nullptr;
};

// Cycles until the nearest event of the devices the clock drives: the
// sound unit's next sample event, the timers, the serial port and the
// picture processor's next HBlank or line start. At least 1.
std::uint32_t cycles_until_next_device_event(const GbaBus& bus, const GbaPpu& ppu);

// Cycles until the nearest device event that does more than move what a
// register read gives: the stop of whoever drives the processor (its event
// horizon). The others are crossed inside run_devices without a stop: the
// picture processor's line starts and the HBlank starts of lines it does not
// draw, while they raise no interrupt and start no vertical blank or frame;
// the sound unit's sample events, while no shadow mixer reads guest memory
// at them. A read made before the devices catch up sees them through the I/O
// block's read_ahead (VCOUNT, DISPSTAT); the sound registers are read after
// a catch-up. At least 1.
std::uint32_t cycles_until_next_stop(const GbaBus& bus, const GbaPpu& ppu);

// Advances the devices by `cycles` in steps that end at their nearest event.
// At HBlank of a visible line the line is rendered and HBlank DMA runs; at
// VBlank the frame is latched and VBlank DMA runs; the display interrupts are
// requested as DISPSTAT enables them. Returns the cycles until the next stop
// after the advance (cycles_until_next_stop then).
std::uint32_t run_devices(GbaBus& bus, GbaPpu& ppu, std::uint32_t cycles, const DeviceEventHooks& hooks);

// Renders the picture processor's current line from the bus's registers and
// memories.
void render_visible_line(GbaBus& bus, GbaPpu& ppu);

}  // namespace gba
