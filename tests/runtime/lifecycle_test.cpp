// The runtime's hold on a machine: attach sets the runtime up and starts the
// guest as asked, detach lets the machine go, the guest step advances a
// halted machine by device events and otherwise runs the guest, and the
// process reset returns every global of runtime and machine to its load
// state.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "machine/io/cpu_clock.h"
#include "machine/io/mmio_capture.h"
#include "machine/ppu/foreign_presentation.h"
#include "machine/ppu/wide_hooks.h"
#include "machine/system/gba_machine.h"
#include "platform/env_catalogue.h"
#include "runtime/abi/overlay_runtime_arm.h"
#include "runtime/abi/symbols.h"
#include "runtime/active/active_machine.h"
#include "runtime/active/device_timing.h"
#include "runtime/bios_hle/bios_hle.h"
#include "runtime/core/call_stack_state.h"
#include "runtime/core/idle_elision.h"
#include "runtime/core/overlay_services.h"
#include "runtime/diag/self_heal.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/lifecycle/process_state.h"
#include "runtime/support/guest_code.h"
#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_support.h"
#include "support/scoped_env.h"

namespace {

namespace rt = halvex::runtime;
using rt::AttachOptions;
using rt::CpuStart;

// The runtime keeps its registers, clock, hooks and active machine in globals that outlive a test.
// The constructor clears what an earlier test in the same process left behind, and the destructor
// clears what this one set, so the tests can run in any order.
class Lifecycle : public ::testing::Test {
protected:
    Lifecycle() { rt::reset_process_state(); }
    // The destructor body runs before the member `machine` is destroyed, so the active bus and PPU
    // pointers are dropped while the object they point into still exists.
    ~Lifecycle() override { rt::reset_process_state(); }

    gba::GbaMachine machine;
};

TEST_F(Lifecycle, AttachMakesTheMachineActiveAndDetachLetsItGo) {
    // The clock and the call stack are dirtied first. The fixture has just reset both, so without
    // this the zeros checked below would hold even if attach cleared nothing.
    g_runtime_cycles = 1234;
    runtime_call_push_return(0x08000100);
    // The last option asks for forced interpretation, which is what g_force_interp reflects below.
    // Choosing Hle also installs the BIOS hook, so mode and hook are checked as a pair here and
    // again after detach.
    rt::attach(machine, AttachOptions{gba::BiosHleMode::Hle, CpuStart::kPowerOn, true});
    EXPECT_EQ(rt::attached_machine(), &machine);
    EXPECT_EQ(halvex::active_bus(), &machine.bus());
    EXPECT_EQ(halvex::active_ppu(), &machine.ppu());
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(g_runtime_cycles, 0u) << "the trace reset zeroes the clock";
    EXPECT_EQ(gba::bios_hle_mode(), gba::BiosHleMode::Hle);
    EXPECT_NE(g_bios_hle_hook, nullptr);
    EXPECT_EQ(g_force_interp, 1);
    // The machine's I/O diagnostics read the runtime's clock and pc.
    g_runtime_cycles = 77;
    g_cpu.R[15] = 0x08000ABC;
    EXPECT_EQ(gba::cpu_clock_cycles(), 77u);
    EXPECT_EQ(gba::cpu_clock_pc(), 0x08000ABCu);

    rt::detach();
    EXPECT_EQ(rt::attached_machine(), nullptr);
    EXPECT_EQ(halvex::active_bus(), nullptr);
    EXPECT_EQ(halvex::active_ppu(), nullptr);
    EXPECT_EQ(gba::bios_hle_mode(), gba::BiosHleMode::Lle);
    EXPECT_EQ(g_bios_hle_hook, nullptr);
    EXPECT_EQ(g_force_interp, 0);
    // Both readings were nonzero before the detach, 77 and 0x08000ABC, so the zeros show that the
    // machine's diagnostics no longer see those values.
    EXPECT_EQ(gba::cpu_clock_cycles(), 0u);
    EXPECT_EQ(gba::cpu_clock_pc(), 0u);
}

TEST_F(Lifecycle, PowerOnRegisters) {
    // A recognisable pattern in all sixteen registers, and a nonzero saved status, make sure that
    // every value checked below was written by attach and not left over from the fixture's reset.
    for (uint32_t& r : g_cpu.R) r = 0x5A5A5A5A;
    g_cpu.spsr_bank[3] = 0x77;
    // Empty options stand for a power-on start, as the checks below rely on.
    rt::attach(machine, {});
    const uint32_t zero[16] = {};
    // 13 * 4 bytes covers R0 to R12. R13 to R15 are left out because they have start values of
    // their own, checked one by one.
    EXPECT_EQ(std::memcmp(g_cpu.R, zero, 13 * 4), 0);
    EXPECT_EQ(g_cpu.R[13], 0x03007FE0u);
    EXPECT_EQ(g_cpu.R[14], 0u);
    EXPECT_EQ(g_cpu.R[15], 0u) << "the BIOS's reset vector";
    // 0xD3 is supervisor mode (0x13) in ARM state with IRQ (0x80) and FIQ (0x40) masked. R13 must
    // therefore equal the supervisor bank's stack, r13_bank[3], which is why both are 0x03007FE0.
    EXPECT_EQ(g_cpu.cpsr, 0xD3u);
    EXPECT_EQ(g_cpu.r13_bank[0], 0x03007F00u);
    EXPECT_EQ(g_cpu.r13_bank[2], 0x03007FA0u);
    EXPECT_EQ(g_cpu.r13_bank[3], 0x03007FE0u);
    EXPECT_EQ(g_cpu.spsr_bank[3], 0u);
    // I/O offset 0x20 is the first scale factor of affine background 2. Power-on leaves it at 0,
    // while the start after the BIOS sets it to 0x0100, so this tells the two starts apart.
    EXPECT_EQ(machine.bus().io.load16(0x20), 0u) << "the machine as it is";
}

// The BIOS skipped: the registers and the machine as the BIOS leaves them,
// the affine backgrounds unscaled among them.
TEST_F(Lifecycle, AfterBiosStartsAtTheCartridgeAsTheBiosLeavesIt) {
    // This word at the top of internal work RAM is where the BIOS interrupt handler looks up the
    // game's own handler. It is filled beforehand so that the zero read below proves it was
    // cleared.
    machine.bus().write32(0x03007FFC, 0xDEADBEEF);
    rt::attach(machine, AttachOptions{gba::BiosHleMode::Hle, CpuStart::kAfterBios, false});
    EXPECT_EQ(g_cpu.R[15], 0x08000000u);
    // 0x1F is system mode with interrupts unmasked. System mode shares the user bank's stack, so
    // R13 is 0x03007F00 here and not the supervisor's 0x03007FE0.
    EXPECT_EQ(g_cpu.cpsr, 0x1Fu);
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    EXPECT_EQ(g_cpu.r13_bank[2], 0x03007FA0u);
    EXPECT_EQ(g_cpu.r13_bank[3], 0x03007FE0u);
    EXPECT_EQ(machine.bus().read32(0x03007FFC), 0u);
    // The affine factors are 8.8 fixed point, so 0x0100 is 1.0. With the two diagonal factors of
    // backgrounds 2 and 3 at 1.0 and the others at 0, each matrix is the identity.
    for (const uint32_t reg : {0x20u, 0x26u, 0x30u, 0x36u}) EXPECT_EQ(machine.bus().io.load16(reg), 0x0100u);
    for (const uint32_t reg : {0x22u, 0x24u, 0x32u, 0x34u}) EXPECT_EQ(machine.bus().io.load16(reg), 0u);
}

TEST_F(Lifecycle, UnchangedKeepsTheRegisterFile) {
    g_cpu.R[3] = 33;
    g_cpu.R[15] = 0x08000120;
    // 0x3F is system mode with the Thumb bit (0x20) set. It differs from the 0xD3 and 0x1F of the
    // other two starts, so either of them being applied by mistake would show.
    g_cpu.cpsr = 0x3F;
    rt::attach(machine, AttachOptions{gba::BiosHleMode::Lle, CpuStart::kUnchanged, false});
    EXPECT_EQ(g_cpu.R[3], 33u);
    EXPECT_EQ(g_cpu.R[15], 0x08000120u);
    EXPECT_EQ(g_cpu.cpsr, 0x3Fu);
}

// While halted with nothing to end the halt, one step is one frame of device
// time, in steps of the nearest device event.
TEST_F(Lifecycle, HaltedStepAdvancesOneFrameAtMost) {
    rt::attach(machine, AttachOptions{gba::BiosHleMode::Lle, CpuStart::kUnchanged, false});
    // kUnchanged keeps the register file as the reset left it, with cpsr 0, which is not a valid
    // mode. The test has to supply one itself.
    g_cpu.cpsr = ARM_MODE_SYS;
    machine.bus().io.halted = true;
    const rt::GuestStep step = rt::guest_step();
    EXPECT_TRUE(step.halted);
    EXPECT_EQ(step.idle_cycles, rt::kGuestStepHaltBudget);
    // The clock moves by exactly the idle cycles reported. No waking cost is added, because the
    // machine is still halted when the budget runs out.
    EXPECT_EQ(g_runtime_cycles, rt::kGuestStepHaltBudget);
    EXPECT_TRUE(machine.bus().io.halted);
    EXPECT_EQ(machine.ppu().frame_count, 1u);
}

// The step stops at each device's event, the serial port's included: an
// enabled request ends the halt at its own cycle, with the 7 cycles of
// waking (the interrupt itself is not taken with IME clear).
TEST_F(Lifecycle, HaltEndsAtTheExactCycleOfTheSerialRequest) {
    rt::attach(machine, AttachOptions{gba::BiosHleMode::Lle, CpuStart::kUnchanged, false});
    g_cpu.cpsr = ARM_MODE_SYS;
    gba::GbaIo& io = machine.bus().io;
    // Only the serial source is enabled, and the transfer is started before the halt. SIOCNT
    // 0x4081 sets interrupt (bit 14), start (bit 7) and internal clock (bit 0). With bit 1 clear a
    // bit lasts 64 cycles, so 8 bits take 512.
    io.write16(0x200, 0x0080);  // IE: serial
    io.write16(0x128, 0x4081);  // SIOCNT: start, internal clock, interrupt, 8 bits at 512 cycles
    io.halted = true;
    const rt::GuestStep step = rt::guest_step();
    EXPECT_TRUE(step.halted);
    // idle_cycles counts the halted time alone. The 7 cycles of waking appear only on the clock,
    // which ends at 519.
    EXPECT_EQ(step.idle_cycles, 512u);
    EXPECT_FALSE(io.halted);
    EXPECT_EQ(g_runtime_cycles, 512u + 7u);
}

uint32_t g_ran;
// Pushes a return that nothing ever takes, so that the caller can tell whether the guest step
// clears the stack, and moves R15 so that the step's end position is visible.
void routine_0100() {
    ++g_ran;
    runtime_call_push_return(0x08000200);
    g_cpu.R[15] = 0x08000104;
}

TEST_F(Lifecycle, RunningStepDispatchesR15AndEmptiesTheCallStack) {
    rt::testing::TestTables tables({{0x08000100, 0, routine_0100}});
    rt::attach(machine, AttachOptions{gba::BiosHleMode::Lle, CpuStart::kUnchanged, false});
    // This counter belongs to the test file, so the process reset does not touch it. It must be
    // zeroed here for the count of 1 to hold when the test is repeated.
    g_ran = 0;
    g_cpu.cpsr = ARM_MODE_SYS;
    g_cpu.R[15] = 0x08000100;
    const rt::GuestStep step = rt::guest_step();
    EXPECT_FALSE(step.halted);
    EXPECT_EQ(g_ran, 1u);
    EXPECT_EQ(g_cpu.R[15], 0x08000104u);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

TEST_F(Lifecycle, ForcedInterpretationStepsAsManyInstructionsAsAsked) {
    // No dispatch tables are installed in this test, so the code loaded into work RAM can only run
    // through the interpreter.
    rt::attach(machine, AttachOptions{gba::BiosHleMode::Lle, CpuStart::kUnchanged, true});
    g_cpu.cpsr = ARM_MODE_SYS;
    g_cpu.R[15] = 0x02000000;
    rt::testing::load_arm(machine.bus(), 0x02000000, {0xE3A00005, 0xE2800001});  // mov r0,#5; add r0,#1
    rt::guest_step(1);
    EXPECT_EQ(g_cpu.R[0], 5u);
    EXPECT_EQ(g_cpu.R[15], 0x02000004u);
    rt::guest_step(1);
    EXPECT_EQ(g_cpu.R[0], 6u);
}

// A batch ends where as many single steps end: the same registers, the same
// clock, the same picture line.
TEST_F(Lifecycle, ForcedBatchEqualsSingleSteps) {
    // Each run starts from a process reset and a machine of its own, so neither clock nor
    // registers carry over. The results are copied by value before the second reset, which would
    // wipe the globals, and that reset also lets go of `m` before it is destroyed.
    const auto run = [](std::uint32_t batch, std::uint32_t steps) {
        rt::reset_process_state();
        gba::GbaMachine m;
        rt::attach(m, AttachOptions{gba::BiosHleMode::Lle, CpuStart::kUnchanged, true});
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[15] = 0x02000000;
        // mov r0,#5; add r0,r0,#1; ldr r1,[pc,#-4]; b 0x02000004 (a loop of three)
        rt::testing::load_arm(m.bus(), 0x02000000, {0xE3A00005, 0xE2800001, 0xE51F1004, 0xEAFFFFFC});
        for (std::uint32_t i = 0; i < steps; ++i) rt::guest_step(batch);
        struct Result {
            ArmCpuState cpu;
            std::uint64_t clock;
            std::uint32_t line;
        };
        const Result r{g_cpu, g_runtime_cycles, m.ppu().vcount};
        rt::reset_process_state();
        return r;
    };
    // Both calls run 3000 instructions in total, 1 * 3000 and 1000 * 3, so any difference comes
    // from the batching alone.
    const auto singles = run(1, 3000);
    const auto batched = run(1000, 3);
    EXPECT_EQ(std::memcmp(&singles.cpu, &batched.cpu, sizeof singles.cpu), 0);
    EXPECT_EQ(singles.clock, batched.clock);
    EXPECT_EQ(singles.line, batched.line);
    // The mov is one instruction, leaving 2999 for the loop of three: 999 full rounds and then the
    // add and the ldr of the next. That makes 1000 adds on top of the 5, so R0 ends at 1005.
    EXPECT_EQ(batched.cpu.R[0], 5u + 1000u);
}

// The fixture's reset leaves no machine attached, so the step has to return before it dispatches
// R15, for which no routine is installed either.
TEST_F(Lifecycle, StepWithoutAMachineDoesNothing) {
    g_cpu.R[15] = 0x08000100;
    const rt::GuestStep step = rt::guest_step();
    EXPECT_FALSE(step.halted);
    EXPECT_EQ(g_cpu.R[15], 0x08000100u);
}

// The functions from here on serve as non-null values to put into the hooks. Where the check goes
// through a call and not a pointer comparison, the stub returns something the load state would
// not, so that a surviving hook is noticed.
int claim(uint32_t, uint32_t) {
    return 0;
}
void entry_hook(uint32_t) {}
uint32_t alu_override(uint32_t, uint32_t imm) {
    return imm;
}
int read_override(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*) {
    return 0;
}
int bios_hook(uint32_t, uint32_t) {
    return 0;
}
int mod_callback(uint32_t, int, void*) {
    return 1;
}
int ws_tilemap(uint32_t, int32_t, int32_t, uint16_t*) {
    return 0;
}
int rom_hook16(uint32_t, uint16_t, uint16_t*) {
    return 0;
}
int rom_hook32(uint32_t, uint32_t, uint32_t*) {
    return 0;
}
// Returns a nonzero count because the check reads the clock through the hook: a hook that outlived
// the reset would give 5 and not 0.
std::uint64_t fake_cycles(void*) {
    return 5;
}
// Returns true because the check asks for a compile and expects a refusal, which this service
// would not give if it were still installed.
bool overlay_compile(uint32_t, bool) {
    return true;
}
void routine() {}

const GbaSymbolEntry kSymbols[] = {{0x08000000, "start"}};
const GbaDataSymbolEntry kDataSymbols[] = {{0x02000000, 4, "data"}};
const StaticDispatchEntry kTable[] = {{0x08000000, 0, routine}};
const std::uint16_t kPicture[240 * 160] = {};

// Each global set away from its load state, then the process reset: every
// one is back.
TEST_F(Lifecycle, ProcessResetReturnsEveryGlobal) {
    // `set` moves a piece of state away from its load value and `at_load_state` tells whether it
    // is back. A new global that the process reset must restore needs an entry here, as nothing
    // else in this test would notice it missing.
    struct Global {
        const char* name;
        std::function<void()> set;
        std::function<bool()> at_load_state;
    };
    // The load state is that of a process which has started no guest. So cpsr is expected to be 0
    // here, not the 0xD3 of a power-on attach.
    const std::vector<Global> globals = {
        {"register file", [] { g_cpu.R[7] = 7, g_cpu.spsr_bank[2] = 1; },
         [] { return g_cpu.R[7] == 0 && g_cpu.spsr_bank[2] == 0 && g_cpu.cpsr == 0; }},
        {"routine entry hook", [] { g_runtime_fn_entry_hook = entry_hook; },
         [] { return g_runtime_fn_entry_hook == nullptr; }},
        {"resume pc", [] { g_runtime_resume_pc = 0x08000010; }, [] { return g_runtime_resume_pc == 0; }},
        {"Thumb immediate override", [] { g_runtime_thumb_alu_imm_override = alu_override; },
         [] { return g_runtime_thumb_alu_imm_override == nullptr; }},
        {"call-return stack",
         [] {
             // The push comes first so that the floor of 1 lies on a real entry. Depth and floor
             // are separate values and both must return to 0: a floor left over an empty stack
             // would outlast the entries it covers.
             runtime_call_push_return(0x08000100);
             rt::g_call_return_floor = 1;
         },
         [] { return runtime_call_stack_depth() == 0 && runtime_call_stack_floor() == 0; }},
        {"dispatch tables", [] { rt::install_dispatch_tables(kTable, 1, kTable, 1); },
         [] { return runtime_has_static_entry(0x08000000, 0) == 0; }},
        {"dispatch hooks",
         [] {
             g_runtime_force_interp_hook = claim;
             g_runtime_ram_dispatch_hook = claim;
             g_runtime_overlay_dispatch_hook = claim;
             g_runtime_force_interp_step_active = 1;
         },
         [] {
             return g_runtime_force_interp_hook == nullptr && g_runtime_ram_dispatch_hook == nullptr &&
                    g_runtime_overlay_dispatch_hook == nullptr && g_runtime_force_interp_step_active == 0;
         }},
        {"dispatch nesting",
         [] {
             g_runtime_dispatch_nesting = 3;
             g_runtime_nesting_unwinds = 2;
         },
         [] { return g_runtime_dispatch_nesting == 0 && g_runtime_nesting_unwinds == 0; }},
        {"interrupt bookkeeping",
         [] {
             g_irq_nest_depth = 1;
             g_irq_iret_depth = 1;
             g_runtime_irq_entries = 9;
             g_runtime_irq_max_depth = 2;
         },
         [] {
             return g_irq_nest_depth == 0 && g_irq_iret_depth == 0 && g_runtime_irq_entries == 0 &&
                    g_runtime_irq_max_depth == 0;
         }},
        {"BIOS mode", [] { gba::bios_hle_set_mode(gba::BiosHleMode::Hle); },
         [] { return gba::bios_hle_mode() == gba::BiosHleMode::Lle && g_bios_hle_hook == nullptr; }},
        {"BIOS hook alone", [] { g_bios_hle_hook = bios_hook; }, [] { return g_bios_hle_hook == nullptr; }},
        {"forced interpretation", [] { g_force_interp = 1; }, [] { return g_force_interp == 0; }},
        {"clock and timing",
         [] {
             g_runtime_cycles = 5;
             g_runtime_vblank_starts = 2;
             g_runtime_break_pc = 0x08000000;
             g_pending_cycles = 4;
             g_event_budget = 9;
             g_runtime_shadow_tick = 1;
             g_frame_present_quit = true;
             g_idle_disturb_epoch = 3;
         },
         [] {
             return g_runtime_cycles == 0 && g_runtime_vblank_starts == 0 && g_runtime_break_pc == 0 &&
                    g_pending_cycles == 0 && g_event_budget == 0 && g_runtime_shadow_tick == 0 &&
                    !g_frame_present_quit && g_idle_disturb_epoch == 0;
         }},
        {"frame-present hook", [] { halvex::runtime_set_frame_present_hook([] { return true; }); },
         [] {
             // The result of the call tells whether a hook was there to run, and false is the load
             // state. `quit` is only needed to make the call and is not looked at.
             bool quit = false;
             return !rt::call_frame_present_hook(&quit);
         }},
        {"bus read override and I/O read record",
         [] {
             g_runtime_bus_read_override = read_override;
             g_last_mmio_read_addr = 0x04000006;
         },
         [] { return g_runtime_bus_read_override == nullptr && g_last_mmio_read_addr == 0; }},
        {"idle-loop sites",
         [] {
             g_cpu.R[15] = 0x08000000;
             runtime_idle_backedge(0x08000000);
         },
         [] { return rt::g_idle_sites.empty() && rt::g_idle_skipped_cycles == 0; }},
        {"mod hooks", [] { gba_mod_register_function_entry_plugin("test", 0x08000000, 0, mod_callback); },
         [] { return gba_mod_set_function_hook_enabled("test", 1) == 0; }},
        {"symbol tables",
         [] {
             gba_symbol_register_cart(kSymbols, 1);
             gba_symbol_register_bios(kSymbols, 1);
             gba_data_symbol_register_cart(kDataSymbols, 1);
         },
         [] {
             return gba_symbol_lookup(0x08000004, nullptr) == nullptr &&
                    gba_data_symbol_lookup(0x02000000, nullptr) == nullptr;
         }},
        {"overlay services",
         [] {
             rt::set_overlay_services({overlay_compile, nullptr, nullptr, nullptr});
         },
         [] { return !rt::overlay_request_compile(0x08000000, false); }},
        {"miss log and identity",
         [] {
             rt::self_heal_record_miss(0x08000000, true);
             halvex::self_heal_set_program_identity("T", "CODE", "00");
         },
         [] {
             // The program identity is checked through the JSON report, from which the code "CODE"
             // set above must have vanished.
             return !halvex::self_heal_any_misses() &&
                    halvex::self_heal_misses_json().find("CODE") == std::string::npos;
         }},
        {"event ring",
         [] {
             g_runtime_trace_enabled = 1;
             runtime_trace_event(RUNTIME_TRACE_DISPATCH, 0x08000000, 0, 0, 0);
         },
         [] {
             // The switch is sampled before it is turned on again. The ring is then read with
             // tracing enabled, so an empty result speaks for the ring itself and not for the
             // switch. The next entry's reset turns tracing off again.
             const bool off = g_runtime_trace_enabled == 0;
             g_runtime_trace_enabled = 1;
             return off && rt::testing::trace_events().empty();
         }},
        {"interrupt log", [] { runtime_irq_log_record(1, 0x08000000, 0x1F); },
         [] { return runtime_irq_log_count() == 0; }},
        {"active machine",
         [] {
             // Static, because the active pointers set here are still in place after this lambda
             // returns. A local machine would be gone by the time the reset runs, leaving them
             // dangling.
             static gba::GbaMachine other;
             halvex::set_active_bus(&other.bus());
             halvex::set_active_ppu(&other.ppu());
         },
         [] { return halvex::active_bus() == nullptr && halvex::active_ppu() == nullptr; }},
        {"wide-view hooks",
         [] {
             g_ws_tilemap_provider = ws_tilemap;
             g_ws_bg_x_provider_layers = 1;
             g_ws_pillarbox = 1;
         },
         [] {
             // The layer mask's load state is 0xF, not 0, so the reset has to restore a value here
             // and cannot simply zero everything.
             return g_ws_tilemap_provider == nullptr && g_ws_bg_x_provider_layers == 0xF &&
                    g_ws_pillarbox == 0;
         }},
        {"foreign presentation", [] { gba::foreign_presentation_internal::set_background(kPicture); },
         [] { return gba::foreign_presentation_internal::background() == nullptr; }},
        {"ROM read hooks",
         [] {
             g_rom_read16_override = rom_hook16;
             g_rom_read32_override = rom_hook32;
         },
         [] { return g_rom_read16_override == nullptr && g_rom_read32_override == nullptr; }},
        {"processor clock hooks",
         [] {
             gba::set_cpu_clock_hooks({nullptr, fake_cycles, nullptr});
         },
         [] { return gba::cpu_clock_cycles() == 0; }},
        {"I/O capture switch", [] { gba::io_diag_internal::override_switches_for_testing(true, true); },
         [] { return !gba::gba_mmio_cap_enabled(); }},
    };
    // The reset after each `set` also gives the next entry a clean start, so the entries do not
    // affect one another. EXPECT and not ASSERT lets the loop go on, so one run names every global
    // that was missed.
    for (const Global& g : globals) {
        g.set();
        rt::reset_process_state();
        EXPECT_TRUE(g.at_load_state()) << g.name;
    }
}

// The switches kept by the catalogue and by the runtime are read again after
// the reset.
TEST_F(Lifecycle, ProcessResetReadsTheSwitchesAgain) {
    {
        // The variable must be in place before the reset, since that is when the switch is read.
        // The inner scope ends before the next reset, which then finds the variable restored and
        // turns elision back on.
        ScopedEnv off("HALVEX_IDLE_ELISION", "0");
        rt::reset_process_state();
        EXPECT_FALSE(rt::g_idle_elision_on);
    }
    rt::reset_process_state();
    EXPECT_TRUE(rt::g_idle_elision_on);
    // This first query is what makes the catalogue remember the switch as off. Without it the
    // query after setenv could be the first read and would already see the 1.
    EXPECT_FALSE(halvex::platform::env_on(halvex::platform::Env::kStrictStatic));
    setenv("HALVEX_STRICT_STATIC", "1", 1);
    EXPECT_FALSE(halvex::platform::env_on(halvex::platform::Env::kStrictStatic)) << "read before, kept";
    rt::reset_process_state();
    EXPECT_TRUE(halvex::platform::env_on(halvex::platform::Env::kStrictStatic));
    // The variable is removed before the last reset. In the other order the remembered "1", or the
    // variable itself, could reach the tests that follow in this process.
    unsetenv("HALVEX_STRICT_STATIC");
    rt::reset_process_state();
}

}  // namespace
