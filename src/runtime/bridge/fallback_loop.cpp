#include "runtime/bridge/fallback_loop.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "armv4t/interpreter/decode_cache.h"
#include "armv4t/interpreter/execute.h"
#include "armv4t/interpreter/interpreter.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bridge.h"
#include "runtime/abi/bus_access.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/exceptions.h"
#include "runtime/abi/idle_loop.h"
#include "runtime/abi/inline_entry_points.h"
#include "runtime/abi/inline_state.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "runtime/active/inline_views.h"
#include "runtime/bridge/block_cache.h"
#include "runtime/bridge/bridge_calls.h"
#include "runtime/bridge/interp_cpu.h"
#include "runtime/bridge/reset.h"
#include "runtime/core/idle_elision.h"
#include "runtime/core/machine_view.h"
#include "runtime/core/undefined_instruction.h"

namespace halvex::runtime {

namespace {

constexpr std::uint32_t kBiosLast = 0x3FFF;

// The per-instruction steps of the loop, inlined into it.
#define FALLBACK_INLINE inline __attribute__((always_inline))

// The tick conditions the loop tests against the status register: the
// interrupt request is paired with the I bit instead of the attention
// word's reading of it.
constexpr std::uint32_t kTickConditions = RUNTIME_ATTN_TICK_MASK & ~RUNTIME_ATTN_IRQ_READY;

// Decoded records by (address, word, instruction set), for code the loop
// does not run as blocks (the BIOS, memory behind the bus); and blocks of
// straight-line code in work RAM and the cartridge image. Only the game
// thread interprets.
armv4t::DecodeCache& decode_cache() {
    static const std::unique_ptr<armv4t::DecodeCache> cache = armv4t::DecodeCache::create();
    return *cache;
}
BlockCache& block_cache() {
    static const std::unique_ptr<BlockCache> cache = BlockCache::create();
    return *cache;
}

// A run goes instruction by instruction through runtime_tick while a
// diagnostic looks at every instruction or every tick.
bool needs_exact_steps() {
    return g_runtime_insn_trace != 0 || g_runtime_trace_enabled != 0 ||
           (g_runtime_inline.attention & RUNTIME_ATTN_TICK_DETOUR) != 0;
}

// The loop's clock: cycles counted since they were last handed to the
// runtime, and the event budget that is left. The interpreter works on
// g_cpu itself; only the clock is the loop's own between services.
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

// The bytes of the block whose loop turns without comparing its words, as
// the distance from `base` under the mirror mask of its work RAM; `hit`
// once a store reached them. Nothing is watched while `len` is 0. Only the
// game thread interprets.
struct CodeWatch {
    std::uint32_t base = 0;
    std::uint32_t mask = 0;
    std::uint32_t len = 0;
    bool hit = false;
};
CodeWatch s_code_watch;

// An inline store of `width` bytes at addr (aligned down to the width, as
// the bus stores it): notes whether it reached the watched bytes. A store
// to the other work RAM at the same distance counts too, which at worst
// ends a loop's turns early.
FALLBACK_INLINE void watch_store(std::uint32_t addr, std::uint32_t width) {
    if ((((addr & ~(width - 1u)) - s_code_watch.base) & s_code_watch.mask) < s_code_watch.len) [[unlikely]]
        s_code_watch.hit = true;
}

// Guest memory of the interpreted instructions: work RAM and the cartridge
// image through the inline fast paths of the bus entry points; every other
// access through the out-of-line entry points, with the clock committed and
// the bus told where the CPU is first (device catch-up, the horizon, DMA and
// open bus see the instruction's own state), and the budget taken back
// after. Such an access sends the instruction's tick out of line, unless it
// was a read that ran no device. g_cpu.R[15] is the running instruction's
// address throughout.
class FallbackBus final : public armv4t::Bus {
public:
    explicit FallbackBus(LocalClock& clock) : clock_(clock) {}

    // The inline fast paths in the executors, the rest out of line.
    FALLBACK_INLINE std::uint8_t read8(std::uint32_t addr) override { return read<std::uint8_t>(addr); }
    FALLBACK_INLINE std::uint16_t read16(std::uint32_t addr) override { return read<std::uint16_t>(addr); }
    FALLBACK_INLINE std::uint32_t read32(std::uint32_t addr) override { return read<std::uint32_t>(addr); }
    FALLBACK_INLINE void write8(std::uint32_t addr, std::uint8_t value) override { write(addr, value); }
    FALLBACK_INLINE void write16(std::uint32_t addr, std::uint16_t value) override { write(addr, value); }
    FALLBACK_INLINE void write32(std::uint32_t addr, std::uint32_t value) override { write(addr, value); }
    std::uint32_t access_cycles(std::uint32_t addr, std::uint8_t width, bool sequential) const override {
        return runtime_mem_cycles_inline(addr, width, sequential ? 1u : 0u);
    }

    bool went_out_of_line = false;

private:
    template <class T>
    FALLBACK_INLINE T read(std::uint32_t addr) {
        T v;
        if (runtime_load_inline(addr, &v, sizeof v)) [[likely]]
            return v;
        return read_out_of_line<T>(addr);
    }
    template <class T>
    FALLBACK_INLINE void write(std::uint32_t addr, T value) {
        if (!runtime_store_inline(addr, &value, sizeof value)) [[unlikely]]
            write_out_of_line<T>(addr, value);
        watch_store(addr, sizeof value);
    }
    template <class T>
    [[gnu::noinline]] T read_out_of_line(std::uint32_t addr) {
        before();
        const std::uint64_t epoch = g_idle_disturb_epoch;
        T v;
        if constexpr (sizeof(T) == 1) v = bus_read_u8(addr);
        if constexpr (sizeof(T) == 2) v = bus_read_u16(addr);
        if constexpr (sizeof(T) == 4) v = bus_read_u32(addr);
        // A read that ran no device (the disturbance epoch moved by the
        // read's own count at most: the devices answered it as they stood)
        // changed nothing the tick must look at.
        clock_.budget = g_event_budget;
        if (g_idle_disturb_epoch - epoch > 1) went_out_of_line = true;
        return v;
    }
    template <class T>
    [[gnu::noinline]] void write_out_of_line(std::uint32_t addr, T value) {
        before();
        if constexpr (sizeof(T) == 1) bus_write_u8(addr, value);
        if constexpr (sizeof(T) == 2) bus_write_u16(addr, value);
        if constexpr (sizeof(T) == 4) bus_write_u32(addr, value);
        clock_.budget = g_event_budget;
        went_out_of_line = true;
    }
    void before() {
        clock_.commit();
        sync_machine_cpu_view();
    }

    LocalClock& clock_;
};

// The instruction word at pc from the bus object itself, with the bus told
// where the CPU is (BIOS reads and open bus depend on it).
std::uint32_t fetch_from_bus(armv4t::Bus& bus, std::uint32_t pc, bool thumb) {
    sync_machine_cpu_view();
    return thumb ? bus.read16(pc & ~1u) : bus.read32(pc & ~3u);
}

// The tick of an interpreted exception return, with the I bit of g_cpu set
// while it runs (see fallback_loop.h): the interrupt test of that tick sees
// interrupts masked, as translated code's tick before the return does.
class ExceptionReturnTick {
public:
    explicit ExceptionReturnTick(bool exception_return)
        : masked_(exception_return && (g_cpu.cpsr & CPSR_I_BIT) == 0) {
        if (masked_) g_cpu.cpsr |= CPSR_I_BIT;
    }
    ~ExceptionReturnTick() {
        if (masked_) g_cpu.cpsr &= ~CPSR_I_BIT;
    }
    ExceptionReturnTick(const ExceptionReturnTick&) = delete;
    ExceptionReturnTick& operator=(const ExceptionReturnTick&) = delete;

private:
    bool masked_;
};

// Internal exit of a loop: the other loop must take over.
constexpr auto kSwitchLoops = static_cast<FallbackExit>(0xFF);
// Internal: go on with the next instruction.
constexpr auto kGoOn = static_cast<FallbackExit>(0xFE);
// Internal: go on, after the runtime acted (the yield rules look again, and
// a block the runtime's own interpretation may have replaced is left).
constexpr auto kServiced = static_cast<FallbackExit>(0xFD);

// What the loop needs of an executed instruction once the runtime may have
// run (and replaced the cached record).
struct Executed {
    armv4t::StepResult result;
    std::uint32_t next;
    std::uint32_t cycles;
    std::uint32_t swi_comment;
    armv4t::IrOp op;
    bool psr_changed;        // an exception entry or return set the status register
    bool exception_return;   // left an exception mode through its SPSR
    bool own_return;         // ... from an Undefined exception the run took
    bool returned_from_irq;  // ... and that mode was IRQ with a handler running
};

// The forms that return from an exception in a privileged mode: a data
// operation with S that writes R15 (MOVS pc, lr; SUBS pc, lr, #4) and LDM
// with S whose list holds R15 (an empty list loads R15 alone). Thumb has
// none.
inline bool exception_return_form(const armv4t::Instr& in) {
    using armv4t::IrOp;
    if (in.op >= IrOp::AND && in.op <= IrOp::MVN)
        return in.set_flags && in.rd == 15 && (in.op < IrOp::TST || in.op > IrOp::CMN);
    return in.op == IrOp::LDM && in.blk_psr_user && in.blk_load &&
           ((in.blk_list & 0x8000u) != 0 || in.blk_list == 0);
}

// Executes the decoded instruction `in` at s.r[15].
// The rare outcomes of an instruction: an encoding the processor does not
// execute, and the returns from an exception.
__attribute__((noinline)) void after_unusual(armv4t::CPUState& s, FallbackRun& run, const armv4t::Instr& in,
                                             std::uint32_t pc, std::uint32_t mode_before, Executed& e) {
    if (e.result == armv4t::StepResult::Undefined || e.result == armv4t::StepResult::NotImplemented) {
        // An ARM7TDMI takes its Undefined exception for every encoding it
        // does not execute (coprocessor forms and ARMv5 ones such as BLX
        // among them): R14_und is the next instruction, SPSR_und the status,
        // and execution goes on at the vector at 0x04 in Undefined mode.
        note_undefined_instruction(pc, in.thumb, &in.raw);
        armv4t::Interpreter::enter_undefined(s, e.next);
        ++run.own_exceptions;
        e.psr_changed = true;
        e.result = armv4t::StepResult::Branched;
        e.cycles = 3;  // the vector fetch refills the pipeline
        return;
    }
    // An exception return, as translated code makes it with
    // runtime_exception_return and leaves its routine: from IRQ mode it is
    // the return of the interrupt handler being run, whatever mode it
    // returns to. The return from an Undefined exception the run took itself
    // goes on in the run.
    if (e.result == armv4t::StepResult::Branched && runtime_bank_index(mode_before) != 0 &&
        exception_return_form(in)) {
        e.psr_changed = true;
        e.exception_return = true;
        if (mode_before == ARM_MODE_IRQ && g_irq_nest_depth != 0) {
            runtime_note_interpreted_exception_return(ARM_MODE_IRQ);
            e.returned_from_irq = true;
        } else if (mode_before == ARM_MODE_UND && run.own_exceptions != 0) {
            --run.own_exceptions;
            e.own_return = true;
        }
    }
}

// Whether the instructions up to `ahead` after the next one may be among
// the last ones before a bridge run goes over its cap, the only ones its
// failure report shows.
inline bool keeps_recent(const FallbackRun& run, std::uint32_t ahead) {
    return run.count + ahead >= run.recent_from;
}

FALLBACK_INLINE Executed execute(armv4t::CPUState& s, FallbackBus& mem, FallbackRun& run,
                                 const armv4t::Instr& in) {
    const std::uint32_t pc = s.r[15];
    const bool thumb = in.thumb;
    if (keeps_recent(run, 0)) [[unlikely]]
        run.recent[run.count % kRecentInsns] = {pc, in.raw, thumb};
    ++run.count;
    const std::uint32_t mode_before = s.cpsr.mode;
    Executed e{armv4t::StepResult::Executed,
               pc + (thumb ? 2u : 4u),
               1,
               in.swi_comment,
               in.op,
               false,
               false,
               false,
               false};
    e.result = armv4t::interp::execute(s, mem, in, e.cycles);
    // Only an exception mode returns from an exception.
    if (e.result > armv4t::StepResult::Swi ||
        (e.result == armv4t::StepResult::Branched && armv4t::bank_index(mode_before) != 0)) [[unlikely]]
        after_unusual(s, run, in, pc, mode_before, e);
    return e;
}

// Whether the bridge stayed before at the transfer `e` just made, by the
// stay cache (bridge_calls.h), with g_cpu holding the state after it.
inline bool stayed_by_cache(const armv4t::CPUState& s, const Executed& e) {
    return bridge_stays_at(e.op, e.next - (s.cpsr.t ? 2u : 4u), s.r[15], s.cpsr.t);
}

// Calls the translated routine at R15 from a bridge run, as translated code
// calls: the return address pushed, the callee dispatched as a nested host
// call. True when it came back to the return address (the callee's return
// popped it); otherwise the pushed entry is dropped and the run must end so
// the host unwinds as it would from translated code (a yield, a return
// further down).
bool call_translated(LocalClock& clock, std::uint32_t return_pc) {
    clock.commit();
    runtime_call_push_return(return_pc);
    runtime_dispatch(g_cpu.R[15]);
    clock.load();
    if ((g_cpu.R[15] & ~1u) == (return_pc & ~1u)) return true;
    runtime_call_cancel_return(return_pc);
    return false;
}

// The exits that follow an executed instruction, in the order the bridge
// and forced interpretation test them; kGoOn when none applies, kServiced
// when the bridge ran translated code and goes on.
// `serviced`: the runtime ran a software interrupt or device timing for it.
FALLBACK_INLINE FallbackExit exit_after(const armv4t::CPUState& s, LocalClock& clock, FallbackRun& run,
                                        const Executed& e, bool serviced, std::uint32_t depth_on_entry) {
    // Where translated code leaves its routine after an exception return. A
    // bridge that runs the BIOS code of a software interrupt (dispatched by
    // runtime_swi for the loop that met the SWI, which goes on from there)
    // so ends at the BIOS's return instead of running on into the caller's
    // code, and past the return of an interrupt handler it may be part of.
    if (e.returned_from_irq) return FallbackExit::kIrqReturn;
    if (run.bridge) {
        // Forced interpretation never runs such code for a caller
        // (runtime_swi dispatches it) and goes on.
        if (e.exception_return && !e.own_return) return FallbackExit::kExceptionReturn;
        const std::uint32_t h = s.r[15] & ~1u;
        if (h == run.stop) return FallbackExit::kReachedStop;
        // Translated code is looked for only where the flow changed: a run
        // of straight-line code that reaches an entry goes on to the next
        // branch, with the same result.
        if (((s.r[15] ^ e.next) & ~1u) != 0 && h != run.start && !stayed_by_cache(s, e)) [[unlikely]] {
            switch (bridge_flow_action(run, e.op, e.next)) {
                case FlowAction::kStay:
                    break;
                case FlowAction::kCall:
                    if (!call_translated(clock, e.next)) return FallbackExit::kTranslated;
                    if ((e.next & ~1u) == run.stop) return FallbackExit::kReachedStop;
                    return kServiced;
                case FlowAction::kTail:
                    clock.commit();
                    runtime_dispatch(g_cpu.R[15]);
                    clock.load();
                    return FallbackExit::kTranslated;
                case FlowAction::kReturned:
                    runtime_call_should_return(h);
                    return FallbackExit::kTranslated;
                case FlowAction::kLeave:
                    return FallbackExit::kTranslated;
            }
        }
        if (run.count > run.cap) return FallbackExit::kOverCap;
        return kGoOn;
    }
    if (serviced && runtime_call_stack_depth() != depth_on_entry) return FallbackExit::kCallStack;
    if (run.count >= run.cap) return FallbackExit::kLimit;
    return kGoOn;
}

// Every instruction through g_cpu and runtime_tick.
FallbackExit exact_loop(armv4t::CPUState& s, LocalClock& clock, FallbackRun& run, armv4t::Bus& bus,
                        armv4t::DecodeCache& cache, std::uint32_t depth_on_entry) {
    FallbackBus mem(clock);
    for (;;) {
        clock.commit();
        if (interpreter_should_yield()) return FallbackExit::kYield;
        sync_machine_cpu_view();
        if (g_runtime_insn_trace) runtime_insn_fp();
        const bool thumb = s.cpsr.t;
        const Executed e =
            execute(s, mem, run, cache.decode(s.r[15], fetch_from_bus(bus, s.r[15], thumb), thumb));
        clock.commit();
        if (e.result == armv4t::StepResult::Swi) {
            g_cpu.R[15] = e.next;
            runtime_swi(e.swi_comment);
        } else {
            const ExceptionReturnTick masked(e.exception_return);
            g_tick_ctx = run.tick_label;
            runtime_tick(e.cycles);
            g_tick_ctx = "gen";
        }
        if (!run.bridge) {
            sync_machine_cpu_view();
            refresh_halted_bios_latch();
        }
        clock.load();
        const FallbackExit exit = exit_after(s, clock, run, e, true, depth_on_entry);
        if (exit != kGoOn && exit != kServiced) return exit;
        if (!needs_exact_steps()) return kSwitchLoops;
    }
}

// Whether the runtime must act right after the next instruction, whatever
// its cycles: DMA debt, HALT, an interrupt the status register lets in. Only
// a service (device timing, an out-of-line access, a software interrupt) or
// a change of the I bit (which ends a block) changes the answer.
inline bool tick_wanted(const armv4t::CPUState& s) {
    const std::uint32_t attention = g_runtime_inline.attention;
    return (attention & kTickConditions) != 0 ||
           ((attention & RUNTIME_ATTN_IRQ_REQUESTED) != 0 && s.cpsr.i == 0);
}

// The rest of one instruction after it ran: the software interrupt or the
// tick when the runtime must act, then the exits. kGoOn: the instruction
// left nothing to act on; kServiced: the runtime acted.
__attribute__((noinline)) FallbackExit finish_slow(armv4t::CPUState& s, LocalClock& clock, FallbackBus& mem,
                                                   FallbackRun& run, const Executed& e, bool& tick_now,
                                                   std::uint32_t depth_on_entry) {
    bool serviced = false;
    if (e.result == armv4t::StepResult::Swi) [[unlikely]] {
        clock.commit();
        g_cpu.R[15] = e.next;
        runtime_swi(e.swi_comment);
        clock.load();
        serviced = true;
    } else {
        clock.elapsed += e.cycles;
        clock.budget -= e.cycles;
        // An exception entry or return or MSR may have changed the I bit.
        if (e.psr_changed || e.op == armv4t::IrOp::MSR) tick_now = tick_wanted(s);
        if (clock.budget <= 0 || mem.went_out_of_line || tick_now) [[unlikely]] {
            clock.commit();
            sync_machine_cpu_view();
            {
                const ExceptionReturnTick masked(e.exception_return);
                g_tick_ctx = run.tick_label;
                runtime_tick_after_count();
                g_tick_ctx = "gen";
            }
            clock.load();
            serviced = true;
        }
    }
    mem.went_out_of_line = false;
    const FallbackExit exit = exit_after(s, clock, run, e, serviced, depth_on_entry);
    if (exit == kServiced)
        serviced = true;
    else if (exit != kGoOn)
        return exit;
    if (!serviced) return kGoOn;
    tick_now = tick_wanted(s);
    return needs_exact_steps() ? kSwitchLoops : kServiced;
}

// The common case inline: an instruction that went on to the next one (or,
// outside the bridge, branched) and left the budget, the runtime and the
// exits nothing to act on. `last` is the block whose last instruction it
// is, or null.
FALLBACK_INLINE FallbackExit finish(armv4t::CPUState& s, LocalClock& clock, FallbackBus& mem,
                                    FallbackRun& run, const Executed& e, bool& tick_now,
                                    std::uint32_t depth_on_entry, CodeBlock* last) {
    // In a bridge, a branch goes this way only where the bridge stayed before
    // (bridge_calls.h): by the block's own note, else by the stay cache.
    const auto stayed = [&] {
        if (last == nullptr) return stayed_by_cache(s, e);
        if (last->direct_end) return last->stay == s.r[15];
        return last->stay == stay_target(s.r[15], s.cpsr.t) && no_translated_call_pending();
    };
    const bool plain =
        e.result == armv4t::StepResult::Executed ||
        (e.result == armv4t::StepResult::Branched && !e.psr_changed && (!run.bridge || stayed()));
    if (plain && e.op != armv4t::IrOp::MSR && !tick_now && !mem.went_out_of_line &&
        clock.budget > static_cast<std::int64_t>(e.cycles)) [[likely]] {
        clock.elapsed += e.cycles;
        clock.budget -= e.cycles;
        if (run.bridge) {
            if ((s.r[15] & ~1u) == run.stop) return FallbackExit::kReachedStop;
            return run.count > run.cap ? FallbackExit::kOverCap : kGoOn;
        }
        return run.count >= run.cap ? FallbackExit::kLimit : kGoOn;
    }
    const FallbackExit exit = finish_slow(s, clock, mem, run, e, tick_now, depth_on_entry);
    if (last != nullptr && exit == kGoOn && run.bridge && e.result == armv4t::StepResult::Branched &&
        !e.psr_changed) [[unlikely]] {
        // The block notes where the bridge stayed, so the branch goes the
        // inline way when it is taken there again (only while the runtime
        // did not run: its own interpretation may have put another block in
        // the slot).
        const std::uint32_t to = last->direct_end ? s.r[15] : stay_target(s.r[15], s.cpsr.t);
        if (last->stay != to && stayed_by_cache(s, e)) last->stay = to;
    }
    return exit;
}

// The idle-loop probe at a polling loop's head (runtime_idle_backedge) on
// the runtime's clock; a skip it makes moves the clock and the budget.
[[gnu::noinline]] void idle_probe(LocalClock& clock, std::uint32_t head) {
    clock.commit();
    runtime_idle_backedge(head);
    clock.load();
}

// A block's last instruction that the general step runs to Executed or
// Branched outside exception modes, changing no status bits the loop looks
// at: no software interrupt, status-register write or encoding the
// processor does not execute.
inline bool plain_block_end(const armv4t::Instr& in) {
    using armv4t::IrOp;
    return !in.is_undefined && in.op != IrOp::SWI && in.op != IrOp::MSR && in.op != IrOp::UND &&
           in.op != IrOp::BLX;
}

// The address of the block's instruction i.
inline std::uint32_t block_pc(const CodeBlock& block, std::uint32_t i) {
    return (block.key & ~1u) + (i << (2u - (block.key & 1u)));
}

// Where a run of straight instructions stopped: whether the last one that
// ran (with `last_cycles`) must be finished out of line (its cycles reach
// the budget or it made an out-of-line access).
struct StraightStop {
    std::uint32_t last_cycles = 0;
    bool ran_last = false;
};

// How a run of straight instructions knows that the words it runs are the
// ones its block was decoded from: they cannot change (the cartridge
// image), or each is compared with memory before it runs, or (a loop's
// turns after the first, in work RAM) the run's own stores are watched for
// the block's bytes. Nothing else writes memory while a run goes inline:
// an access out of line, where the devices and DMA run, ends it.
enum class Words : std::uint8_t { kFixed, kCompared, kWatched };

// Watches the bytes of a loop's block in work RAM for as long as it lives
// (from its first turn, whose words are compared, so that a store there to
// a word already run is seen too).
class CodeWatchScope {
public:
    CodeWatchScope(std::uint32_t entry, std::uint32_t end) : saved_(s_code_watch) {
        s_code_watch.base = entry & ~3u;
        s_code_watch.mask = (entry >> 24) == 0x02u ? 0x3FFFFu : 0x7FFFu;
        s_code_watch.len = end - s_code_watch.base;
        s_code_watch.hit = false;
    }
    ~CodeWatchScope() { s_code_watch = saved_; }
    CodeWatchScope(const CodeWatchScope&) = delete;
    CodeWatchScope& operator=(const CodeWatchScope&) = delete;

private:
    CodeWatch saved_;
};

// The watch of a loop whose words cannot change.
struct NoCodeWatch {
    NoCodeWatch(std::uint32_t, std::uint32_t) {}
};

// Whether a step that stored must end the run there: in a watched turn,
// once a store reached the block's bytes (the next word may be another).
template <Words kWords>
FALLBACK_INLINE bool code_written() {
    return kWords == Words::kWatched && s_code_watch.hit;
}

// A run of a block's straight instructions, as threaded code: each
// instruction's narrow executor (exec_straight.h) is a function of its own
// that counts its cycles on the loop's clock and hands on to the next one's,
// so no loop holds state around the executors. An instruction that may reach
// the bus finds R15 at its address (an out-of-line access reads it and
// commits the clock); the others leave R15 to the run's end.
struct StraightRun {
    armv4t::CPUState* s;
    FallbackBus* mem;
    LocalClock* clock;
    const CodeBlock* block;
    std::uint32_t entry;  // the block's first address
    std::uint32_t shift;  // log2 of the instruction width
    std::uint32_t end;    // one past the last instruction to run
    std::uint32_t last_cycles;
};

// The index of the first instruction not run, times 2, plus 1 when the last
// one that ran must be finished out of line (with StraightRun::last_cycles):
// its cycles reach the budget or it made an out-of-line access.
using StraightStep = std::uint32_t (*)(StraightRun& run, std::uint32_t i);

template <Words kWords, armv4t::interp::StraightForm kForm>
std::uint32_t straight_step(StraightRun& run, std::uint32_t i);

template <Words kWords, std::size_t... kForms>
constexpr std::array<StraightStep, sizeof...(kForms)> straight_steps(std::index_sequence<kForms...>) {
    return {&straight_step<kWords, static_cast<armv4t::interp::StraightForm>(kForms)>...};
}

template <Words kWords>
constexpr auto kStraightSteps =
    straight_steps<kWords>(std::make_index_sequence<armv4t::interp::kFormLast + 1>());

// The next instruction of the run, or the run's end (R15 at the address it
// stopped at).
template <Words kWords>
FALLBACK_INLINE std::uint32_t straight_next(StraightRun& run, std::uint32_t i) {
    if (i == run.end) {
        run.s->r[15] = run.entry + (i << run.shift);
        return i << 1;
    }
    const CodeBlock& block = *run.block;
    if constexpr (kWords == Words::kCompared) {
        const std::uint8_t* p = block.memory + (i << run.shift);
        if ((run.shift == 1 ? load_u16(p) : load_u32(p)) != block.ins[i].raw) [[unlikely]] {
            run.s->r[15] = run.entry + (i << run.shift);
            return i << 1;
        }
    }
    return kStraightSteps<kWords>[block.form[i]](run, i);
}

// The end of the step of instruction i at pc: its cycles on the loop's clock
// and the next instruction's step, or the run's end where the step must be
// finished out of line (its cycles reach the budget or it made an
// out-of-line access).
template <Words kWords>
FALLBACK_INLINE std::uint32_t straight_step_end(StraightRun& run, std::uint32_t i, std::uint32_t pc,
                                                std::uint32_t cycles, bool out_of_line) {
    LocalClock& clock = *run.clock;
    if (out_of_line || clock.budget <= static_cast<std::int64_t>(cycles)) [[unlikely]] {
        run.last_cycles = cycles;
        run.s->r[15] = pc + (1u << run.shift);
        return (i + 1) << 1 | 1u;
    }
    clock.elapsed += cycles;
    clock.budget -= cycles;
    return straight_next<kWords>(run, i + 1);
}

// The inline paths of FallbackBus alone: an access that would go out of line
// does nothing and is noted in `missed`.
class InlineOnlyBus {
public:
    FALLBACK_INLINE std::uint8_t read8(std::uint32_t addr) { return read<std::uint8_t>(addr); }
    FALLBACK_INLINE std::uint16_t read16(std::uint32_t addr) { return read<std::uint16_t>(addr); }
    FALLBACK_INLINE std::uint32_t read32(std::uint32_t addr) { return read<std::uint32_t>(addr); }
    FALLBACK_INLINE void write8(std::uint32_t addr, std::uint8_t value) { write(addr, value); }
    FALLBACK_INLINE void write16(std::uint32_t addr, std::uint16_t value) { write(addr, value); }
    FALLBACK_INLINE void write32(std::uint32_t addr, std::uint32_t value) { write(addr, value); }

    bool missed = false;

private:
    template <class T>
    FALLBACK_INLINE T read(std::uint32_t addr) {
        T v{};
        if (!runtime_load_inline(addr, &v, sizeof v)) [[unlikely]]
            missed = true;
        return v;
    }
    template <class T>
    FALLBACK_INLINE void write(std::uint32_t addr, T value) {
        if (!runtime_store_inline(addr, &value, sizeof value)) [[unlikely]]
            missed = true;
    }
};

template <Words kWords, armv4t::interp::StraightForm kForm>
[[gnu::noinline]] std::uint32_t straight_step_out(StraightRun& run, std::uint32_t i);

// A load or store at an immediate offset: the inline access in a step that
// calls nothing (so it saves no registers), or, where the access must go
// out of line, the whole step again through the bus (the refused access
// changed nothing).
template <Words kWords, armv4t::interp::StraightForm kForm>
FALLBACK_INLINE std::uint32_t straight_transfer_step(StraightRun& run, std::uint32_t i) {
    using armv4t::IrOp;
    constexpr IrOp kOp = kForm == armv4t::interp::kFormLdr    ? IrOp::LDR
                         : kForm == armv4t::interp::kFormStr  ? IrOp::STR
                         : kForm == armv4t::interp::kFormLdrb ? IrOp::LDRB
                         : kForm == armv4t::interp::kFormStrb ? IrOp::STRB
                         : kForm == armv4t::interp::kFormLdrh ? IrOp::LDRH
                                                              : IrOp::STRH;
    constexpr bool kLoad = kOp == IrOp::LDR || kOp == IrOp::LDRB || kOp == IrOp::LDRH;
    constexpr std::uint32_t kWidth = kOp == IrOp::LDR || kOp == IrOp::STR     ? 4u
                                     : kOp == IrOp::LDRH || kOp == IrOp::STRH ? 2u
                                                                              : 1u;
    armv4t::CPUState& s = *run.s;
    const armv4t::Instr& in = run.block->ins[i];
    const std::uint32_t addr = armv4t::interp::straight_address(s, in);
    // The cycles from the wait table, asked before the access: without a
    // table they are the bus's to give, out of line.
    if (g_runtime_inline.wait_table == nullptr) [[unlikely]]
        return straight_step_out<kWords, kForm>(run, i);
    const std::uint32_t cycles = armv4t::instr_cycle_base(kOp) + runtime_mem_cycles_inline(addr, kWidth, 0u);
    const std::uint32_t pc = run.entry + (i << run.shift);
    // The inline read tells the bus where the CPU is from R15.
    s.r[15] = pc;
    InlineOnlyBus bus;
    std::uint8_t width;
    std::uint32_t loaded = 0;
    if constexpr (kLoad) {
        loaded = armv4t::interp::load_access<kOp>(bus, addr, width);
    } else {
        width = armv4t::interp::store_access<kOp>(bus, addr, s.r[in.rd]);
    }
    (void)width;
    if (bus.missed) [[unlikely]]
        return straight_step_out<kWords, kForm>(run, i);
    if constexpr (kLoad) {
        s.r[in.rd] = loaded;
    } else if constexpr (kWords != Words::kFixed) {
        watch_store(addr, kWidth);
    }
    return straight_step_end<kWords>(run, i, pc, cycles, !kLoad && code_written<kWords>());
}

// A block transfer that loads neither R15 nor the User bank: the inline
// accesses in a step that calls nothing, or, where one of them must go out
// of line, the whole step again through the bus. A load takes the words
// before it writes a register; a store goes inline only when all its words
// do (they lie in the region of the first one, which took its store), so
// the refused access changed nothing.
template <Words kWords, armv4t::interp::StraightForm kForm>
FALLBACK_INLINE std::uint32_t straight_block_step(StraightRun& run, std::uint32_t i) {
    constexpr bool kLoad = kForm == armv4t::interp::kFormLdm;
    armv4t::CPUState& s = *run.s;
    const armv4t::Instr& in = run.block->ins[i];
    if (g_runtime_inline.wait_table == nullptr) [[unlikely]]
        return straight_step_out<kWords, kForm>(run, i);
    const armv4t::interp::BlockSpan span = armv4t::interp::block_span(s, in);
    const std::uint32_t pc = run.entry + (i << run.shift);
    // The inline read tells the bus where the CPU is from R15.
    s.r[15] = pc;
    std::uint32_t cycles = armv4t::instr_cycle_base(kLoad ? armv4t::IrOp::LDM : armv4t::IrOp::STM);
    std::uint32_t list = in.blk_list;
    std::uint32_t addr = span.first;
    if constexpr (kLoad) {
        std::uint32_t words[16];
        std::uint32_t n = 0;
        for (std::uint32_t l = list; l != 0; l &= l - 1, addr += 4) {
            if (!runtime_load_inline(addr & ~3u, &words[n++], 4u)) [[unlikely]]
                return straight_step_out<kWords, kForm>(run, i);
            cycles += runtime_mem_cycles_inline(addr & ~3u, 4u, n > 1 ? 1u : 0u);
        }
        for (std::uint32_t k = 0; list != 0; list &= list - 1)
            s.r[static_cast<std::uint32_t>(std::countr_zero(list))] = words[k++];
        if (in.blk_writeback && (in.blk_list & (1u << in.blk_rn)) == 0) s.r[in.blk_rn] = span.new_base;
    } else {
        const std::uint32_t last = span.first + 4u * (armv4t::interp::list_count(list) - 1u);
        if ((span.first >> 24) != (last >> 24)) [[unlikely]]
            return straight_step_out<kWords, kForm>(run, i);
        // A base that is not the lowest listed register stores the
        // written-back value.
        const bool base_stores_new = in.blk_writeback && (list & ((1u << in.blk_rn) - 1u)) != 0;
        bool first = true;
        for (; list != 0; list &= list - 1, addr += 4) {
            const std::uint32_t r = static_cast<std::uint32_t>(std::countr_zero(list));
            const std::uint32_t value = r == in.blk_rn && base_stores_new ? span.new_base : s.r[r];
            if (!runtime_store_inline(addr & ~3u, &value, 4u)) [[unlikely]]
                return straight_step_out<kWords, kForm>(run, i);
            if constexpr (kWords != Words::kFixed) watch_store(addr, 4u);
            cycles += runtime_mem_cycles_inline(addr & ~3u, 4u, first ? 0u : 1u);
            first = false;
        }
        if (in.blk_writeback) s.r[in.blk_rn] = span.new_base;
    }
    return straight_step_end<kWords>(run, i, pc, cycles, !kLoad && code_written<kWords>());
}

// Any other single transfer (register offsets, write-back, R15 as the
// base, the signed loads): the inline access in a step that calls nothing,
// or, where it must go out of line, the whole step again through the bus
// (the refused access changed nothing).
template <Words kWords, armv4t::IrOp kOp>
FALLBACK_INLINE std::uint32_t straight_any_transfer(StraightRun& run, std::uint32_t i) {
    using armv4t::IrOp;
    constexpr bool kLoad = kOp == IrOp::LDR || kOp == IrOp::LDRB || kOp == IrOp::LDRH || kOp == IrOp::LDRSB ||
                           kOp == IrOp::LDRSH;
    armv4t::CPUState& s = *run.s;
    const armv4t::Instr& in = run.block->ins[i];
    const armv4t::interp::TransferAddress a = armv4t::interp::transfer_address(s, in);
    const std::uint32_t pc = run.entry + (i << run.shift);
    // The inline read tells the bus where the CPU is from R15.
    s.r[15] = pc;
    InlineOnlyBus bus;
    std::uint8_t width;
    if constexpr (kLoad) {
        const std::uint32_t w = armv4t::interp::load_access<kOp>(bus, a.access, width);
        if (bus.missed) [[unlikely]]
            return straight_step_out<kWords, armv4t::interp::kFormTransfer>(run, i);
        // The loaded value wins over the write-back when the base is the
        // destination.
        if (in.mem_writeback && in.mem_rn != in.rd) s.r[in.mem_rn] = a.moved;
        s.r[in.rd] = w;
    } else {
        width = armv4t::interp::store_access<kOp>(bus, a.access, s.r[in.rd]);
        if (bus.missed) [[unlikely]]
            return straight_step_out<kWords, armv4t::interp::kFormTransfer>(run, i);
        if (in.mem_writeback) s.r[in.mem_rn] = a.moved;
        if constexpr (kWords != Words::kFixed) watch_store(a.access, width);
    }
    const std::uint32_t cycles =
        armv4t::instr_cycle_base(kOp) + runtime_mem_cycles_inline(a.access, width, 0u);
    return straight_step_end<kWords>(run, i, pc, cycles, !kLoad && code_written<kWords>());
}

template <Words kWords>
FALLBACK_INLINE std::uint32_t straight_transfer_any_step(StraightRun& run, std::uint32_t i) {
    using armv4t::IrOp;
    // The cycles come from the wait table: without one they are the bus's
    // to give, out of line.
    if (g_runtime_inline.wait_table == nullptr) [[unlikely]]
        return straight_step_out<kWords, armv4t::interp::kFormTransfer>(run, i);
    switch (run.block->ins[i].op) {
        case IrOp::LDR:
            return straight_any_transfer<kWords, IrOp::LDR>(run, i);
        case IrOp::STR:
            return straight_any_transfer<kWords, IrOp::STR>(run, i);
        case IrOp::LDRB:
            return straight_any_transfer<kWords, IrOp::LDRB>(run, i);
        case IrOp::STRB:
            return straight_any_transfer<kWords, IrOp::STRB>(run, i);
        case IrOp::LDRH:
            return straight_any_transfer<kWords, IrOp::LDRH>(run, i);
        case IrOp::STRH:
            return straight_any_transfer<kWords, IrOp::STRH>(run, i);
        case IrOp::LDRSB:
            return straight_any_transfer<kWords, IrOp::LDRSB>(run, i);
        default:
            return straight_any_transfer<kWords, IrOp::LDRSH>(run, i);
    }
}

// The first half of Thumb's long branch with link: the upper part of the
// target in LR.
template <Words kWords>
FALLBACK_INLINE std::uint32_t straight_bl_hi_step(StraightRun& run, std::uint32_t i) {
    run.s->r[14] = run.block->ins[i].target;
    return straight_step_end<kWords>(run, i, run.entry + (i << run.shift),
                                     armv4t::instr_cycle_base(armv4t::IrOp::BL_HI), false);
}

// A conditional instruction: the step of its unconditional form when the
// condition passes, else a cycle and on to the next one.
template <Words kWords>
FALLBACK_INLINE std::uint32_t straight_conditional_step(StraightRun& run, std::uint32_t i) {
    const armv4t::Instr& in = run.block->ins[i];
    if (armv4t::condition_passes(static_cast<std::uint32_t>(in.cond), armv4t::psr_nzcv(run.s->cpsr)))
        return kStraightSteps<kWords>[run.block->cond_form[i]](run, i);
    return straight_step_end<kWords>(run, i, run.entry + (i << run.shift), 1u, false);
}

// The step through the bus object.
template <Words kWords, armv4t::interp::StraightForm kForm>
FALLBACK_INLINE std::uint32_t straight_bus_step(StraightRun& run, std::uint32_t i) {
    constexpr bool kReachesOut = armv4t::interp::straight_form_reaches_out(kForm);
    armv4t::CPUState& s = *run.s;
    const std::uint32_t pc = run.entry + (i << run.shift);
    if constexpr (kReachesOut) s.r[15] = pc;
    const std::uint32_t cycles =
        armv4t::interp::execute_straight<false>(s, *run.mem, run.block->ins[i], kForm);
    return straight_step_end<kWords>(run, i, pc, cycles,
                                     kReachesOut && (run.mem->went_out_of_line || code_written<kWords>()));
}

template <Words kWords, armv4t::interp::StraightForm kForm>
std::uint32_t straight_step_out(StraightRun& run, std::uint32_t i) {
    return straight_bus_step<kWords, kForm>(run, i);
}

template <Words kWords, armv4t::interp::StraightForm kForm>
std::uint32_t straight_step(StraightRun& run, std::uint32_t i) {
    if constexpr (kForm >= armv4t::interp::kFormLdr && kForm <= armv4t::interp::kFormStrh) {
        return straight_transfer_step<kWords, kForm>(run, i);
    } else if constexpr (kForm == armv4t::interp::kFormLdm || kForm == armv4t::interp::kFormStm) {
        return straight_block_step<kWords, kForm>(run, i);
    } else if constexpr (kForm == armv4t::interp::kFormTransfer) {
        return straight_transfer_any_step<kWords>(run, i);
    } else if constexpr (kForm == armv4t::interp::kFormBlHi) {
        return straight_bl_hi_step<kWords>(run, i);
    } else if constexpr (kForm == armv4t::interp::kFormConditional) {
        return straight_conditional_step<kWords>(run, i);
    } else {
        return straight_bus_step<kWords, kForm>(run, i);
    }
}

// Runs the block's straight instructions from i up to `straight` while their
// cycles stay below the budget and every access stays inline, counting them
// on the loop's clock, with each word compared with the one decoded when the
// memory can change (a word that changed stops the run before its
// instruction). Returns the index of the first instruction not run, R15 at
// its address (after the one that ran last when stop.ran_last).
template <Words kWords>
std::uint32_t run_straight(armv4t::CPUState& s, FallbackBus& mem, LocalClock& clock, const CodeBlock& block,
                           std::uint32_t i, std::uint32_t straight, StraightStop& stop) {
    StraightRun run{&s, &mem, &clock, &block, block.key & ~1u, 2u - (block.key & 1u), straight, 0};
    const std::uint32_t result = straight_next<kWords>(run, i);
    stop.ran_last = (result & 1u) != 0;
    stop.last_cycles = run.last_cycles;
    return result >> 1;
}

// A block whose closing direct branch loops back to its entry, outside the
// bridge: its straight instructions, and after a turn in which they all ran
// inline below the budget, the branch back as the loop's closing step runs
// it, turn after turn while nothing else could act on the way round: no
// yield condition, the break address outside the block, the instruction cap
// beyond another turn, no idle-loop probe at the head and the words as they
// were decoded. In work RAM the first turn compares each word before it
// runs and the turns after it watch the run's stores instead (from the
// first turn on, so that a store to a word already run is seen too); a
// store that reaches the block's bytes ends the turn after it. Returns as
// run_straight does, for the turn it stopped in, with the instructions of
// the turns before on the run's count; the turn's closing branch is left
// to the caller.
template <Words kWords>
[[gnu::noinline]] std::uint32_t run_loop_turns(armv4t::CPUState& s, FallbackBus& mem, LocalClock& clock,
                                               FallbackRun& run, const CodeBlock& block,
                                               std::uint32_t straight, StraightStop& stop) {
    const std::uint32_t entry = block.key & ~1u;
    const std::uint32_t width = (block.key & 1u) != 0 ? 2u : 4u;
    const armv4t::Instr& branch = block.ins[straight];
    const std::uint8_t* const branch_code = block.memory + straight * width;
    const std::uint32_t taken_cycles = armv4t::instr_cycle_base(armv4t::IrOp::B);
    StraightRun turn{&s, &mem, &clock, &block, entry, width == 2u ? 1u : 2u, straight, 0};
    constexpr bool kMutable = kWords == Words::kCompared;
    constexpr Words kLaterTurns = kMutable ? Words::kWatched : kWords;
    const std::conditional_t<kMutable, CodeWatchScope, NoCodeWatch> watch(entry, entry + block.count * width);
    bool first = true;
    stop.ran_last = false;
    for (;;) {
        const std::uint32_t result =
            first ? straight_next<kWords>(turn, 0) : straight_next<kLaterTurns>(turn, 0);
        const std::uint32_t i = result >> 1;
        if (result != straight << 1) {
            stop.ran_last = (result & 1u) != 0;
            stop.last_cycles = turn.last_cycles;
            return i;
        }
        if constexpr (kMutable) {
            if (first) {
                if (s_code_watch.hit ||
                    (width == 2u ? load_u16(branch_code) : load_u32(branch_code)) != branch.raw)
                    return i;
                first = false;
            }
        }
        if (!armv4t::condition_passes(static_cast<std::uint32_t>(branch.cond), armv4t::psr_nzcv(s.cpsr)) ||
            clock.budget <= static_cast<std::int64_t>(taken_cycles) || (block.idle_loop && g_idle_elision_on))
            return i;
        // The next turn's instructions stay below the cap, and its look at
        // the stop address, the break address and the record of recent
        // instructions finds nothing.
        const std::uint64_t count_after = run.count + straight + 1 + straight;
        if (count_after >= run.cap || run.stop - (entry + width) < straight * width ||
            keeps_recent(run, straight + 1 + straight) ||
            (g_runtime_inline.attention & RUNTIME_ATTN_YIELD_MASK) != 0 ||
            runtime_break_pc_inline() - entry < block.count * width)
            return i;
        run.count += straight + 1;
        s.r[15] = entry;
        clock.elapsed += taken_cycles;
        clock.budget -= taken_cycles;
    }
}

// The yield rules before the instruction at pc: the whole test where a
// yield condition is raised or the code is the BIOS's, else the break
// address. kGoOn when the instruction may run.
inline FallbackExit yield_before(std::uint32_t pc, LocalClock& clock) {
    if ((g_runtime_inline.attention & RUNTIME_ATTN_YIELD_MASK) != 0 || pc <= kBiosLast) [[unlikely]] {
        clock.commit();
        const bool yield = interpreter_should_yield();
        clock.load();
        if (yield) return FallbackExit::kYield;
        if (needs_exact_steps()) return kSwitchLoops;
        return kGoOn;
    }
    // Above the BIOS pc is never 0, the "no break" value.
    if (runtime_break_pc_inline() == pc) [[unlikely]]
        return FallbackExit::kYield;
    return kGoOn;
}

// A block's straight instructions one at a time, where the run keeps its
// record of the last instructions or the break address lies in the block:
// kGoOn with i, code and pc at the first instruction not run, kServiced when
// the runtime acted, else the run's exit.
[[gnu::noinline]] FallbackExit run_straight_watched(armv4t::CPUState& s, LocalClock& clock, FallbackBus& mem,
                                                    FallbackRun& run, const CodeBlock& block,
                                                    std::uint32_t straight, bool break_inside, bool& tick_now,
                                                    std::uint32_t depth_on_entry, std::uint32_t& i,
                                                    const std::uint8_t*& code, std::uint32_t& pc) {
    const bool thumb = (block.key & 1u) != 0;
    const std::uint32_t width = thumb ? 2u : 4u;
    const bool keep_recent = keeps_recent(run, straight);
    while (i < straight) {
        const armv4t::Instr& in = block.ins[i];
        const std::uint32_t raw = thumb ? load_u16(code) : load_u32(code);
        if (raw != in.raw) [[unlikely]]
            break;
        if (keep_recent) [[unlikely]]
            run.recent[run.count % kRecentInsns] = {pc, raw, thumb};
        ++run.count;
        const armv4t::IrOp op = in.op;
        const std::uint32_t cycles = armv4t::interp::execute_straight(s, mem, in, block.form[i]);
        ++i;
        code += width;
        pc += width;
        if (clock.budget > static_cast<std::int64_t>(cycles) && !mem.went_out_of_line) [[likely]] {
            clock.elapsed += cycles;
            clock.budget -= cycles;
        } else {
            const Executed e{armv4t::StepResult::Executed, pc, cycles, 0, op, false, false, false, false};
            const FallbackExit exit = finish_slow(s, clock, mem, run, e, tick_now, depth_on_entry);
            if (exit != kGoOn) return exit;
        }
        if (break_inside && runtime_break_pc_inline() == pc) [[unlikely]]
            return FallbackExit::kYield;
    }
    return kGoOn;
}

// The batched loop: straight-line code in work RAM and the cartridge image
// runs as cached blocks of decoded instructions, each instruction's word
// read again and compared before it runs (code that changes is decoded
// afresh); other code one instruction at a time.
FallbackExit fast_loop(armv4t::CPUState& s, LocalClock& clock, FallbackRun& run, armv4t::Bus& bus,
                       armv4t::DecodeCache& cache, BlockCache& blocks, std::uint32_t depth_on_entry) {
    FallbackBus mem(clock);
    clock.load();
    bool tick_now = tick_wanted(s);
    // A block's instructions before its last one stay within the run's cap
    // while the count after them is below this (a bridge may reach its cap,
    // forced interpretation ends at it).
    const std::uint64_t count_limit = run.bridge && run.cap != UINT64_MAX ? run.cap + 1 : run.cap;
    // The block that just ran to its end with nothing serviced: a loop that
    // comes back to its entry runs it again without the look-up (its memory
    // is where it was; only a service can move it).
    CodeBlock* again = nullptr;
    for (;;) {
        std::uint32_t pc = s.r[15];
        FallbackExit exit = yield_before(pc, clock);
        if (exit != kGoOn) return exit;
        const bool thumb = s.cpsr.t;
        CodeBlock* block;
        const std::uint32_t key = pc | (thumb ? 1u : 0u);
        if (again != nullptr && (g_runtime_inline.attention & RUNTIME_ATTN_YIELD_MASK) == 0) {
            if (again->key == key) {
                block = again;
            } else {
                // Where the block that just ended went on to last time, else
                // the look-up, noted for the next time.
                CodeBlock*& next = again->next[pc == again->after ? 0 : 1];
                if (next != nullptr && next->key == key) {
                    block = next;
                } else {
                    block = pc > kBiosLast ? blocks.find(pc, thumb) : nullptr;
                    next = block;
                }
            }
        } else {
            block = pc > kBiosLast ? blocks.find(pc, thumb) : nullptr;
        }
        again = nullptr;
        if (block == nullptr) [[unlikely]] {
            // Memory behind the bus: one instruction, fetched through it.
            std::uint32_t raw;
            if (const std::uint8_t* p = code_memory(pc, thumb ? 2u : 4u)) {
                raw = thumb ? load_u16(p) : load_u32(p);
            } else {
                raw = fetch_from_bus(bus, pc, thumb);
            }
            const Executed e = execute(s, mem, run, cache.decode(pc, raw, thumb));
            exit = finish(s, clock, mem, run, e, tick_now, depth_on_entry, nullptr);
            if (exit != kGoOn && exit != kServiced) return exit;
            continue;
        }
    // A loop that comes back to the block's entry with nothing to look at
    // runs the block again from here.
    run_block:
        // The block's instructions while the flow goes straight on and
        // nothing needs the runtime.
        const std::uint8_t* code = block->memory;
        const std::uint32_t width = thumb ? 2u : 4u;
        // The break address is looked for inside the block only when it lies
        // there.
        const std::uint32_t break_pc = runtime_break_pc_inline();
        const bool break_inside = break_pc - pc < block->count * width;
        std::uint32_t i = 0;
        // The instructions before the block's last one go straight on by the
        // block's making. While no tick is wanted, the run's instruction cap
        // cannot be met and the stop address is not among their successors,
        // only the budget, an out-of-line access and the break address can
        // stop them.
        const std::uint32_t straight = block->count - 1;
        const std::uint64_t count_after = run.count + straight;
        const bool stop_inside = run.stop - (pc + width) < straight * width;
        const bool straight_ok = !tick_now && !stop_inside && count_after < count_limit;
        if (straight_ok && !break_inside && !keeps_recent(run, straight)) {
            // The common case: nothing but the budget and an out-of-line
            // access can stop them.
            bool serviced = false;
            // A loop that branches back to the block's entry outside the
            // bridge turns without coming back here.
            const bool loops_back = !run.bridge && block->loops_back;
            while (i < straight) {
                const std::uint32_t from = i;
                StraightStop stop;
                if (i == 0 && loops_back) {
                    i = block->immutable
                            ? run_loop_turns<Words::kFixed>(s, mem, clock, run, *block, straight, stop)
                            : run_loop_turns<Words::kCompared>(s, mem, clock, run, *block, straight, stop);
                } else {
                    i = block->immutable
                            ? run_straight<Words::kFixed>(s, mem, clock, *block, i, straight, stop)
                            : run_straight<Words::kCompared>(s, mem, clock, *block, i, straight, stop);
                }
                run.count += i - from;
                if (!stop.ran_last) break;  // done, or a word that changed
                const Executed e{armv4t::StepResult::Executed,
                                 block_pc(*block, i),
                                 stop.last_cycles,
                                 0,
                                 block->ins[i - 1].op,
                                 false,
                                 false,
                                 false,
                                 false};
                exit = finish_slow(s, clock, mem, run, e, tick_now, depth_on_entry);
                if (exit == kServiced) {
                    serviced = true;
                    break;
                }
                if (exit != kGoOn) return exit;
            }
            if (serviced) continue;
            code = block->memory + i * width;
            pc = block_pc(*block, i);
        } else if (straight_ok) {
            exit = run_straight_watched(s, clock, mem, run, *block, straight, break_inside, tick_now,
                                        depth_on_entry, i, code, pc);
            if (exit == kServiced) continue;
            if (exit != kGoOn) return exit;
        }
        for (;;) {
            armv4t::Instr& in = block->ins[i];
            if (!block->immutable) {
                const std::uint32_t raw = thumb ? load_u16(code) : load_u32(code);
                if (raw != in.raw) [[unlikely]]
                    blocks.redecode(*block, i);
            }
            if (i + 1 == block->count && block->direct_end && !run.bridge && !tick_now &&
                !mem.went_out_of_line) {
                // Outside the bridge a block's closing direct branch (with
                // or without link) needs none of the general step and its
                // exits while its cycles stay below the budget: the branch
                // or the next address, the cycles, the cap, and the
                // idle-loop probe at a polling loop's head.
                const bool taken =
                    armv4t::condition_passes(static_cast<std::uint32_t>(in.cond), armv4t::psr_nzcv(s.cpsr));
                const std::uint32_t cycles = taken ? armv4t::instr_cycle_base(in.op) : 1u;
                if (clock.budget > static_cast<std::int64_t>(cycles)) [[likely]] {
                    ++run.count;
                    std::uint32_t target = in.target;
                    if (taken && in.op == armv4t::IrOp::BL) s.r[14] = pc + width;
                    if (taken && in.op == armv4t::IrOp::BL_LO) {
                        target = (s.r[14] + in.swi_comment) & ~1u;
                        s.r[14] = (pc + 2u) | 1u;
                    }
                    s.r[15] = taken ? target : pc + width;
                    clock.elapsed += cycles;
                    clock.budget -= cycles;
                    if (run.count >= run.cap) return FallbackExit::kLimit;
                    again = block;
                    const std::uint32_t entry = block->key & ~1u;
                    if (taken && target == entry) {
                        if (block->idle_loop && g_idle_elision_on) idle_probe(clock, entry);
                        // What the next turn's yield rules and look-up
                        // would find: no yield condition, this block.
                        if ((g_runtime_inline.attention & RUNTIME_ATTN_YIELD_MASK) == 0 &&
                            runtime_break_pc_inline() != entry) {
                            pc = entry;
                            goto run_block;
                        }
                    }
                    break;
                }
            }
            Executed e;
            if (i + 1 == block->count && !run.bridge && !tick_now && !mem.went_out_of_line &&
                armv4t::bank_index(s.cpsr.mode) == 0 && plain_block_end(in)) {
                // Outside the bridge and outside exception modes a block's
                // last instruction that neither calls the BIOS nor writes
                // the status register returns from no exception: the
                // general step and, while its cycles stay below the budget
                // and its accesses inline, none of its exits.
                ++run.count;
                e = Executed{
                    armv4t::StepResult::Executed, pc + width, 1, 0, in.op, false, false, false, false};
                const std::uint32_t mode_before = s.cpsr.mode;
                e.result = armv4t::interp::execute(s, mem, in, e.cycles);
                if (e.result > armv4t::StepResult::Swi) [[unlikely]]
                    after_unusual(s, run, in, pc, mode_before, e);
                if (e.result <= armv4t::StepResult::Branched && !e.psr_changed && !mem.went_out_of_line &&
                    clock.budget > static_cast<std::int64_t>(e.cycles)) [[likely]] {
                    clock.elapsed += e.cycles;
                    clock.budget -= e.cycles;
                    if (run.count >= run.cap) return FallbackExit::kLimit;
                    again = block;
                    if (block->idle_loop && s.r[15] == (block->key & ~1u) && g_idle_elision_on)
                        idle_probe(clock, s.r[15]);
                    break;
                }
                exit = finish_slow(s, clock, mem, run, e, tick_now, depth_on_entry);
            } else {
                e = execute(s, mem, run, in);
                exit = finish(s, clock, mem, run, e, tick_now, depth_on_entry,
                              i + 1 == block->count ? block : nullptr);
            }
            if (exit == kServiced) break;
            if (exit != kGoOn) return exit;
            if (e.result != armv4t::StepResult::Executed || e.op == armv4t::IrOp::MSR ||
                ++i == block->count) {
                if (e.result != armv4t::StepResult::Undefined && !e.psr_changed) again = block;
                // A polling loop's branch back to its head: the idle-loop
                // probe after its tick, as translated code makes it.
                if (block->idle_loop && s.r[15] == (block->key & ~1u) && g_idle_elision_on)
                    idle_probe(clock, s.r[15]);
                break;
            }
            code += width;
            pc += width;
            if (break_inside && runtime_break_pc_inline() == pc) [[unlikely]]
                return FallbackExit::kYield;
        }
    }
}

}  // namespace

void reset_interpreter_decode_cache() {
    decode_cache().clear();
    block_cache().clear();
    clear_bridge_stays();
}

bool interpreter_should_yield() {
    const int saved = g_runtime_force_interp_step_active;
    g_runtime_force_interp_step_active = 1;
    const bool yield = runtime_should_yield();
    g_runtime_force_interp_step_active = saved;
    return yield;
}

void run_fallback(FallbackRun& run) {
    armv4t::Bus* const bus = active_machine_bus();
    armv4t::DecodeCache& cache = decode_cache();
    BlockCache& blocks = block_cache();
    armv4t::CPUState& s = interp_view(g_cpu);
    // The status register carries only its fields while the interpreter
    // runs on it.
    clear_unused_psr_bits(g_cpu);
    // A dispatch that asked the runtime to look again (a loop's dispatch
    // does): the attention word is made afresh before the run, so its first
    // instruction goes out of line only for a condition that holds.
    if ((g_runtime_inline.attention & RUNTIME_ATTN_RECHECK) != 0) refresh_attention();
    LocalClock clock;
    clock.load();
    const std::uint32_t depth_on_entry = runtime_call_stack_depth();
    run.count = 0;
    run.own_exceptions = 0;
    // Forced interpretation and an interrupt handler's bridge have no stop;
    // forced interpretation keeps no record of its last instructions.
    if (!run.bridge || run.irq_entry) run.stop = FallbackRun::kNoStop;
    run.recent_from = !run.bridge ? UINT64_MAX : run.cap > kRecentInsns ? run.cap - kRecentInsns : 0;
    FallbackExit exit;
    do {
        exit = needs_exact_steps() ? exact_loop(s, clock, run, *bus, cache, depth_on_entry)
                                   : fast_loop(s, clock, run, *bus, cache, blocks, depth_on_entry);
    } while (exit == kSwitchLoops);
    run.exit = exit;
    clock.commit();
    sync_machine_cpu_view();
    // Translated code that runs next reads the attention word against the
    // status register the interpreter left.
    runtime_request_attention();
}

}  // namespace halvex::runtime
