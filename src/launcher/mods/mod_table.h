#pragma once
// The mod table a title may hand to the launcher: a user-data pointer and the
// operations through which the launcher lists installed mod packages and the
// features they contribute, changes them and applies them to the ROM that is
// about to start. C layout, shared with the title. Every operation takes
// `user` first and any of them may be null. Operations that take a package,
// feature or option receive a pointer to that record; the table reads the
// record's identifier, its first field. Operations returning int return
// nonzero for success.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VantryLauncherCModAuthorLink {
    char name[64];
    char url[256];
} VantryLauncherCModAuthorLink;

typedef struct VantryLauncherCModChoice {
    char value[128];
    char label[128];
} VantryLauncherCModChoice;

typedef struct VantryLauncherCModFeature {
    char id[96];
    char package_id[96];  // the package that contributes the feature
    char package_version[32];
    char package_name[128];
    char name[128];
    char author[96];
    VantryLauncherCModAuthorLink author_links[8];
    int32_t author_link_count;
    char description[512];
    char source_label[128];
    char source_url[256];
    char group[96];
    char notice[256];
    int32_t enabled;
    int32_t option_count;
    int32_t warning;
    int32_t camera_controls;
    int32_t concealed;  // an internal switch players should normally not see
    int32_t tier;       // 1 experimental, 2 developer
} VantryLauncherCModFeature;

typedef struct VantryLauncherCModOption {
    char key[96];
    char label[128];
    char description[512];
    char section[96];
    char value[128];
    int32_t kind;  // 0 boolean ("true"/"false"), 1 choice, 3 text, other integer
    int64_t min;
    int64_t max;
    int64_t step;
    int32_t choice_count;
    int32_t disabled;
} VantryLauncherCModOption;

typedef struct VantryLauncherCModPackage {
    char id[96];
    char version[32];
    char name[128];
    char author[96];
    VantryLauncherCModAuthorLink author_links[8];
    int32_t author_link_count;
    char description[512];
    char license[64];
    char source_label[128];
    char source_url[256];
    char notice[256];
    int32_t enabled;
    int32_t option_count;
    int32_t removable;
    int32_t has_notice;
} VantryLauncherCModPackage;

typedef struct VantryLauncherCModResource {
    char id[96];
    char label[128];
    char description[512];
    char path[1024];
    char shown_value[256];
    char filters[128];  // comma-separated patterns
    char filter_description[128];
    int32_t required;
    int32_t ok;
    char kind[64];  // "directory" or "folder" for a folder, else a file
} VantryLauncherCModResource;

typedef struct VantryLauncherCModValidation {
    int32_t severity;  // 2 = warning
    char resource[192];
    char message[512];
    char involved[96];
    char involved_more[96];
} VantryLauncherCModValidation;

typedef struct VantryLauncherCModVersion {
    char version[32];
    int32_t current;
} VantryLauncherCModVersion;

typedef struct LauncherModCallbacks {
    void* user;
    int (*package_count)(void* user);
    int (*package_get)(void* user, int index, VantryLauncherCModPackage* out);
    int (*package_option_get)(void* user, const VantryLauncherCModPackage* package, int index,
                              VantryLauncherCModOption* out);
    int (*package_option_choice_get)(void* user, const VantryLauncherCModPackage* package,
                                     const VantryLauncherCModOption* option, int index,
                                     VantryLauncherCModChoice* out);
    int (*version_count)(void* user, const VantryLauncherCModPackage* package);
    int (*version_get)(void* user, const VantryLauncherCModPackage* package, int index,
                       VantryLauncherCModVersion* out);
    int (*install_package)(void* user, const char* path);
    int (*remove_package)(void* user, const VantryLauncherCModPackage* package, const char* version);
    int (*set_package_enabled)(void* user, const VantryLauncherCModPackage* package, int enabled);
    int (*select_version)(void* user, const VantryLauncherCModPackage* package,
                          const VantryLauncherCModVersion* version);
    int (*set_package_option)(void* user, const VantryLauncherCModPackage* package,
                              const VantryLauncherCModOption* option, const char* value);
    // Applies the chosen mods to the ROM that is about to start.
    int (*apply_mods)(void* user, const char* rom_path);
    // Text of the last failure.
    const char* (*last_error)(void* user);
    int (*feature_count)(void* user);
    int (*feature_get)(void* user, int index, VantryLauncherCModFeature* out);
    int (*feature_option_get)(void* user, const char* package_id, const VantryLauncherCModFeature* feature,
                              int index, VantryLauncherCModOption* out);
    int (*feature_option_choice_get)(void* user, const char* package_id,
                                     const VantryLauncherCModFeature* feature,
                                     const VantryLauncherCModOption* option, int index,
                                     VantryLauncherCModChoice* out);
    int (*set_feature_enabled)(void* user, const char* package_id, const VantryLauncherCModFeature* feature,
                               int enabled);
    int (*set_feature_option)(void* user, const char* package_id, const VantryLauncherCModFeature* feature,
                              const VantryLauncherCModOption* option, const char* value);
    int (*validation_count)(void* user, const char* package_id, const VantryLauncherCModFeature* feature);
    int (*validation_get)(void* user, const char* package_id, const VantryLauncherCModFeature* feature,
                          int index, VantryLauncherCModValidation* out);
    const char* package_extension;
    const char* package_file_description;
    int (*apply_lobby_mods)(void* user, const char* rom_path);
    int (*resource_count)(void* user, const char* package_id, const VantryLauncherCModFeature* feature);
    int (*resource_get)(void* user, const char* package_id, const VantryLauncherCModFeature* feature,
                        int index, VantryLauncherCModResource* out);
    // An empty path clears the resource.
    int (*set_resource)(void* user, const char* package_id, const char* feature_id, const char* resource_id,
                        const char* path);
    // Packages that could not be loaded: the package in `resource`, why in
    // `message`.
    int (*failed_package_count)(void* user);
    int (*failed_package_get)(void* user, int index, VantryLauncherCModValidation* out);
    int hide_concealed;  // nonzero: concealed features are hidden
} LauncherModCallbacks;

#ifdef __cplusplus
}
#endif
