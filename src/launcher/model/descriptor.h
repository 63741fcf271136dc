#pragma once
// What a title's game entry tells the launcher about itself: identity,
// expected ROM digests, capability flags, paths and optional callbacks, and
// the small records those callbacks fill. C layout and C linkage, shared with
// every title. The builder zero-fills the descriptor, so a field left alone
// means "off", "none" or "the default"; flags are ints, nonzero = on. Strings
// and arrays are borrowed: the descriptor outlives the launcher window.

#include <stdint.h>

#include "launcher/model/netplay_records.h"
#include "launcher/model/settings.h"

#ifdef __cplusplus
extern "C" {
#endif

struct LauncherModel;
struct PrepJob;
struct LauncherModCallbacks;

// One disc of a multi-disc set (24 bytes).
typedef struct LauncherDisc {
    int32_t number;            // below 1: the record's index + 1
    const char* label;         // null or empty: "Disc %d"
    const char* default_path;  // where the disc is looked for first; may be null
} LauncherDisc;

// The identification of a disc image, filled by the title's disc inspector.
typedef struct DiscInfo {
    char serial[16];
    char region[8];
    int32_t identified;
    // 1 or 2: the disc may be played; 0 or 3: it may not. Netplay needs 1.
    int32_t accepted;
    int32_t aux;  // the title's own; stored only
    int32_t netplay_ok;
    char name[65];
    char message[160];  // the verdict text
    int32_t info_aux;   // the title's own; stored only
} DiscInfo;

// The verdict of the title's BIOS check (zero-filled by the caller).
typedef struct VantryLauncherCBiosVerify {
    int32_t valid;
    int32_t highlight;  // the message is drawn in the alert colour
    char message[160];  // shown to the player unchanged
    // The BIOS is usable only after the game is regenerated and rebuilt for it.
    int32_t needs_rebuild;
} VantryLauncherCBiosVerify;

// The backup memory a game image uses and the file sizes its saves come in
// (zero-filled by the caller).
typedef struct LauncherSaveKind {
    char name[32];       // as the player knows it: "Flash 128 KiB"
    uint64_t sizes[6];   // the sizes a save file of this kind may have, in bytes
    int32_t size_count;  // entries of `sizes` in use
} LauncherSaveKind;

// The answer of the title's memory-card inspector (zero-filled by the caller).
typedef struct MemcardInspection {
    uint32_t valid;  // nonzero: a good card
    uint8_t unread0[4];
    uint8_t block_used[15];  // nonzero: block 0..14 in use
    uint8_t unread1;
} MemcardInspection;

// The Transfer Pak inspection record: filled by the title, shown by the pages.
typedef struct TpakInfo {
    uint8_t bytes[152];
} TpakInfo;

// The netplay table a title may supply. The launcher's start-up calls the
// five functions below when they are not null; the netplay pages own every
// other member and add theirs after these.
typedef struct VantryLauncherCNetplayCallbacks {
    void* user;
    const char* (*default_player_name)(void* user);
    const char* (*greeting)(void* user);
    int (*signed_in)(void* user);  // nonzero = signed in
    int (*lobby_seat_count)(void* user);
    int (*ready)(void* user);
    // The netplay pages' members; any may be null. Texts returned stay
    // valid until the next call into the table.
    const char* (*lobby_url)(void* user);
    void (*set_lobby_url)(void* user, const char* url);
    void (*connect)(void* user);
    int (*is_connected)(void* user);
    void (*pump)(void* user);
    void (*set_player_name)(void* user, const char* name);
    void (*refresh_lobbies)(void* user);
    int (*lobby_count)(void* user);
    int (*lobby_get)(void* user, int index, VantryLauncherCNetplayLobby* out);
    int (*local_ip)(void* user, char* out, size_t size);
    int (*public_ip)(void* user, char* out, size_t size);
    // 0 created, -4 port unavailable; `endpoint` (96 bytes) may be rewritten.
    int (*create_lobby)(void* user, const char* name, char* endpoint, const char* password,
                        const LauncherSettings* settings, int lan, int max_players);
    // 0 joined, -2 wrong password, -3 no direct lobby at that address.
    int (*join_lobby)(void* user, const VantryLauncherCNetplayLobby* lobby, const char* password,
                      const char* bind_endpoint);
    void (*leave_lobby)(void* user);
    int (*in_lobby)(void* user);
    int (*is_host)(void* user);
    int (*lobby_player_count)(void* user);
    int (*lobby_player_get)(void* user, int index, VantryLauncherCNetplayMember* out);
    int (*move_player)(void* user, int from_seat, int to_seat);  // nonzero: failed
    void (*set_start_option)(void* user, int option);
    int (*start_lobby)(void* user, const LauncherSettings* settings);  // 0: started
    int (*launch_pending)(void* user);
    void (*launch_started)(void* user);
    int (*take_launch)(void* user, uint8_t* out);  // LAUNCHER_NETPLAY_LAUNCH_BYTES bytes
    int (*local_address_get)(void* user, int index, VantryLauncherCNetplayAddress* out);  // 0: no more
    void (*kick_player)(void* user, int seat);
    const char* (*last_error_code)(void* user);
    void (*clear_error)(void* user);
    int (*delay_frames)(void* user);
    void (*set_delay_frames)(void* user, int frames);
    int (*max_players)(void* user);
    int (*option_flag)(void* user);  // nonzero: the room runs with rollback
    void (*set_option_flag)(void* user, int flag);
    int (*window_frames)(void* user);
    void (*set_window_frames)(void* user, int frames);
    int (*multitap_analog)(void* user);
    void (*set_multitap_analog)(void* user, int on);
    int (*connecting)(void* user);
    int (*lobby_types_offered)(void* user);
    int (*lobby_type)(void* user);  // 1: two-console link lobby
    void (*set_lobby_type)(void* user, int type);
    int (*start_option_query)(void* user, int option);
    int (*request_seat)(void* user, int seat);  // nonzero: refused
    int (*request_swap)(void* user, int seat);  // nonzero: failed
    int (*pending_swap)(void* user, char* name, size_t size, int* seat);
    void (*answer_swap)(void* user, int accept);
    int (*swap_state)(void* user);  // 1 pending, -1 declined, 2 accepted
    void (*swap_ack)(void* user);
    int (*spectators_allowed)(void* user);
    void (*set_spectators_allowed)(void* user, int allowed);
    int (*spectator_seats_offered)(void* user);
    int (*spectator_seat_count)(void* user);
    int (*first_spectator_seat)(void* user, int zero);
    void (*set_card_offer)(void* user, int card_available, int offer);  // offer -1: keep
    int (*guest_cards_allowed)(void* user);
    void (*set_guest_cards_allowed)(void* user, int allow);
    int (*chat_send)(void* user, const char* text);  // 0: accepted
    int (*chat_count)(void* user);
    int (*chat_get)(void* user, int index, VantryLauncherCNetplayChatLine* out);
    int (*host_may_spectate)(void* user);
    int (*online_count)(void* user);
    int (*online_get)(void* user, int index, VantryLauncherCNetplayPeer* out);
    int (*server_chat_send)(void* user, const char* text);
    int (*server_chat_count)(void* user);
    int (*server_chat_get)(void* user, int index, VantryLauncherCNetplayChatLine* out);
    int (*lobby_name_rejected)(void* user, const char* name);  // nonzero: refused
    int (*signin_available)(void* user);
    int (*signin_begin)(void* user);  // nonzero: could not start
    int (*signin_state)(void* user);  // 1 waiting, 2 signed in, 3 failed
    const char* (*account_name)(void* user);
    const char* (*account_handle)(void* user);
    const char* (*signin_error)(void* user);
    void (*sign_out)(void* user);
    int (*set_display_name)(void* user, const char* name);  // nonzero: rejected
    int (*report_message)(void* user, const char* const* message_ids, int count, const char* reason_code,
                          const char* note);               // 0: sent
    void (*set_blocked_ids)(void* user, const char* ids);  // joined by ';'
    void (*set_lobby_view)(void* user, int view);          // 1 LAN, 2 online
    int (*automatch_available)(void* user);
    int (*queue_count)(void* user);
    int (*queue_get)(void* user, int index, VantryLauncherCAutomatchQueue* out);
    int (*enqueue)(void* user, const char* queue_id);  // 0: queued
    void (*dequeue)(void* user);
    int (*match_state)(void* user);  // 2 offer awaits this player, 3 waiting for the other
    int (*queue_seconds)(void* user);
    int (*queue_waiting)(void* user);
    int (*match_info)(void* user, VantryLauncherCAutomatchMatch* out);
    void (*match_respond)(void* user, int accept);
    const char* (*matchmaking_text)(void* user);
} VantryLauncherCNetplayCallbacks;

// Progress report of a worker job, called on the worker thread with the
// context the job callback was given.
typedef void (*LauncherJobProgressFn)(struct PrepJob* job, float progress, const char* text);

// Callback signatures. Every int result is nonzero on success.
typedef int (*LauncherDiscInspectFn)(const char* path, DiscInfo* out);
typedef int (*LauncherMemcardInspectFn)(const char* path, MemcardInspection* out);
typedef int (*LauncherTpakInspectFn)(const char* rom_path, const char* save_path, TpakInfo* out);
typedef int (*LauncherBiosVerifyFn)(const char* path, VantryLauncherCBiosVerify* out);
// The save kind of the game image at `rom_path` (empty: none chosen yet);
// nonzero when it filled `out`.
typedef int (*LauncherSaveKindFn)(const char* rom_path, LauncherSaveKind* out);
// Combines a disc with its subchannel file: the combined path into `out`, a
// reason into `error` on failure.
typedef int (*LauncherSbiFn)(const char* disc_path, const char* sbi_path, char* out, int out_size,
                             char* error, int error_size);
typedef int (*LauncherPrepareFn)(const char* path, char* result, int result_size, char* error,
                                 int error_size);
// Prepare with progress, rebuild, FMV optimisation and FMV timing.
typedef int (*LauncherBuildJobFn)(const char* path, char* result, int result_size, char* error,
                                  int error_size, LauncherJobProgressFn progress, struct PrepJob* job);
// mode 1: fresh install by download, 2: update by download, 0: install from
// the zip file `arg`.
typedef int (*LauncherToolchainEnsureFn)(int mode, const char* arg, char* error, int error_size,
                                         LauncherJobProgressFn progress, struct PrepJob* job);
typedef int (*LauncherToolchainCheckFn)(const char* arg);
typedef int (*LauncherToolchainAuxFn)(char* installed, int installed_size, char* latest, int latest_size);
typedef const char* (*LauncherStatusTextFn)(void);
typedef int (*LauncherPersistRomFn)(void* user, const char* rom_path, const char* bios_path);
typedef int (*LauncherPersistDiscsFn)(void* user, const char* const* disc_paths, int disc_count,
                                      const char* bios_path);
// Stores the skip-on-boot choice (1 on, 0 off) where the title's start-up
// reads it, the moment the player makes it.
typedef int (*LauncherPersistSkipFn)(void* user, int skip_launcher);

typedef struct LauncherDescriptor {
    const char* title;     // "Unknown Game" when null
    const char* subtitle;  // "" when null; also the region of a default disc record

    uint32_t rom_expected_crc32;
    int32_t rom_crc32_check;  // the CRC-32 is to be checked

    const uint8_t (*rom_expected_sha256)[32];
    uint64_t rom_expected_sha256_count;

    const char* const* rom_expected_sha1;  // each 40 hexadecimal digits
    uint64_t rom_expected_sha1_count;

    int32_t widescreen_flag;
    int32_t player_count;  // 0 means 2; clamped to 1..8
    int32_t msu1_flag;

    const char* msu1_help_text;
    const char* msu1_patch_path;  // IPS patch that adds MSU-1 audio
    const char* save_path;        // the title's save file

    const char* console_name;  // chooses the SystemProfile
    const char* platform_id;   // chooses the colour theme; not copied
    const char* config_path;   // handed to the bindings; not copied
    const char* keybinds_path;

    int32_t pad_modes_flag;
    int32_t analog_pads_flag;
    int32_t default_pad_mode;  // clamped 0..2
    int32_t controller_panel_flag;
    int32_t aspect_bits;  // bit 1 offers 16:9, bit 2 offers 21:9

    int32_t window_size_flag;
    int32_t renderer_flag;
    int32_t supersampling_flag;
    int32_t antialias_flag;
    int32_t texture_filter_flag;
    int32_t screen_kind_flag;
    int32_t frame_interp_flag;
    int32_t audio_panel_flag;
    int32_t skip_fmv_flag;
    int32_t bios_required_flag;
    int32_t deadzone_steps_flag;

    const char* media_noun;  // "ROM" when null
    const char* const* language_names;
    int32_t language_count;

    LauncherDiscInspectFn disc_inspect_cb;
    LauncherMemcardInspectFn memcard_inspect_cb;
    const char* boxart_path;  // "assets/img/boxart.tga" when null or empty

    const char* const* aspect_names;
    int32_t aspect_count;
    int32_t aspect_experimental;

    const char* const* audio_device_names;
    int32_t audio_device_count;
    const char* const* renderer_labels;
    int32_t renderer_count;
    const char* const* renderer_ids;  // stored in the settings' renderer_id
    const char* renderer_note;

    int32_t pak_ports;  // clamped 0..4
    LauncherTpakInspectFn tpak_inspect_cb;

    int32_t mouse_flag;
    int32_t mouse_source_flag;
    int32_t integer_scale_flag;
    int32_t hdpack_flag;

    // In-game password: a record inside `password_file`, else one line of
    // `password_text_file`.
    const char* password_text_file;
    const char* password_file;
    const char* password_label;  // "Password" when null
    int32_t password_file_size;  // minimum size of the file; 2048 when not positive
    int32_t password_offset;     // byte offset of the record

    int32_t zapper_flag;
    int32_t solar_flag;
    int32_t adaptive_view_flag;
    int32_t netplay_flag;
    const VantryLauncherCNetplayCallbacks* netplay_callbacks;
    int32_t netplay_autostart;
    const char* netplay_default_name;
    int32_t setup_force_flag;

    LauncherBiosVerifyFn bios_verify_cb;

    LauncherPrepareFn prepare_cb;
    const char* generate_label;  // the generate button; the progress title when a job has none
    const char* generate_step_text;
    const char* rom_sidecar_name;  // "rom.cfg" when null or empty
    LauncherPersistRomFn persist_rom_cb;
    void* user_data;  // first argument of the persist callbacks

    int32_t gyro_flag;
    int32_t sharp_filter_flag;
    int32_t affine_filter_flag;
    const char* const* display_layout_names;
    int32_t display_layout_count;

    // Build set-up: copied only with setup_flag, except the FMV passes.
    int32_t generate_from_disc;  // the generate button prepares the selected disc
    const char* generate_step_title;
    const char* prepare_text;
    const char* prepare_done_text;
    LauncherBuildJobFn prepare_progress_cb;
    LauncherBuildJobFn rebuild_cb;
    int32_t build_after_prepare;
    int32_t restart_after_build;
    const char* rebuild_text;
    const char* rebuild_done_text;
    LauncherBuildJobFn pgo_cb;
    const char* pgo_text;
    const char* pgo_done_text;
    LauncherBuildJobFn fmv_timing_cb;
    const char* fmv_timing_text;
    const char* fmv_timing_done_text;
    // Setup finishes by itself once a prepare or build succeeded, and not
    // before (the model's setup_auto_finish).
    int32_t generation_required;
    int32_t toolchain_flag;
    LauncherToolchainCheckFn toolchain_check_cb;
    LauncherToolchainEnsureFn toolchain_ensure_cb;

    int32_t perspective_flag;
    int32_t rewind_flag;
    int32_t vsync_flag;
    int32_t setup_flag;
    LauncherToolchainAuxFn toolchain_aux_cb;
    LauncherStatusTextFn status_text_cb;
    const char* aspect_label;  // "Aspect ratio" when null
    const char* aspect_tooltip;

    const LauncherSettings* default_settings;  // null hides "Restore Defaults"

    int32_t assist_flag;
    const char* assist_help_text;
    const char* credits_text;  // the credits button shows only when not empty
    int32_t assist_controls_flag;
    const char* const* assist_binding_names;
    int32_t assist_binding_count;  // clamped 0..8
    int32_t identity_flag;
    const char* identity_note;
    int32_t shader_flag;
    int32_t fmv_filter_flag;
    const int32_t* assist_default_keys;  // eight codes
    const int32_t* assist_default_pads;  // eight codes
    int32_t fast_forward_min;            // below 1 means 2
    int32_t fast_forward_max;            // below the minimum means the minimum

    int32_t rom_patch_flag;
    const char* rom_patch_note;
    const char* patch_cache_dir;
    const char* patched_expected_sha1;  // 40 hex digits; null or "" = any

    const LauncherDisc* discs;
    int32_t disc_count;

    const char* icon_path;
    LauncherPersistDiscsFn persist_discs_cb;
    int32_t virtual_stylus_flag;
    LauncherSbiFn sbi_cb;
    int32_t frame_blend_flag;
    int32_t run_ahead_flag;
    int32_t display_aspect_flag;
    // The launcher is shown over a running game: closing it resumes the game.
    int32_t resume_mode;
    int32_t open_launcher_hotkey_flag;
    int32_t scanlines_flag;
    const char* const* netplay_modes;
    int32_t netplay_mode_count;
    // With netplay offered, the launcher opens on the netplay lobby list,
    // taken as listed already on that first visit (netplay_autostart does
    // the same and more).
    int32_t netplay_open_page;
    // "host:port" of the LAN lobby the title is in when the launcher opens
    // (the table's in_lobby says so); the lobby page shows it. Null or
    // empty: no LAN lobby.
    const char* netplay_lan_endpoint;
    // The controller page shows only the input source and the
    // console-specific sections: no bindings, light gun or shortcuts.
    int32_t bindings_hidden_flag;
    // The save kind of the chosen game image: an imported save must have one
    // of its sizes. Null: any size is taken.
    LauncherSaveKindFn save_kind_cb;
    // Three values a title hands its launcher unchanged (the game's
    // RunOptions launcher_value_a, _b and _c); nothing here reads them.
    uint64_t launcher_value_a;
    uint64_t launcher_value_b;
    uint64_t launcher_value_c;
    // The title's own ROM before any digest: the 4-character game code at
    // 0xAC, the exact size in bytes and a valid header complement (the rule
    // of common/title_check.h, which the game's validation applies too). A
    // loaded ROM that breaks it is never verified, and the game panel says
    // why. Null code: no such check.
    const char* rom_game_code;
    uint64_t rom_exact_size;
    // Called when the skip-on-boot choice is made (confirmed on, or off);
    // null: the choice is kept with the other settings when the window ends.
    LauncherPersistSkipFn persist_skip_cb;
} LauncherDescriptor;

#ifdef __cplusplus
}
#endif
