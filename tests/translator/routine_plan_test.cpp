// The routine planner's extent rules for both families, over a small
// hand-encoded program.

#include "translator/routine_plan.h"

#include <gtest/gtest.h>

#include "armv4t/arm_decoder.h"
#include "translator/support/fake_code_source.h"

namespace {

using halvex::PlannedRoutine;
using halvex::routine_key;
using halvex::RoutineFamily;
using halvex::RoutinePlan;
using halvex::testing::small_program;

struct Extent {
    std::uint32_t entry;
    bool thumb;
    std::uint32_t end;
    std::size_t instrs;
    bool falls_through;
};

void expect_extents(const RoutinePlan& plan, const std::vector<Extent>& want) {
    ASSERT_EQ(plan.routines.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const PlannedRoutine& r = plan.routines[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.entry, want[i].entry);
        EXPECT_EQ(r.thumb, want[i].thumb);
        EXPECT_EQ(r.end, want[i].end);
        EXPECT_EQ(r.instrs.size(), want[i].instrs);
        EXPECT_EQ(r.falls_through, want[i].falls_through);
    }
}

TEST(RoutinePlan, GameRoutinesEndAtTheFirstTransferAndAtResumePoints) {
    const RoutinePlan plan = plan_routines(small_program(), RoutineFamily::Game);
    // Entries: the functions, the program entry, the branch targets and the
    // points after each call. A conditional branch does not end a routine.
    expect_extents(plan, {
                             {0x08000000, false, 0x08000008, 2, true},   // up to the point after BL
                             {0x08000008, false, 0x08000010, 2, false},  // ... bx lr
                             {0x08000010, false, 0x0800001C, 3, false},  // beq inside, mov pc, lr ends
                             {0x0800001C, false, 0x08000024, 2, false},  // the beq target
                             {0x08000100, true, 0x08000106, 3, true},    // push, both BL halves
                             {0x08000106, true, 0x08000108, 1, false},   // pop {pc}
                             {0x08000108, true, 0x0800010C, 2, false},
                         });
    EXPECT_TRUE(plan.aliases.empty());
    EXPECT_EQ(plan.routines[0].name, "gf_boot_vectors_at_08000000");
    EXPECT_EQ(plan.routines[0].symbol, "main");
    EXPECT_EQ(plan.routines[4].name, "gf_memory_writes_thumb_at_08000100");

    ASSERT_EQ(plan.table.size(), 7u);
    for (std::size_t i = 1; i < plan.table.size(); ++i) EXPECT_LT(plan.table[i - 1].pc, plan.table[i].pc);
    EXPECT_EQ(plan.names.at(routine_key(0x08000106, true)), plan.routines[5].name);
    ASSERT_EQ(plan.symbols.size(), 4u);
    EXPECT_EQ(plan.symbols[2].name, "thumb_fn");
}

TEST(RoutinePlan, BiosRoutinesAreWholeFunctionsWithAliasesForFurtherEntries) {
    const RoutinePlan plan = plan_routines(small_program(), RoutineFamily::Bios);
    expect_extents(plan, {
                             {0x08000000, false, 0x08000010, 4, false},
                             {0x08000010, false, 0x08000024, 5, false},
                             {0x08000100, true, 0x08000108, 4, false},
                             {0x08000108, true, 0x0800010C, 2, false},
                         });
    EXPECT_EQ(plan.routines[0].name, "main");
    EXPECT_EQ(plan.routines[0].resume_pcs, std::vector<std::uint32_t>{0x08000008});  // after the call
    EXPECT_EQ(plan.routines[1].resume_pcs, std::vector<std::uint32_t>{0x0800001C});  // forward branch target
    EXPECT_EQ(plan.routines[2].resume_pcs, std::vector<std::uint32_t>{0x08000106});
    EXPECT_TRUE(plan.routines[3].resume_pcs.empty());

    ASSERT_EQ(plan.aliases.size(), 3u);
    EXPECT_EQ(plan.aliases[0].name, "main__alias_08000008");
    EXPECT_EQ(plan.aliases[0].parent, "main");
    EXPECT_EQ(plan.aliases[1].name, "callee__alias_0800001C");
    EXPECT_EQ(plan.aliases[2].name, "thumb_fn__alias_08000106");
    EXPECT_TRUE(plan.aliases[2].thumb);
    EXPECT_EQ(plan.table.size(), 7u);
    EXPECT_EQ(plan.names.at(routine_key(0x08000008, false)), "main__alias_08000008");
}

TEST(RoutinePlan, NamesAreValidCIdentifiersAndStayUnique) {
    halvex::testing::FakeCodeSource s(0x100);
    // Two symbols whose C names coincide.
    s.add_arm(0x100, {0xE12FFF1E});
    s.add_thumb(0x200, {0x4770});
    s.add_function("9 lives", 0x100, 4, false);
    s.add_function("9_lives", 0x200, 2, true);
    const RoutinePlan plan = plan_routines(s, RoutineFamily::Bios);
    ASSERT_EQ(plan.routines.size(), 2u);
    EXPECT_EQ(plan.routines[0].name, "s_9_lives");
    EXPECT_EQ(plan.routines[1].name, "s_9_lives_00000200_t");
}

TEST(RoutinePlan, LeavesRoutineOnlyOnUnconditionalTransfers) {
    const auto arm = [](std::uint32_t word) { return armv4t::ArmDecoder::decode(word, 0x08000000); };
    struct Case {
        std::uint32_t word;
        bool leaves;
    } const cases[] = {
        {0xEA000000, true},   // b
        {0x0A000000, false},  // beq
        {0xEB000000, false},  // bl
        {0xE12FFF1E, true},   // bx lr
        {0xEF000000, true},   // swi
        {0xE1A0F00E, true},   // mov pc, lr
        {0xE8BD8000, true},   // ldmfd sp!, {pc}
        {0xE8BD4000, false},  // ldmfd sp!, {lr}
        {0xE59FF000, true},   // ldr pc, [pc]
        {0xE280F000, true},   // add pc, r0, #0
        {0x1280F000, false},  // addne pc, r0, #0
        {0xE7F000F0, true},   // undefined
    };
    for (const Case& c : cases)
        EXPECT_EQ(halvex::leaves_routine(arm(c.word)), c.leaves) << std::hex << c.word;
}

}  // namespace
