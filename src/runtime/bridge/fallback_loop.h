#pragma once
// The interpreter fallback's one step loop, shared by forced interpretation
// and the interpreter bridge: guest instructions run in the reference
// interpreter on g_cpu itself, the runtime's register file, with the
// runtime's services at exactly the instruction boundaries where they would
// act if runtime_tick were called around every instruction.
//
// A bridge ends at an exception return, where a translated routine returns
// (runtime_exception_return, then return): the code that took the
// exception (the loop that met a software interrupt, the interrupt loop)
// goes on from there; only the return from an Undefined exception the run
// took itself goes on in the run. Every run ends at the return of the
// interrupt handler it runs. An exception return ticks its cycles with
// interrupts still masked, as translated code ticks before it restores the
// status: an interrupt that the restored status lets in is taken after the
// next instruction, by the code that runs next, never nested inside the
// code that is returning.
//
// The fast loop runs straight-line code as cached blocks of decoded
// instructions (block_cache.h) and counts cycles against a local copy of
// the event budget; it goes to device timing only when the budget is spent,
// when an I/O or other out-of-line access ran, on a software interrupt, or
// when the attention word (runtime/abi/inline_state.h) raises a tick
// condition (DMA debt, HALT, an interrupt the I bit lets in). The yield
// rules are looked at before each block and after each service, since only
// a service changes what they see; the break address before each
// instruction of a block that holds it. Instruction footprints, the event
// ring and the diagnostic or shadow ticks need runtime_tick at every
// instruction: while any of them is on, the loop ticks around every
// instruction, as the runtime's other callers do.

#include <cstdint>

#include "armv4t/cpu_state.h"

namespace halvex::runtime {

// How a run of the loop ends.
enum class FallbackExit : std::uint8_t {
    kYield,        // the yield test held the next instruction
    kReachedStop,  // bridge: execution came to the stop address
    kTranslated,   // bridge: execution came to an address with a translated routine
    kIrqReturn,    // the instruction returned from the interrupt handler being run
    // The instruction returned from another exception mode (the BIOS's
    // return from a software interrupt).
    kExceptionReturn,
    kOverCap,    // bridge: more instructions than the cap
    kLimit,      // forced: the batch's instructions are done
    kCallStack,  // forced: a software interrupt or an interrupt left the call-return stack changed
};

// The last instructions before a bridge run went over its cap, for its
// failure report (kept only near the cap).
struct RecentInsn {
    std::uint32_t pc;
    std::uint32_t raw;
    bool thumb;
};
inline constexpr std::uint32_t kRecentInsns = 32;

struct FallbackRun {
    // The stop of a run that has none: no address with bit 0 clear equals it.
    static constexpr std::uint32_t kNoStop = 1;

    // Rules of the bridge; forced interpretation leaves `bridge` false.
    bool bridge = false;
    std::uint32_t start = 0;       // the bridged address, bit 0 clear
    std::uint32_t stop = kNoStop;  // the stop address, bit 0 clear, or kNoStop
    bool irq_entry = false;        // an interrupt handler was active on entry (it has no stop address)
    bool stop_at_any_translated = false;
    // A translated caller waits for the run (the call-return stack was not
    // empty on entry): a jump into translated code is dispatched from the
    // run, so the caller's host frame sees its return.
    bool caller_waits = false;
    bool explicit_limit = false;  // the caller gave its own cap
    // Bridge: the run ends after more than `cap` instructions; forced: after
    // `cap` instructions.
    std::uint64_t cap = 0;
    // The instruction count from which the run keeps its record of the last
    // instructions (set by run_fallback: near a bridge's cap, else never).
    std::uint64_t recent_from = 0;
    // The cycle probe's label for the ticks ("bridge" or "finterp").
    const char* tick_label = "gen";

    // Results.
    FallbackExit exit = FallbackExit::kYield;
    std::uint64_t count = 0;  // instructions executed
    // Undefined exceptions the run took itself and whose handlers have not
    // returned: their returns go on in the run.
    std::uint32_t own_exceptions = 0;
    // Written only from `recent_from` on, and read only past the cap.
    RecentInsn recent[kRecentInsns];
};

// Runs the interpreter on g_cpu itself (the caller puts the bridge's start
// address and instruction set in) until one of the run's exits. On return
// g_cpu holds the state reached, the clock and the devices are up to date
// and the bus knows where the CPU is. An instruction the processor does not
// execute takes the guest's Undefined exception. A bridge run calls
// translated code it meets as translated code calls it (bridge_calls.h).
void run_fallback(FallbackRun& run);

// Every yield rule before an interpreted instruction, on g_cpu. The
// force-interpretation hook is not asked: its claim is what sent the address
// to the interpreter.
bool interpreter_should_yield();

}  // namespace halvex::runtime
