// The state behind the inline fast paths of the entry points, derived from
// the active machine. Each view stands for exactly what the out-of-line entry
// point would ask the bus: the wait table and the work-RAM views are offered
// only while the active bus is the machine's own bus (a bus of another type
// may charge and route accesses its own way), and without a bus the views
// read as the out-of-line paths behave then (not halted, no debt, no
// interrupt, one cycle per access).

#include "runtime/abi/inline_state.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "machine/bus/gba_bus.h"
#include "machine/bus/memory_map.h"
#include "machine/io/io_state.h"
#include "runtime/active/inline_views.h"

namespace halvex::runtime {
namespace {

using WaitTable = std::array<std::uint8_t, 64>;

constexpr std::uint32_t wait_index(std::uint32_t region, bool word, bool sequential) {
    return region * 4 + (word ? 2 : 0) + (sequential ? 1 : 0);
}

constexpr WaitTable build_wait_table() {
    WaitTable t{};
    for (std::uint32_t region = 0; region < 16; ++region) {
        for (const bool word : {false, true}) {
            for (const bool seq : {false, true}) {
                t[wait_index(region, word, seq)] =
                    static_cast<std::uint8_t>(gba::access_cycles_for(region << 24, word ? 4 : 2, seq));
            }
        }
    }
    return t;
}

constexpr WaitTable kMachineWaits = build_wait_table();

// The table is the bus's wait rule itself: the rule depends on the address
// only through bits 24-27 and on the width only through whether it is 4.
constexpr bool machine_waits_exact() {
    constexpr std::uint32_t kOtherBits[] = {0x00000000u, 0x00FFFFFFu, 0x00A5A5A3u, 0x0000FFFEu};
    for (std::uint32_t region = 0; region < 16; ++region) {
        for (const bool seq : {false, true}) {
            for (std::uint32_t width = 0; width < 256; ++width) {
                if (gba::access_cycles_for(region << 24, static_cast<std::uint8_t>(width), seq) !=
                    kMachineWaits[wait_index(region, width == 4, seq)])
                    return false;
            }
            for (std::uint32_t top = 0; top < 16; ++top) {
                for (const std::uint32_t other : kOtherBits) {
                    const std::uint32_t addr = top << 28 | region << 24 | other;
                    for (const std::uint8_t width : {1, 2, 4}) {
                        if (gba::access_cycles_for(addr, width, seq) !=
                            kMachineWaits[wait_index(region, width == 4, seq)])
                            return false;
                    }
                }
            }
        }
    }
    return true;
}
static_assert(machine_waits_exact(), "the wait table must stand for gba::access_cycles_for");

constexpr WaitTable kNoBusWaits = [] {
    WaitTable t{};
    for (std::uint8_t& c : t) c = 1;
    return t;
}();

// The fast paths read the I/O block's state as bytes at these offsets.
static_assert(std::is_standard_layout_v<gba::GbaIoState> && std::is_standard_layout_v<gba::GbaIo> &&
              sizeof(gba::GbaIo) == sizeof(gba::GbaIoState));
static_assert(offsetof(gba::GbaIoState, regs) == RUNTIME_IO_STATE_REGS);
static_assert(offsetof(gba::GbaIoState, halted) == RUNTIME_IO_STATE_HALTED && sizeof(bool) == 1);
static_assert(offsetof(gba::GbaIoState, dma_cycle_debt) == RUNTIME_IO_STATE_DMA_CYCLE_DEBT &&
              sizeof(gba::GbaIoState::dma_cycle_debt) == 4);
static_assert(RUNTIME_IO_IE == gba::io_reg::kIe && RUNTIME_IO_IF == gba::io_reg::kIf &&
              RUNTIME_IO_IME == gba::io_reg::kIme && RUNTIME_IO_IME < gba::io_reg::kSize);

alignas(gba::GbaIoState) constexpr std::uint8_t kNoIoState[sizeof(gba::GbaIoState)] = {};

}  // namespace

void inline_state_set_bus(gba::GbaBus* bus) {
    RuntimeInlineState& s = g_runtime_inline;
    const bool machine_bus = bus != nullptr && typeid(*bus) == typeid(gba::GbaBus);
    s.io_state = bus ? reinterpret_cast<const std::uint8_t*>(static_cast<const gba::GbaIoState*>(&bus->io))
                     : kNoIoState;
    s.wait_table = machine_bus ? kMachineWaits.data() : bus ? nullptr : kNoBusWaits.data();
    s.ewram = machine_bus ? bus->ewram : nullptr;
    s.iwram = machine_bus ? bus->iwram : nullptr;
    s.bus_pc = machine_bus ? &bus->pc : nullptr;
    s.bus_pc_in_bios = machine_bus ? &bus->pc_in_bios : nullptr;
    s.bus_thumb = machine_bus ? &bus->thumb : nullptr;
    s.bus_observer_slot = machine_bus ? &bus->observer : nullptr;
    s.rom_slot = machine_bus ? &bus->rom : nullptr;
    s.rom_size = machine_bus ? &bus->matrix.rom_size : nullptr;
    s.rom_mapper_active = machine_bus ? &bus->matrix.active : nullptr;
}

}  // namespace halvex::runtime

extern "C" {
constinit RuntimeInlineState g_runtime_inline = {
    halvex::runtime::kNoIoState,
    halvex::runtime::kNoBusWaits.data(),
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    // No machine is active and the watchdog's settings are not read yet.
    RUNTIME_ATTN_TICK_DETOUR | RUNTIME_ATTN_WATCHDOG,
    -1,
};

void runtime_request_attention(void) {
    g_runtime_inline.attention |= RUNTIME_ATTN_RECHECK;
}
}
