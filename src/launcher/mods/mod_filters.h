#pragma once
// What the mod pages list. A package may mark features concealed (internal
// switches); the table says whether concealed features are hidden. The pages
// ask these functions and never test the marks themselves.

#include "launcher/mods/mod_table.h"

#ifdef __cplusplus
extern "C" {
#endif

// 1 when `feature` is concealed and `table` hides concealed features, else 0
// (also for a null feature or table).
int launcher_mod_feature_concealed(const LauncherModCallbacks* table,
                                   const VantryLauncherCModFeature* feature);

// 1 when the features page lists `feature`: every feature that is not
// concealed; a concealed one only while the table (or its absence) does not
// hide concealed features and the feature is enabled. 0 for a null feature.
int launcher_mod_feature_listed(const LauncherModCallbacks* table, const VantryLauncherCModFeature* feature);

// 1 when the packages page lists the package named `package_id`: a package
// disappears only while concealed features are hidden and it contributes at
// least one feature, all of them concealed.
int launcher_mod_package_listed(const LauncherModCallbacks* table, const char* package_id);

// How many features launcher_mod_feature_listed() would list; 0 without a
// table or its feature_count/feature_get, or when the count is 0 or less.
int launcher_mod_listed_feature_count(const LauncherModCallbacks* table);

#ifdef __cplusplus
}
#endif
