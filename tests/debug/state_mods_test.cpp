// The "MODS" section in save states: written only for a registry with
// providers, preflighted before anything changes, restored last.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/state/mod_state_registry.h"
#include "debug/state/save_state.h"
#include "support/state_bytes.h"
#include "support/state_probe.h"
#include "support/test_machine.h"
#include "support/test_mods.h"

namespace {

using namespace halvex::debug;
using namespace halvex::debug::testing;

// Saves and loads a machine together with two test mods and checks when the MODS section is
// written, checked and restored. The fixture registers both mods with one registry and hands that
// registry over through the snapshot context; the plain machine's context gives the same state
// without mods. On a load the container and machine payloads are checked first, then the providers
// get their preflight, and their state changes when all of that has passed. The first save or
// preflight that involves providers closes the registry, so the mods must be registered
// beforehand.
struct ModdedMachine {
    TestMachine m;
    TestMod a{"alpha", 1, {1, 2, 3}};
    TestMod b{"beta.2", 4, {}};
    // Declared after the mods, so it is destroyed before the objects its providers work on.
    ModStateRegistry registry;

    ModdedMachine() {
        std::string err;
        EXPECT_TRUE(registry.register_provider(a.provider(), &err)) << err;
        EXPECT_TRUE(registry.register_provider(b.provider(), &err)) << err;
    }
    // The context points to this fixture's registry and must not outlive it.
    SnapshotContext context() {
        SnapshotContext ctx = m.context();
        ctx.mods = &registry;
        return ctx;
    }
};

std::vector<std::uint8_t> save_bytes(const SnapshotContext& ctx) {
    std::vector<std::uint8_t> out;
    std::string err;
    EXPECT_TRUE(save_state_bytes(&out, ctx, &err)) << err;
    return out;
}

TEST(SaveStateMods, SectionWrittenLastOnlyWithProviders) {
    ModdedMachine mm;
    mm.m.fill(1);
    // The seven machine sections and MODS make eight.
    const RawState s = parse_state(save_bytes(mm.context()));
    ASSERT_EQ(s.sections.size(), 8u);
    EXPECT_EQ(s.sections.back().tag, "MODS");
    SnapshotWriter catalog;
    std::string err;
    ASSERT_TRUE(mm.registry.serialize(catalog, &err));
    // The payload is the registry's catalog as it stands, without any wrapping. Serialising a
    // second time has to give the same bytes, so the providers' save must not change their state.
    EXPECT_EQ(s.sections.back().payload, catalog.buffer());

    // A registry without providers takes no part and stays open.
    ModStateRegistry empty;
    SnapshotContext ctx = mm.m.context();
    ctx.mods = &empty;
    EXPECT_EQ(parse_state(save_bytes(ctx)).sections.size(), 7u);
    EXPECT_FALSE(empty.closed());
}

TEST(SaveStateMods, LoadRestoresTheProvidersAfterTheMachine) {
    ModdedMachine mm;
    mm.m.fill(2);
    const std::vector<std::uint8_t> saved = save_bytes(mm.context());
    // Both mods get states that differ from the saved ones in length as well as content. The
    // second was saved empty, so its load has to clear it and not skip it.
    mm.a.state = {9};
    mm.b.state = {8, 8};
    mm.m.fill(3);
    std::string err;
    ASSERT_TRUE(load_state_bytes(saved.data(), saved.size(), mm.context(), &err)) << err;
    EXPECT_EQ(mm.a.state, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(mm.b.state.empty());
    // One load makes one preflight and one load call per provider; the earlier save counts as
    // neither.
    EXPECT_EQ(mm.a.preflights, 1);
    EXPECT_EQ(mm.a.loads, 1);
}

TEST(SaveStateMods, FailedProviderSaveWritesNothing) {
    ModdedMachine mm;
    mm.b.fail_save = true;
    mm.b.save_message = "mod state: beta cannot save now";
    std::vector<std::uint8_t> out{7};
    std::string err;
    EXPECT_FALSE(save_state_bytes(&out, mm.context(), &err));
    EXPECT_EQ(err, "mod state: beta cannot save now");
    // The buffer keeps its old byte: a provider's failure must not leave a container with just the
    // machine sections.
    EXPECT_EQ(out, std::vector<std::uint8_t>{7});
    // Even a failed save closes registration.
    EXPECT_TRUE(mm.registry.closed());
    // A provider that fails without a message of its own.
    mm.b.save_message.clear();
    // With no text from the provider, the old message must give way to the container's general
    // one.
    err = "stale";
    EXPECT_FALSE(save_state_bytes(&out, mm.context(), &err));
    EXPECT_EQ(err, "snapshot: MODS save failed");
}

TEST(SaveStateMods, RefusalsLeaveMachineAndProvidersAlone) {
    ModdedMachine mm;
    mm.m.fill(4);
    const std::vector<std::uint8_t> with_mods = save_bytes(mm.context());
    // The same machine state through a context without a registry: seven sections, the exact
    // catalog version 1 accepts.
    const std::vector<std::uint8_t> without_mods = save_bytes(mm.m.context());
    RawState v1 = parse_state(without_mods);
    v1.version = 1;
    RawState bad_machine = parse_state(with_mods);
    // The value goes into the second byte, as a multiple of 256 lines, so the first byte cannot
    // bring it back into range.
    bad_machine.find("PPU0")->payload[1] = 0x7F;  // line out of range
    mm.a.state = {5, 5};
    mm.m.fill(5);
    const std::uint64_t before = state_hash(mm.m.context());

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool rejects_in_preflight;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no MODS section", without_mods, false, "snapshot: missing MODS section for active mod catalog"},
        {"legacy v1", v1.bytes(), false, "snapshot: legacy v1 has no MODS migration for active mod catalog"},
        {"machine payload refused before preflight", bad_machine.bytes(), false,
         "snapshot: invalid section payload (PPU0)"},
        {"provider rejects", with_mods, true, "mod state: beta has no map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message is set for each case but matters just for the one that rejects, where the
        // container itself is good and the provider's own text must come through.
        mm.b.preflight_rejects = c.rejects_in_preflight;
        mm.b.preflight_message = "mod state: beta has no map";
        std::string err;
        EXPECT_FALSE(load_state_bytes(c.bytes.data(), c.bytes.size(), mm.context(), &err));
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(state_hash(mm.m.context()), before);
        EXPECT_EQ(mm.a.state, (std::vector<std::uint8_t>{5, 5}));
        // No load has succeeded in this test, so the counts must still be zero; a rejection by one
        // mod also keeps the other from loading.
        EXPECT_EQ(mm.a.loads + mm.b.loads, 0);
    }
    // Only the last case reached the providers.
    EXPECT_EQ(mm.a.preflights, 1);
}

TEST(SaveStateMods, SectionCheckedEvenWithoutARegistry) {
    ModdedMachine mm;
    mm.m.fill(6);
    const std::vector<std::uint8_t> with_mods = save_bytes(mm.context());
    RawState empty_catalog = parse_state(save_bytes(mm.m.context()));
    // Two little-endian words, the format 1 and a provider count of 0.
    empty_catalog.sections.push_back({"MODS", {1, 0, 0, 0, 0, 0, 0, 0}});
    const std::vector<std::uint8_t> empty_bytes = empty_catalog.bytes();

    TestMachine plain;
    plain.fill(7);
    const std::uint64_t before = state_hash(plain.context());
    std::string err;
    // A caller without a registry counts as one with no providers. The two in the file do not
    // match that, while the empty catalog below does.
    EXPECT_FALSE(load_state_bytes(with_mods.data(), with_mods.size(), plain.context(), &err));
    EXPECT_EQ(err, "mod state: catalog format or provider count mismatch");
    EXPECT_EQ(state_hash(plain.context()), before);
    EXPECT_TRUE(load_state_bytes(empty_bytes.data(), empty_bytes.size(), plain.context(), &err)) << err;
}

TEST(SaveStateMods, RegistrationClosesAtAPreflightThroughTheContainer) {
    ModdedMachine mm;
    const std::vector<std::uint8_t> saved = save_bytes(mm.context());
    // Saving closed the fixture's own registry, so the test needs one that has taken part in no
    // snapshot.
    ModStateRegistry fresh;
    // The first two repeat the names and numbers of the saved mods but start without state, so the
    // bytes found after the load must come from the file.
    TestMod a{"alpha", 1}, b{"beta.2", 4}, late{"late"};
    std::string err;
    ASSERT_TRUE(fresh.register_provider(a.provider(), &err));
    ASSERT_TRUE(fresh.register_provider(b.provider(), &err));
    SnapshotContext ctx = mm.m.context();
    ctx.mods = &fresh;
    ASSERT_TRUE(load_state_bytes(saved.data(), saved.size(), ctx, &err)) << err;
    EXPECT_EQ(a.state, (std::vector<std::uint8_t>{1, 2, 3}));
    // This registry has been through a load and no save, so the load alone closed it.
    EXPECT_FALSE(fresh.register_provider(late.provider(), &err));
    EXPECT_EQ(err, "mod state: registration is closed after first snapshot");
}

}  // namespace
