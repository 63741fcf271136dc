#include "runtime/bridge/fallback_loop.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "armv4t/interpreter/decode_cache.h"
#include "armv4t/interpreter/interpreter.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bridge.h"
#include "runtime/abi/bus_access.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/exceptions.h"
#include "runtime/abi/inline_entry_points.h"
#include "runtime/abi/inline_state.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "runtime/bridge/interp_cpu.h"
#include "runtime/bridge/reset.h"
#include "runtime/core/machine_view.h"
#include "runtime/core/overlay_services.h"

namespace halvex::runtime {

namespace {

constexpr std::uint32_t kBiosLast = 0x3FFF;

// The tick conditions the loop tests against its own copy of the status
// register: the interrupt request is paired with the copy's I bit instead of
// the attention word's reading of g_cpu.
constexpr std::uint32_t kTickConditions = RUNTIME_ATTN_TICK_MASK & ~RUNTIME_ATTN_IRQ_READY;

// Decoded records by (address, word, instruction set): code that changes is
// decoded afresh. Only the game thread interprets.
armv4t::DecodeCache& decode_cache() {
    static const std::unique_ptr<armv4t::DecodeCache> cache = armv4t::DecodeCache::create();
    return *cache;
}

// A run goes instruction by instruction through g_cpu and runtime_tick while
// a diagnostic looks at every instruction or every tick.
bool needs_exact_steps() {
    return g_runtime_insn_trace != 0 || g_runtime_trace_enabled != 0 ||
           (g_runtime_inline.attention & RUNTIME_ATTN_TICK_DETOUR) != 0;
}

// The loop's clock: cycles counted since they were last handed to the
// runtime, and the event budget that is left.
struct LocalClock {
    std::uint64_t elapsed = 0;
    std::int64_t budget = 0;

    void load() {
        elapsed = 0;
        budget = g_event_budget;
    }
    // The runtime's clock, pending cycles and budget as if every instruction
    // so far had ticked.
    void commit() {
        g_runtime_cycles += elapsed;
        g_pending_cycles += elapsed;
        g_event_budget = budget;
        elapsed = 0;
    }
};

// What the loop hands to the runtime before it looks at g_cpu: the copy
// stored and the clock committed; and takes back after.
struct Session {
    armv4t::CPUState& s;
    LocalClock clock;

    void store() {
        clock.commit();
        store_interp_into_arm_cpu(s, g_cpu);
    }
    void load() {
        load_arm_cpu_into_interp(g_cpu, s);
        clock.load();
    }
};

// Guest memory of the interpreted instructions: work RAM and the cartridge
// image through the inline fast paths of the bus entry points; every other
// access through the out-of-line entry points, with the clock committed and
// the program counter and instruction set told to the runtime first (device
// catch-up, the horizon, DMA and open bus see the instruction's own state),
// and the budget taken back after. Such an access sends the instruction's
// tick out of line. The loop keeps g_cpu.R[15] at the running instruction.
class FallbackBus final : public armv4t::Bus {
public:
    explicit FallbackBus(Session& session) : session_(session) {}

    std::uint8_t read8(std::uint32_t addr) override {
        std::uint8_t v;
        if (runtime_load_inline(addr, &v, sizeof v)) return v;
        before();
        v = bus_read_u8(addr);
        after();
        return v;
    }
    std::uint16_t read16(std::uint32_t addr) override {
        std::uint16_t v;
        if (runtime_load_inline(addr, &v, sizeof v)) return v;
        before();
        v = bus_read_u16(addr);
        after();
        return v;
    }
    std::uint32_t read32(std::uint32_t addr) override {
        std::uint32_t v;
        if (runtime_load_inline(addr, &v, sizeof v)) return v;
        before();
        v = bus_read_u32(addr);
        after();
        return v;
    }
    void write8(std::uint32_t addr, std::uint8_t value) override {
        if (runtime_store_inline(addr, &value, sizeof value)) return;
        before();
        bus_write_u8(addr, value);
        after();
    }
    void write16(std::uint32_t addr, std::uint16_t value) override {
        if (runtime_store_inline(addr, &value, sizeof value)) return;
        before();
        bus_write_u16(addr, value);
        after();
    }
    void write32(std::uint32_t addr, std::uint32_t value) override {
        if (runtime_store_inline(addr, &value, sizeof value)) return;
        before();
        bus_write_u32(addr, value);
        after();
    }
    std::uint32_t access_cycles(std::uint32_t addr, std::uint8_t width, bool sequential) const override {
        return runtime_mem_cycles_inline(addr, width, sequential ? 1u : 0u);
    }

    bool went_out_of_line = false;

private:
    void before() {
        session_.clock.commit();
        g_cpu.cpsr = armv4t::psr_to_arm(session_.s.cpsr);
        sync_machine_cpu_view();
    }
    void after() {
        session_.clock.budget = g_event_budget;
        went_out_of_line = true;
    }

    Session& session_;
};

// The instruction word at pc from the bus object itself, with the bus told
// where the CPU is (BIOS reads and open bus depend on it).
std::uint32_t fetch_from_bus(armv4t::Bus& bus, std::uint32_t pc, bool thumb) {
    sync_machine_cpu_view();
    return thumb ? bus.read16(pc & ~1u) : bus.read32(pc & ~3u);
}

// Work RAM and the cartridge image as they are; anything else from the bus.
inline std::uint32_t fetch(armv4t::Bus& bus, const armv4t::CPUState& s, std::uint32_t pc) {
    if (s.thumb) {
        const std::uint32_t addr = pc & ~1u;
        const std::uint8_t* p = runtime_work_ram_inline(addr, 2);
        if (p == nullptr) p = runtime_rom_inline(addr, 2);
        if (p != nullptr) [[likely]] {
            std::uint16_t h;
            std::memcpy(&h, p, sizeof h);
            return h;
        }
    } else {
        const std::uint32_t addr = pc & ~3u;
        const std::uint8_t* p = runtime_work_ram_inline(addr, 4);
        if (p == nullptr) p = runtime_rom_inline(addr, 4);
        if (p != nullptr) [[likely]] {
            std::uint32_t w;
            std::memcpy(&w, p, sizeof w);
            return w;
        }
    }
    g_cpu.cpsr = armv4t::psr_to_arm(s.cpsr);
    return fetch_from_bus(bus, pc, s.thumb);
}

// A few lines for the first undefined instructions of a process: a guest
// that keeps meeting them would otherwise flood the log.
void note_undefined(std::uint32_t pc, std::uint32_t raw, bool thumb) {
    static std::atomic<std::uint32_t> s_noted{0};
    constexpr std::uint32_t kNotes = 16;
    const std::uint32_t n = s_noted.fetch_add(1, std::memory_order_relaxed);
    if (n >= kNotes) return;
    std::fprintf(
        stderr,
        "runtime_arm: undefined instruction at pc=0x%08X (%s raw=0x%08X): the guest takes its Undefined "
        "exception%s\n",
        pc, thumb ? "thumb" : "arm", raw, n + 1 == kNotes ? " (further ones are not reported)" : "");
}

// Internal exit of a loop: the other loop must take over.
constexpr auto kSwitchLoops = static_cast<FallbackExit>(0xFF);

struct Executed {
    armv4t::StepResult result;
    std::uint32_t next;
    std::uint32_t cycles;
    std::uint32_t swi_comment;
    bool returned_from_irq;
    armv4t::IrOp op;
};

// Decodes and executes the instruction at s.r[15], whose word is `raw`.
inline Executed execute(armv4t::CPUState& s, FallbackBus& mem, armv4t::DecodeCache& cache, FallbackRun& run,
                        std::uint32_t raw) {
    const std::uint32_t pc = s.r[15];
    const bool thumb = s.thumb;
    const armv4t::Instr& in = cache.decode(pc, raw, thumb);
    run.recent[run.count % kRecentInsns] = {pc, raw, thumb};
    ++run.count;
    const std::uint32_t mode_before = s.cpsr.mode;
    Executed e{armv4t::StepResult::Executed, pc + (thumb ? 2u : 4u), 1, in.swi_comment, false, in.op};
    e.result = armv4t::Interpreter::step(s, mem, in, &e.cycles);
    if (e.result == armv4t::StepResult::Undefined || e.result == armv4t::StepResult::NotImplemented)
        [[unlikely]] {
        // An ARM7TDMI takes its Undefined exception for every encoding it
        // does not execute (coprocessor forms and ARMv5 ones such as BLX
        // among them): R14_und is the next instruction, SPSR_und the status,
        // and execution goes on at the vector at 0x04 in Undefined mode.
        note_undefined(pc, raw, thumb);
        armv4t::Interpreter::enter_undefined(s, e.next);
        e.result = armv4t::StepResult::Branched;
        e.cycles = 3;  // the vector fetch refills the pipeline
        return e;
    }
    // An interrupt handler left IRQ mode with a jump: the handler's return.
    if (g_irq_nest_depth != 0 && mode_before == ARM_MODE_IRQ && s.cpsr.mode != ARM_MODE_IRQ &&
        s.r[15] != e.next) [[unlikely]] {
        runtime_note_interpreted_exception_return(ARM_MODE_IRQ);
        e.returned_from_irq = true;
    }
    return e;
}

// The exits that follow an executed instruction, in the order the bridge
// and forced interpretation test them; kSwitchLoops when none applies.
// `serviced`: the runtime ran a software interrupt or device timing for it.
inline FallbackExit exit_after(const armv4t::CPUState& s, const FallbackRun& run, const Executed& e,
                               bool serviced, std::uint32_t depth_on_entry) {
    if (e.returned_from_irq) return FallbackExit::kIrqReturn;
    if (run.bridge) {
        const std::uint32_t h = s.r[15] & ~1u;
        if (!run.irq_entry && h == run.stop) return FallbackExit::kReachedStop;
        const bool flow_changed = ((s.r[15] ^ e.next) & ~1u) != 0;
        // Calls and loops the bridge runs are offered to the overlay
        // translator like dispatch misses: code the bridge took over reaches
        // dispatch only when it returns, and a main loop never does. A
        // synchronous compile installs the overlay before the test below.
        if (flow_changed && h != run.start) {
            const bool call = e.op == armv4t::IrOp::BL || e.op == armv4t::IrOp::BL_LO;
            const bool loop = e.op == armv4t::IrOp::B && h < (e.next - (s.thumb ? 2u : 4u));
            if ((call || loop) && !runtime_has_static_entry(s.r[15], s.thumb ? 1u : 0u))
                overlay_request_compile(h, s.thumb);
        }
        // Translated code is a static routine or an installed overlay: a
        // game whose tables miss much of its code would otherwise stay in the
        // interpreter wherever the bridge took over.
        if ((run.irq_entry || run.stop_at_any_translated || (!run.explicit_limit && flow_changed)) &&
            h != run.start &&
            (runtime_has_static_entry(s.r[15], s.thumb ? 1u : 0u) || overlay_routine_installed(h, s.thumb))) {
            return FallbackExit::kTranslated;
        }
        if (run.count > run.cap) return FallbackExit::kOverCap;
        return kSwitchLoops;
    }
    if (serviced && runtime_call_stack_depth() != depth_on_entry) return FallbackExit::kCallStack;
    if (run.count >= run.cap) return FallbackExit::kLimit;
    return kSwitchLoops;
}

// Every instruction through g_cpu and runtime_tick.
FallbackExit exact_loop(Session& session, FallbackRun& run, armv4t::Bus& bus, armv4t::DecodeCache& cache,
                        std::uint32_t depth_on_entry) {
    armv4t::CPUState& s = session.s;
    FallbackBus mem(session);
    for (;;) {
        session.store();
        if (interpreter_should_yield()) return FallbackExit::kYield;
        sync_machine_cpu_view();
        if (g_runtime_insn_trace) runtime_insn_fp();
        const std::uint32_t raw = fetch_from_bus(bus, s.r[15], s.thumb);
        const Executed e = execute(s, mem, cache, run, raw);
        session.store();
        if (e.result == armv4t::StepResult::Swi) {
            g_cpu.R[15] = e.next;
            runtime_swi(e.swi_comment);
        } else {
            g_tick_ctx = run.tick_label;
            runtime_tick(e.cycles);
            g_tick_ctx = "gen";
        }
        if (!run.bridge) {
            sync_machine_cpu_view();
            refresh_halted_bios_latch();
        }
        session.load();
        const FallbackExit exit = exit_after(s, run, e, true, depth_on_entry);
        if (exit != kSwitchLoops) return exit;
        if (!needs_exact_steps()) return kSwitchLoops;
    }
}

// The batched loop.
FallbackExit fast_loop(Session& session, FallbackRun& run, armv4t::Bus& bus, armv4t::DecodeCache& cache,
                       std::uint32_t depth_on_entry) {
    armv4t::CPUState& s = session.s;
    FallbackBus mem(session);
    session.clock.load();
    for (;;) {
        const std::uint32_t pc = s.r[15];
        if ((g_runtime_inline.attention & RUNTIME_ATTN_YIELD_MASK) != 0 || pc <= kBiosLast) [[unlikely]] {
            session.store();
            const bool yield = interpreter_should_yield();
            session.load();
            if (yield) return FallbackExit::kYield;
            if (needs_exact_steps()) return kSwitchLoops;
        } else if (__atomic_load_n(&g_runtime_break_pc, __ATOMIC_RELAXED) == pc) [[unlikely]] {
            // Above the BIOS pc is never 0, the "no break" value.
            return FallbackExit::kYield;
        }
        g_cpu.R[15] = pc;
        const std::uint32_t raw = fetch(bus, s, pc);
        const Executed e = execute(s, mem, cache, run, raw);

        bool serviced = false;
        if (e.result == armv4t::StepResult::Swi) [[unlikely]] {
            session.store();
            g_cpu.R[15] = e.next;
            runtime_swi(e.swi_comment);
            session.load();
            serviced = true;
        } else {
            LocalClock& clock = session.clock;
            clock.elapsed += e.cycles;
            clock.budget -= e.cycles;
            const std::uint32_t attention = g_runtime_inline.attention;
            if (clock.budget <= 0 || mem.went_out_of_line || (attention & kTickConditions) != 0 ||
                ((attention & RUNTIME_ATTN_IRQ_REQUESTED) != 0 && s.cpsr.i == 0)) [[unlikely]] {
                session.store();
                sync_machine_cpu_view();
                g_tick_ctx = run.tick_label;
                runtime_tick_after_count();
                g_tick_ctx = "gen";
                session.load();
                serviced = true;
            }
        }
        mem.went_out_of_line = false;
        const FallbackExit exit = exit_after(s, run, e, serviced, depth_on_entry);
        if (exit != kSwitchLoops) return exit;
        if (serviced && needs_exact_steps()) return kSwitchLoops;
    }
}

}  // namespace

void reset_interpreter_decode_cache() {
    decode_cache().clear();
}

bool interpreter_should_yield() {
    const int saved = g_runtime_force_interp_step_active;
    g_runtime_force_interp_step_active = 1;
    const bool yield = runtime_should_yield();
    g_runtime_force_interp_step_active = saved;
    return yield;
}

void run_fallback(armv4t::CPUState& s, FallbackRun& run) {
    armv4t::Bus* const bus = active_machine_bus();
    armv4t::DecodeCache& cache = decode_cache();
    Session session{s, {}};
    session.clock.load();
    const std::uint32_t depth_on_entry = runtime_call_stack_depth();
    run.count = 0;
    // The register file as the caller made it, before anything looks at it.
    session.store();
    FallbackExit exit;
    do {
        exit = needs_exact_steps() ? exact_loop(session, run, *bus, cache, depth_on_entry)
                                   : fast_loop(session, run, *bus, cache, depth_on_entry);
    } while (exit == kSwitchLoops);
    run.exit = exit;
    session.store();
    sync_machine_cpu_view();
    // Translated code that runs next reads the attention word against the
    // status register the interpreter left.
    runtime_request_attention();
}

}  // namespace halvex::runtime
