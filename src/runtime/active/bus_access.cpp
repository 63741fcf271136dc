// The guest's loads and stores. Each forwards to the active bus and keeps the
// rest of the runtime consistent around the access: before a read the bus
// learns where the CPU is (BIOS reads and open-bus values depend on it); an
// I/O read is answered from the devices as they stand while no stop of the
// devices lies within the cycles they lag by (IF and the rest stand still
// between stops; VCOUNT, DISPSTAT and the timer counters are read that many
// cycles on), else the pending device cycles reach the devices first; before
// an I/O write they always do, and after it the event horizon is
// recalculated (the write may have started a timer, a transfer or a DMA);
// accesses that a device may see count as idle-loop disturbances.

#include "runtime/abi/bus_access.h"

#include "machine/bus/gba_bus.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "runtime/active/active_machine.h"
#include "runtime/active/device_timing.h"
#include "runtime/active/inline_views.h"

extern "C" {
uint32_t g_last_mmio_read_addr = 0;
uint32_t g_last_mmio_read_width = 0;
uint32_t g_last_mmio_read_pc = 0;
uint64_t g_last_mmio_read_clock = 0;
uint32_t g_last_mmio_read_steady = 0;
RuntimeBusReadOverride g_runtime_bus_read_override = nullptr;
}

namespace {

using halvex::g_active_bus;
using halvex::g_active_ppu;

constexpr uint32_t kIoRegion = 0x04;
constexpr uint32_t kSoundFirst = 0x060;  // the sound unit's registers, from 0x04000000
constexpr uint32_t kSoundLast = 0x0AF;
constexpr uint32_t kBiosLast = 0x3FFF;

// Device catch-up before an I/O read: none while no stop of the devices
// (machine/system/device_events.h) lies within the pending cycles, since the
// devices as they stand answer every register then as they would after it
// (VCOUNT, DISPSTAT and the timer counters read the pending cycles on,
// through *ahead); else, and for the sound unit's registers, the devices
// catch up first.
[[gnu::noinline]] void catch_up_for_read(gba::GbaBus* bus, gba::GbaPpu* ppu, uint32_t addr, uint32_t width,
                                         uint32_t* ahead) {
    // The sound unit's sample events are no stops: its registers are read
    // after a catch-up.
    const uint32_t offset = addr - 0x04000000u;
    const bool sound = offset < kSoundLast + 1 && offset + width > kSoundFirst;
    if (halvex::runtime::devices_event_free() && !sound) {
        *ahead = static_cast<uint32_t>(g_pending_cycles);
        return;
    }
    halvex::runtime::flush_pending(bus, ppu);
    // The devices may have requested an interrupt, run a DMA or begun a
    // vertical blank.
    halvex::runtime::refresh_attention();
}

// What a read of `addr` does besides reading; true when it is traced.
// *ahead: the cycles the processor runs ahead of the devices for an I/O
// read answered without a catch-up, else 0.
template <uint32_t kWidth>
inline bool note_read(uint32_t addr, uint32_t* ahead) {
    const uint32_t region = addr >> 24;
    if (region == kIoRegion) {
        gba::GbaBus* const bus = g_active_bus;
        gba::GbaPpu* const ppu = g_active_ppu;
        if (!g_runtime_shadow_tick && bus && ppu && g_pending_cycles)
            catch_up_for_read(bus, ppu, addr, kWidth, ahead);
        g_last_mmio_read_addr = addr;
        g_last_mmio_read_width = kWidth;
        g_last_mmio_read_pc = g_cpu.R[15];
        g_last_mmio_read_clock = g_runtime_cycles;
        g_last_mmio_read_steady = 0xFFFFFFFFu;
        ++g_idle_disturb_epoch;
        return false;
    }
    // Work RAM and the BIOS: plain memory.
    if (region == 0x02 || region == 0x03 || addr <= kBiosLast) return false;
    if (region >= 0x08 && region <= 0x0D) {
        // The cartridge's general-purpose port answers at 0xC4-0xC9 of each
        // ROM window; the rest of the ROM is plain memory.
        if ((addr & 0x01FFFFFFu) - 0xC0u <= 0x0Bu) ++g_idle_disturb_epoch;
        return false;
    }
    // Palette, video RAM, object memory, save memory and the unmapped space.
    ++g_idle_disturb_epoch;
    return halvex::should_trace_unmapped_read(addr);
}

template <class T>
inline T guest_read(uint32_t addr) {
    constexpr uint32_t kWidth = sizeof(T);
    uint32_t ahead = 0;
    const bool traced = note_read<kWidth>(addr, &ahead);
    const uint32_t pc = g_cpu.R[15];
    T value = 0;
    if (gba::GbaBus* const bus = g_active_bus) {
        bus->pc = pc;
        bus->pc_in_bios = pc <= kBiosLast;
        bus->thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
        bus->io.read_ahead = ahead;
        if constexpr (kWidth == 4) value = bus->read32(addr);
        if constexpr (kWidth == 2) value = bus->read16(addr);
        if constexpr (kWidth == 1) value = bus->read8(addr);
        if ((addr >> 24) == kIoRegion)
            g_last_mmio_read_steady = bus->io.steady_cycles((addr - 0x04000000u) & ~(kWidth - 1), kWidth);
        bus->io.read_ahead = 0;
    }
    if (g_runtime_bus_read_override) [[unlikely]] {
        uint32_t out = value;
        if (g_runtime_bus_read_override(pc, addr, kWidth, value, &out)) value = static_cast<T>(out);
    }
    if (traced && g_runtime_trace_enabled) [[unlikely]]
        runtime_trace_event(RUNTIME_TRACE_MEM_READ, pc, addr, value, kWidth);
    return value;
}

template <class T>
inline void write_through(gba::GbaBus* bus, uint32_t addr, T value) {
    if constexpr (sizeof(T) == 4) bus->write32(addr, value);
    if constexpr (sizeof(T) == 2) bus->write16(addr, value);
    if constexpr (sizeof(T) == 1) bus->write8(addr, value);
}

// An I/O write outside shadow mode with the whole machine active: the
// devices catch up first, and the horizon is recalculated after it.
template <class T>
[[gnu::noinline]] void io_write(gba::GbaBus* bus, gba::GbaPpu* ppu, uint32_t addr, T value) {
    if (g_pending_cycles) {
        halvex::runtime::flush_pending(bus, ppu);
        // A hook run by the devices may have changed the active machine.
        bus = g_active_bus;
        if (bus == nullptr) {
            ++g_idle_disturb_epoch;
            return;
        }
    }
    write_through(bus, addr, value);
    ++g_idle_disturb_epoch;
    ppu = g_active_ppu;
    if (ppu) halvex::runtime::resync_after_io_write(bus, ppu);
}

template <class T>
inline void guest_write(uint32_t addr, T value) {
    gba::GbaBus* const bus = g_active_bus;
    gba::GbaPpu* const ppu = g_active_ppu;
    if ((addr >> 24) != kIoRegion) {
        // Outside the I/O region pending cycles stay pending.
        if (bus) write_through(bus, addr, value);
        ++g_idle_disturb_epoch;
        return;
    }
    if (g_runtime_shadow_tick || bus == nullptr || ppu == nullptr) {
        // In shadow mode and without a whole machine nothing is synchronised.
        if (bus) write_through(bus, addr, value);
        ++g_idle_disturb_epoch;
    } else {
        io_write(bus, ppu, addr, value);
    }
    // The write may have halted the CPU, started a DMA or changed the
    // interrupt registers.
    halvex::runtime::refresh_attention();
}

}  // namespace

extern "C" {

uint32_t bus_read_u32(uint32_t addr) {
    return guest_read<uint32_t>(addr);
}
uint16_t bus_read_u16(uint32_t addr) {
    return guest_read<uint16_t>(addr);
}
uint8_t bus_read_u8(uint32_t addr) {
    return guest_read<uint8_t>(addr);
}
void bus_write_u32(uint32_t addr, uint32_t value) {
    guest_write(addr, value);
}
void bus_write_u16(uint32_t addr, uint16_t value) {
    guest_write(addr, value);
}
void bus_write_u8(uint32_t addr, uint8_t value) {
    guest_write(addr, value);
}

}  // extern "C"
