// Whole-program interpreter mode: one instruction per step, its memory
// accesses through the runtime's bus entry points, nothing while the yield
// test holds the guest.

#include <gtest/gtest.h>

#include <cstring>

#include "armv4t/arm_decoder.h"
#include "armv4t/interpreter/interpreter.h"
#include "machine/bios/gba_bios.h"
#include "runtime/abi/bus_access.h"
#include "runtime/abi/overlay_runtime_arm.h"
#include "runtime/abi/timing.h"
#include "runtime/active/active_machine.h"
#include "runtime/bridge/interp_cpu.h"
#include "runtime/support/guest_code.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::testing::attach_machine;
using halvex::runtime::testing::load_arm;
using halvex::runtime::testing::MachineTest;
using halvex::runtime::testing::RuntimeTest;
using halvex::runtime::testing::TestBus;

constexpr uint32_t kPc = 0x08000000;

// The guest bus of the machine: slow wait states, so a step's cycles show
// whose access_cycles the interpreter asked.
class SlowBus : public TestBus {
public:
    uint32_t access_cycles(uint32_t, uint8_t, bool) const override { return 7; }
};

class ForceInterp : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[15] = kPc;
    }
};

// Code is fetched from the machine's bus object; loads and stores go through
// the runtime's entry points (a store counts as a guest write, a load is seen
// by the read override), with the machine bus's wait states.
TEST_F(ForceInterp, StepsOneInstructionThroughTheBusEntryPoints) {
    gba::GbaMachine slow(std::make_unique<SlowBus>());
    SlowBus& machine = static_cast<SlowBus&>(slow.bus());
    attach_machine(slow);
    runtime_tick(1);  // past the devices' start-up events: none falls within the step
    load_arm(machine, kPc, {0xE5821000, 0xE5923000});  // str r1, [r2]; ldr r3, [r2]
    g_cpu.R[1] = 0xCAFEBABE;
    g_cpu.R[2] = 0x02000010;
    armv4t::CPUState reference = halvex::interp_state_of(g_cpu);
    SlowBus scratch;
    uint32_t expected_cycles = 1;
    armv4t::Interpreter::step(reference, scratch, armv4t::ArmDecoder::decode(0xE5821000, kPc),
                              &expected_cycles);

    const uint64_t writes_before = g_idle_disturb_epoch;
    const uint64_t clock_before = g_runtime_cycles;
    runtime_force_interp_step();
    EXPECT_EQ(machine.read32(0x02000010), 0xCAFEBABEu);
    EXPECT_EQ(g_idle_disturb_epoch - writes_before, 1u) << "written through bus_write_u32";
    EXPECT_EQ(g_cpu.R[15], kPc + 4);
    EXPECT_EQ(g_runtime_cycles - clock_before, expected_cycles) << "one tick of the step's cycles";
    EXPECT_GT(expected_cycles, 7u);

    g_runtime_bus_read_override = [](uint32_t pc, uint32_t addr, uint32_t, uint32_t value, uint32_t* out) {
        *out = pc == kPc + 4 && addr == 0x02000010 ? ~value : value;
        return 1;
    };
    runtime_force_interp_step();
    EXPECT_EQ(g_cpu.R[3], ~0xCAFEBABEu) << "read through bus_read_u32";
}

TEST_F(ForceInterp, DoesNothingWhileTheYieldTestHoldsTheGuest) {
    load_arm(bus, kPc, {0xE3A00001});  // mov r0, #1
    bus.io.halted = true;
    runtime_force_interp_step();
    EXPECT_EQ(g_cpu.R[15], kPc);
    EXPECT_EQ(g_cpu.R[0], 0u);
    EXPECT_EQ(g_runtime_cycles, 0u) << "no tick";
    halvex::set_active_bus(nullptr);  // no active machine
    bus.io.halted = false;
    runtime_force_interp_step();
    EXPECT_EQ(g_cpu.R[15], kPc);
}

// The force-interpretation hook claiming the address is what sends it to
// the interpreter: the step's own yield test does not ask it.
TEST_F(ForceInterp, AddressClaimedByTheForceHookIsStillStepped) {
    g_runtime_force_interp_hook = [](uint32_t, uint32_t) { return 1; };
    load_arm(bus, kPc, {0xE3A00001, 0xE3A01002});  // mov r0, #1; mov r1, #2
    runtime_force_interp_step();
    runtime_force_interp_step();
    EXPECT_EQ(g_cpu.R[0], 1u);
    EXPECT_EQ(g_cpu.R[1], 2u);
    EXPECT_EQ(g_runtime_force_interp_step_active, 0) << "the flag is only set around the test";
    EXPECT_TRUE(runtime_should_yield()) << "translated code still yields at a claimed address";
}

TEST_F(ForceInterp, SoftwareInterruptIsTakenFromTheNextAddressAndFootprintsAreRecorded) {
    static uint32_t seen_number, seen_r15;
    g_bios_hle_hook = [](uint32_t number, uint32_t) {
        seen_number = number;
        seen_r15 = g_cpu.R[15];
        return 1;
    };
    load_arm(bus, kPc, {0xEF050000});  // swi 0x050000
    g_runtime_insn_trace = 1;
    runtime_force_interp_step();
    EXPECT_EQ(seen_number, 5u);
    EXPECT_EQ(seen_r15, kPc + 4);
    ASSERT_EQ(runtime_fp_count(), 1u);
    uint64_t at = 99;
    EXPECT_EQ(runtime_fp_query_pc(kPc, 1, &at), 1u);
    EXPECT_EQ(at, 0u);
}

// On the real machine: BIOS code writes HALTCNT through the I/O block; with
// the CPU halted in the BIOS the bus's open-bus latch holds the word the CPU
// would have prefetched at the next instruction.
class ForceInterpOnMachine : public MachineTest {};

TEST_F(ForceInterpOnMachine, HaltInTheBiosRefreshesTheOpenBusLatch) {
    gba::GbaBios bios;
    bios.loaded = true;
    const auto put = [&](uint32_t at, uint32_t word) { std::memcpy(&bios.image[at], &word, 4); };
    put(0x100, 0xE5C10000);  // strb r0, [r1]
    put(0x108, 0x11111111);  // prefetched at 0x100
    put(0x10C, 0x22222222);  // prefetched at 0x104
    bus.bios = &bios;
    g_cpu.cpsr = ARM_MODE_SYS;
    g_cpu.R[1] = 0x04000301;
    g_cpu.R[15] = 0x100;
    runtime_force_interp_step();
    EXPECT_TRUE(bus.io.halted);
    EXPECT_EQ(g_cpu.R[15], 0x104u);
    EXPECT_EQ(bus.bios_latch, 0x22222222u);
    EXPECT_EQ(bus.pc, 0x104u) << "the bus was told the pc after the step";
    EXPECT_TRUE(bus.pc_in_bios);
    bus.bios = nullptr;
}

// An undefined instruction (here a coprocessor transfer, which an ARM7TDMI
// without coprocessors does not execute either) takes the guest's
// Undefined exception; the handler at the vector then runs.
TEST_F(ForceInterp, UndefinedInstructionsTakeTheGuestsUndefinedException) {
    for (const std::uint32_t op : {0xE7F000F0u, 0xEE010F10u}) {
        SCOPED_TRACE(op);
        g_cpu.cpsr = ARM_MODE_SYS | 0x20000000u;  // C set
        g_cpu.R[15] = kPc;
        load_arm(bus, kPc, {op});
        load_arm(bus, 0x04, {0xEAFFFFFE});  // b . at the Undefined vector
        ::testing::internal::CaptureStderr();
        runtime_force_interp_step();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_cpu.cpsr & 0x1Fu, static_cast<uint32_t>(ARM_MODE_UND));
        EXPECT_NE(g_cpu.cpsr & CPSR_I_BIT, 0u) << "IRQs masked";
        EXPECT_EQ(g_cpu.R[14], kPc + 4) << "R14_und: the next instruction";
        EXPECT_EQ(g_cpu.spsr_bank[5], ARM_MODE_SYS | 0x20000000u) << "SPSR_und: the status before";
        EXPECT_EQ(g_cpu.R[15], 0x04u);
        EXPECT_NE(err.find("undefined instruction at pc=0x08000000"), std::string::npos) << err;
    }
}

// A loop in work RAM that rewrites one of its own instructions in a later
// turn runs the new instruction from the moment it is stored: the turns
// after the first run without comparing their words, so the loop's own
// stores must be seen, also through a mirror of the work RAM and for a
// word the turn has already run.
TEST_F(ForceInterpOnMachine, LoopThatRewritesItsOwnBodyRunsTheNewInstruction) {
    constexpr uint32_t kAddOne = 0xE2833001;    // add r3, r3, #1
    constexpr uint32_t kAddBig = 0xE2833C01;    // add r3, r3, #0x100
    constexpr uint32_t kCount = 0xE2800001;     // add r0, r0, #1
    constexpr uint32_t kCompare = 0xE3500005;   // cmp r0, #5
    constexpr uint32_t kStoreEq = 0x05821000;   // streq r1, [r2]
    constexpr uint32_t kSubs = 0xE2544001;      // subs r4, r4, #1
    constexpr uint32_t kLoopBack = 0x1AFFFFF9;  // bne to the first instruction
    constexpr uint32_t kHere = 0xEAFFFFFE;      // b .
    struct Case {
        const char* name;
        uint32_t base;
        bool rewrite_ahead;    // the rewritten word comes after the store in the turn
        uint32_t store_alias;  // added to the rewritten word's address
        uint32_t r3;
    };
    // Ten turns; the fifth stores. Rewritten ahead, the fifth turn already
    // runs the new word (4 + 6 x 0x100); behind, from the sixth (5 + 5 x 0x100).
    const Case cases[] = {
        {"internal work RAM, ahead", 0x03000100, true, 0, 0x604},
        {"internal work RAM through a mirror, ahead", 0x03000100, true, 0x8000, 0x604},
        {"internal work RAM, behind", 0x03000100, false, 0, 0x505},
        {"external work RAM through a mirror, ahead", 0x02000100, true, 0x40000, 0x604},
        {"external work RAM, behind", 0x02000100, false, 0, 0x505},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t target;
        if (c.rewrite_ahead) {
            load_arm(bus, c.base, {kCount, kCompare, kStoreEq, kAddOne, kSubs, kLoopBack, kHere});
            target = c.base + 12;
        } else {
            load_arm(bus, c.base, {kAddOne, kCount, kCompare, kStoreEq, kSubs, kLoopBack, kHere});
            target = c.base;
        }
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[0] = 0;
        g_cpu.R[1] = kAddBig;
        g_cpu.R[2] = target + c.store_alias;
        g_cpu.R[3] = 0;
        g_cpu.R[4] = 10;
        g_cpu.R[15] = c.base;
        g_runtime_break_pc = c.base + 24;
        for (int batch = 0; batch < 100 && g_cpu.R[15] != c.base + 24; ++batch)
            runtime_force_interp_run(1000);
        g_runtime_break_pc = 0;
        EXPECT_EQ(g_cpu.R[15], c.base + 24);
        EXPECT_EQ(g_cpu.R[4], 0u);
        EXPECT_EQ(g_cpu.R[3], c.r3);
        EXPECT_EQ(bus.read32(target), kAddBig);
    }
}

}  // namespace
