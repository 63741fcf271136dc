#pragma once
// What the launcher offers for one console: its buttons, pad modes, screen
// kinds, hotkeys, pages and file patterns. Constant data; the launcher model
// points at the profile its descriptor's console name chooses.

#include <stdint.h>

#include "launcher/model/descriptor.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SystemProfileButton {
    const char* name;
    int32_t index;  // row of the console's binding store
} SystemProfileButton;

typedef struct SystemProfilePadMode {
    int32_t id;
    const char* name;
    int32_t button_count;
} SystemProfilePadMode;

// Panel ids of the pages; each page's list ends with a null entry.
typedef const char* const* SystemProfilePanels;

typedef int (*SystemProfileMemcardProbeFn)(struct LauncherModel* model, int slot);
typedef int (*SystemProfileDiscIdFn)(struct LauncherModel* model, DiscInfo* out);

typedef struct SystemProfile {
    const char* id;            // "gba", "snes", ...
    const char* display_name;  // the console name that selects the profile
    // A binding-kind name; nothing in the launcher reads it (the bindings
    // choose their store by id).
    const char* binds_kind;
    const char* media_noun;
    const SystemProfileButton* buttons;
    int32_t button_count;  // at most 24
    const char* pad_image;
    const char* pad_image_analog;
    const char* pad_image_digital;
    int32_t max_players;
    int32_t multitap;
    int32_t bind_slots;  // keyboard slots per button in the console's store
    const SystemProfilePadMode* pad_modes;
    int32_t pad_mode_count;
    const int32_t* button_order;  // the order the controller page lists the buttons
    int32_t button_grid[2];       // columns, rows
    int32_t tpak_per_player;      // one Transfer Pak per player
    int32_t save_panel;           // 0 none, 1 when the descriptor gives a save path, 2 always
    int32_t save_slots;
    SystemProfileMemcardProbeFn memcard_probe_cb;
    int32_t pad_binds;  // the store also holds gamepad bindings
    int32_t ws_cells_offered;
    int32_t disc_media;  // 1 for disc consoles
    SystemProfileDiscIdFn disc_id_cb;
    // Bit n offers hotkey n; the hotkeys page adds the solar ones and "Open
    // launcher" from the model's flags.
    uint32_t hotkey_mask;
    SystemProfilePanels dashboard_panels;
    SystemProfilePanels settings_panels;
    SystemProfilePanels controller_panels;
    const char* const* screen_kinds;
    int32_t screen_kind_count;
    const char* const* rom_patterns;  // file-name patterns of the ROM picker
    int32_t rom_pattern_count;
    const char* picker_label;
    const char* renderer_labels[2];  // accelerated, software; null: none of its own
    int32_t audio_flag;              // the console's sound runs at a fixed rate
    const char* brand_image;
    const char* wordmark_image;
} SystemProfile;

extern const SystemProfile kSystemProfile_vb;
extern const SystemProfile kSystemProfile_smsgg;
extern const SystemProfile kSystemProfileNds;
extern const SystemProfile kSystemProfileGbc;
extern const SystemProfile kSystemProfileGb;
extern const SystemProfile kSystemProfileGenesis;
extern const SystemProfile kSystemProfileNes;
extern const SystemProfile kSystemProfileN64;
extern const SystemProfile kSystemProfileGba;
extern const SystemProfile kSystemProfilePsx;
extern const SystemProfile kSystemProfileSnes;

#ifdef __cplusplus
}
#endif
