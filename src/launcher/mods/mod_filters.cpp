/*
 * Decides which features and packages the mod pages show by walking the records a callback table
 * hands out. Nothing is cached: each package or count query enumerates the table again, passing
 * its user pointer back to the callbacks. Records that cannot be fetched are skipped.
 */
#include "launcher/mods/mod_filters.h"

#include <cstring>

namespace {

bool can_enumerate(const LauncherModCallbacks* table) {
    return table != nullptr && table->feature_count != nullptr && table->feature_get != nullptr;
}

// Byte-exact comparison of a record's package id with `package_id`. The
// record's field need not be terminated if the table filled all of it.
bool same_package(const VantryLauncherCModFeature& feature, const char* package_id) {
    // Comparing lengths first keeps "pack" from matching "pack2" and keeps memcmp inside the
    // field.
    const std::size_t n = strnlen(feature.package_id, sizeof feature.package_id);
    return std::strlen(package_id) == n && std::memcmp(feature.package_id, package_id, n) == 0;
}

}  // namespace

extern "C" int launcher_mod_feature_concealed(const LauncherModCallbacks* table,
                                              const VantryLauncherCModFeature* feature) {
    return feature != nullptr && feature->concealed != 0 && table != nullptr && table->hide_concealed != 0;
}

extern "C" int launcher_mod_feature_listed(const LauncherModCallbacks* table,
                                           const VantryLauncherCModFeature* feature) {
    if (feature == nullptr) return 0;
    if (feature->concealed == 0) return 1;
    if (table != nullptr && table->hide_concealed != 0) return 0;
    return feature->enabled != 0;
}

extern "C" int launcher_mod_package_listed(const LauncherModCallbacks* table, const char* package_id) {
    // When nothing can be hidden or enumerated, the package stays listed.
    if (!can_enumerate(table) || package_id == nullptr || table->hide_concealed == 0) return 1;
    const int n = table->feature_count(table->user);
    bool saw_concealed = false;
    for (int i = 0; i < n; ++i) {
        VantryLauncherCModFeature feature;
        // Cleared for each record, so a field the callback leaves unset reads as zero and not as
        // the previous record's value.
        std::memset(&feature, 0, sizeof feature);
        if (table->feature_get(table->user, i, &feature) == 0 || !same_package(feature, package_id)) continue;
        // One feature that is not concealed settles it, even a disabled one.
        if (!launcher_mod_feature_concealed(table, &feature)) return 1;
        saw_concealed = true;
    }
    // Separates a package whose features are all concealed from one with no matching features,
    // which stays listed.
    return saw_concealed ? 0 : 1;
}

extern "C" int launcher_mod_listed_feature_count(const LauncherModCallbacks* table) {
    if (!can_enumerate(table)) return 0;
    const int n = table->feature_count(table->user);
    int listed = 0;
    // A negative count skips the loop and gives 0.
    for (int i = 0; i < n; ++i) {
        VantryLauncherCModFeature feature;
        std::memset(&feature, 0, sizeof feature);
        if (table->feature_get(table->user, i, &feature) != 0 && launcher_mod_feature_listed(table, &feature))
            ++listed;
    }
    return listed;
}
