// The narrow executors of straight-line forms against the general step, on
// random records of every form and random register and flag states.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>

#include "armv4t/arm_decoder.h"
#include "armv4t/interpreter/exec_straight.h"
#include "armv4t/thumb_decoder.h"
#include "support/flat_bus.h"
#include "support/random.h"

namespace armv4t {
namespace {

using testing::FlatBus;
using testing::Rng;

// Access cycles that depend on the address, the width and the sequential
// flag, so an executor that asks about the wrong access is seen.
class WaitBus final : public FlatBus {
public:
    WaitBus() : FlatBus(0x1000) {}
    u32 access_cycles(u32 addr, u8 width, bool seq) const override {
        return ((addr >> 4) & 7) + width + (seq ? 9 : 0);
    }
};

struct Outcome {
    CPUState s;
    u32 cycles;
    std::vector<u8> memory;
};

Outcome run(const CPUState& start, const std::vector<u8>& memory, const Instr& in, bool straight) {
    Outcome o{start, 0, {}};
    WaitBus bus;
    bus.memory() = memory;
    if (straight) {
        o.cycles = interp::execute_straight(o.s, bus, in, interp::straight_form(in));
    } else {
        EXPECT_EQ(interp::execute(o.s, bus, in, o.cycles), StepResult::Executed);
    }
    o.memory = bus.memory();
    return o;
}

// Words of the families the forms come from: ARM data processing, ARM
// single transfers, and any Thumb halfword.
u32 random_word(Rng& rng, int family) {
    switch (family) {
        case 0: {
            // Half of them with the plain register operand (no shift).
            const u32 w = 0xE0000000u | (rng.next() & 0x03FFFFFFu);
            return rng.chance(2) ? w & ~0xFF0u : w;
        }
        case 1:
            return 0xE4000000u | (rng.next() & 0x03FFFFFFu);
        case 2:
            // Halfword transfers: bit 22 picks the immediate offset.
            return 0xE0000090u | (rng.next() & 0x01FFFF00u) | (rng.below(4) << 5) | (rng.next() & 0xFu);
        default:
            return rng.next() & 0xFFFFu;
    }
}

TEST(StraightExec, EveryFormMatchesTheGeneralStep) {
    Rng rng(0x5EED5EEDu);
    std::array<u32, 256> seen{};
    for (int n = 0; n < 200000; ++n) {
        const int family = static_cast<int>(rng.below(4));
        const bool thumb = family == 3;
        const u32 pc = 0x800 + (rng.below(0x100) << 2);
        const u32 word = random_word(rng, family);
        const Instr in =
            thumb ? ThumbDecoder::decode(static_cast<u16>(word), pc) : ArmDecoder::decode(word, pc);
        const interp::StraightForm form = interp::straight_form(in);
        if (form == interp::kFormGeneral) continue;
        ++seen[form];

        CPUState s{};
        for (u32& r : s.r) r = rng.chance(4) ? rng.below(0x1000) : rng.next();
        s.r[15] = pc;
        set_psr_bits(s.cpsr, (rng.next() & 0xF0000000u) | kModeSystem | (thumb ? 0x20u : 0u));
        std::vector<u8> memory(0x1000);
        for (u8& b : memory) b = static_cast<u8>(rng.next());

        const Outcome want = run(s, memory, in, false);
        const Outcome got = run(s, memory, in, true);
        SCOPED_TRACE(::testing::Message() << (thumb ? "thumb " : "arm ") << std::hex << word << " form "
                                          << std::dec << static_cast<int>(form));
        ASSERT_EQ(0, std::memcmp(got.s.r, want.s.r, sizeof want.s.r));
        ASSERT_EQ(psr_bits(got.s.cpsr), psr_bits(want.s.cpsr));
        ASSERT_EQ(got.cycles, want.cycles);
        ASSERT_TRUE(got.memory == want.memory);
    }
    // Every form came up (the generator reaches them all; the compare
    // operations always set the flags).
    for (u32 f = interp::kFormAluFirst; f <= interp::kFormAluShiftedLast; ++f) {
        const bool plain = f <= interp::kFormAluLast;
        const bool shifted = f >= interp::kFormAluShiftedFirst;
        const u32 op = plain     ? (f - interp::kFormAluFirst) / 4 + 1
                       : shifted ? (f - interp::kFormAluShiftedFirst) / 2 + 1
                                 : 0;
        const bool with_s =
            plain ? ((f - interp::kFormAluFirst) & 2u) != 0 : ((f - interp::kFormAluShiftedFirst) & 1u) != 0;
        const bool never = op >= static_cast<u32>(IrOp::TST) && op <= static_cast<u32>(IrOp::CMN) && !with_s;
        if (!never) {
            EXPECT_GT(seen[f], 0u) << "form " << f;
        }
    }
}

TEST(StraightExec, FormsLeaveOutWhatTheGeneralStepMustSee) {
    struct Case {
        const char* what;
        u32 word;
        bool thumb;
    };
    const Case cases[] = {
        {"R15 as destination", 0xE081F002, false},              // add pc, r1, r2
        {"R15 as operand", 0xE08F0002, false},                  // add r0, pc, r2
        {"R15 as shifted register", 0xE081000F, false},         // add r0, r1, pc
        {"register-shifted operand", 0xE0810312, false},        // add r0, r1, r2, lsl r3
        {"load into R15", 0xE591F004, false},                   // ldr pc, [r1, #4]
        {"thumb address from pc", 0xA001, true},                // add r0, pc, #4
        {"thumb high register move to pc", 0x4687, true},       // mov pc, r0
        {"store with write-back of R15", 0xE5AF0004, false},    // str r0, [pc, #4]!
        {"load with R15 as the offset", 0xE791000F, false},     // ldr r0, [r1, pc]
        {"load multiple of R15", 0xE8BD8010, false},            // ldmia sp!, {r4, pc}
        {"load multiple of the User bank", 0xE8DD0010, false},  // ldmia sp, {r4}^
        {"store multiple with an empty list", 0xE88D0000, false},
        {"thumb pop of R15", 0xBD10, true},                // pop {r4, pc}
        {"conditional load into R15", 0x0591F004, false},  // ldreq pc, [r1, #4]
    };
    for (const Case& c : cases) {
        const Instr in = c.thumb ? ThumbDecoder::decode(static_cast<u16>(c.word), 0x100)
                                 : ArmDecoder::decode(c.word, 0x100);
        EXPECT_EQ(interp::straight_form(in), interp::kFormGeneral) << c.what;
    }
}

// Block transfers, the other single transfers, the first half of Thumb's
// long branch with link and conditional instructions have forms of their
// own; a conditional one keeps the form it has as an unconditional
// instruction beside it.
TEST(StraightExec, BlockTransfersLongBranchHalvesAndConditionalsHaveForms) {
    struct Case {
        const char* what;
        u32 word;
        bool thumb;
        interp::StraightForm form;
        interp::StraightForm unconditional;
    };
    const Case cases[] = {
        {"push", 0xE92D0006, false, interp::kFormStm, interp::kFormStm},   // stmdb sp!, {r1, r2}
        {"pop", 0xE8BD0030, false, interp::kFormLdm, interp::kFormLdm},    // ldmia sp!, {r4, r5}
        {"thumb push", 0xB430, true, interp::kFormStm, interp::kFormStm},  // push {r4, r5}
        {"thumb load multiple", 0xCB10, true, interp::kFormLdm, interp::kFormLdm},
        {"long branch, first half", 0xF000, true, interp::kFormBlHi, interp::kFormBlHi},
        {"conditional add", 0x00810002, false, interp::kFormConditional,
         interp::kFormAluFirst + (static_cast<u32>(IrOp::ADD) - 1) * 4},  // addeq r0, r1, r2
        {"conditional load", 0x15910004, false, interp::kFormConditional, interp::kFormLdr},
        {"load with write-back", 0xE5B10004, false, interp::kFormTransfer, interp::kFormTransfer},
        {"load post-indexed", 0xE4910004, false, interp::kFormTransfer, interp::kFormTransfer},
        {"load with register offset", 0xE7910002, false, interp::kFormTransfer, interp::kFormTransfer},
        {"load from R15", 0xE59F0004, false, interp::kFormTransfer, interp::kFormTransfer},
        {"signed byte load", 0xE1D100D4, false, interp::kFormTransfer, interp::kFormTransfer},
        {"thumb load from pc", 0x4801, true, interp::kFormTransfer, interp::kFormTransfer},
        {"conditional store multiple", 0xB92D0006, false, interp::kFormConditional, interp::kFormStm},
    };
    for (const Case& c : cases) {
        const Instr in = c.thumb ? ThumbDecoder::decode(static_cast<u16>(c.word), 0x100)
                                 : ArmDecoder::decode(c.word, 0x100);
        EXPECT_EQ(interp::straight_form(in), c.form) << c.what;
        EXPECT_EQ(interp::unconditional_form(in), c.unconditional) << c.what;
    }
}

// The register count of a block transfer's list, for every list.
TEST(StraightExec, ListCountIsThePopulationCount) {
    for (u32 list = 0; list <= 0xFFFFu; ++list)
        ASSERT_EQ(interp::list_count(list), static_cast<u32>(std::popcount(list))) << list;
}

}  // namespace
}  // namespace armv4t
