#pragma once
// A mod table as a title would hand it to the launcher, kept in vectors:
// every operation can be refused (returns 0) or removed (null), the last
// error text can be set, null or empty, and every call that changes
// something is logged.

#include <set>
#include <string>
#include <vector>

#include "launcher/mods/mod_table.h"

namespace halvex::launcher_ui::test {

class FakeModTable {
public:
    FakeModTable();
    FakeModTable(const FakeModTable&) = delete;
    FakeModTable& operator=(const FakeModTable&) = delete;

    // The table handed to the pages; tests may null any member.
    LauncherModCallbacks table{};

    std::vector<VantryLauncherCModPackage> packages;
    std::vector<std::vector<VantryLauncherCModOption>> package_options;  // by package index
    std::vector<VantryLauncherCModVersion> versions;                     // of every package
    std::vector<VantryLauncherCModChoice> choices;                       // of every choice option
    std::vector<VantryLauncherCModFeature> features;
    std::vector<VantryLauncherCModOption> feature_options;  // of every feature
    std::vector<VantryLauncherCModResource> resources;      // of every feature
    std::vector<VantryLauncherCModValidation> validations;  // of every feature
    std::vector<VantryLauncherCModValidation> failed;

    // Operations (by member name) that return 0.
    std::set<std::string> refuse;
    // Records whose get fails, by index.
    std::set<int> bad_package_gets;
    std::set<int> bad_feature_gets;
    // set_feature_enabled refuses these feature ids.
    std::set<std::string> refuse_features;
    // What last_error returns; null_error makes it return null.
    std::string error = "fake: refused";
    bool null_error = false;

    // "op arg arg ..." per changing call, in order.
    std::vector<std::string> calls;

    // Helpers that build records.
    static VantryLauncherCModPackage package(const char* id, const char* name, const char* author = "");
    static VantryLauncherCModFeature feature(const char* package_id, const char* id, const char* name,
                                             const char* group = "");
    static VantryLauncherCModOption option(const char* key, const char* label, int kind, const char* value,
                                           const char* section = "");
};

}  // namespace halvex::launcher_ui::test
