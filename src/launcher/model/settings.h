#pragma once
// The launcher's persistent choices: one plain record copied whole between
// the title that hands it in, the live copy inside the launcher model and the
// title's defaults. C layout, shared with the titles and the launcher's pages.
// Texts are NUL-terminated character arrays, flags ints with 0 = off; players
// are indexed 0..7, buttons 0..23.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LAUNCHER_MAX_PLAYERS = 8,
    LAUNCHER_MAX_BUTTONS = 24,
    LAUNCHER_PATH_CHARS = 512,
    LAUNCHER_MEMCARD_SLOTS = 2,
    LAUNCHER_PAK_PORTS = 4,
    LAUNCHER_ASSIST_BINDINGS = 8,
    LAUNCHER_NETPLAY_LAUNCH_BYTES = 236,
};

typedef struct LauncherSettings {
    // Picture and sound.
    int32_t output_method;  // 0..2
    int32_t window_scale;   // 1..8 from "config.ini", 1..6 from the setter
    int32_t fullscreen;     // 0 off, 1 borderless, 2 exclusive
    int32_t ignore_aspect_ratio;
    int32_t linear_filter;
    int32_t widescreen;
    int32_t unused_option;  // carried through untouched
    int32_t audio_enabled;
    int32_t audio_freq;  // Hz
    int32_t volume;      // 0..100

    // Players.
    int32_t player_source[LAUNCHER_MAX_PLAYERS];  // 0 none, 1 keyboard, 2 gamepad
    int32_t deadzone[LAUNCHER_MAX_PLAYERS];       // percent 0..100

    int32_t skip_launcher;
    int32_t msu1_enabled;
    char msu1_dir[LAUNCHER_PATH_CHARS];

    int32_t pad_mode[LAUNCHER_MAX_PLAYERS];  // 1 analog, 2 digital, or an id of the profile's list

    // 0 4:3, 1 16:9, 2 21:9, or an index into the descriptor's aspect names.
    int32_t aspect;
    int32_t window_width;  // 960, 1280, 1600 or 1920
    int32_t renderer_index;
    int32_t supersampling;  // 1..4
    int32_t antialias;      // 0, 2, 4 or 8
    int32_t texture_filter;
    int32_t screen_kind;  // index into the profile's screen kinds
    int32_t frame_interp;
    int32_t interp_fps;  // 0 = the display's refresh, 90, 120, 144, 165 or 240
    int32_t spu_hq;
    int32_t skip_fmv;
    int32_t turbo_loads;
    int32_t language;  // index into the descriptor's languages

    char bios_path[LAUNCHER_PATH_CHARS];  // empty: the built-in open BIOS
    char memcard_path[LAUNCHER_MEMCARD_SLOTS][LAUNCHER_PATH_CHARS];
    int32_t memcard_enabled[LAUNCHER_MEMCARD_SLOTS];
    char audio_device[128];  // empty: the system default

    char tpak_rom[LAUNCHER_PAK_PORTS][LAUNCHER_PATH_CHARS];
    char tpak_save[LAUNCHER_PAK_PORTS][LAUNCHER_PATH_CHARS];
    int32_t tpak_enabled[LAUNCHER_PAK_PORTS];  // 1 on, -1 off, 0 on when a ROM path is set

    int32_t mouse_enabled;
    float mouse_sensitivity;  // 0.01..0.5
    int32_t mouse_invert_x;
    int32_t mouse_invert_y;
    int32_t mouse_bind[3];  // pad button per mouse button, -1 unbound
    int32_t integer_scale;
    int32_t hdpack_enabled;
    char hdpack_dir[LAUNCHER_PATH_CHARS];

    int32_t ws_cells;  // wide-view cells, 1..16
    int32_t adaptive_view;
    char netplay_name[64];
    // The session record the netplay table hands over when a netplay game
    // starts; cleared at every launcher start and on quit.
    uint8_t netplay_launch[LAUNCHER_NETPLAY_LAUNCH_BYTES];

    char pad_guid[LAUNCHER_MAX_PLAYERS][40];

    float gyro_sensitivity;  // 0.25..4
    int32_t sharp_filter;
    int32_t affine_filter;
    char solar_zip[16];
    char solar_country[8];
    int32_t solar_source;       // 0 live sunlight, else a fixed level
    int32_t solar_manual_step;  // 0..8
    int32_t solar_full_sun;     // W/m2, 300..1200
    int32_t display_layout;
    int32_t geometry_correction;
    int32_t perspective_texturing;
    int32_t multitap;
    int32_t multitap_analog;
    int32_t assist_enabled;

    // Binding codes: 0 unbound, 1-511 SDL scancodes, 513-517 mouse buttons.
    int32_t key_bind[LAUNCHER_MAX_PLAYERS][LAUNCHER_MAX_BUTTONS];
    int32_t pad_bind[LAUNCHER_MAX_PLAYERS][LAUNCHER_MAX_BUTTONS];

    int32_t fast_forward_speed;  // multiplier
    int32_t assist_key[LAUNCHER_ASSIST_BINDINGS];
    int32_t assist_pad[LAUNCHER_ASSIST_BINDINGS];

    int32_t rewind_depth;     // 50, 100, 150 or 200
    int32_t rewind_interval;  // frames between rewind points
    char identity_name[64];
    char shader_path[LAUNCHER_PATH_CHARS];

    int32_t fmv_filter;  // 1 nearest, 2 bilinear, 3 sharp, 4 bicubic
    int32_t vsync;       // 1 on, 2 off, 3 adaptive
    int32_t rom_patch_enabled;
    char rom_patch_path[LAUNCHER_PATH_CHARS];
    // Filled when PLAY prepares the ROM: the ROM the patch was applied to (the
    // plain ROM without a patch), and the patched image's digests.
    char patch_source_rom[LAUNCHER_PATH_CHARS];
    char patched_sha1[41];  // lower-case hex
    char patched_crc32[9];  // "%08x"

    int32_t rewind_enabled;
    int32_t disc_number;     // number of the current disc; untouched without discs
    int32_t virtual_stylus;  // 1 on, -1 off (0 counts as on)
    int32_t frame_blend;
    int32_t run_ahead;  // 0..4
    char renderer_id[64];
    int32_t pad_index[LAUNCHER_MAX_PLAYERS];  // the gamepad index kept per player
    int32_t scanlines;
    int32_t scanline_strength;  // 1..100
    int32_t netplay_mode;       // below the descriptor's netplay_mode_count
} LauncherSettings;

#ifdef __cplusplus
}
#endif
