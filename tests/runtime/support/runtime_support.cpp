#include "runtime/support/runtime_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bridge.h"
#include "runtime/abi/bus_access.h"
#include "runtime/abi/exceptions.h"
#include "runtime/abi/idle_loop.h"
#include "runtime/abi/overlay_runtime_arm.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "runtime/active/active_machine.h"
#include "runtime/core/overlay_services.h"
#include "runtime/diag/self_heal.h"
#include "runtime/lifecycle/core_state.h"

extern "C" void halvex_test_unimplemented_op(const char* what, uint32_t pc);

namespace halvex::runtime::testing {

namespace {
constexpr std::uint32_t kRegionBytes = 1u << 24;
SupportState s_support;

// Every entry point a routine may call, referenced here so that the static
// runtime library's objects holding them are linked into (and exported from)
// every executable that loads compiled routines.
[[gnu::used]] const void* const kEntryPoints[] = {
    reinterpret_cast<const void*>(&runtime_tick),
    reinterpret_cast<const void*>(&runtime_should_yield),
    reinterpret_cast<const void*>(&runtime_mem_cycles),
    reinterpret_cast<const void*>(&runtime_mul_cycles),
    reinterpret_cast<const void*>(&runtime_idle_backedge),
    reinterpret_cast<const void*>(&bus_read_u8),
    reinterpret_cast<const void*>(&bus_read_u16),
    reinterpret_cast<const void*>(&bus_read_u32),
    reinterpret_cast<const void*>(&bus_write_u8),
    reinterpret_cast<const void*>(&bus_write_u16),
    reinterpret_cast<const void*>(&bus_write_u32),
    reinterpret_cast<const void*>(&runtime_trace_event),
    reinterpret_cast<const void*>(&runtime_insn_fp),
    reinterpret_cast<const void*>(&arm_cond_passes),
    reinterpret_cast<const void*>(&arm_shift_lsl),
    reinterpret_cast<const void*>(&arm_shift_lsr),
    reinterpret_cast<const void*>(&arm_shift_asr),
    reinterpret_cast<const void*>(&arm_shift_ror),
    reinterpret_cast<const void*>(&arm_set_nz),
    reinterpret_cast<const void*>(&arm_set_nzc_logic),
    reinterpret_cast<const void*>(&arm_set_nzcv_add),
    reinterpret_cast<const void*>(&arm_set_nzcv_adc),
    reinterpret_cast<const void*>(&arm_set_nzcv_sub),
    reinterpret_cast<const void*>(&arm_set_nzcv_sbc),
    reinterpret_cast<const void*>(&runtime_dispatch),
    reinterpret_cast<const void*>(&runtime_dispatch_with_exchange),
    reinterpret_cast<const void*>(&runtime_call_push_return),
    reinterpret_cast<const void*>(&runtime_call_should_return),
    reinterpret_cast<const void*>(&runtime_call_cancel_return),
    reinterpret_cast<const void*>(&runtime_swi),
    reinterpret_cast<const void*>(&runtime_mrs_cpsr),
    reinterpret_cast<const void*>(&runtime_mrs_spsr),
    reinterpret_cast<const void*>(&runtime_msr_cpsr),
    reinterpret_cast<const void*>(&runtime_msr_spsr),
    reinterpret_cast<const void*>(&runtime_exception_return),
    reinterpret_cast<const void*>(&runtime_restore_cpsr_from_spsr),
    reinterpret_cast<const void*>(&runtime_read_user_reg),
    reinterpret_cast<const void*>(&runtime_write_user_reg),
    reinterpret_cast<const void*>(&runtime_unimplemented_op),
    reinterpret_cast<const void*>(&halvex_test_unimplemented_op),
    reinterpret_cast<const void*>(&gba_mod_function_entry),
    reinterpret_cast<const void*>(&runtime_nesting_exceeded),
    reinterpret_cast<const void*>(&g_cpu),
    reinterpret_cast<const void*>(&g_runtime_fn_entry_hook),
    reinterpret_cast<const void*>(&g_runtime_resume_pc),
    reinterpret_cast<const void*>(&g_runtime_thumb_alu_imm_override),
    reinterpret_cast<const void*>(&g_runtime_dispatch_nesting),
};

}  // namespace

TestBus::TestBus() = default;

TestBus::~TestBus() {
    for (std::uint8_t* r : regions_) std::free(r);
}

std::uint8_t* TestBus::region(std::uint32_t addr) {
    std::uint8_t*& r = regions_[addr >> 24];
    if (r == nullptr) {
        r = static_cast<std::uint8_t*>(std::calloc(kRegionBytes, 1));
        if (r == nullptr) std::abort();
    }
    return r + (addr & (kRegionBytes - 1));
}

namespace {
inline bool is_io(std::uint32_t addr) {
    return (addr >> 24) == 0x04;
}
}  // namespace

std::uint8_t TestBus::read8(std::uint32_t addr) {
    if (machine_io && is_io(addr)) return GbaBus::read8(addr);
    return *region(addr);
}
std::uint16_t TestBus::read16(std::uint32_t addr) {
    if (machine_io && is_io(addr)) return GbaBus::read16(addr);
    std::uint16_t v;
    std::memcpy(&v, region(addr & ~1u), 2);
    return v;
}
std::uint32_t TestBus::read32(std::uint32_t addr) {
    if (machine_io && is_io(addr)) return GbaBus::read32(addr);
    std::uint32_t v;
    std::memcpy(&v, region(addr & ~3u), 4);
    return v;
}
void TestBus::store(std::uint32_t addr, std::uint32_t width, std::uint32_t value) {
    std::uint8_t* p = region(addr);
    if (log_) {
        std::uint32_t old = 0;
        std::memcpy(&old, p, width);
        log_->push_back({addr, width, value, old});
    }
    std::memcpy(p, &value, width);  // little-endian host
}

void TestBus::write8(std::uint32_t addr, std::uint8_t value) {
    if (machine_io && is_io(addr)) return GbaBus::write8(addr, value);
    store(addr, 1, value);
}
void TestBus::write16(std::uint32_t addr, std::uint16_t value) {
    if (machine_io && is_io(addr)) return GbaBus::write16(addr, value);
    store(addr & ~1u, 2, value);
}
void TestBus::write32(std::uint32_t addr, std::uint32_t value) {
    if (machine_io && is_io(addr)) return GbaBus::write32(addr, value);
    store(addr & ~3u, 4, value);
}

void TestBus::undo(const std::vector<Write>& log) {
    for (auto it = log.rbegin(); it != log.rend(); ++it) std::memcpy(region(it->addr), &it->old, it->width);
}

void TestBus::load(std::uint32_t addr, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) write8(addr + static_cast<std::uint32_t>(i), p[i]);
}

SupportState& support() {
    return s_support;
}

namespace {

// The test overlay's dispatch: claims every static miss while claim_misses.
int claim_miss(uint32_t pc, uint32_t thumb) {
    if (!s_support.claim_misses) return 0;
    s_support.misses.push_back(pc | (thumb & 1u));
    if (s_support.on_miss) s_support.on_miss(pc | (thumb & 1u));
    return 1;
}

}  // namespace

void reset_support() {
    s_support = SupportState{};
    halvex::runtime::reset_core_state();
    runtime_trace_reset();
    g_runtime_trace_enabled = 0;
    g_runtime_insn_trace = 0;
    g_force_interp = 0;
    halvex::self_heal_reset();
    halvex::self_heal_set_program_identity(nullptr, nullptr, nullptr);
    halvex::runtime::set_overlay_services({});
    g_runtime_overlay_dispatch_hook = claim_miss;
    halvex::set_active_bus(nullptr);
    halvex::set_active_ppu(nullptr);
}

void attach_machine(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    bus.io.ppu = &ppu;
    bus.io.dma_bus = &bus;
    halvex::set_active_bus(&bus);
    halvex::set_active_ppu(&ppu);
}

std::vector<TraceRecord> trace_events() {
    std::vector<RuntimeTraceEntry> ring(RUNTIME_TRACE_RING_SIZE);
    ring.resize(runtime_trace_copy_recent(ring.data(), RUNTIME_TRACE_RING_SIZE));
    std::vector<TraceRecord> out;
    for (const RuntimeTraceEntry& e : ring) out.push_back({e.type, e.pc, e.addr, e.value, e.aux});
    return out;
}

}  // namespace halvex::runtime::testing

using halvex::runtime::testing::s_support;

extern "C" __attribute__((visibility("default"))) void halvex_test_unimplemented_op(const char* what,
                                                                                    uint32_t pc) {
    ++s_support.unimplemented_calls;
    s_support.unimplemented_what = what ? what : "(null)";
    s_support.unimplemented_pc = pc;
    if (!s_support.unimplemented_returns) runtime_unimplemented_op(what, pc);
}
