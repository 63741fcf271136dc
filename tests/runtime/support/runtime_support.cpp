/*
 * Backs guest memory with regions made on first use and keeps one process-wide s_support, which
 * the miss hook and the unimplemented-op recorder fill and tests read through support().
 * reset_support comes first, since it also resets the runtime and installs the hook;
 * attach_machine then connects a machine.
 */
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
#include "runtime/abi/runtime_exports.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/lifecycle/process_state.h"

// Declared ahead because kLinkedForModules takes its address before the definition at the end.
extern "C" void halvex_test_unimplemented_op(const char* what, uint32_t pc);

namespace halvex::runtime::testing {

namespace {
constexpr std::uint32_t kRegionBytes = 1u << 24;
SupportState s_support;

// The runtime's export list (every entry point a routine may call) and the
// test modules' stand-in for runtime_unimplemented_op, referenced here so the
// static runtime library's objects holding them are linked into (and exported
// from) every executable that loads compiled routines.
[[gnu::used]] const void* const kLinkedForModules[] = {
    static_cast<const void*>(kRuntimeExports),
    reinterpret_cast<const void*>(&halvex_test_unimplemented_op),
};

}  // namespace

TestBus::TestBus() = default;

TestBus::~TestBus() {
    for (std::uint8_t* r : regions_) std::free(r);
}

// The top byte picks the region and the low 24 bits the offset: 0x03001234 is region 3, offset
// 0x1234. A first read allocates just as a first write does, and a failed allocation aborts, so
// callers get no null.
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
    // Clearing bit 0 keeps both bytes inside one region: 0x02FFFFFF reads at 0x02FFFFFE.
    std::memcpy(&v, region(addr & ~1u), 2);
    return v;
}
std::uint32_t TestBus::read32(std::uint32_t addr) {
    if (machine_io && is_io(addr)) return GbaBus::read32(addr);
    std::uint32_t v;
    std::memcpy(&v, region(addr & ~3u), 4);
    return v;
}
// addr must already be aligned to width, or the copy could run past the region. Writes that go to
// GbaBus under machine_io do not pass here and leave no log entry.
void TestBus::store(std::uint32_t addr, std::uint32_t width, std::uint32_t value) {
    std::uint8_t* p = region(addr);
    if (log_) {
        std::uint32_t old = 0;
        // Taken before the write below replaces the bytes; for narrow writes the upper bytes of
        // old stay 0.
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
    // For a byte going from 0 to 1 to 2 the log holds old 0, then 1; backwards it ends at 0,
    // forwards it would end at 1. Copying straight into the region adds nothing to the log.
    for (auto it = log.rbegin(); it != log.rend(); ++it) std::memcpy(region(it->addr), &it->old, it->width);
}

void TestBus::load(std::uint32_t addr, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Goes through write8, so an attached log records these bytes too, one entry each.
    for (std::size_t i = 0; i < size; ++i) write8(addr + static_cast<std::uint32_t>(i), p[i]);
}

SupportState& support() {
    return s_support;
}

namespace {

// The test overlay's dispatch: claims every static miss while claim_misses.
int claim_miss(uint32_t pc, uint32_t thumb) {
    if (!s_support.claim_misses) return 0;
    // Stored before on_miss runs, so the callback finds its own entry last. pc 0x08000100 with
    // thumb 1 becomes 0x08000101.
    s_support.misses.push_back(pc | (thumb & 1u));
    if (s_support.on_miss) s_support.on_miss(pc | (thumb & 1u));
    return 1;
}

}  // namespace

void reset_support() {
    s_support = SupportState{};
    reset_process_state();
    g_runtime_trace_enabled = 0;
    g_runtime_insn_trace = 0;
    // Set after the process reset, which puts the runtime's globals back to their fresh state.
    g_runtime_overlay_dispatch_hook = claim_miss;
}

void attach_machine(gba::GbaMachine& machine) {
    attach(machine, {.start = CpuStart::kUnchanged});
    // Cleared after attach, so that nothing attach puts in the switches survives.
    g_runtime_trace_enabled = 0;
    g_runtime_insn_trace = 0;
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
    // A std::string must not be built from a null pointer, hence the substitute text; the call
    // below still gets what unchanged.
    s_support.unimplemented_what = what ? what : "(null)";
    s_support.unimplemented_pc = pc;
    if (!s_support.unimplemented_returns) runtime_unimplemented_op(what, pc);
}
