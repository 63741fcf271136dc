// Interpreter: results, R15 handling, flags, transfers, mode changes and
// cycle counts.

#include "armv4t/interpreter/interpreter.h"

#include <gtest/gtest.h>

#include <vector>

#include "armv4t/arm_decoder.h"
#include "armv4t/thumb_decoder.h"
#include "support/flat_bus.h"

namespace armv4t {
namespace {

using testing::FlatBus;

// A bus that records access_cycles calls and charges 3 per access.
class CyclesBus : public FlatBus {
public:
    CyclesBus() : FlatBus(0x10000) {}
    struct Call {
        u32 addr;
        u8 width;
        bool seq;
    };
    u32 access_cycles(u32 addr, u8 width, bool seq) const override {
        calls.push_back({addr, width, seq});
        return 3;
    }
    mutable std::vector<Call> calls;
};

class InterpreterTest : public ::testing::Test {
protected:
    void SetUp() override {
        s = CPUState{};
        s.cpsr.mode = kModeSystem;
    }

    StepResult arm(u32 word, u32 pc = 0x100) {
        s.r[15] = pc;
        last = ArmDecoder::decode(word, pc);
        return Interpreter::step(s, bus, last, &cycles);
    }
    StepResult thumb(u16 half, u32 pc = 0x100) {
        s.r[15] = pc;
        s.cpsr.t = 1;
        last = ThumbDecoder::decode(half, pc);
        return Interpreter::step(s, bus, last, &cycles);
    }
    void set_flags(bool n, bool z, bool c, bool v) {
        s.cpsr.n = n;
        s.cpsr.z = z;
        s.cpsr.c = c;
        s.cpsr.v = v;
    }
    // Puts the machine into `mode` with its banked registers loaded.
    void enter_mode(u32 mode) {
        switch_register_bank(s, s.cpsr.mode, mode);
        s.cpsr.mode = mode;
    }

    CPUState s{};
    FlatBus bus{0x10000};
    Instr last{};
    u32 cycles = 0;
};

TEST_F(InterpreterTest, FailedConditionSkipsEveryKindOfRecord) {
    set_flags(false, false, false, false);  // EQ fails
    const u32 words[] = {0x03A00001, 0x0F000000, 0x0E000000, 0x0A000000, 0x07F000F0};
    for (u32 w : words) {
        SCOPED_TRACE(w);
        EXPECT_EQ(arm(w), StepResult::Executed);
        EXPECT_EQ(s.r[15], 0x104u);
        EXPECT_EQ(cycles, 1u);
        EXPECT_EQ(s.r[0], 0u);
    }
    EXPECT_EQ(thumb(0xD0FE), StepResult::Executed);  // BEQ
    EXPECT_EQ(s.r[15], 0x102u);
    EXPECT_EQ(cycles, 1u);
    EXPECT_EQ(bus.reads + bus.writes, 0u);
}

TEST_F(InterpreterTest, ProgramCounterAsOperand) {
    arm(0xE28F0000);  // ADD R0, PC, #0
    EXPECT_EQ(s.r[0], 0x108u);
    EXPECT_EQ(cycles, 1u);
    arm(0xE08F0211);  // ADD R0, PC, R1, LSL R2 (R1 = R2 = 0)
    EXPECT_EQ(s.r[0], 0x10Cu);
    EXPECT_EQ(cycles, 2u);  // one more for the register-specified shift
    arm(0xE1A0021F);        // MOV R0, PC, LSL R2
    EXPECT_EQ(s.r[0], 0x10Cu);
    s.r[1] = 0;
    arm(0xE1A00F11);  // MOV R0, R1, LSL PC: amount register reads pc + 12 = 0x10C, low byte 12
    s.r[1] = 1;
    arm(0xE1A00F11);
    EXPECT_EQ(s.r[0], 1u << 12);
    EXPECT_EQ(thumb(0xA000, 0x102), StepResult::Executed);  // ADD R0, PC, #0
    EXPECT_EQ(s.r[0], 0x104u);
    thumb(0x4678, 0x102);  // MOV R0, PC
    EXPECT_EQ(s.r[0], 0x106u);
    EXPECT_EQ(s.r[15], 0x104u);
    s.r[1] = 0;
    thumb(0x4479, 0x102);  // ADD R1, PC: the hi-register form reads pc + 4 unaligned
    EXPECT_EQ(s.r[1], 0x106u);
}

TEST_F(InterpreterTest, ShifterCarry) {
    s.r[1] = 0x80000000;
    set_flags(false, false, false, false);
    arm(0xE1B00021);  // MOVS R0, R1, LSR #32
    EXPECT_EQ(s.r[0], 0u);
    EXPECT_TRUE(s.cpsr.c);
    EXPECT_TRUE(s.cpsr.z);

    s.r[1] = 0x12345678;
    s.r[2] = 0;
    set_flags(false, false, true, true);
    arm(0xE1B00211);  // MOVS R0, R1, LSL R2
    EXPECT_EQ(s.r[0], 0x12345678u);
    EXPECT_TRUE(s.cpsr.c);
    EXPECT_TRUE(s.cpsr.v);  // logical operations leave V
    s.r[2] = 33;
    arm(0xE1B00211);
    EXPECT_EQ(s.r[0], 0u);
    EXPECT_FALSE(s.cpsr.c);
    s.r[2] = 0x120;  // only the low byte counts: 32
    s.r[1] = 3;
    arm(0xE1B00211);
    EXPECT_EQ(s.r[0], 0u);
    EXPECT_TRUE(s.cpsr.c);

    s.r[1] = 1;
    set_flags(false, false, true, false);
    arm(0xE1B00061);  // MOVS R0, R1, RRX
    EXPECT_EQ(s.r[0], 0x80000000u);
    EXPECT_TRUE(s.cpsr.c);
    EXPECT_TRUE(s.cpsr.n);

    // A rotated immediate sets C from bit 31; an unrotated one leaves it.
    set_flags(false, false, false, false);
    arm(0xE3B004FF);  // MOVS R0, #0xFF000000
    EXPECT_TRUE(s.cpsr.c);
    arm(0xE3B000FF);  // MOVS R0, #0xFF
    EXPECT_TRUE(s.cpsr.c);
}

TEST_F(InterpreterTest, ArithmeticFlags) {
    s.r[0] = 5;
    s.r[1] = 5;
    set_flags(true, false, false, true);
    arm(0xE1500001);  // CMP R0, R1
    EXPECT_FALSE(s.cpsr.n);
    EXPECT_TRUE(s.cpsr.z);
    EXPECT_TRUE(s.cpsr.c);
    EXPECT_FALSE(s.cpsr.v);
    EXPECT_EQ(s.r[0], 5u);

    s.r[0] = 0;
    s.r[1] = 1;
    arm(0xE0500001);  // SUBS R0, R0, R1
    EXPECT_EQ(s.r[0], 0xFFFFFFFFu);
    EXPECT_FALSE(s.cpsr.c);
    EXPECT_TRUE(s.cpsr.n);

    s.r[0] = 0x7FFFFFFF;
    s.r[1] = 1;
    arm(0xE0900001);  // ADDS R0, R0, R1
    EXPECT_TRUE(s.cpsr.v);
    EXPECT_TRUE(s.cpsr.n);
    EXPECT_FALSE(s.cpsr.c);

    s.r[0] = 0xFFFFFFFF;
    s.r[1] = 0;
    set_flags(false, false, true, false);
    arm(0xE0B00001);  // ADCS R0, R0, R1 with C: wraps to 0 with carry
    EXPECT_EQ(s.r[0], 0u);
    EXPECT_TRUE(s.cpsr.z);
    EXPECT_TRUE(s.cpsr.c);

    s.r[0] = 0;
    s.r[1] = 0;
    set_flags(false, false, false, false);
    arm(0xE0D00001);  // SBCS R0, R0, R1 without C: 0 - 0 - 1
    EXPECT_EQ(s.r[0], 0xFFFFFFFFu);
    EXPECT_FALSE(s.cpsr.c);

    s.r[1] = 3;
    arm(0xE2710000);  // RSBS R0, R1, #0
    EXPECT_EQ(s.r[0], 0xFFFFFFFDu);
    // Without S a test operation never gets here: such words are PSR transfers.
}

TEST_F(InterpreterTest, WordAndHalfwordLoadsFromUnalignedAddresses) {
    bus.poke32(0x1000, 0x44332211);
    s.r[1] = 0x1001;
    arm(0xE5910000);  // LDR R0, [R1]
    EXPECT_EQ(s.r[0], 0x11443322u);
    EXPECT_EQ(cycles, 3u);  // 2 + one access
    arm(0xE1D100B0);        // LDRH R0, [R1]: halfword below, rotated right by 8
    EXPECT_EQ(s.r[0], 0x11000022u);
    bus.poke32(0x1000, 0x0000F080);
    arm(0xE1D100F0);  // LDRSH R0, [R1]: the byte at the odd address, sign-extended
    EXPECT_EQ(s.r[0], 0xFFFFFFF0u);
    s.r[1] = 0x1000;
    arm(0xE1D100F0);
    EXPECT_EQ(s.r[0], 0xFFFFF080u);
    arm(0xE1D100D0);  // LDRSB R0, [R1]
    EXPECT_EQ(s.r[0], 0xFFFFFF80u);
    arm(0xE5D10001);  // LDRB R0, [R1, #1]
    EXPECT_EQ(s.r[0], 0xF0u);
}

TEST_F(InterpreterTest, StoresAlignAndStorePcPlusTwelve) {
    s.r[0] = 0xAABBCCDD;
    s.r[1] = 0x1003;
    arm(0xE5810000);  // STR R0, [R1]
    EXPECT_EQ(bus.peek32(0x1000), 0xAABBCCDDu);
    arm(0xE1C100B0);  // STRH R0, [R1]
    EXPECT_EQ(bus.peek16(0x1002), 0xCCDDu);
    arm(0xE5C10000);  // STRB R0, [R1]
    EXPECT_EQ(bus.peek32(0x1000) >> 24, 0xDDu);
    s.r[1] = 0x2000;
    arm(0xE581F000, 0x100);  // STR PC, [R1]
    EXPECT_EQ(bus.peek32(0x2000), 0x10Cu);
}

// Single stores hand the bus the computed address (an 8-bit memory takes the
// byte lane it selects); the bus aligns where its memory ignores the low bits.
TEST_F(InterpreterTest, StoresPassTheComputedAddress) {
    struct AddressBus : FlatBus {
        AddressBus() : FlatBus(0x10000) {}
        void write16(u32 addr, u16 value) override { seen.push_back(addr), FlatBus::write16(addr, value); }
        void write32(u32 addr, u32 value) override { seen.push_back(addr), FlatBus::write32(addr, value); }
        std::vector<u32> seen;
    } abus;
    s.r[1] = 0x1003;
    s.r[15] = 0x100;
    last = ArmDecoder::decode(0xE5810000, 0x100);  // STR R0, [R1]
    Interpreter::step(s, abus, last, &cycles);
    last = ArmDecoder::decode(0xE1C100B0, 0x100);  // STRH R0, [R1]
    Interpreter::step(s, abus, last, &cycles);
    EXPECT_EQ(abus.seen, (std::vector<u32>{0x1003, 0x1003}));
}

TEST_F(InterpreterTest, TransferWriteBack) {
    bus.poke32(0x1000, 0x55);
    s.r[1] = 0x1000;
    arm(0xE4911004);  // LDR R1, [R1], #4: the loaded value stays
    EXPECT_EQ(s.r[1], 0x55u);
    s.r[1] = 0x1000;
    arm(0xE4811004);  // STR R1, [R1], #4: stores the old base, then writes back
    EXPECT_EQ(bus.peek32(0x1000), 0x1000u);
    EXPECT_EQ(s.r[1], 0x1004u);
    s.r[1] = 0x1010;
    s.r[2] = 2;
    arm(0xE7310102);  // LDR R0, [R1, -R2, LSL #2]!
    EXPECT_EQ(s.r[1], 0x1008u);
    s.r[1] = 0x1010;
    arm(0xE1B100B2);  // LDRH R0, [R1, R2]!
    EXPECT_EQ(s.r[1], 0x1012u);
    s.r[1] = 0x1010;
    arm(0xE0C100B2);  // STRH R0, [R1], #2: post-indexed always writes back
    EXPECT_EQ(s.r[1], 0x1012u);
}

TEST_F(InterpreterTest, BlockStoreOfTheBaseRegister) {
    s.r[0] = 0x1000;
    s.r[1] = 0x77;
    arm(0xE8A00003);  // STMIA R0!, {R0, R1}: the base is the lowest register and stores its old value
    EXPECT_EQ(bus.peek32(0x1000), 0x1000u);
    EXPECT_EQ(bus.peek32(0x1004), 0x77u);
    EXPECT_EQ(s.r[0], 0x1008u);
    s.r[0] = 0x66;
    s.r[1] = 0x2000;
    arm(0xE8A10003);  // STMIA R1!, {R0, R1}: stores the new base for R1
    EXPECT_EQ(bus.peek32(0x2000), 0x66u);
    EXPECT_EQ(bus.peek32(0x2004), 0x2008u);
    EXPECT_EQ(s.r[1], 0x2008u);
}

TEST_F(InterpreterTest, BlockTransferAddressing) {
    for (u32 i = 0; i < 8; ++i) bus.poke32(0x1000 + 4 * i, 0x100 + i);
    struct Case {
        u32 word;
        u32 first_value;
        u32 new_base;
    };
    const Case cases[] = {
        {0xE8B00006, 0x104, 0x1018},  // LDMIA R0!, {R1, R2} from 0x1010
        {0xE9B00006, 0x105, 0x1018},  // LDMIB
        {0xE8300006, 0x103, 0x1008},  // LDMDA
        {0xE9300006, 0x102, 0x1008},  // LDMDB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        s.r[0] = 0x1010;
        arm(c.word);
        EXPECT_EQ(s.r[1], c.first_value);
        EXPECT_EQ(s.r[2], c.first_value + 1);
        EXPECT_EQ(s.r[0], c.new_base);
        EXPECT_EQ(cycles, 2u + 2u);
    }
    s.r[0] = 0x1010;
    arm(0xE8B00003);  // LDMIA R0!, {R0, R1}: no write-back, R0 holds the loaded word
    EXPECT_EQ(s.r[0], 0x104u);
}

TEST_F(InterpreterTest, EmptyRegisterLists) {
    bus.poke32(0x1000, 0x2003);
    s.r[0] = 0x1000;
    EXPECT_EQ(arm(0xE8B00000), StepResult::Branched);  // LDMIA R0!, {}
    EXPECT_EQ(s.r[15], 0x2000u);
    EXPECT_EQ(s.r[0], 0x1040u);
    EXPECT_EQ(cycles, 2u + 1u + 2u);

    s.r[0] = 0x1000;
    EXPECT_EQ(arm(0xE8A00000, 0x100), StepResult::Executed);  // STMIA R0!, {}
    EXPECT_EQ(bus.peek32(0x1000), 0x10Cu);
    EXPECT_EQ(s.r[0], 0x1040u);
    EXPECT_EQ(s.r[15], 0x104u);

    s.r[0] = 0x1100;
    arm(0xE8200000);  // STMDA R0!, {}: the word at base - 60
    EXPECT_EQ(bus.peek32(0x1100 - 60), 0x10Cu);
    EXPECT_EQ(s.r[0], 0x1100u - 64);
    s.r[0] = 0x1100;
    arm(0xE9200000);  // STMDB R0!, {}: the word at base - 64
    EXPECT_EQ(bus.peek32(0x1100 - 64), 0x10Cu);

    // Thumb STMIA with an empty list stores the aligned pc + 4, plus 4.
    s.r[1] = 0x3000;
    thumb(0xC100, 0x102);  // STMIA R1!, {}
    EXPECT_EQ(bus.peek32(0x3000), 0x108u);
    EXPECT_EQ(s.r[1], 0x3040u);
}

TEST_F(InterpreterTest, LoadMultipleOfPcAlignsForTheCurrentState) {
    bus.poke32(0x1000, 0x2007);
    s.r[13] = 0x1000;
    EXPECT_EQ(arm(0xE8BD8000), StepResult::Branched);  // LDMIA SP!, {PC} in ARM: bits 1..0 cleared
    EXPECT_EQ(s.r[15], 0x2004u);
    EXPECT_FALSE(s.cpsr.t);
    EXPECT_EQ(cycles, 2u + 1u + 2u);

    s.r[13] = 0x1000;
    EXPECT_EQ(thumb(0xBD00), StepResult::Branched);  // POP {PC}: bit 0 cleared, stays Thumb
    EXPECT_EQ(s.r[15], 0x2006u);
    EXPECT_TRUE(s.cpsr.t);
    EXPECT_EQ(s.r[13], 0x1004u);
}

TEST_F(InterpreterTest, LoadMultipleWithPsrRestoresFromSpsr) {
    enter_mode(kModeIrq);
    s.r[13] = 0x1000;
    s.r14_bank[0] = 0xAAAA;  // System's R14
    s.r13_bank[0] = 0xBBBB;
    s.spsr_bank[2] = 0x6000001F;  // Z, C, System
    bus.poke32(0x1000, 0x11);
    bus.poke32(0x1004, 0x3000);
    EXPECT_EQ(arm(0xE8FD8001), StepResult::Branched);  // LDMFD SP!, {R0, PC}^
    EXPECT_EQ(s.r13_bank[2], 0x1008u);                 // the new base went into IRQ's R13
    EXPECT_EQ(s.cpsr.mode, kModeSystem);
    EXPECT_TRUE(s.cpsr.z && s.cpsr.c);
    EXPECT_EQ(s.r[13], 0xBBBBu);
    EXPECT_EQ(s.r[14], 0xAAAAu);
    EXPECT_EQ(s.r[0], 0x11u);
    EXPECT_EQ(s.r[15], 0x3000u);

    // The same in System mode just loads R15.
    s.r[13] = 0x1000;
    arm(0xE8FD8001);
    EXPECT_EQ(s.cpsr.mode, kModeSystem);
    EXPECT_EQ(s.r[15], 0x3000u);
}

TEST_F(InterpreterTest, UserBankTransfers) {
    enter_mode(kModeFiq);
    s.r[8] = 0xF8;
    s.r[13] = 0xF13;
    s.user_r8_r12[0] = 0x08;
    s.r13_bank[0] = 0x13;
    s.r[0] = 0x1000;
    arm(0xE8C02100);  // STMIA R0, {R8, R13}^
    EXPECT_EQ(bus.peek32(0x1000), 0x08u);
    EXPECT_EQ(bus.peek32(0x1004), 0x13u);
    bus.poke32(0x1000, 0x80);
    bus.poke32(0x1004, 0x130);
    arm(0xE8D02100);  // LDMIA R0, {R8, R13}^
    EXPECT_EQ(s.user_r8_r12[0], 0x80u);
    EXPECT_EQ(s.r13_bank[0], 0x130u);
    EXPECT_EQ(s.r[8], 0xF8u);
    EXPECT_EQ(s.r[13], 0xF13u);
}

TEST_F(InterpreterTest, DataProcessingWritesOfPc) {
    s.r[14] = 0x2003;
    EXPECT_EQ(arm(0xE1A0F00E), StepResult::Branched);  // MOV PC, LR
    EXPECT_EQ(s.r[15], 0x2000u);
    EXPECT_EQ(cycles, 3u);
    EXPECT_EQ(thumb(0x46F7), StepResult::Branched);  // MOV PC, LR in Thumb: bit 0 only
    EXPECT_EQ(s.r[15], 0x2002u);
    EXPECT_TRUE(s.cpsr.t);  // the instruction set does not change

    // MOVS PC, LR in User/System mode: flags, then an ordinary write.
    s.cpsr.t = 0;
    s.r[14] = 0;
    arm(0xE1B0F00E);
    EXPECT_TRUE(s.cpsr.z);
    EXPECT_EQ(s.r[15], 0u);
}

// Forms the architecture leaves unpredictable that still write R15 (a multiply
// or MRS into R15, write-back into R15) leave an aligned R15 and report the
// branch, so the caller never adds the width on top of a written R15.
TEST_F(InterpreterTest, OtherWritesOfPcAreAlignedAndReported) {
    s.r[1] = 3;
    s.r[2] = 0x401;
    EXPECT_EQ(arm(0xE00F0291), StepResult::Branched);  // MUL PC, R1, R2
    EXPECT_EQ(s.r[15], 0xC00u);
    EXPECT_EQ(cycles, 1u + 2u + 2u);
    EXPECT_EQ(arm(0xE10FF000), StepResult::Branched);  // MRS PC, CPSR
    EXPECT_EQ(s.r[15], psr_to_arm(s.cpsr) & ~3u);
    EXPECT_EQ(arm(0xE5BF0004, 0x100), StepResult::Branched);  // LDR R0, [PC, #4]!
    EXPECT_EQ(s.r[15], 0x10Cu);
}

TEST_F(InterpreterTest, ExceptionReturnThroughDataProcessing) {
    enter_mode(kModeSupervisor);
    s.spsr_bank[3] = 0x8000003F;  // N, Thumb, System
    s.r[14] = 0x2007;
    EXPECT_EQ(arm(0xE1B0F00E), StepResult::Branched);  // MOVS PC, LR
    EXPECT_EQ(s.cpsr.mode, kModeSystem);
    EXPECT_TRUE(s.cpsr.t);
    EXPECT_TRUE(s.cpsr.n);        // from the SPSR, not from the result
    EXPECT_EQ(s.r[15], 0x2006u);  // aligned for the restored Thumb state
    EXPECT_EQ(cycles, 3u);

    s.cpsr.t = 0;
    enter_mode(kModeIrq);
    s.spsr_bank[2] = 0x1F;
    s.r[14] = 0x3007;
    arm(0xE25EF004);              // SUBS PC, LR, #4
    EXPECT_EQ(s.r[15], 0x3000u);  // aligned for ARM
    EXPECT_FALSE(s.cpsr.t);
}

TEST_F(InterpreterTest, CompareWithRdPcRestoresStatusInArmRecordsOnly) {
    enter_mode(kModeIrq);
    s.spsr_bank[2] = 0x1F;
    s.r[0] = 1;
    s.r[1] = 1;
    EXPECT_EQ(arm(0xE150F001), StepResult::Executed);  // CMP R0, R1 with Rd field 15
    EXPECT_EQ(s.cpsr.mode, kModeSystem);
    EXPECT_FALSE(s.cpsr.z);  // the restored status replaced the flags
    EXPECT_EQ(s.r[15], 0x104u);

    enter_mode(kModeIrq);
    s.r[14] = 0x104;
    EXPECT_EQ(thumb(0x45F7, 0x100), StepResult::Executed);  // CMP PC, LR: an ordinary compare
    EXPECT_EQ(s.cpsr.mode, kModeIrq);
    EXPECT_TRUE(s.cpsr.z);
    EXPECT_EQ(s.r[15], 0x102u);
}

TEST_F(InterpreterTest, BranchesAndCycles) {
    EXPECT_EQ(arm(0xEA000010), StepResult::Branched);  // B
    EXPECT_EQ(s.r[15], 0x148u);
    EXPECT_EQ(cycles, 3u);
    arm(0xEB000000);  // BL
    EXPECT_EQ(s.r[14], 0x104u);
    EXPECT_EQ(s.r[15], 0x108u);

    s.r[0] = 0x201;
    arm(0xE12FFF10);  // BX R0: Thumb
    EXPECT_TRUE(s.cpsr.t);
    EXPECT_TRUE(s.cpsr.t);
    EXPECT_EQ(s.r[15], 0x200u);
    s.r[0] = 0x302;
    thumb(0x4700);  // BX R0 into ARM: bits 1..0 cleared
    EXPECT_FALSE(s.cpsr.t);
    EXPECT_FALSE(s.cpsr.t);
    EXPECT_EQ(s.r[15], 0x300u);
    EXPECT_EQ(cycles, 3u);

    // Thumb BL pair at 0x100/0x102, upper offset 0, lower field 0x10.
    EXPECT_EQ(thumb(0xF000, 0x100), StepResult::Executed);
    const u32 first = cycles;
    EXPECT_EQ(s.r[14], 0x104u);
    EXPECT_EQ(s.r[15], 0x102u);
    EXPECT_EQ(thumb(0xF810, 0x102), StepResult::Branched);
    EXPECT_EQ(s.r[15], 0x124u);
    EXPECT_EQ(s.r[14], 0x105u);
    EXPECT_EQ(first + cycles, 4u);
}

TEST_F(InterpreterTest, LoadOfPcCosts) {
    CyclesBus cbus;
    cbus.poke32(0x108, 0x400);
    s.r[15] = 0x100;
    last = ArmDecoder::decode(0xE59FF000, 0x100);  // LDR PC, [PC]
    EXPECT_EQ(Interpreter::step(s, cbus, last, &cycles), StepResult::Branched);
    EXPECT_EQ(s.r[15], 0x400u);
    EXPECT_EQ(cycles, 2u + 3u + 2u);
    ASSERT_EQ(cbus.calls.size(), 1u);
    EXPECT_EQ(cbus.calls[0].addr, 0x108u);
    EXPECT_EQ(cbus.calls[0].width, 4);

    cbus.calls.clear();
    s.r[13] = 0x1000;
    s.r[15] = 0x100;
    last = ArmDecoder::decode(0xE8BD8030, 0x100);  // LDMIA SP!, {R4, R5, PC}
    Interpreter::step(s, cbus, last, &cycles);
    EXPECT_EQ(cycles, 2u + 9u + 2u);
    ASSERT_EQ(cbus.calls.size(), 3u);
    EXPECT_FALSE(cbus.calls[0].seq);
    EXPECT_TRUE(cbus.calls[1].seq && cbus.calls[2].seq);
    EXPECT_EQ(cbus.calls[2].addr, 0x1008u);

    // A single transfer reports the unaligned address and its width.
    cbus.calls.clear();
    s.r[1] = 0x1003;
    s.r[15] = 0x100;
    last = ArmDecoder::decode(0xE1D100B0, 0x100);  // LDRH R0, [R1]
    Interpreter::step(s, cbus, last, &cycles);
    ASSERT_EQ(cbus.calls.size(), 1u);
    EXPECT_EQ(cbus.calls[0].addr, 0x1003u);
    EXPECT_EQ(cbus.calls[0].width, 2);
}

TEST_F(InterpreterTest, Multiplies) {
    s.r[1] = 7;
    s.r[2] = 0x80;
    set_flags(false, false, true, true);
    arm(0xE0100291);  // MULS R0, R1, R2
    EXPECT_EQ(s.r[0], 0x380u);
    EXPECT_EQ(cycles, 1u + 1u);
    EXPECT_TRUE(s.cpsr.c && s.cpsr.v);  // unchanged
    s.r[2] = 0x80000000;
    arm(0xE0000291);
    EXPECT_EQ(cycles, 1u + 4u);

    s.r[2] = 0xFFFFFFFF;
    s.r[3] = 1;
    arm(0xE0D01392);  // SMULLS R1, R0, R2, R3
    EXPECT_EQ(s.r[1], 0xFFFFFFFFu);
    EXPECT_EQ(s.r[0], 0xFFFFFFFFu);
    EXPECT_TRUE(s.cpsr.n);
    EXPECT_FALSE(s.cpsr.z);
    EXPECT_EQ(cycles, 1u + 1u + 1u);  // rs = 1
    arm(0xE0801392);                  // UMULL R1, R0, R2, R3
    EXPECT_EQ(s.r[0], 0u);
    EXPECT_EQ(s.r[1], 0xFFFFFFFFu);
    s.r[0] = 1;
    s.r[1] = 1;
    arm(0xE0A01392);  // UMLAL R1, R0, R2, R3: 1:1 + 0xFFFFFFFF
    EXPECT_EQ(s.r[1], 0u);
    EXPECT_EQ(s.r[0], 2u);
    EXPECT_EQ(cycles, 1u + 2u + 1u);
    // RdLo = RdHi: the high word stays.
    s.r[2] = 0x10;
    s.r[3] = 0x10000000;
    arm(0xE0800392);  // UMULL R0, R0, R2, R3
    EXPECT_EQ(s.r[0], 1u);

    // Thumb MUL takes its early-termination cycles from the destination's old value.
    s.r[0] = 0x01000000;
    s.r[1] = 2;
    thumb(0x4348);  // MUL R0, R1
    EXPECT_EQ(s.r[0], 0x02000000u);
    EXPECT_EQ(cycles, 1u + 4u);
}

TEST_F(InterpreterTest, SwapsReadBeforeWriting) {
    bus.poke32(0x1000, 0x44332211);
    s.r[1] = 0x1001;
    s.r[2] = 0xAABBCCDD;
    arm(0xE1010092);  // SWP R0, R2, [R1]
    EXPECT_EQ(s.r[0], 0x11443322u);
    EXPECT_EQ(bus.peek32(0x1000), 0xAABBCCDDu);
    EXPECT_EQ(cycles, 3u);
    s.r[0] = 0x99;
    arm(0xE1410090);  // SWPB R0, R0, [R1]
    EXPECT_EQ(s.r[0], 0xCCu);
    EXPECT_EQ(bus.peek32(0x1000), 0xAABB99DDu);
}

TEST_F(InterpreterTest, StatusTransfers) {
    enter_mode(kModeUser);
    s.r[0] = 0xF000001F;
    arm(0xE121F000);  // MSR CPSR_c, R0 in User mode: nothing changes
    EXPECT_EQ(s.cpsr.mode, kModeUser);
    arm(0xE129F000);  // MSR CPSR_fc, R0 in User mode: only the flags
    EXPECT_EQ(s.cpsr.mode, kModeUser);
    EXPECT_TRUE(s.cpsr.n && s.cpsr.z && s.cpsr.c && s.cpsr.v);

    // Supervisor to System: R13/R14 swap to bank 0, R8..R12 stay.
    s = CPUState{};
    s.cpsr.mode = kModeSupervisor;
    s.r[13] = 0x5D;
    s.r[14] = 0x5E;
    s.r[8] = 0x88;
    s.r13_bank[0] = 0x0D;
    s.r14_bank[0] = 0x0E;
    s.r[0] = 0x1F;
    arm(0xE129F000);
    EXPECT_EQ(s.cpsr.mode, kModeSystem);
    EXPECT_EQ(s.r[13], 0x0Du);
    EXPECT_EQ(s.r[14], 0x0Eu);
    EXPECT_EQ(s.r13_bank[3], 0x5Du);
    EXPECT_EQ(s.r[8], 0x88u);

    // FIQ to System also swaps R8..R12.
    s = CPUState{};
    s.cpsr.mode = kModeFiq;
    s.r[8] = 0xF8;
    s.user_r8_r12[0] = 0x08;
    s.r[0] = 0x1F;
    arm(0xE129F000);
    EXPECT_EQ(s.r[8], 0x08u);
    EXPECT_EQ(s.fiq_r8_r12[0], 0xF8u);

    // MRS of the CPSR and of the SPSR; MSR SPSR with an immediate.
    s = CPUState{};
    s.cpsr.mode = kModeIrq;
    s.cpsr.c = 1;
    arm(0xE10F0000);  // MRS R0, CPSR
    EXPECT_EQ(s.r[0], 0x20000012u);
    arm(0xE368F20F);  // MSR SPSR_f, #0xF0000000
    EXPECT_EQ(s.spsr_bank[2], 0xF0000000u);
    arm(0xE14F1000);  // MRS R1, SPSR
    EXPECT_EQ(s.r[1], 0xF0000000u);
    EXPECT_EQ(cycles, 1u);

    // MSR setting T switches the instruction set.
    s.r[0] = 0x3F;
    arm(0xE121F000);
    EXPECT_TRUE(s.cpsr.t);
}

TEST_F(InterpreterTest, ExceptionEntry) {
    s.cpsr.mode = kModeSystem;
    s.cpsr.t = 1;
    s.cpsr.n = 1;
    s.r[13] = 0x3007F00;
    s.r13_bank[2] = 0x3007FA0;
    Interpreter::enter_irq(s, 0x08000102);
    EXPECT_EQ(s.cpsr.mode, kModeIrq);
    EXPECT_TRUE(s.cpsr.i);
    EXPECT_FALSE(s.cpsr.t);
    EXPECT_TRUE(s.cpsr.n);
    EXPECT_EQ(s.r[14], 0x08000106u);
    EXPECT_EQ(s.r[15], 0x18u);
    EXPECT_EQ(s.r[13], 0x3007FA0u);
    EXPECT_EQ(s.spsr_bank[2], 0x8000003Fu);

    s = CPUState{};
    s.cpsr.mode = kModeUser;
    Interpreter::enter_swi(s, 0x08000004, false);
    EXPECT_EQ(s.cpsr.mode, kModeSupervisor);
    EXPECT_EQ(s.r[14], 0x08000004u);
    EXPECT_EQ(s.r[15], 0x08u);
    EXPECT_EQ(s.spsr_bank[3], 0x10u);

    s = CPUState{};
    s.cpsr.mode = kModeSystem;
    s.cpsr.t = 1;
    s.cpsr.t = true;
    Interpreter::enter_undefined(s, 0x08000006);
    EXPECT_EQ(s.cpsr.mode, kModeUndefined);
    EXPECT_TRUE(s.cpsr.i);
    EXPECT_FALSE(s.cpsr.t);
    EXPECT_EQ(s.r[14], 0x08000006u);
    EXPECT_EQ(s.r[15], 0x04u);
    EXPECT_EQ(s.spsr_bank[5], 0x3Fu);
}

TEST_F(InterpreterTest, ReadRegAndPcStoreValue) {
    const Instr a = ArmDecoder::decode(0xE1A00000, 0x100);
    const Instr t = ThumbDecoder::decode(0x46C0, 0x102);
    s.r[3] = 9;
    EXPECT_EQ(Interpreter::read_reg(s, 15, a), 0x108u);
    EXPECT_EQ(Interpreter::read_reg(s, 15, t), 0x106u);
    EXPECT_EQ(Interpreter::read_reg(s, 3, a), 9u);
    EXPECT_EQ(stm_pc_store_value(s, a), 0x10Cu);
    EXPECT_EQ(stm_pc_store_value(s, t), 0x108u);
}

TEST_F(InterpreterTest, ConditionTable) {
    struct Case {
        Cond c;
        bool n, z, cf, v;
        bool pass;
    };
    const Case cases[] = {
        {Cond::EQ, 0, 1, 0, 0, true},
        {Cond::NE, 0, 1, 0, 0, false},
        {Cond::HI, 0, 0, 1, 0, true},
        {Cond::HI, 0, 1, 1, 0, false},
        {Cond::LS, 0, 1, 1, 0, true},
        {Cond::GE, 1, 0, 0, 1, true},
        {Cond::LT, 1, 0, 0, 0, true},
        {Cond::GT, 0, 0, 0, 0, true},
        {Cond::GT, 0, 1, 0, 0, false},
        {Cond::LE, 0, 0, 0, 1, true},
        {Cond::AL, 1, 1, 1, 1, true},
        {Cond::NV, 0, 0, 0, 0, false},
        {static_cast<Cond>(16), 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        CPSR p{};
        p.n = c.n;
        p.z = c.z;
        p.c = c.cf;
        p.v = c.v;
        EXPECT_EQ(Interpreter::cond_passes(c.c, p), c.pass) << static_cast<int>(c.c);
    }
}

// Words the processor does not execute: no bus access and no register change.
TEST_F(InterpreterTest, BadInputChangesNothing) {
    struct Case {
        u32 word;
        StepResult result;
        u32 r15_after;
    };
    const Case cases[] = {
        {0xEE000000, StepResult::Undefined, 0x100},  // coprocessor data operation
        {0xEC900000, StepResult::Undefined, 0x100},  // LDC
        {0xEE100F10, StepResult::Undefined, 0x100},  // MRC
        {0xE7F000F0, StepResult::Undefined, 0x100},  // undefined-instruction space
        {0xE1C000D0, StepResult::Undefined, 0x100},  // doubleword transfer shape
        {0xFA000000, StepResult::Executed, 0x104},   // condition 15 (later BLX): never executes
        {0xF5D1F000, StepResult::Executed, 0x104},   // condition 15 (later PLD)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        for (u32 i = 0; i < 15; ++i) s.r[i] = 0x1000 + i;
        const CPUState before = s;
        bus.reads = bus.writes = 0;
        EXPECT_EQ(arm(c.word), c.result);
        EXPECT_EQ(cycles, 1u);
        EXPECT_EQ(bus.reads + bus.writes, 0u);
        EXPECT_EQ(s.r[15], c.r15_after);
        EXPECT_EQ(std::memcmp(s.r, before.r, 15 * sizeof(u32)), 0);
        EXPECT_EQ(psr_bits(s.cpsr), psr_bits(before.cpsr));
    }
    // A BLX record (no decoder makes one) and an "UND" record without the
    // undefined flag are not implemented; an undefined Thumb halfword is undefined.
    Instr blx = ArmDecoder::decode(0xE12FFF10, 0x100);
    blx.op = IrOp::BLX;
    s.r[15] = 0x100;
    EXPECT_EQ(Interpreter::step(s, bus, blx, &cycles), StepResult::NotImplemented);
    EXPECT_EQ(s.r[15], 0x100u);
    EXPECT_EQ(cycles, 1u);
    Instr und = blank_instr(0, 0x100, false, Cond::AL);
    EXPECT_EQ(Interpreter::step(s, bus, und, &cycles), StepResult::NotImplemented);
    EXPECT_EQ(thumb(0xE800), StepResult::Undefined);
    EXPECT_EQ(s.r[15], 0x100u);
    EXPECT_EQ(bus.reads + bus.writes, 0u);
    // SWI: nothing changed, 3 cycles.
    s.cpsr.t = false;
    EXPECT_EQ(arm(0xEF000006), StepResult::Swi);
    EXPECT_EQ(s.r[15], 0x100u);
    EXPECT_EQ(cycles, 3u);
    EXPECT_EQ(Interpreter::step(s, bus, und, nullptr), StepResult::NotImplemented);
}

}  // namespace
}  // namespace armv4t
