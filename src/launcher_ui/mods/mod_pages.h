#pragma once
// The ROM patch and mods page (view 4): the ROM-patch block, the packages
// that could not be loaded, and the two mod pages a title's mod table
// serves: installed packages, and the features those packages contribute.
// The pages change nothing themselves: every change goes to the mod table,
// which stores it and applies it when the game starts, and each outcome is
// reported in the model's one mod status line (`mod_status`).

#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/mods/mod_table.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// Used when the table names no package extension or file description.
inline constexpr const char* kModDefaultExtension = ".trevask";
inline constexpr const char* kModDefaultFileDescription = "Ostrel mod package (.trevask)";
inline constexpr const char* kModFailed = "The mod operation failed.";

// View 4: the ROM-patch block when the title offers patches, then the mods
// section when it has a mod table.
void draw_patches_and_mods(LauncherModel* model, const LauncherTheme& theme);
// The ROM-patch block alone.
void draw_rom_patch(LauncherModel* model, const LauncherTheme& theme);

// The installed-packages page.
void draw_mod_packages(LauncherModel* model, const LauncherTheme& theme);
// The packages page's search: true for an empty query, else whether the
// query occurs (ASCII case folded) in "name id author description".
bool mod_text_matches(const char* query, const VantryLauncherCModPackage& package);

// The button that installs a package file, labelled `label_format` with the
// extension (null: "Install <extension>" as two words).
void draw_mod_install_button(LauncherModel* model, const char* label_format);

// The features page; drawn only for a table with feature support.
void draw_mod_features(LauncherModel* model, const LauncherTheme& theme);
// Whether the table offers everything the features page needs.
bool mod_table_has_features(const LauncherModCallbacks* table);

struct ModFeatureListItem {
    int index;  // position in the table's enumeration
    VantryLauncherCModFeature feature;
};

bool mod_feature_text_matches(const char* query, const VantryLauncherCModFeature& feature);
// List order: group, then name, package id and id, byte-wise.
bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b);
// "Enable all" / "Disable all": every listed feature or none. A refusal
// switches back every feature already changed, in reverse order.
void set_all_mod_features(LauncherModel* model, bool enable);

// A resource's file patterns: `filters` split at every ',', empty pieces
// dropped, nothing trimmed.
std::vector<std::string> mod_filter_patterns(const char* filters);

// The mod failure status: the table's last error text when it has one, else
// kModFailed.
void set_mod_failure_status(LauncherModel* model);
void set_mod_status(LauncherModel* model, const char* text);

}  // namespace halvex::launcher_ui
