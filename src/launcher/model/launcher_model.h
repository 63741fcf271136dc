#pragma once
// The launcher's one state record. The window entry builds it on its stack
// with launcher_model_init, every page of the user interface and every
// launcher_model_* and launcher_binds_* operation reads and writes it, and
// launcher_model_commit hands the live settings back when the window closes.
// A plain C-layout record without methods: the pages read and write many of
// its fields directly, so the fields and their meanings are the contract
// between the back end and the pages. It owns no heap memory; pointers to
// descriptor data are borrowed. Texts are NUL-terminated arrays cut to their
// size. Only the worker job of a build set-up runs on another thread, and it
// touches no model field (see PrepJob).
//
// The operations live in the headers beside this one; model_api.h includes
// them all.

#include <stdbool.h>
#include <stdint.h>

#include "launcher/model/descriptor.h"
#include "launcher/model/settings.h"
#include "launcher/model/system_profile.h"
#include "launcher/mods/mod_table.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LAUNCHER_MAX_DISCS = 8,
    LAUNCHER_LABEL_CHARS = 32,
    LAUNCHER_CAMERA_ACTIONS = 12,
    LAUNCHER_HOTKEYS = 18,
};

// Pages (the model's view).
enum {
    LAUNCHER_VIEW_DASHBOARD = 0,
    LAUNCHER_VIEW_SETTINGS = 1,
    LAUNCHER_VIEW_CONTROLLER = 2,
    LAUNCHER_VIEW_NETPLAY = 3,
    LAUNCHER_VIEW_PATCHES_AND_MODS = 4,
    LAUNCHER_VIEW_ASSIST = 5,
    LAUNCHER_VIEW_CREDITS = 6,
    LAUNCHER_VIEW_LOBBY = 7,
    LAUNCHER_VIEW_NETPLAY_MODE = 8,
    LAUNCHER_VIEW_SIGN_IN_WAIT = 9,
};

// How the frame loop ends (the model's action).
enum {
    LAUNCHER_ACTION_NONE = 0,
    LAUNCHER_ACTION_LAUNCH = 1,
    LAUNCHER_ACTION_QUIT = 2,
    LAUNCHER_ACTION_RELAUNCH = 3,
};

// Kinds of worker job.
enum {
    PREP_JOB_PREPARE_DISC = 0,
    PREP_JOB_REBUILD = 1,
    PREP_JOB_TOOLCHAIN = 2,
    PREP_JOB_PGO = 3,
    PREP_JOB_FMV_TIMING = 4,
};

typedef struct LauncherModel {
    // --- Descriptor copies and capability bytes ---------------------------
    const char* title;
    const char* subtitle;
    const char* console_name;
    const char* rom_sidecar_name;
    uint8_t widescreen_offered;
    uint8_t msu1_offered;
    const char* msu1_help_text;
    const char* msu1_patch_path;
    uint8_t msu1_patch_offered;  // the MSU-1 patch offer is shown
    uint8_t msu1_patch_done;     // the offer was applied or skipped
    uint8_t has_save_path;
    const char* save_path;
    // What the last import or clear of the save did, for the save row; the
    // alert flag marks a refusal or a failure.
    char save_status[512];
    uint8_t save_status_alert;
    uint8_t save_clear_confirm_open;  // "Delete the save?"
    uint8_t solar_offered;
    uint8_t resume_mode;
    uint8_t open_launcher_hotkey_offered;
    uint8_t integer_scale_offered;
    uint8_t hdpack_offered;
    const char* password_text_file;
    const char* password_file;
    const char* password_label;
    int32_t password_file_size;
    int32_t password_offset;
    char password_text[128];  // "dddd-dddd-dddd", or the text file's first line
    uint8_t zapper_offered;
    // The controller page shows no bindings, light-gun or shortcut sections.
    uint8_t bindings_hidden;
    uint8_t zapper_mouse;
    uint8_t zapper_crosshair;
    uint16_t memcard_status[LAUNCHER_MEMCARD_SLOTS];  // bit n: block n in use
    uint8_t memcard_fresh[LAUNCHER_MEMCARD_SLOTS];    // just created blank
    uint8_t memcard_ok[LAUNCHER_MEMCARD_SLOTS];
    uint8_t memcard_inspected[LAUNCHER_MEMCARD_SLOTS];
    LauncherDiscInspectFn disc_inspect_cb;
    LauncherSbiFn sbi_cb;
    LauncherMemcardInspectFn memcard_inspect_cb;
    LauncherBiosVerifyFn bios_verify_cb;
    LauncherSaveKindFn save_kind_cb;
    LauncherPersistRomFn persist_rom_cb;
    LauncherPersistDiscsFn persist_discs_cb;
    LauncherPersistSkipFn persist_skip_cb;
    void* user_data;
    LauncherPrepareFn prepare_cb;
    LauncherBuildJobFn prepare_progress_cb;
    LauncherBuildJobFn rebuild_cb;
    LauncherBuildJobFn pgo_cb;
    LauncherBuildJobFn fmv_timing_cb;
    const char* generate_label;
    const char* generate_step_text;
    const char* generate_step_title;
    const char* prepare_text;
    const char* prepare_done_text;
    const char* rebuild_text;
    const char* rebuild_done_text;
    const char* pgo_text;
    const char* pgo_done_text;
    const char* fmv_timing_text;
    const char* fmv_timing_done_text;
    uint8_t generate_from_disc;
    uint8_t build_after_prepare;
    uint8_t restart_after_build;
    // The title finishes first-run setup by itself (the descriptor's
    // generation_required): setup cannot finish before a prepare or build
    // succeeded in this run (generation_done), and then the setup window
    // closes without a finish button.
    uint8_t setup_auto_finish;
    uint8_t toolchain_offered;
    LauncherToolchainCheckFn toolchain_check_cb;
    LauncherToolchainEnsureFn toolchain_ensure_cb;
    LauncherToolchainAuxFn toolchain_aux_cb;
    uint8_t generation_done;  // a prepare or build finished in this run
    char relaunch_exe[512];   // the executable the last successful build produced
    const char* boxart_path;
    int32_t pak_port_count;
    LauncherTpakInspectFn tpak_inspect_cb;
    TpakInfo tpak_info[LAUNCHER_PAK_PORTS];
    uint8_t tpak_inspected[LAUNCHER_PAK_PORTS];
    const char* const* audio_device_names;
    int32_t audio_device_count;
    const char* const* renderer_labels;
    int32_t renderer_count;
    const char* const* renderer_ids;
    const char* renderer_note;
    uint8_t mouse_offered;
    uint8_t mouse_source_offered;
    uint8_t gyro_offered;
    uint8_t sharp_filter_offered;
    uint8_t affine_filter_offered;
    uint8_t frame_blend_offered;
    uint8_t run_ahead_offered;
    uint8_t shader_offered;
    uint8_t netplay_offered;  // the descriptor's flag and its netplay table
    const char* const* netplay_modes;
    int32_t netplay_mode_count;  // 0..16
    uint8_t setup_offered;
    const VantryLauncherCNetplayCallbacks* netplay_callbacks;
    const LauncherModCallbacks* mod_callbacks;  // left null: no title of this program has mods
    char mod_status[256];                       // failure text of a mod operation
    int32_t mod_feature_selected;  // the feature the features page details (index in the table's list)
    int32_t mod_package_selected;  // the package the packages page details
    uint8_t mods_tab;              // 0 features, 1 installed packages
    char mod_search[96];           // search text of both mod pages
    uint8_t rom_patch_offered;
    const char* rom_patch_note;
    const char* patch_cache_dir;
    const char* patched_expected_sha1;
    char patch_status[256];  // the last ROM-patch message
    char patched_rom[512];   // the prepared patched ROM in the cache; empty when none
    char patched_rom_sha1[41];
    const char* const* aspect_names;
    int32_t aspect_count;
    uint8_t aspect_experimental;
    const char* aspect_label;
    const char* aspect_tooltip;
    uint8_t adaptive_view_offered;
    const char* const* display_layout_names;
    int32_t display_layout_count;
    uint8_t assist_offered;
    const char* assist_help_text;
    uint8_t virtual_stylus_offered;
    uint8_t assist_controls_offered;
    const char* const* assist_binding_names;
    int32_t assist_binding_count;  // 0..8
    const char* credits_text;
    int32_t fast_forward_min;
    int32_t fast_forward_max;
    int32_t assist_default_key[LAUNCHER_ASSIST_BINDINGS];
    int32_t assist_default_pad[LAUNCHER_ASSIST_BINDINGS];
    int32_t player_count;  // 1..8
    uint32_t rom_expected_crc32;
    uint8_t rom_crc32_check;
    const uint8_t (*rom_expected_sha256)[32];
    uint64_t rom_expected_sha256_count;
    const char* const* rom_expected_sha1;
    uint64_t rom_expected_sha1_count;
    const char* rom_game_code;  // the title's rule (descriptor); null: none
    uint64_t rom_exact_size;
    uint8_t pad_modes_offered;
    uint8_t analog_pads_offered;
    int32_t default_pad_mode;  // 0..2
    uint8_t controller_panel_offered;
    int32_t aspect_bits;
    uint8_t window_size_offered;
    uint8_t renderer_offered;
    uint8_t supersampling_offered;
    uint8_t antialias_offered;
    uint8_t texture_filter_offered;
    uint8_t fmv_filter_offered;
    uint8_t screen_kind_offered;
    uint8_t scanlines_offered;
    uint8_t frame_interp_offered;
    uint8_t audio_panel_offered;
    uint8_t rewind_offered;
    uint8_t vsync_offered;
    uint8_t skip_fmv_offered;
    uint8_t perspective_offered;
    uint8_t bios_required;
    uint8_t deadzone_steps_offered;
    uint8_t identity_offered;
    const char* identity_note;
    const char* media_noun;
    const char* const* language_names;
    int32_t language_count;

    const SystemProfile* profile;

    // --- ROM ----------------------------------------------------------------
    uint8_t rom_loaded;  // a non-empty path is set
    char rom_path[512];
    char rom_sha1_hex[41];   // filled only when the descriptor lists SHA-1 digests
    char rom_name[128];      // the file-name part; "(none)" without a ROM
    char rom_size_text[48];  // "%.2f MB (%ld Mbit)", "--" when unknown
    uint8_t rom_crc32_match;
    uint8_t rom_sha256_match;
    uint8_t rom_sha1_match;
    uint8_t rom_title_match;  // the loaded ROM passes the title's rule (or there is none)

    // --- Discs ----------------------------------------------------------------
    const LauncherDisc* discs;                // the descriptor's records; null without discs
    int32_t disc_count;                       // 0..8
    int32_t disc_selected;                    // -1 without discs
    char disc_path[LAUNCHER_MAX_DISCS][512];  // the player's path; empty: the record's default
    char disc_label_buf[LAUNCHER_MAX_DISCS][32];
    DiscInfo disc_info;

    LauncherSettings settings;          // the live choices
    LauncherSettings default_settings;  // valid when defaults_offered

    // --- Pages and dialogs ----------------------------------------------------
    uint8_t defaults_offered;
    uint8_t snes_settings;  // the console is "SUPER NINTENDO" (set by the window entry)
    int32_t view;           // LAUNCHER_VIEW_*
    int32_t action;         // LAUNCHER_ACTION_*; nonzero ends the frame loop
    int32_t config_player;  // 0..7
    uint8_t skip_confirm_open;
    uint8_t pgo_confirm_open;         // "Optimize FMV Playback?"
    uint8_t fmv_timing_confirm_open;  // "Apply FMV Timing Opt?"
    uint8_t setup_open;               // the first-run setup dialog
    int32_t setup_step;               // 0 toolchain, 1 BIOS and media
    uint8_t toolchain_download;       // automatic download chosen
    uint8_t toolchain_ready;
    uint8_t toolchain_update_available;
    uint8_t toolchain_update_kept;
    char toolchain_installed_version[64];
    char toolchain_latest_version[64];
    char toolchain_zip[512];

    // --- BIOS -------------------------------------------------------------------
    uint8_t bios_valid;
    uint8_t bios_highlight;
    uint8_t bios_needs_rebuild;
    char bios_message[256];
    uint8_t bios_confirm_open;  // "Switch BIOS?"
    char bios_staged_path[512];
    uint8_t bios_from_setup;      // reopen the setup dialog when the switch ends
    uint8_t bios_pending_switch;  // bios_path holds a BIOS still waiting for its rebuild
    char bios_previous_path[512];
    uint8_t bios_play_prompt_open;  // "BIOS not ready to Play"

    // --- Worker job -----------------------------------------------------------
    uint8_t job_running;
    float job_anim;      // 0..1, advanced while a job runs
    float job_progress;  // -1 = unknown
    char job_title[128];
    char job_status[256];
    char setup_error[256];  // the last error of a job, a setup step or a subchannel file

    // --- Netplay pages (their meaning is the netplay pages') ------------------
    char netplay_player_name[64];
    char netplay_name_edit[64];
    char netplay_greeting[256];
    char lobby_name[96];
    char netplay_host_address[64];  // "Detecting..." until the pages know it
    char netplay_join_address[128];
    char netplay_host_port[16];
    char netplay_join_port[16];
    char netplay_password[64];
    char netplay_status[160];
    char chat_input[256];
    int32_t lobby_selected;  // -1: none
    int32_t netplay_delay_frames;
    int32_t netplay_window_frames;
    uint8_t netplay_rollback;
    uint8_t online_mode;  // cleared when the view leaves the netplay page
    int32_t lobby_seats;  // the player count, at least 2
    uint8_t netplay_ready;
    // The fields above serve the netplay pages too: netplay_status is their
    // status line, online_mode the "connected and listed on this visit" flag,
    // lobby_selected the chosen lobby, netplay_host_address the advertised
    // address, netplay_host_port the preferred port, netplay_join_* the
    // "Join Direct" address, netplay_rollback the rollback option.
    int32_t np_state;  // 1 LAN / Direct IP, 2 online
    char np_lobby_url[256];
    char np_preferred_ip[64];
    int32_t np_address_count;
    VantryLauncherCNetplayAddress np_addresses[8];
    uint8_t np_name_open;
    uint8_t np_name_prompted;
    char np_name_error[128];
    uint8_t np_lan_lobby;
    char np_lan_endpoint[96];
    uint8_t np_join_open;
    uint8_t np_join_direct_open;
    uint8_t np_settings_open;
    uint8_t np_moderation_open;
    int32_t np_player_count;  // seats of the joined lobby, 0 unknown
    char np_lobby_name_error[128];
    uint8_t np_host_open;
    uint8_t np_lan_mode;
    int32_t np_max_players;
    char np_host_password[64];
    uint8_t np_lobby_flags[2];  // [0]: show the "Lobby Settings" dialog
    uint8_t np_automatch_open;
    uint8_t np_match_popup_open;
    uint8_t np_delay_fixed;
    uint8_t np_window_fixed;
    char np_public_ip[64];
    uint8_t np_public_ip_fetched;
    uint32_t np_chat_seen;
    bool np_chat_refocus;
    char np_server_chat_text[256];
    uint32_t np_server_chat_seen;
    bool np_server_chat_focus;
    uint8_t np_report_open;
    char np_report_message_id[40];
    char np_report_name[64];
    int32_t np_report_reason;
    char np_report_note[512];
    char np_report_error[160];

    uint8_t restore_confirm_open;  // "Restore default settings?"

    // --- Gamepads -----------------------------------------------------------------
    int32_t pad_instance[LAUNCHER_MAX_PLAYERS];
    char pad_name[LAUNCHER_MAX_PLAYERS][64];

    // --- Binding capture ----------------------------------------------------------
    uint8_t capture_active;
    int32_t capture_button;
    int32_t capture_slot;
    uint8_t capture_pad;
    // The pad must come back to rest before its next input counts (the
    // controller page sets it when a pad capture starts with a button held).
    uint8_t capture_wait_release;
    uint8_t map_all_active;
    uint8_t map_all_pad;
    int32_t map_all_step;
    uint8_t capture_mouse_ok;
    uint8_t camera_capture_active;
    int32_t camera_capture_index;
    uint8_t capture_assist;
    uint8_t hk_capture_active;
    int32_t hk_capture_index;

    // --- Label rows of the bindings ---------------------------------------------
    char key_label[LAUNCHER_MAX_PLAYERS][LAUNCHER_MAX_BUTTONS][LAUNCHER_LABEL_CHARS];
    char key_label_alt[LAUNCHER_MAX_PLAYERS][LAUNCHER_MAX_BUTTONS][LAUNCHER_LABEL_CHARS];
    char pad_label[LAUNCHER_MAX_PLAYERS][LAUNCHER_MAX_BUTTONS][LAUNCHER_LABEL_CHARS];
    char camera_label[LAUNCHER_CAMERA_ACTIONS][LAUNCHER_LABEL_CHARS];
    char hotkey_label[LAUNCHER_HOTKEYS][LAUNCHER_LABEL_CHARS];
} LauncherModel;

// The one worker job (g_prep_job). The starter fills it before the worker
// thread starts; afterwards `progress`, `progress_text`, `progress_dirty`,
// `ok`, `result_text`, `error_text`, `done` and `model` are shared with the
// worker and read and written only under the job lock.
typedef struct PrepJob {
    LauncherModel* model;  // the model that owns the job; cleared by the poll that takes the result
    char rom_path[512];
    char result_text[512];  // the prepared disc or the rebuilt executable
    char error_text[256];
    char progress_text[256];
    char toolchain_arg[512];
    float progress;
    int32_t kind;  // PREP_JOB_*
    int32_t toolchain_mode;
    int32_t ok;
    int32_t done;
    int32_t progress_dirty;
    // The callback the job runs, taken from the model when the job starts, so
    // the worker never reads the model.
    LauncherPrepareFn prepare_fn;
    LauncherBuildJobFn build_fn;
    LauncherToolchainEnsureFn toolchain_fn;
} PrepJob;

#ifdef __cplusplus
}
#endif
