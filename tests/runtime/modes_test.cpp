// Register banks, user-register view, MSR/MRS, exception returns and
// software interrupts on g_cpu.

#include <gtest/gtest.h>

#include <numeric>

#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::testing::RuntimeTest;
using halvex::runtime::testing::support;
using halvex::runtime::testing::TestTables;
using halvex::runtime::testing::trace_events;

// Changes the processor mode of g_cpu through the runtime's helpers and checks which registers
// move between the visible set R and the banks. SetUp starts in system mode and gives each
// register and bank slot its own value, so an expectation shows where a value came from. Bank 0
// serves user and system mode, 1 FIQ, 2 IRQ and 3 supervisor mode. The software interrupt tests
// build on the same state and add a routine at address 8 that records each arrival.
class Modes : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Assigning cpsr directly changes the mode without moving any register; only the helpers
        // swap banks. Tests use the assignment where the contents of R already suit the new mode.
        g_cpu.cpsr = ARM_MODE_SYS;
        // R13 becomes 0x10D here, while the R13 of bank 1 becomes 0x1301.
        for (uint32_t i = 0; i < 16; ++i) g_cpu.R[i] = 0x100 + i;
        for (uint32_t b = 0; b < 6; ++b) {
            g_cpu.r13_bank[b] = 0x1300 + b;
            g_cpu.r14_bank[b] = 0x1400 + b;
        }
        for (uint32_t i = 0; i < 5; ++i) g_cpu.fiq_r8_r12[i] = 0xF08 + i;
    }
    uint32_t mode() const { return g_cpu.cpsr & CPSR_MODE_MASK; }
};

TEST_F(Modes, FiqSwapsR8ToR12AndBack) {
    // The second argument selects bytes of the register: 1 is the low byte with mode, T, F and I,
    // and 8 is the top byte with the flags.
    runtime_msr_cpsr(ARM_MODE_FIQ, 1);
    EXPECT_EQ(mode(), ARM_MODE_FIQ);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(g_cpu.R[8 + i], 0xF08 + i);
    EXPECT_EQ(g_cpu.R[13], 0x1301u);
    EXPECT_EQ(g_cpu.R[14], 0x1401u);
    EXPECT_EQ(g_cpu.r13_bank[0], 0x10Du) << "SYS R13 saved in bank 0";
    // The user view of R8 and R13 from FIQ mode.
    EXPECT_EQ(runtime_read_user_reg(8), 0x108u);
    EXPECT_EQ(runtime_read_user_reg(13 + 16), 0x10Du) << "register number taken mod 16";
    EXPECT_EQ(runtime_read_user_reg(7), 0x107u);
    // In FIQ mode the user's R8 to R14 are not in R, so these writes go to the saved copies and
    // reach R only on the return to system mode below.
    runtime_write_user_reg(9, 0xAAAA);
    runtime_write_user_reg(14, 0xBBBB);
    EXPECT_EQ(g_cpu.R[9], 0xF09u) << "the FIQ R9 is untouched";

    // Changed while in FIQ mode to show that leaving the mode saves the current value, not the one
    // loaded on entry.
    g_cpu.R[8] = 0xF1F0;
    runtime_msr_cpsr(ARM_MODE_SYS, 1);
    EXPECT_EQ(g_cpu.R[8], 0x108u);
    EXPECT_EQ(g_cpu.R[9], 0xAAAAu);
    EXPECT_EQ(g_cpu.R[13], 0x10Du);
    EXPECT_EQ(g_cpu.R[14], 0xBBBBu);
    EXPECT_EQ(g_cpu.fiq_r8_r12[0], 0xF1F0u);
    EXPECT_EQ(g_cpu.r13_bank[1], 0x1301u);
}

TEST_F(Modes, MsrInUserModeChangesOnlyTheFlags) {
    // User and system mode share bank 0, so R is already right for this mode without a swap.
    g_cpu.cpsr = ARM_MODE_USR;
    runtime_msr_cpsr(0xF00000D2u, 9);  // flags and control: IRQ mode asked for
    EXPECT_EQ(g_cpu.cpsr, 0xF0000000u | ARM_MODE_USR);
    EXPECT_EQ(g_cpu.R[13], 0x10Du) << "no bank switch";
    runtime_msr_cpsr(0x00000012u, 1);  // control alone: nothing
    EXPECT_EQ(g_cpu.cpsr, 0xF0000000u | ARM_MODE_USR);
}

TEST_F(Modes, MsrInSystemModeSwitchesBanksOnlyAcrossBanks) {
    // Bytes 8 and 1 together: 0x80000000 sets the N flag and 0x12 is IRQ mode, so R13 and R14 come
    // from bank 2.
    runtime_msr_cpsr(0x80000012u, 9);
    EXPECT_EQ(g_cpu.cpsr, 0x80000012u);
    EXPECT_EQ(g_cpu.R[13], 0x1302u);
    EXPECT_EQ(g_cpu.R[14], 0x1402u);
    EXPECT_EQ(g_cpu.r13_bank[0], 0x10Du);
    runtime_msr_cpsr(0x12u, 1);  // same mode: nothing swaps
    EXPECT_EQ(g_cpu.R[13], 0x1302u);
    runtime_msr_cpsr(ARM_MODE_SYS, 1);
    EXPECT_EQ(g_cpu.R[13], 0x10Du);
    runtime_msr_cpsr(ARM_MODE_USR, 1);  // SYS and USR share bank 0
    EXPECT_EQ(mode(), ARM_MODE_USR);
    EXPECT_EQ(g_cpu.R[13], 0x10Du);
    EXPECT_EQ(g_cpu.r13_bank[0], 0x10Du);
    // Field bytes: only the selected ones change, T included.
    g_cpu.cpsr = ARM_MODE_SYS;
    // Only the low byte is taken: 0x3F is system mode (0x1F) plus the T bit (0x20), and the upper
    // 24 bits stay 0.
    runtime_msr_cpsr(0xFFFFFF3Fu, 1);
    EXPECT_EQ(g_cpu.cpsr, 0x3Fu);
    // Fields 2 and 4 take 0x56 and 0x34 from the value. The top byte 0x12 is left out and the low
    // byte keeps 0x3F, which gives 0x0034563F.
    runtime_msr_cpsr(0x12345678u, 2 | 4);
    EXPECT_EQ(g_cpu.cpsr, 0x0034563Fu);
    EXPECT_EQ(runtime_mrs_cpsr(), g_cpu.cpsr);
}

TEST_F(Modes, SpsrTransfersUseTheCurrentBank) {
    g_cpu.spsr_bank[0] = 0xABCD;
    runtime_msr_spsr(0xFFFFFFFFu, 15);
    EXPECT_EQ(g_cpu.spsr_bank[0], 0xABCDu) << "SYS has no SPSR to write";
    EXPECT_EQ(runtime_mrs_spsr(), 0xABCDu) << "SYS reads entry 0";
    runtime_msr_cpsr(ARM_MODE_SVC, 1);
    runtime_msr_spsr(0xF00000FFu, 8 | 1);
    EXPECT_EQ(g_cpu.spsr_bank[3], 0xF00000FFu);
    // Only the low byte is replaced, so 0xF00000FF becomes 0xF0000010 and the flags stay.
    runtime_msr_spsr(0x00000010u, 1);
    EXPECT_EQ(runtime_mrs_spsr(), 0xF0000010u);
}

TEST_F(Modes, ExceptionReturnRestoresSpsrAndMarksIrqReturns) {
    g_cpu.cpsr = ARM_MODE_USR;
    runtime_exception_return(0x08000042);
    EXPECT_EQ(g_cpu.R[15], 0x08000040u) << "aligned to ARM";
    EXPECT_EQ(g_cpu.cpsr, ARM_MODE_USR) << "USR: only R15";

    g_cpu.cpsr = ARM_MODE_SYS;
    runtime_msr_cpsr(ARM_MODE_IRQ | CPSR_I_BIT, 1);
    // The saved state has T set, so the return address is aligned to 2 and not to 4: 0x08000103
    // becomes 0x08000102.
    g_cpu.spsr_bank[2] = 0x20000000u | CPSR_T_BIT | ARM_MODE_SYS;
    g_irq_nest_depth = 3;
    g_irq_iret_depth = 0;
    g_cpu.R[13] = 0x3007FA0;
    runtime_exception_return(0x08000103);
    EXPECT_EQ(g_cpu.R[15], 0x08000102u) << "aligned to the restored Thumb state";
    EXPECT_EQ(g_cpu.cpsr, 0x20000000u | CPSR_T_BIT | ARM_MODE_SYS);
    EXPECT_EQ(g_cpu.R[13], 0x10Du);
    EXPECT_EQ(g_cpu.r13_bank[2], 0x3007FA0u);
    // A return from IRQ mode copies the nesting depth, 3 here, as its mark.
    EXPECT_EQ(g_irq_iret_depth, 3u);

    runtime_msr_cpsr(ARM_MODE_IRQ, 1);
    g_cpu.spsr_bank[2] = ARM_MODE_SYS;
    runtime_exception_return(0x0800020E);
    EXPECT_EQ(g_cpu.R[15], 0x0800020Cu) << "aligned to the restored ARM state";
    g_cpu.R[15] = 0x08000102;

    // The comparison form: banks and cpsr without R15 and without the mark.
    runtime_msr_cpsr(ARM_MODE_SVC, 1);
    g_cpu.spsr_bank[3] = ARM_MODE_SYS;
    // The nesting depth is still 3, so a mark made by the next call would show up as a nonzero
    // value.
    g_irq_iret_depth = 0;
    runtime_restore_cpsr_from_spsr();
    EXPECT_EQ(mode(), ARM_MODE_SYS);
    EXPECT_EQ(g_cpu.R[15], 0x08000102u);
    EXPECT_EQ(g_irq_iret_depth, 0u);
    // If system mode did take entry 0 as its SPSR, this value would switch it to IRQ mode.
    g_cpu.spsr_bank[0] = ARM_MODE_IRQ;
    runtime_restore_cpsr_from_spsr();
    EXPECT_EQ(mode(), ARM_MODE_SYS) << "nothing happens in SYS";
}

// --- Software interrupts.

std::vector<uint32_t> g_vector_entries;
void bios_swi_vector() {
    g_vector_entries.push_back(g_cpu.R[15]);
}

class Swi : public Modes {
protected:
    void SetUp() override {
        Modes::SetUp();
        // The list is global and keeps entries from earlier tests unless it is emptied here.
        g_vector_entries.clear();
        g_runtime_trace_enabled = 1;
    }
    TestTables tables_{{}, {{0x08, 0, bios_swi_vector}}};
};

TEST_F(Swi, EntersSupervisorModeAndTheBiosVector) {
    g_cpu.cpsr = 0xF0000000u | CPSR_F_BIT | CPSR_T_BIT | ARM_MODE_SYS;
    g_cpu.R[15] = 0x08000102;  // the address after the SWI
    runtime_swi(0x05);
    EXPECT_EQ(g_vector_entries, (std::vector<uint32_t>{0x08}));
    EXPECT_EQ(g_cpu.cpsr, 0xF0000000u | CPSR_F_BIT | CPSR_I_BIT | ARM_MODE_SVC) << "ARM state, F kept";
    EXPECT_EQ(g_cpu.spsr_bank[3], 0xF0000000u | CPSR_F_BIT | CPSR_T_BIT | ARM_MODE_SYS);
    EXPECT_EQ(g_cpu.R[14], 0x08000102u);
    EXPECT_EQ(g_cpu.R[13], 0x1303u);
    EXPECT_EQ(g_cpu.r13_bank[0], 0x10Du);
    EXPECT_EQ(g_runtime_cycles, 3u);
    const auto events = trace_events();
    ASSERT_FALSE(events.empty());
    const auto& e = events.front();
    // The event carries the return address as its pc, the SWI number as its address and the cpsr
    // from before the entry as its value.
    EXPECT_EQ(e.type, 3u);
    EXPECT_EQ(e.pc, 0x08000102u);
    EXPECT_EQ(e.addr, 0x05u);
    EXPECT_EQ(e.value, 0xF0000000u | CPSR_F_BIT | CPSR_T_BIT | ARM_MODE_SYS);
}

TEST_F(Swi, InSupervisorModeKeepsR13AndOverwritesR14) {
    // Already in supervisor mode, so no bank is swapped. The old R14 is lost, and guest code that
    // nests calls has to save it first.
    runtime_msr_cpsr(ARM_MODE_SVC, 1);
    g_cpu.R[13] = 0x03007FE0;
    g_cpu.R[14] = 0x1111;
    g_cpu.R[15] = 0x00000204;
    runtime_swi(0x0B0000);
    EXPECT_EQ(g_cpu.R[13], 0x03007FE0u);
    EXPECT_EQ(g_cpu.R[14], 0x00000204u);
    EXPECT_EQ(g_cpu.spsr_bank[3], ARM_MODE_SVC);
}

TEST_F(Swi, HighLevelBiosTakesTheNumberFromTheStateItRunsIn) {
    // The hook below captures nothing, so the list it fills has to be static, and it is emptied
    // because it outlives the test body.
    static std::vector<std::pair<uint32_t, uint32_t>> calls;
    calls.clear();
    g_bios_hle_hook = [](uint32_t number, uint32_t low) {
        calls.emplace_back(number, low);
        // A nonzero result means that the call was handled; 0 passes it on to the vector.
        return number == 6 ? 1 : 0;
    };
    g_cpu.cpsr = ARM_MODE_SYS;  // ARM: number in bits 16-23
    g_cpu.R[15] = 0x08000004;
    runtime_swi(0x060012);
    EXPECT_TRUE(g_vector_entries.empty()) << "handled: never reaches address 8";
    EXPECT_EQ(g_runtime_cycles, 0u) << "no entry cycles";
    EXPECT_EQ(g_cpu.cpsr, ARM_MODE_SYS);
    g_cpu.cpsr = CPSR_T_BIT | ARM_MODE_SYS;  // Thumb: the 8-bit field
    runtime_swi(0x06);
    runtime_swi(0x07);
    // In ARM state 0x060012 splits into number 6 and low byte 0x12. In Thumb state number and low
    // byte are the same value, and 7 is offered to the hook before it is declined.
    EXPECT_EQ(calls, (std::vector<std::pair<uint32_t, uint32_t>>{{6, 0x12}, {6, 6}, {7, 7}}));
    EXPECT_EQ(g_vector_entries.size(), 1u) << "declined: the BIOS takes it";
}

}  // namespace
