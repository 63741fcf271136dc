// The mod-state registry: registration rules, the catalog it writes, and
// the preflight and restore walks over a catalog.

#include "debug/state/mod_state_registry.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "support/test_mods.h"

namespace {

using namespace halvex::debug;
using halvex::debug::testing::TestMod;

// Serializes the registry and hands out the bytes. A failure marks the test as failed but does not
// stop it, so the caller goes on with whatever was written. The call also closes the registry for
// further registration.
std::vector<std::uint8_t> catalog_of(const ModStateRegistry& reg) {
    SnapshotWriter w;
    std::string err;
    EXPECT_TRUE(reg.serialize(w, &err)) << err;
    return w.take();
}

// Starts a new reader at the first byte on each call, so one catalog can be checked many times
// over. Like a save, it closes the registry for registration.
bool preflight_bytes(const ModStateRegistry& reg, const std::vector<std::uint8_t>& catalog,
                     std::string* err) {
    SnapshotReader r(catalog);
    return reg.preflight(r, err);
}

TEST(ModStateRegistry, ProviderIds) {
    struct Case {
        std::string id;
        bool accepted;
    };
    // The accepted rows start with a lower-case letter or a digit and go on with these or with
    // dot, dash and underscore, up to 64 bytes. The refused ones break one rule each: the length,
    // the first character or the set of characters.
    const std::vector<Case> cases = {
        {"a", true},
        {"9lives", true},
        {"a.b-c_d", true},
        {std::string(64, 'x'), true},
        {"", false},
        {"Ab", false},
        {".x", false},
        {"-x", false},
        {"_x", false},
        {"a b", false},
        {"a/b", false},
        {std::string(65, 'x'), false},
        {"caf\xc3\xa9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A new registry for each row, so that neither an earlier id nor the provider limit can
        // decide the outcome.
        ModStateRegistry reg;
        TestMod mod{c.id};
        std::string err;
        EXPECT_EQ(reg.register_provider(mod.provider(), &err), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(err, "mod state: invalid provider registration");
        }
    }
    // A null id or a missing callback.
    ModStateRegistry reg;
    TestMod mod{"ok"};
    std::string err;
    ModStateProvider p = mod.provider();
    p.id = nullptr;
    EXPECT_FALSE(reg.register_provider(p, &err));
    // One callback is taken away per round from a whole provider, which shows that each of the
    // three is required by itself.
    for (int missing = 0; missing < 3; ++missing) {
        p = mod.provider();
        if (missing == 0) p.save = nullptr;
        if (missing == 1) p.preflight = nullptr;
        if (missing == 2) p.load = nullptr;
        err.clear();
        EXPECT_FALSE(reg.register_provider(p, &err));
        EXPECT_EQ(err, "mod state: invalid provider registration");
    }
    // A refused registration leaves no entry behind.
    EXPECT_EQ(reg.provider_count(), 0u);
}

TEST(ModStateRegistry, DuplicateIdsAndTheProviderLimit) {
    ModStateRegistry reg;
    // The providers go on referring to their mods after registration. A deque does not move its
    // elements when it grows at the end, as a vector would.
    std::deque<TestMod> mods;
    std::string err;
    for (int i = 0; i < 32; ++i) {
        mods.emplace_back("mod" + std::to_string(i));
        ASSERT_TRUE(reg.register_provider(mods.back().provider(), &err)) << err;
    }
    // "mod32" is valid and new, so only the limit can refuse it. "mod3" is tried further down on a
    // registry with room, because on a full one the limit message comes first and would hide the
    // duplicate.
    TestMod again{"mod3"};
    TestMod extra{"mod32"};
    TestMod bad{"Bad"};
    EXPECT_FALSE(reg.register_provider(extra.provider(), &err));
    EXPECT_EQ(err, "mod state: provider limit reached");
    EXPECT_FALSE(reg.register_provider(bad.provider(), &err));  // whatever its id
    EXPECT_EQ(err, "mod state: provider limit reached");
    EXPECT_EQ(reg.provider_count(), 32u);

    ModStateRegistry small;
    ASSERT_TRUE(small.register_provider(mods[3].provider(), &err));
    EXPECT_FALSE(small.register_provider(again.provider(), &err));
    EXPECT_EQ(err, "mod state: duplicate provider id");
    // The registry keeps its own copy of the id.
    std::string id = "mutable";
    TestMod copied{id};
    ModStateProvider p = copied.provider();
    ASSERT_TRUE(small.register_provider(p, &err));
    copied.id = "changed";
    EXPECT_EQ(small.entries().back().id, "mutable");
}

// From the first save or preflight on, the list of providers is fixed. A catalog is matched
// against that list by count and by position, so a provider added in between would make catalogs
// already saved unreadable.
TEST(ModStateRegistry, RegistrationClosesAtTheFirstSaveAndPreflight) {
    TestMod a{"a"}, b{"b"};
    std::string err;

    ModStateRegistry saved;
    ASSERT_TRUE(saved.register_provider(a.provider(), &err));
    a.fail_save = true;  // even a failed save closes registration
    SnapshotWriter w;
    EXPECT_FALSE(saved.serialize(w, &err));
    EXPECT_FALSE(saved.register_provider(b.provider(), &err));
    EXPECT_EQ(err, "mod state: registration is closed after first snapshot");

    ModStateRegistry checked;
    // Two little-endian 32-bit fields: format 1 and a count of 0.
    const std::vector<std::uint8_t> empty_catalog = {1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(preflight_bytes(checked, empty_catalog, &err)) << err;
    EXPECT_FALSE(checked.register_provider(b.provider(), &err));
    EXPECT_EQ(err, "mod state: registration is closed after first snapshot");
    EXPECT_TRUE(checked.closed());
}

TEST(ModStateRegistry, CatalogLayoutInRegistrationOrder) {
    // The longer name is registered first, so a catalog sorted by id would put "f" in front and
    // fail the comparison.
    TestMod second{"second", 7, {0xAA, 0xBB}};
    TestMod first{"f", 2, {}};
    ModStateRegistry reg;
    std::string err;
    ASSERT_TRUE(reg.register_provider(second.provider(), &err));
    ASSERT_TRUE(reg.register_provider(first.provider(), &err));
    // After the 8 bytes of the head, a record is a 16-bit id length, the id without a terminator,
    // a 32-bit schema, a 32-bit payload length and the payload. That makes 18 bytes for "second",
    // 11 for "f" and 37 in all.
    const std::vector<std::uint8_t> expect = {
        1,    0,    0,   0,   2,   0,   0,   0,                            // format, count
        6,    0,    's', 'e', 'c', 'o', 'n', 'd', 7, 0, 0, 0, 2, 0, 0, 0,  // id, schema, length
        0xAA, 0xBB,                                                        // payload
        1,    0,    'f', 2,   0,   0,   0,   0,   0, 0, 0,                 // an empty payload
    };
    EXPECT_EQ(catalog_of(reg), expect);
    // An empty registry: format and a zero count, and exactly that is accepted.
    ModStateRegistry none;
    EXPECT_EQ(catalog_of(none), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ModStateRegistry, PayloadSizeLimit) {
    constexpr std::size_t kLimit = 4 * 1024 * 1024;
    // One byte under the limit and the limit itself both pass; the first size to be refused comes
    // after the loop.
    for (std::size_t size : {kLimit - 1, kLimit}) {
        SCOPED_TRACE(size);
        TestMod mod{"big"};
        mod.state.assign(size, 0x5C);
        // The two ends differ from the filler, so a payload that is shifted by a byte does not
        // compare equal.
        mod.state.front() = 1;
        mod.state.back() = 2;
        ModStateRegistry reg;
        std::string err;
        ASSERT_TRUE(reg.register_provider(mod.provider(), &err));
        const std::vector<std::uint8_t> catalog = catalog_of(reg);
        const std::vector<std::uint8_t> saved = mod.state;
        // Emptied so that the comparison at the end can only succeed if the load has filled it
        // again.
        mod.state.clear();
        ASSERT_TRUE(preflight_bytes(reg, catalog, &err)) << err;
        // Restore gets a reader of its own at the first byte, since the preflight has used up
        // another one.
        SnapshotReader r(catalog);
        ASSERT_TRUE(reg.restore(r, &err)) << err;
        EXPECT_TRUE(mod.state == saved);
    }

    TestMod over{"big"};
    over.state.assign(kLimit + 1, 0);
    ModStateRegistry reg;
    std::string err;
    ASSERT_TRUE(reg.register_provider(over.provider(), &err));
    SnapshotWriter w;
    EXPECT_FALSE(reg.serialize(w, &err));
    EXPECT_EQ(err, "mod state: provider payload too large");

    // A catalog that declares one byte more than the limit, with the bytes there.
    SnapshotWriter c;
    // Written by hand, because serialize refuses to produce such a catalog: format 1, one
    // provider, the id with its length, schema 1, and a payload length of 4194305.
    c.u32(1);
    c.u32(1);
    c.u16(3);
    c.bytes("big", 3);
    c.u32(1);
    c.u32(static_cast<std::uint32_t>(kLimit + 1));
    c.bytes(over.state.data(), over.state.size());
    EXPECT_FALSE(preflight_bytes(reg, c.buffer(), &err));
    EXPECT_EQ(err, "mod state: invalid provider payload length");
    // The registry refuses the length itself, before the provider is asked about the payload.
    EXPECT_EQ(over.preflights, 0);
}

TEST(ModStateRegistry, CatalogTable) {
    // Catalogs saved by one registry and checked by another.
    struct Case {
        const char* name;
        std::vector<std::string> saved_ids;  // registration order when saving
        std::vector<std::string> load_ids;   // and when loading
        std::uint32_t load_schema;
        std::string message;  // empty: accepted
    };
    // Records are compared with the providers one by one in registration order. So {"a", "b"} does
    // not match {"b", "a"} although both ids are known, and a raised schema is refused for an id
    // that fits. A different number of providers is found earlier, in the head, and has a message
    // of its own.
    const std::vector<Case> cases = {
        {"same providers", {"a", "b"}, {"a", "b"}, 1, ""},
        {"opposite order", {"a", "b"}, {"b", "a"}, 1, "mod state: provider catalog/schema mismatch"},
        {"schema raised", {"a", "b"}, {"a", "b"}, 2, "mod state: provider catalog/schema mismatch"},
        {"one provider fewer", {"a", "b"}, {"a"}, 1, "mod state: catalog format or provider count mismatch"},
        {"another id of the same length", {"a"}, {"c"}, 1, "mod state: provider catalog/schema mismatch"},
        {"a longer id", {"a"}, {"ab"}, 1, "mod state: provider catalog/schema mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides have their own mods, so nothing but the catalog passes from the saving
        // registry to the loading one.
        std::deque<TestMod> saving, loading;
        ModStateRegistry out, in;
        std::string err;
        for (const std::string& id : c.saved_ids) {
            saving.emplace_back(id, 1, std::vector<std::uint8_t>{1, 2, 3});
            ASSERT_TRUE(out.register_provider(saving.back().provider(), &err));
        }
        for (const std::string& id : c.load_ids) {
            loading.emplace_back(id, c.load_schema);
            ASSERT_TRUE(in.register_provider(loading.back().provider(), &err));
        }
        // Left-over text, which a refusal has to replace.
        err = "stale";
        const bool ok = preflight_bytes(in, catalog_of(out), &err);
        EXPECT_EQ(ok, c.message.empty());
        if (!c.message.empty()) {
            EXPECT_EQ(err, c.message);
        }
    }
}

TEST(ModStateRegistry, DamagedCatalogs) {
    TestMod mod{"abc", 1, {9, 8, 7}};
    ModStateRegistry reg;
    std::string err;
    ASSERT_TRUE(reg.register_provider(mod.provider(), &err));
    const std::vector<std::uint8_t> good = catalog_of(reg);  // 8 + 2 + 3 + 4 + 4 + 3 bytes
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    // Offsets in the good catalog: format at 0, count at 4, id length at 8, id at 10, schema at
    // 13, payload length at 17 and payload at 21. So with(17, 4) declares four payload bytes where
    // only three are left.
    auto with = [&](std::size_t at, std::uint8_t v) {
        std::vector<std::uint8_t> b = good;
        b[at] = v;
        return b;
    };
    // Keeps the first n bytes. cut(6) ends within the count, cut(9) within the id length, cut(11)
    // after one of the id's three bytes, and cut(19) within the payload length.
    auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + n); };
    std::vector<std::uint8_t> trailing = good;
    trailing.push_back(0);
    const std::vector<Case> cases = {
        {"format 2", with(0, 2), "mod state: catalog format or provider count mismatch"},
        {"count cut short", cut(6), "mod state: catalog format or provider count mismatch"},
        {"id longer than 64", with(8, 65), "mod state: invalid provider id in snapshot"},
        {"id beyond the catalog", cut(11), "mod state: invalid provider id in snapshot"},
        {"id length cut short", cut(9), "mod state: invalid provider id in snapshot"},
        {"payload length beyond the catalog", with(17, 4), "mod state: invalid provider payload length"},
        {"payload length cut short", cut(19), "mod state: invalid provider payload length"},
        {"payload cut short", cut(good.size() - 1), "mod state: invalid provider payload length"},
        {"id changed", with(10, 'x'), "mod state: provider catalog/schema mismatch"},
        {"one byte after the last record", trailing, "mod state: trailing data in MODS section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        err = "stale";
        EXPECT_FALSE(preflight_bytes(reg, c.bytes, &err));
        EXPECT_EQ(err, c.message);
    }
    // Preflight only checks: no refusal above got as far as the provider's load.
    EXPECT_EQ(mod.loads, 0);

    // Without providers only the empty catalog passes.
    ModStateRegistry none;
    EXPECT_TRUE(preflight_bytes(none, {1, 0, 0, 0, 0, 0, 0, 0}, &err));
    EXPECT_FALSE(preflight_bytes(none, {1, 0, 0, 0, 0, 0, 0, 0, 0}, &err));
    EXPECT_EQ(err, "mod state: trailing data in MODS section");
}

// A provider has to read its payload to the last byte. Accepting it with a byte left over counts
// as a refusal and gets the registry's general message, just like a refusal that gives no reason.
TEST(ModStateRegistry, ProviderPreflightOutcomes) {
    TestMod mod{"m", 1, {1, 2, 3, 4}};
    ModStateRegistry reg;
    std::string err;
    ASSERT_TRUE(reg.register_provider(mod.provider(), &err));
    const std::vector<std::uint8_t> catalog = catalog_of(reg);

    // Accepted but one byte left unread.
    mod.preflight_leaves_byte = true;
    err = "stale";
    EXPECT_FALSE(preflight_bytes(reg, catalog, &err));
    EXPECT_EQ(err, "mod state: provider payload rejected");
    // Refused with a message of its own, and without one.
    mod.preflight_leaves_byte = false;
    mod.preflight_rejects = true;
    // A message set by the provider is passed on as it stands; the general one is used only after
    // it has been cleared below.
    mod.preflight_message = "mod state: map version unknown";
    EXPECT_FALSE(preflight_bytes(reg, catalog, &err));
    EXPECT_EQ(err, "mod state: map version unknown");
    mod.preflight_message.clear();
    err = "stale";
    EXPECT_FALSE(preflight_bytes(reg, catalog, &err));
    EXPECT_EQ(err, "mod state: provider payload rejected");
    // The error output may be null, and then the return value alone tells of the refusal.
    EXPECT_FALSE(preflight_bytes(reg, catalog, nullptr));
    EXPECT_EQ(mod.loads, 0);

    // A failed save keeps the provider's message, and adds none of its own.
    mod.fail_save = true;
    mod.save_message = "mod state: disk of the mod is full";
    SnapshotWriter w;
    EXPECT_FALSE(reg.serialize(w, &err));
    EXPECT_EQ(err, "mod state: disk of the mod is full");
}

// A preflight that passed is a promise that the load will read the same bytes. When the load
// breaks it, restore does not return false but ends the process, with the message on the error
// stream.
TEST(ModStateRegistryDeathTest, RestoreThatReadsLessThanItsPreflightEndsTheProcess) {
    // In this style the child starts the test program anew and does not merely fork, so the setup
    // of this test runs there a second time.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestMod mod{"m", 1, {1, 2, 3}};
    ModStateRegistry reg;
    std::string err;
    ASSERT_TRUE(reg.register_provider(mod.provider(), &err));
    const std::vector<std::uint8_t> catalog = catalog_of(reg);
    ASSERT_TRUE(preflight_bytes(reg, catalog, &err));
    // Set only after the preflight has passed, so that the load alone leaves a byte.
    mod.load_leaves_byte = true;
    EXPECT_DEATH(
        {
            SnapshotReader r(catalog);
            reg.restore(r, &err);
        },
        "mod state: provider payload rejected");
}

// The global registry lives as long as the process, so this test tries only a registration that
// has to fail. The count of zero at the end holds as long as no other test in the same process
// registers a provider there.
TEST(ModStateRegistry, GlobalRegistryIsOneObject) {
    EXPECT_EQ(&global_mod_state_registry(), &global_mod_state_registry());
    TestMod mod{"global-test"};
    std::string err;
    ModStateProvider p = mod.provider();
    p.load = nullptr;
    EXPECT_FALSE(register_mod_state_provider(p, &err));
    EXPECT_EQ(err, "mod state: invalid provider registration");
    EXPECT_EQ(global_mod_state_registry().provider_count(), 0u);
}

}  // namespace
