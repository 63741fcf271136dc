// Mod function-entry hooks and guest symbol tables.

#include "runtime/abi/mod_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/symbols.h"
#include "runtime/core/mod_registry.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::testing::RuntimeTest;

// Registers callbacks at guest code addresses and checks which of them an entry test runs and
// whose changes to the CPU state survive; further tests look guest addresses up in code and data
// symbol tables. A hook has to be registered, then enabled by name, before gba_mod_function_entry
// calls it, and g_calls counts the callback runs. Hooks and symbol tables are state shared by the
// whole process, so the fixtures clear them around each test.
int g_calls;
// Returns 0 to decline the entry after damaging three separate parts of the state: a register, the
// four flag bits of cpsr and a banked R13. A restore that covered only R would therefore be
// noticed.
int changes_and_declines(uint32_t, int, void* cpu) {
    ++g_calls;
    auto* s = static_cast<ArmCpuState*>(cpu);
    s->R[0] = 0xBAD;
    s->cpsr ^= 0xF0000000u;
    s->r13_bank[3] = 0xBAD;
    return 0;
}
// Returns 1 to handle the entry. The sum in R[0] shows which arguments arrived: pc 0x08000100 with
// thumb 1 leaves 0x08000101.
int changes_and_handles(uint32_t pc, int thumb, void* cpu) {
    ++g_calls;
    auto* s = static_cast<ArmCpuState*>(cpu);
    s->R[0] = pc + static_cast<uint32_t>(thumb);
    return 1;
}

class ModHooks : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Cleared before the test as well as after it, because the capacity test counts slots
        // exactly and a leftover hook would use one.
        halvex::runtime::reset_mod_hooks();
        g_calls = 0;
    }
    void TearDown() override {
        halvex::runtime::reset_mod_hooks();
        RuntimeTest::TearDown();
    }
};

TEST_F(ModHooks, RegistrationRulesAndCapacity) {
    EXPECT_EQ(gba_mod_register_function_entry_plugin("a", 0x08000100, 1, changes_and_handles), 1);
    EXPECT_EQ(gba_mod_register_function_entry_plugin("a", 0x08000100, 1, changes_and_handles), 1)
        << "an identical registration is accepted again";
    // The string has its own buffer, so its pointer differs from that of the literal and only the
    // characters can match.
    std::string same_name = "a";
    EXPECT_EQ(gba_mod_register_function_entry_plugin(same_name.c_str(), 0x08000100, 1, changes_and_handles),
              1)
        << "names compare as strings";
    // Refused forms.
    EXPECT_EQ(gba_mod_register_function_entry_plugin("odd thumb", 0x08000101, 1, changes_and_handles), 0);
    // An ARM entry must be a multiple of 4. The same address is accepted for Thumb further down,
    // where a multiple of 2 is enough.
    EXPECT_EQ(gba_mod_register_function_entry_plugin("arm by 2", 0x08000102, 0, changes_and_handles), 0);
    EXPECT_EQ(gba_mod_register_function_entry_plugin("thumb 2", 0x08000100, 2, changes_and_handles), 0);
    EXPECT_EQ(gba_mod_register_function_entry_plugin("", 0x08000100, 1, changes_and_handles), 0);
    EXPECT_EQ(gba_mod_register_function_entry_plugin(nullptr, 0x08000100, 1, changes_and_handles), 0);
    EXPECT_EQ(gba_mod_register_function_entry_plugin("no cb", 0x08000100, 1, nullptr), 0);
    EXPECT_EQ(gba_mod_register_function_entry_plugin("thumb at 2", 0x08000102, 1, changes_and_handles), 1);
    // The duplicate used one slot: 30 more fit, the 33rd distinct does not.
    static const char* kNames[31];
    // The strings are static and the vector is never resized, so the pointers put into kNames stay
    // valid after the loop.
    static std::vector<std::string> storage(31);
    // Two slots are taken here, by "a" and "thumb at 2", so i = 29 fills the 32nd. The step of 4
    // keeps each address valid for ARM.
    for (int i = 0; i < 30; ++i) {
        storage[i] = "mod" + std::to_string(i);
        kNames[i] = storage[i].c_str();
        ASSERT_EQ(
            gba_mod_register_function_entry_plugin(kNames[i], 0x08001000u + 4u * i, 0, changes_and_handles),
            1)
            << i;
    }
    EXPECT_EQ(gba_mod_register_function_entry_plugin("33rd", 0x08002000, 0, changes_and_handles), 0);
    EXPECT_EQ(gba_mod_register_function_entry_plugin("a", 0x08000100, 1, changes_and_handles), 1)
        << "a registered entry is still found when full";
}

TEST_F(ModHooks, EnablingCountsOnceAndTheEntryTestRunsEnabledHooks) {
    // Both hooks share one address and mode. Their order of registration is the order in which
    // they run, which the last part of this test depends on.
    ASSERT_EQ(gba_mod_register_function_entry_plugin("decline", 0x08000100, 1, changes_and_declines), 1);
    ASSERT_EQ(gba_mod_register_function_entry_plugin("handle", 0x08000100, 1, changes_and_handles), 1);
    g_cpu.R[0] = 7;
    g_cpu.cpsr = 0x1F;
    EXPECT_EQ(gba_mod_function_entry(0x08000100, 1, &g_cpu), 0) << "all disabled";
    EXPECT_EQ(g_calls, 0);

    EXPECT_EQ(gba_mod_set_function_hook_enabled("decline", 1), 1);
    // Enabling an enabled hook succeeds but does not stack, so the single disable below is enough
    // to turn it off.
    EXPECT_EQ(gba_mod_set_function_hook_enabled("decline", 1), 1);
    EXPECT_EQ(gba_mod_set_function_hook_enabled("nobody", 1), 0);
    EXPECT_EQ(gba_mod_function_hook_enabled("decline"), 1);
    EXPECT_EQ(gba_mod_function_hook_enabled("handle"), 0);

    ArmCpuState before;
    // Copied as raw bytes because the memcmp below compares padding too, which a plain assignment
    // need not preserve.
    std::memcpy(&before, &g_cpu, sizeof before);
    // Bit 0 of the pc is ignored and a nonzero thumb value counts as Thumb, so 0x08000101 with 7
    // still finds the hook at 0x08000100 with 1.
    EXPECT_EQ(gba_mod_function_entry(0x08000101, 7, &g_cpu), 0);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(std::memcmp(&before, &g_cpu, sizeof before), 0) << "a declining callback's changes are undone";
    EXPECT_EQ(gba_mod_function_entry(0x08000100, 0, &g_cpu), 0) << "ARM at that pc has no hook";
    EXPECT_EQ(gba_mod_function_entry(0x08000100, 1, nullptr), 0);
    EXPECT_EQ(g_calls, 1);

    // Enabled twice, disabled once: no hook is active any more.
    EXPECT_EQ(gba_mod_set_function_hook_enabled("decline", 0), 1);
    EXPECT_EQ(gba_mod_function_entry(0x08000100, 1, &g_cpu), 0);
    EXPECT_EQ(g_calls, 1);

    EXPECT_EQ(gba_mod_set_function_hook_enabled("decline", 1), 1);
    EXPECT_EQ(gba_mod_set_function_hook_enabled("handle", 1), 1);
    EXPECT_EQ(gba_mod_function_entry(0x08000100, 1, &g_cpu), 1);
    EXPECT_EQ(g_calls, 3) << "the declining hook first, then the handling one";
    EXPECT_EQ(g_cpu.R[0], 0x08000101u) << "a handling callback keeps its changes";
    // The callbacks have declined twice and handled once by now, so a hit is counted for a handled
    // entry and not for a declined one.
    EXPECT_EQ(gba_mod_function_hook_hits(), 1u);

    gba_mod_disable_all_function_hooks();
    EXPECT_EQ(gba_mod_function_hook_enabled("handle"), 0);
    EXPECT_EQ(gba_mod_function_entry(0x08000100, 1, &g_cpu), 0);
    // Disabling all hooks keeps their registrations, so the name can be enabled again without
    // registering it anew.
    EXPECT_EQ(gba_mod_set_function_hook_enabled("handle", 1), 1);
    EXPECT_EQ(gba_mod_function_entry(0x08000100, 1, &g_cpu), 1) << "the active count restarts from zero";
}

class Symbols : public RuntimeTest {
protected:
    void TearDown() override {
        // A null table with a count of 0 removes the registration, so a later test starts without
        // symbols.
        gba_symbol_register_cart(nullptr, 0);
        gba_symbol_register_bios(nullptr, 0);
        gba_data_symbol_register_cart(nullptr, 0);
        RuntimeTest::TearDown();
    }
};

TEST_F(Symbols, CodeLookupFindsTheNearestSymbolBelow) {
    // Entries are in ascending address order. They are static, so they outlive the test body
    // whether or not registering keeps the pointer.
    static const GbaSymbolEntry cart[] = {
        {0x08000100, "main"}, {0x08000200, "helper"}, {0x08000300, nullptr}};
    static const GbaSymbolEntry bios[] = {{0x0000, "reset_vector"}, {0x0100, nullptr}, {0x3000, "late"}};
    uint32_t off = 99;
    EXPECT_EQ(gba_symbol_lookup(0x08000000, &off), nullptr) << "no table";
    gba_symbol_register_cart(cart, 3);
    gba_symbol_register_bios(bios, 3);
    off = 99;
    EXPECT_EQ(gba_symbol_lookup(0x080000FF, &off), nullptr);
    EXPECT_EQ(off, 0u) << "below the first symbol: none, offset 0";
    EXPECT_STREQ(gba_symbol_lookup(0x08000100, &off), "main");
    EXPECT_EQ(off, 0u);
    EXPECT_STREQ(gba_symbol_lookup(0x080001FE, &off), "main");
    EXPECT_EQ(off, 0xFEu);
    EXPECT_STREQ(gba_symbol_lookup(0x08000204, nullptr), "helper");
    // The unnamed entry at 0x08000300 ends the reach of "helper": the lookup gives null instead of
    // going back to the last named symbol.
    EXPECT_EQ(gba_symbol_lookup(0x08000304, &off), nullptr) << "a symbol without a name";
    EXPECT_STREQ(gba_symbol_lookup(0x0010, &off), "reset_vector");
    EXPECT_EQ(off, 0x10u);
    EXPECT_STREQ(gba_symbol_lookup(0x3FFF, &off), "late");
    // A BIOS candidate without a name falls through to the cartridge table,
    // which has nothing that low.
    EXPECT_EQ(gba_symbol_lookup(0x0104, &off), nullptr);
    gba_symbol_register_cart(cart, 0);
    EXPECT_EQ(gba_symbol_lookup(0x08000100, &off), nullptr) << "a count of 0 switches the table off";
}

TEST_F(Symbols, DataLookupCoversTheSymbolsExtent) {
    static const GbaDataSymbolEntry data[] = {{0x02000000, 0, "buffer"}, {0x02000100, 8, "pair"}};
    gba_data_symbol_register_cart(data, 2);
    uint32_t off = 99;
    EXPECT_EQ(gba_data_symbol_lookup(0x01FFFFFF, &off), nullptr);
    EXPECT_STREQ(gba_data_symbol_lookup(0x0200001F, &off), "buffer") << "size 0 covers 32 bytes";
    EXPECT_EQ(off, 0x1Fu);
    off = 99;
    // "buffer" is still the nearest symbol below, but unlike a code lookup this one is bounded by
    // the extent, and a failed lookup sets the offset to 0.
    EXPECT_EQ(gba_data_symbol_lookup(0x02000020, &off), nullptr);
    EXPECT_EQ(off, 0u);
    // Eight bytes from 0x02000100 end at 0x02000107, so this is the last address inside and the
    // next one is outside.
    EXPECT_STREQ(gba_data_symbol_lookup(0x02000107, &off), "pair");
    EXPECT_EQ(gba_data_symbol_lookup(0x02000108, &off), nullptr);
}

}  // namespace
