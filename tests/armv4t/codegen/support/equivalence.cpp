/*
 * Runs a sequence of instructions twice from the same start state, once step by step in the
 * interpreter and once as compiled generated code, and reports the first instruction after which
 * the two disagree. Both runs share one test bus, so each copies its logged writes into a Side and
 * then undoes them before the other starts. The generated routine takes no arguments: its state
 * travels through g_cpu and the runtime's global switches, which are set up afresh for each run.
 * The check compares the full sequence first and repeats ever longer prefixes only when that
 * fails.
 */
#include "armv4t/codegen/support/equivalence.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "armv4t/instr_text.h"
#include "armv4t/interpreter/interpreter.h"
#include "runtime/abi/overlay_runtime_arm.h"
#include "runtime/bridge/interp_cpu.h"
#include "runtime/support/runtime_support.h"

namespace armv4t::codegen_test {
namespace {

// One call adds at most 255 characters, since vsnprintf cuts the text to the buffer. Text of
// unbounded length, such as a write list, is therefore built up piece by piece or joined with +=.
[[gnu::format(printf, 2, 3)]] void appendf(std::string& out, const char* fmt, ...) {
    char buf[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    out += buf;
}

bool is_load(IrOp op) {
    return op == IrOp::LDR || op == IrOp::LDRB || op == IrOp::LDRH || op == IrOp::LDRSB || op == IrOp::LDRSH;
}

// A range test on the enumerators: it holds only while IrOp keeps the single loads and stores
// together, with LDR first and LDRSH last.
bool is_single_transfer(IrOp op) {
    return op >= IrOp::LDR && op <= IrOp::LDRSH;
}

// Expects the ARM layout, so a CPUState's own status register has to go through psr_to_arm first.
// A capital letter is a set bit: 0x600000D3 reads "nZCv IFt mode 13".
std::string psr_text(u32 psr) {
    std::string t;
    appendf(t, "0x%08X %c%c%c%c %c%c%c mode %02X", psr, (psr >> 31) & 1 ? 'N' : 'n',
            (psr >> 30) & 1 ? 'Z' : 'z', (psr >> 29) & 1 ? 'C' : 'c', (psr >> 28) & 1 ? 'V' : 'v',
            (psr >> 7) & 1 ? 'I' : 'i', (psr >> 6) & 1 ? 'F' : 'f', (psr >> 5) & 1 ? 'T' : 't', psr & 0x1F);
    return t;
}

std::string writes_text(const std::vector<TestBusWrite>& writes) {
    if (writes.empty()) return "none";
    std::string t;
    // The width is kept in bytes and shown in bits: a halfword 0x1234 written to 0x02000000 reads
    // "[02000000]16=00001234".
    for (const TestBusWrite& w : writes) appendf(t, "[%08X]%u=%08X ", w.address, w.width * 8, w.value);
    return t;
}

// Order counts: the same writes in another sequence are a difference, and so is one word write
// against two halfword writes.
bool same_writes(const std::vector<TestBusWrite>& a, const std::vector<TestBusWrite>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].address != b[i].address || a[i].width != b[i].width || a[i].value != b[i].value)
            return false;
    }
    return true;
}

const char* result_name(StepResult r) {
    switch (r) {
        case StepResult::Executed:
            return "Executed";
        case StepResult::Branched:
            return "Branched";
        case StepResult::Swi:
            return "Swi";
        case StepResult::Undefined:
            return "Undefined";
        case StepResult::NotImplemented:
            return "NotImplemented";
    }
    return "?";
}

// What the runtime contract changes in the interpreter's reference result:
// a software interrupt is performed by runtime_swi from the next address (as
// the interpreter bridge does), whose cycles are the ones it ticks; an
// undefined or unimplemented stop leaves before any tick; and the runtime
// keeps no SPSR for User, System and the unnamed modes, so an MSR to it
// there changes nothing.
void apply_runtime_contract(const Instr& in, const CPUState& before, CPUState& after, StepResult r,
                            u32& cycles) {
    // The interpreter's state is moved into g_cpu, the runtime performs the interrupt there, and
    // the result is moved back. R15 must already hold the return address when runtime_swi is
    // called: for a Thumb SWI at 0x08000100 that is 0x08000102, for an ARM one 0x08000104.
    if (r == StepResult::Swi) {
        g_cpu = halvex::arm_cpu_of(after);
        g_cpu.R[15] = in.pc + (in.thumb ? 2 : 4);
        const u64 ticked = g_runtime_shadow_cycles;
        runtime_swi(in.swi_comment);
        // Taken as a difference because the counter may already hold the ticks of earlier
        // interrupts in the same run. It replaces the count the interpreter gave for this step.
        cycles = static_cast<u32>(g_runtime_shadow_cycles - ticked);
        after = halvex::interp_state_of(g_cpu);
        // Empties the guest call-return stack, so nothing the interrupt left there reaches a later
        // step or run.
        runtime_call_stack_restore(nullptr, 0);
    } else if (r == StepResult::Undefined || r == StepResult::NotImplemented) {
        cycles = 0;
    } else if (in.op == IrOp::MSR && in.psr_spsr && bank_index(before.cpsr.mode) == 0) {
        after.spsr_bank[0] = before.spsr_bank[0];
    }
}

// The last transfer the code made into the runtime's dispatch (every target
// misses: no routine is installed), or none.
struct Transfer {
    bool made = false;
    u32 target = 0;
};
Transfer last_transfer() {
    const auto& misses = halvex::runtime::testing::support().misses;
    return misses.empty() ? Transfer{} : Transfer{true, misses.back()};
}

}  // namespace

// Picks out register choices for which the ARM architecture defines no result, so there is nothing
// to compare. An undefined instruction is not one of them, because its outcome is a defined trap.
bool is_unpredictable(const Instr& in) {
    if (in.is_undefined) return false;
    switch (in.op) {
        case IrOp::MUL:
        case IrOp::MLA:
        case IrOp::MRS:
        case IrOp::SWP:
        case IrOp::SWPB:
            return in.rd == 15;
        case IrOp::UMULL:
        case IrOp::UMLAL:
        case IrOp::SMULL:
        case IrOp::SMLAL:
            return in.rd == 15 || in.rn == 15;
        case IrOp::LDM:
        case IrOp::STM:
            return in.blk_rn == 15 && in.blk_writeback;
        default:
            if (!is_single_transfer(in.op)) return false;
            // Post-indexed addressing updates the base even without the writeback flag, hence the
            // test of mem_pre. LDR r0,[pc],#4 is caught here, while LDR r0,[pc,#4] is not.
            return (in.mem_rn == 15 && (in.mem_writeback || !in.mem_pre)) ||
                   (in.mem_offset_is_reg && in.mem_rm == 15);
    }
}

bool may_write_pc(const Instr& in) {
    if (in.is_undefined || in.is_branch || in.writes_pc || in.op == IrOp::SWI) return true;
    if (is_load(in.op) && in.rd == 15) return true;
    // Bit 15 of the list is R15. An empty list counts too, because ARMv4 cores such as the
    // ARM7TDMI then load R15.
    return in.op == IrOp::LDM && (in.blk_list == 0 || (in.blk_list & 0x8000));
}

// The outcome of one run. Both runners fill cpu, writes and cycles; the other fields belong to one
// of them, as marked. Use a fresh object for each generated run, because write_events is appended
// to and never cleared.
struct EquivalenceChecker::Side {
    CPUState cpu{};
    std::vector<TestBusWrite> writes;
    std::vector<TestBusWrite> reads;  // interpreter: what it read (the memory inputs)
    u64 cycles = 0;
    StepResult result = StepResult::Executed;                         // interpreter: the last step's result
    bool all_executed = true;                                         // interpreter: every step fell through
    Transfer transfer;                                                // generated: where it dispatched last
    u64 footprints = 0;                                               // generated: instruction footprints
    std::vector<halvex::runtime::testing::TraceRecord> write_events;  // generated: store trace events
    bool unimplemented = false;  // generated: reached runtime_unimplemented_op
    std::string unimplemented_what;
    u32 unimplemented_pc = 0;
};

// Both runners call this first, so each begins with the same runtime state. Settings for a single
// run, such as the break address or the trace switches, have to be made after it because it resets
// the support state.
void EquivalenceChecker::attach_runtime() {
    halvex::runtime::testing::reset_support();
    halvex::runtime::testing::attach_machine(machine_);
    // Shadow mode: the runtime's ticks count cycles while the devices stand
    // still, as the interpreter's side has none.
    g_runtime_shadow_tick = 1;
}

// Steps through the instructions by index and does not follow R15, so a taken branch does not
// change which instruction comes next. With zero steps the result is simply the start state. The
// runtime is attached here as well because a software interrupt is carried out by it.
void EquivalenceChecker::run_interpreter(const std::vector<Instr>& instrs, std::size_t steps,
                                         const CPUState& start, Side& out) {
    TestBus& bus = interp_bus_.raw();
    bus.log_count = 0;
    attach_runtime();
    interp_bus_.reads.clear();
    out.cpu = start;
    out.cycles = 0;
    out.all_executed = true;
    for (std::size_t i = 0; i < steps; ++i) {
        const Instr& in = instrs[i];
        // The contract needs the mode and the SPSR from before the step, which the step may
        // overwrite.
        const CPUState before = out.cpu;
        u32 cycles = 1;
        out.result = Interpreter::step(out.cpu, interp_bus_, in, &cycles);
        apply_runtime_contract(in, before, out.cpu, out.result, cycles);
        out.cycles += cycles;
        out.all_executed &= out.result == StepResult::Executed;
    }
    // The bound keeps the copy inside the log array whatever the count has reached.
    out.writes.assign(bus.log, bus.log + std::min(bus.log_count, TEST_BUS_LOG_CAP));
    out.reads = interp_bus_.reads;
    // Puts memory back as it was, so the generated run reads the same values. The writes have been
    // copied out by now.
    test_bus_undo(&bus);
}

// Calls the compiled routine once and collects what it left in g_cpu, on the bus and in the
// runtime's records. With stop_before set, the routine yields at that instruction's address; with
// null it runs to its end.
void EquivalenceChecker::run_generated(CodegenTestEntry fn, const CPUState& start, bool trace_on,
                                       const Instr* stop_before, Side& out) {
    namespace rt = halvex::runtime::testing;
    attach_runtime();
    rt::SupportState& support = rt::support();
    // Lets the routine come back after reaching a form without a lowering, so the call can be
    // checked like any other outcome.
    support.unimplemented_returns = true;
    if (stop_before) g_runtime_break_pc = stop_before->pc;
    g_cpu = halvex::arm_cpu_of(start);
    TestBus& bus = interp_bus_.raw();
    bus.log_count = 0;
    g_runtime_trace_enabled = trace_on;
    g_runtime_insn_trace = trace_on;
    fn();
    // Everything from here on must be read before reset_support at the end, since the transfer,
    // the trace events and the unimplemented record are all part of the runtime's test state.
    out.cpu = halvex::interp_state_of(g_cpu);
    out.cycles = g_runtime_shadow_cycles;
    out.transfer = last_transfer();
    out.footprints = runtime_fp_count();
    for (const auto& e : rt::trace_events()) {
        if (e.type == RUNTIME_TRACE_MEM_WRITE) out.write_events.push_back(e);
    }
    out.unimplemented = support.unimplemented_calls != 0;
    out.unimplemented_what = support.unimplemented_what;
    out.unimplemented_pc = support.unimplemented_pc;
    out.writes.assign(bus.log, bus.log + std::min(bus.log_count, TEST_BUS_LOG_CAP));
    test_bus_undo(&bus);
    runtime_call_stack_restore(nullptr, 0);
    rt::reset_support();
}

namespace {

// Field-by-field comparison; every line names input, interpreter and
// generated values, with "<<" where the two results differ.
struct Comparison {
    std::string table;
    std::string notes;  // differences beyond the register file
    bool differs = false;

    // Equal rows are added as well, so a report shows the whole register file. Once set, differs
    // stays set.
    void row(const char* name, u32 input, u32 a, u32 b) {
        const bool d = a != b;
        differs |= d;
        appendf(table, "    %-14s %08X   %08X   %08X%s\n", name, input, a, b, d ? "   <<" : "");
    }
    // The condition is what should hold: true adds nothing, false records the text and marks the
    // comparison as different.
    void note(bool ok, const std::string& text) {
        if (ok) return;
        differs = true;
        notes += "    " + text + "\n";
    }
};

Comparison compare_states(const CPUState& input, const CPUState& a, const CPUState& b) {
    Comparison c;
    char name[24];
    c.table += "    field          input      interp     generated\n";
    for (int i = 0; i < 16; ++i) {
        std::snprintf(name, sizeof name, "r%d", i);
        c.row(name, input.r[i], a.r[i], b.r[i]);
    }
    c.row("cpsr", psr_to_arm(input.cpsr), psr_to_arm(a.cpsr), psr_to_arm(b.cpsr));
    c.row("thumb", input.cpsr.t, a.cpsr.t, b.cpsr.t);
    for (int i = 0; i < 6; ++i) {
        std::snprintf(name, sizeof name, "r13_bank[%d]", i);
        c.row(name, input.r13_bank[i], a.r13_bank[i], b.r13_bank[i]);
        std::snprintf(name, sizeof name, "r14_bank[%d]", i);
        c.row(name, input.r14_bank[i], a.r14_bank[i], b.r14_bank[i]);
        std::snprintf(name, sizeof name, "spsr_bank[%d]", i);
        c.row(name, input.spsr_bank[i], a.spsr_bank[i], b.spsr_bank[i]);
    }
    for (int i = 0; i < 5; ++i) {
        std::snprintf(name, sizeof name, "user_r%d", 8 + i);
        c.row(name, input.user_r8_r12[i], a.user_r8_r12[i], b.user_r8_r12[i]);
        std::snprintf(name, sizeof name, "fiq_r%d", 8 + i);
        c.row(name, input.fiq_r8_r12[i], a.fiq_r8_r12[i], b.fiq_r8_r12[i]);
    }
    return c;
}

}  // namespace

// Returns an empty string when both sides agree and a readable report otherwise. The list must not
// be empty, as its last element is read, and fn must be the routine generated from exactly these
// instructions in this order.
std::string EquivalenceChecker::check(const std::vector<Instr>& instrs, const CPUState& start,
                                      CodegenTestEntry fn, bool trace_on) {
    const std::size_t n = instrs.size();
    // Compares the two sides after `steps` instructions; the generated side
    // yields before instruction `steps` when that is not the end.
    auto compare = [&](std::size_t steps, Side& interp, Side& gen) {
        run_interpreter(instrs, steps, start, interp);
        run_generated(fn, start, trace_on, steps < n ? &instrs[steps] : nullptr, gen);
        Comparison c = compare_states(start, interp.cpu, gen.cpu);
        c.note(same_writes(interp.writes, gen.writes), "writes differ:\n      interp    " +
                                                           writes_text(interp.writes) + "\n      generated " +
                                                           writes_text(gen.writes));
        c.note(interp.cycles == gen.cycles, "cycles differ: interp " + std::to_string(interp.cycles) +
                                                ", generated " + std::to_string(gen.cycles));
        // How the code left is judged only for a full run. A shorter one ends by yielding at the
        // break address, so only registers, writes and cycles are compared there.
        if (steps == n) {
            const Instr& last = instrs[n - 1];
            switch (interp.result) {
                case StepResult::Executed:
                    // The interpreter fell through, so the routine must have reached its end
                    // without dispatching or stopping.
                    c.note(!gen.transfer.made && !gen.unimplemented, "generated code left the instruction");
                    break;
                case StepResult::Swi:
                    c.note(gen.transfer.made && gen.transfer.target == 0x08,
                           "expected the SWI vector to be dispatched");
                    break;
                case StepResult::Undefined:
                case StepResult::NotImplemented: {
                    const std::string what =
                        interp.result == StepResult::Undefined ? "undefined" : ir_op_name(last.op);
                    c.note(gen.unimplemented && gen.unimplemented_pc == last.pc &&
                               gen.unimplemented_what == what,
                           "expected runtime_unimplemented_op(\"" + what + "\"), got \"" +
                               gen.unimplemented_what + "\"");
                    break;
                }
                case StepResult::Branched:
                    // An exception return leaves without a dispatch.
                    if (gen.transfer.made) {
                        // Bit 0 of a target can select Thumb state and is not part of the address:
                        // a dispatch to 0x08000101 matches an R15 of 0x08000100.
                        c.note((gen.transfer.target & ~1u) == gen.cpu.r[15],
                               "dispatched to an address other than R15");
                    }
                    break;
            }
            if (trace_on) {
                u32 frames = 0;
                // Each instruction should leave one footprint, except an undefined one with
                // condition AL. Three instructions ending in such a one give 2; with any other
                // condition on it they give 3.
                for (const Instr& in : instrs) frames += !(in.is_undefined && in.cond == Cond::AL);
                c.note(gen.footprints == frames, "footprints: " + std::to_string(gen.footprints) +
                                                     ", expected " + std::to_string(frames));
                c.note(gen.write_events.size() == gen.writes.size(),
                       "write trace events: " + std::to_string(gen.write_events.size()) + " for " +
                           std::to_string(gen.writes.size()) + " writes");
                if (!gen.writes.empty() && !gen.write_events.empty()) {
                    const TestBusWrite& w = gen.writes.back();
                    const auto& t = gen.write_events.back();
                    // Only the last event is compared in detail, with aux as the width in bytes.
                    // Its address is tested only for a single instruction, because in a longer run
                    // the last write may come from an earlier one, as with a STR followed by an
                    // ADD.
                    c.note(t.addr == w.address && t.value == w.value && t.aux == w.width &&
                               (n > 1 || t.pc == last.pc),
                           "last write trace event does not match the last write");
                }
            }
        }
        return c;
    };

    Side interp, gen;
    if (!compare(n, interp, gen).differs) return {};

    // Find the first instruction whose result differs: stop the generated
    // code before each following instruction in turn.
    for (std::size_t k = 1; k <= n; ++k) {
        Side ia, ga;
        Comparison c = compare(k, ia, ga);
        if (!c.differs) continue;
        Side before;
        // Replays the interpreter alone to recover the state instruction k started from; for k = 1
        // that is the start state.
        run_interpreter(instrs, k - 1, start, before);
        const Instr& in = instrs[k - 1];
        std::string report;
        appendf(report, "first difference at instruction %zu of %zu: %s (raw 0x%08X)\n", k, n,
                format_ir(in).c_str(), in.raw);
        appendf(report, "  input cpsr %s\n", psr_text(psr_to_arm(before.cpu.cpsr)).c_str());
        // The cycles, like the writes listed further down, are totals over the first k
        // instructions, not those of the reported one alone.
        appendf(report, "  interp: %s, cpsr %s, cycles %llu\n", result_name(ia.result),
                psr_text(psr_to_arm(ia.cpu.cpsr)).c_str(), static_cast<unsigned long long>(ia.cycles));
        appendf(report, "  generated: %s 0x%08X, cpsr %s, cycles %llu\n",
                ga.transfer.made ? "dispatched" : "no dispatch", ga.transfer.target,
                psr_text(psr_to_arm(ga.cpu.cpsr)).c_str(), static_cast<unsigned long long>(ga.cycles));
        // The state comparison's "input" column is the state before this
        // instruction.
        Comparison detail = compare_states(before.cpu, ia.cpu, ga.cpu);
        report += detail.table;
        report += "  interp reads:     " + writes_text(ia.reads) + "\n";
        report += "  interp writes:    " + writes_text(ia.writes) + "\n";
        report += "  generated writes: " + writes_text(ga.writes) + "\n";
        // The table in c is measured against the start state and is left out in favour of detail,
        // but its notes on writes, cycles and the way out still apply.
        if (!c.notes.empty()) report += "  notes:\n" + c.notes;
        return report;
    }
    // The pass with k equal to n repeats the opening comparison, so this is reached only when that
    // repeat finds no difference.
    return "results differ only in the whole run (no single instruction differs)";
}

}  // namespace armv4t::codegen_test
