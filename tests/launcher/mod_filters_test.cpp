/*
 * Checks which mod features and packages the launcher lists, given a table of C callbacks.
 * FakeMods serves a vector of features through such a table, and table() passes the object itself
 * as the user pointer that the static callbacks cast back. The tests go from single features to
 * whole packages, then to tables with a missing callback or a negative count, and finally to a
 * package id without a terminator. A package that cannot be judged stays listed, while a feature
 * count falls back to 0.
 */
#include "launcher/mods/mod_filters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct FakeFeature {
    std::string package;
    bool concealed;
    bool enabled;
    bool fetch_fails = false;
};

// A stand-in mod table over a list of features; `count` overrides the count
// the table reports (to test a broken enumeration).
struct FakeMods {
    std::vector<FakeFeature> features;
    int count_override = 0;
    bool use_override = false;
    // Counts attempts, since it rises before the range and failure checks; a test can thus prove
    // that no feature was asked for.
    int fetches = 0;

    static int feature_count(void* user) {
        auto* self = static_cast<FakeMods*>(user);
        return self->use_override ? self->count_override : static_cast<int>(self->features.size());
    }
    static int feature_get(void* user, int index, VantryLauncherCModFeature* out) {
        auto* self = static_cast<FakeMods*>(user);
        ++self->fetches;
        // A return of 0 reports failure and leaves out as the caller passed it.
        if (index < 0 || index >= static_cast<int>(self->features.size())) return 0;
        const FakeFeature& f = self->features[static_cast<std::size_t>(index)];
        if (f.fetch_fails) return 0;
        std::snprintf(out->id, sizeof out->id, "feature%d", index);
        std::snprintf(out->package_id, sizeof out->package_id, "%s", f.package.c_str());
        out->concealed = f.concealed;
        out->enabled = f.enabled;
        return 1;
    }

    // The table holds a bare pointer to this object, so the object must outlive it and stay in
    // place. Features and overrides are read at call time, so changes made after table() still
    // take effect; the hide flag is copied.
    LauncherModCallbacks table(bool hide_concealed) {
        LauncherModCallbacks t;
        std::memset(&t, 0, sizeof t);
        t.user = this;
        t.feature_count = feature_count;
        t.feature_get = feature_get;
        t.hide_concealed = hide_concealed;
        return t;
    }
};

VantryLauncherCModFeature feature(bool concealed, bool enabled) {
    VantryLauncherCModFeature f;
    std::memset(&f, 0, sizeof f);
    f.concealed = concealed;
    f.enabled = enabled;
    return f;
}

TEST(ModFilters, FeatureTruthTable) {
    FakeMods mods;
    const LauncherModCallbacks hiding = mods.table(true);
    const LauncherModCallbacks showing = mods.table(false);
    struct Row {
        const LauncherModCallbacks* table;
        bool concealed;
        bool enabled;
        int concealed_result;
        int listed;
    };
    // With hiding, the concealed flag alone decides: such a feature is dropped even when enabled.
    // Without hiding, or without a table, a concealed feature is listed only while enabled, and
    // concealed() answers 0.
    const Row rows[] = {
        // table     concealed enabled  concealed() listed()
        {&hiding, false, false, 0, 1}, {&hiding, false, true, 0, 1},   {&hiding, true, false, 1, 0},
        {&hiding, true, true, 1, 0},   {&showing, false, false, 0, 1}, {&showing, false, true, 0, 1},
        {&showing, true, false, 0, 0}, {&showing, true, true, 0, 1},   {nullptr, false, false, 0, 1},
        {nullptr, true, false, 0, 0},  {nullptr, true, true, 0, 1},
    };
    for (const Row& r : rows) {
        const auto f = feature(r.concealed, r.enabled);
        SCOPED_TRACE(testing::Message() << "table "
                                        << (r.table == &hiding ? "hiding"
                                            : r.table          ? "showing"
                                                               : "null")
                                        << " concealed " << r.concealed << " enabled " << r.enabled);
        EXPECT_EQ(launcher_mod_feature_concealed(r.table, &f), r.concealed_result);
        EXPECT_EQ(launcher_mod_feature_listed(r.table, &f), r.listed);
    }
    // A null feature counts as not concealed and yet as not listed, so the two answers are not
    // simply opposites.
    EXPECT_EQ(launcher_mod_feature_concealed(&hiding, nullptr), 0);
    EXPECT_EQ(launcher_mod_feature_listed(&hiding, nullptr), 0);
}

TEST(ModFilters, PackagesDisappearOnlyWhenEveryFeatureIsHidden) {
    FakeMods mods;
    mods.features = {
        {"all.concealed", true, false}, {"all.concealed", true, true}, {"other", false, true},
        {"all.concealed", true, false}, {"one.visible", true, false},  {"one.visible", false, false},
        {"one.visible", true, true},    {"broken", false, true, true}, {"broken", true, false},
    };
    const LauncherModCallbacks hiding = mods.table(true);
    const LauncherModCallbacks showing = mods.table(false);
    struct Row {
        const char* package;
        int listed_hiding;
        int listed_showing;
    };
    // With hiding, one.visible stays because its second feature is not concealed, although it is
    // disabled. no.features stays because a package needs at least one matching feature before it
    // can disappear.
    const Row rows[] = {
        {"all.concealed", 0, 1},
        {"one.visible", 1, 1},
        {"other", 1, 1},
        {"no.features", 1, 1},
        // The visible feature of "broken" cannot be fetched; only its concealed one is seen.
        {"broken", 0, 1},
        // Byte-exact names: neither a prefix nor a different case matches.
        {"all", 1, 1},
        {"ALL.CONCEALED", 1, 1},
        {"all.concealed.x", 1, 1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(launcher_mod_package_listed(&hiding, r.package), r.listed_hiding) << r.package;
        EXPECT_EQ(launcher_mod_package_listed(&showing, r.package), r.listed_showing) << r.package;
    }
    EXPECT_EQ(launcher_mod_package_listed(nullptr, "all.concealed"), 1);
    EXPECT_EQ(launcher_mod_package_listed(&hiding, nullptr), 1);

    // Listed features: hiding drops every concealed one; showing keeps the
    // concealed ones that are enabled (and the fetch failure is skipped).
    EXPECT_EQ(launcher_mod_listed_feature_count(&hiding), 2);
    // Hiding leaves other and the second one.visible. Showing adds the enabled concealed features,
    // one of all.concealed and one of one.visible, which makes 2 + 2 = 4.
    EXPECT_EQ(launcher_mod_listed_feature_count(&showing), 4);
    EXPECT_EQ(launcher_mod_listed_feature_count(nullptr), 0);
}

TEST(ModFilters, IncompleteOrEmptyTables) {
    FakeMods mods;
    mods.features = {{"pkg", true, false}};
    LauncherModCallbacks no_get = mods.table(true);
    no_get.feature_get = nullptr;
    LauncherModCallbacks no_count = mods.table(true);
    no_count.feature_count = nullptr;
    for (const LauncherModCallbacks* t : {&no_get, &no_count}) {
        EXPECT_EQ(launcher_mod_package_listed(t, "pkg"), 1);
        EXPECT_EQ(launcher_mod_listed_feature_count(t), 0);
    }

    mods.use_override = true;
    mods.count_override = -1;
    const LauncherModCallbacks negative = mods.table(true);
    EXPECT_EQ(launcher_mod_package_listed(&negative, "pkg"), 1);
    EXPECT_EQ(launcher_mod_listed_feature_count(&negative), 0);
    // The counter covers the whole test: one table lacks feature_get, one lacks the count, and a
    // count of -1 leaves nothing to loop over.
    EXPECT_EQ(mods.fetches, 0);
}

TEST(ModFilters, UnterminatedPackageIdsAreComparedWithinTheirField) {
    // A table that fills all 96 bytes of package_id without a terminator.
    struct Full {
        static int count(void*) { return 1; }
        static int get(void*, int, VantryLauncherCModFeature* out) {
            // memset fills the whole field, so a plain strcmp would read on past package_id. The
            // comparison has to stop at 96 bytes and still tell lengths apart: 95 and 97 letters
            // do not match.
            std::memset(out->package_id, 'p', sizeof out->package_id);
            out->concealed = 1;
            return 1;
        }
    };
    LauncherModCallbacks t;
    std::memset(&t, 0, sizeof t);
    t.feature_count = Full::count;
    t.feature_get = Full::get;
    t.hide_concealed = 1;
    EXPECT_EQ(launcher_mod_package_listed(&t, std::string(96, 'p').c_str()), 0);
    EXPECT_EQ(launcher_mod_package_listed(&t, std::string(97, 'p').c_str()), 1);
    EXPECT_EQ(launcher_mod_package_listed(&t, std::string(95, 'p').c_str()), 1);
}

}  // namespace
