/*
 * Builds the launcher's model from a title's descriptor, the saved settings and a first ROM path,
 * and then serves view changes, commit and the return to default settings. launcher_model_init
 * zeroes the record, copies the descriptor, takes over the settings and repairs them against what
 * the title offers. The order carries meaning: the profile is chosen before the repairs that read
 * it, the ROM and BIOS state come before the decision to open the setup dialog, and the toolchain
 * step follows that decision. Later operations work on the same record, and commit hands the live
 * settings back.
 */
#include "launcher/model/model_init.h"

#include <cstdio>
#include <cstring>

#include "launcher/model/bios_select.h"
#include "launcher/model/model_files.h"
#include "launcher/model/model_text.h"
#include "launcher/model/password.h"
#include "launcher/model/peripherals.h"
#include "launcher/model/renderer_settings.h"
#include "launcher/model/rom_select.h"
#include "launcher/model/sidecars.h"

namespace halvex::launcher {
namespace {

int clamp_int(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

float clamp_float(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Reduces a 32-bit value to 0 or 1. A plain cast to a byte would keep only the low bits and turn
// 256 into 0.
uint8_t flag(int32_t value) {
    return value != 0 ? 1 : 0;
}

template <std::size_t N>
bool one_of(int value, const int (&list)[N]) {
    for (int v : list)
        if (v == value) return true;
    return false;
}

// Values outside the lists are replaced, not rounded to a neighbour: a depth of 120 becomes 50 and
// an interval of 10 becomes 15. launcher_model_restore_defaults applies the same rule to the
// title's defaults.
void repair_rewind(LauncherSettings& s) {
    static constexpr int kDepths[] = {50, 100, 150, 200};
    static constexpr int kIntervals[] = {1, 4, 8, 12, 15};
    if (!one_of(s.rewind_depth, kDepths)) s.rewind_depth = 50;
    if (!one_of(s.rewind_interval, kIntervals)) s.rewind_interval = 15;
}

// The descriptor's values, clamped on the way.
void copy_descriptor(LauncherModel& m, const LauncherDescriptor& d) {
    // Texts, lists and callbacks are kept as pointers, not copied, so what the descriptor points
    // to has to outlive the model.
    m.title = d.title != nullptr ? d.title : "Unknown Game";
    m.subtitle = d.subtitle != nullptr ? d.subtitle : "";
    m.console_name = d.console_name;
    m.rom_sidecar_name = d.rom_sidecar_name;
    m.widescreen_offered = flag(d.widescreen_flag);
    m.msu1_offered = flag(d.msu1_flag);
    m.msu1_help_text = d.msu1_help_text;
    m.msu1_patch_path = d.msu1_patch_path;
    m.has_save_path = empty_text(d.save_path) ? 0 : 1;
    m.save_path = d.save_path;
    m.solar_offered = flag(d.solar_flag);
    m.resume_mode = flag(d.resume_mode);
    m.open_launcher_hotkey_offered = flag(d.open_launcher_hotkey_flag);
    m.integer_scale_offered = flag(d.integer_scale_flag);
    m.hdpack_offered = flag(d.hdpack_flag);
    m.password_text_file = d.password_text_file;
    m.password_file = d.password_file;
    m.password_label = d.password_label != nullptr ? d.password_label : "Password";
    m.password_file_size = d.password_file_size;
    m.password_offset = d.password_offset;
    m.zapper_offered = flag(d.zapper_flag);
    m.bindings_hidden = flag(d.bindings_hidden_flag);
    m.disc_inspect_cb = d.disc_inspect_cb;
    m.sbi_cb = d.sbi_cb;
    m.memcard_inspect_cb = d.memcard_inspect_cb;
    m.bios_verify_cb = d.bios_verify_cb;
    m.save_kind_cb = d.save_kind_cb;
    m.persist_rom_cb = d.persist_rom_cb;
    m.persist_discs_cb = d.persist_discs_cb;
    m.persist_skip_cb = d.persist_skip_cb;
    m.user_data = d.user_data;

    // Without setup_flag these fields keep the zeros from launcher_model_init. toolchain_offered
    // is then 0 as well, which makes init_toolchain_step return at once.
    if (d.setup_flag) {
        m.prepare_cb = d.prepare_cb;
        m.generate_label = d.generate_label;
        m.generate_step_text = d.generate_step_text;
        m.generate_from_disc = flag(d.generate_from_disc);
        m.generate_step_title = d.generate_step_title;
        m.prepare_text = d.prepare_text;
        m.prepare_done_text = d.prepare_done_text;
        m.prepare_progress_cb = d.prepare_progress_cb;
        m.rebuild_cb = d.rebuild_cb;
        m.build_after_prepare = flag(d.build_after_prepare);
        m.restart_after_build = flag(d.restart_after_build);
        m.rebuild_text = d.rebuild_text;
        m.rebuild_done_text = d.rebuild_done_text;
        m.setup_auto_finish = flag(d.generation_required);
        m.toolchain_offered = flag(d.toolchain_flag);
        m.toolchain_check_cb = d.toolchain_check_cb;
        m.toolchain_ensure_cb = d.toolchain_ensure_cb;
    }
    // The FMV passes are offered without a build set-up too.
    m.pgo_cb = d.pgo_cb;
    m.pgo_text = d.pgo_text;
    m.pgo_done_text = d.pgo_done_text;
    m.fmv_timing_cb = d.fmv_timing_cb;
    m.fmv_timing_text = d.fmv_timing_text;
    m.fmv_timing_done_text = d.fmv_timing_done_text;
    m.toolchain_aux_cb = d.toolchain_aux_cb;
    m.setup_offered = flag(d.setup_flag);

    m.boxart_path = empty_text(d.boxart_path) ? "assets/img/boxart.tga" : d.boxart_path;
    m.pak_port_count = clamp_int(d.pak_ports, 0, LAUNCHER_PAK_PORTS);
    m.tpak_inspect_cb = d.tpak_inspect_cb;
    m.audio_device_names = d.audio_device_names;
    m.audio_device_count = d.audio_device_count;
    m.renderer_labels = d.renderer_labels;
    m.renderer_count = d.renderer_count;
    m.renderer_ids = d.renderer_ids;
    m.renderer_note = d.renderer_note;
    m.mouse_offered = flag(d.mouse_flag);
    m.mouse_source_offered = flag(d.mouse_source_flag);
    m.gyro_offered = flag(d.gyro_flag);
    m.sharp_filter_offered = flag(d.sharp_filter_flag);
    m.affine_filter_offered = flag(d.affine_filter_flag);
    m.frame_blend_offered = flag(d.frame_blend_flag);
    m.run_ahead_offered = flag(d.run_ahead_flag);
    m.shader_offered = flag(d.shader_flag);
    m.netplay_callbacks = d.netplay_callbacks;
    // The flag alone is not enough: netplay counts as offered only with a callback table.
    // autostart_netplay relies on this and uses the table without a null check of its own.
    m.netplay_offered = (d.netplay_flag && d.netplay_callbacks != nullptr) ? 1 : 0;
    if (m.netplay_offered) {
        m.netplay_modes = d.netplay_modes;
        // If netplay is not offered the count stays 0, and repair_settings then resets any saved
        // mode to 0.
        m.netplay_mode_count = clamp_int(d.netplay_mode_count, 0, 16);
    }
    m.rom_patch_offered = flag(d.rom_patch_flag);
    m.rom_patch_note = d.rom_patch_note;
    m.patch_cache_dir = d.patch_cache_dir;
    m.patched_expected_sha1 = d.patched_expected_sha1;
    m.aspect_names = d.aspect_names;
    m.aspect_count = d.aspect_count;
    m.aspect_experimental = flag(d.aspect_experimental);
    m.aspect_label = d.aspect_label != nullptr ? d.aspect_label : "Aspect ratio";
    m.aspect_tooltip = d.aspect_tooltip;
    m.adaptive_view_offered = flag(d.adaptive_view_flag);
    m.display_layout_names = d.display_layout_names;
    m.display_layout_count = d.display_layout_count;
    m.assist_offered = flag(d.assist_flag);
    m.assist_help_text = d.assist_help_text;
    m.virtual_stylus_offered = flag(d.virtual_stylus_flag);
    m.assist_controls_offered = flag(d.assist_controls_flag);
    m.assist_binding_names = d.assist_binding_names;
    m.assist_binding_count = clamp_int(d.assist_binding_count, 0, LAUNCHER_ASSIST_BINDINGS);
    m.credits_text = d.credits_text;
    // The minimum is settled first because the maximum is measured against it. A minimum of 0 with
    // a maximum of 0 gives 2 and 2; a minimum of 3 with a maximum of 2 gives 3 and 3. The maximum
    // is thus never below the minimum, which the clamp in repair_settings needs.
    m.fast_forward_min = d.fast_forward_min < 1 ? 2 : d.fast_forward_min;
    m.fast_forward_max = d.fast_forward_max < m.fast_forward_min ? m.fast_forward_min : d.fast_forward_max;
    // 0 means the title gave no number and becomes 2; other values are held to
    // 1..LAUNCHER_MAX_PLAYERS. choose_profile may lower the result further to the console's limit.
    m.player_count = d.player_count == 0 ? 2 : clamp_int(d.player_count, 1, LAUNCHER_MAX_PLAYERS);
    m.rom_expected_crc32 = d.rom_expected_crc32;
    m.rom_crc32_check = flag(d.rom_crc32_check);
    m.rom_expected_sha256 = d.rom_expected_sha256;
    // A missing hash list forces its count to 0, so code that loops up to the count never follows
    // the null pointer.
    m.rom_expected_sha256_count = d.rom_expected_sha256 != nullptr ? d.rom_expected_sha256_count : 0;
    m.rom_expected_sha1 = d.rom_expected_sha1;
    m.rom_expected_sha1_count = d.rom_expected_sha1 != nullptr ? d.rom_expected_sha1_count : 0;
    // An empty code is stored as null, so a null test is enough to tell that there is none.
    m.rom_game_code = empty_text(d.rom_game_code) ? nullptr : d.rom_game_code;
    m.rom_exact_size = d.rom_exact_size;
    m.pad_modes_offered = flag(d.pad_modes_flag);
    m.analog_pads_offered = flag(d.analog_pads_flag);
    m.default_pad_mode = clamp_int(d.default_pad_mode, 0, 2);
    m.controller_panel_offered = flag(d.controller_panel_flag);
    m.aspect_bits = d.aspect_bits;
    m.window_size_offered = flag(d.window_size_flag);
    m.renderer_offered = flag(d.renderer_flag);
    m.supersampling_offered = flag(d.supersampling_flag);
    m.antialias_offered = flag(d.antialias_flag);
    m.texture_filter_offered = flag(d.texture_filter_flag);
    m.fmv_filter_offered = flag(d.fmv_filter_flag);
    m.screen_kind_offered = flag(d.screen_kind_flag);
    m.scanlines_offered = flag(d.scanlines_flag);
    m.frame_interp_offered = flag(d.frame_interp_flag);
    m.audio_panel_offered = flag(d.audio_panel_flag);
    m.rewind_offered = flag(d.rewind_flag);
    m.vsync_offered = flag(d.vsync_flag);
    m.skip_fmv_offered = flag(d.skip_fmv_flag);
    m.perspective_offered = flag(d.perspective_flag);
    m.bios_required = flag(d.bios_required_flag);
    m.deadzone_steps_offered = flag(d.deadzone_steps_flag);
    m.identity_offered = flag(d.identity_flag);
    m.identity_note = d.identity_note;
    m.media_noun = d.media_noun != nullptr ? d.media_noun : "ROM";
    m.language_names = d.language_names;
    m.language_count = d.language_count;

    // The disc list: the leading discs that name a default path.
    if (d.discs != nullptr && d.disc_count > 0 && !empty_text(d.discs[0].default_path)) {
        int count = 0;
        // Counting stops at the first disc without a default path, so later ones are left out even
        // if they have one: paths "a", "b", "", "d" give a count of 2. The test above guarantees
        // at least 1 here.
        while (count < d.disc_count && count < LAUNCHER_MAX_DISCS && !empty_text(d.discs[count].default_path))
            ++count;
        m.discs = d.discs;
        m.disc_count = count;
    }
}

// Settings out of range for what the title offers.
void repair_settings(LauncherModel& m) {
    LauncherSettings& s = m.settings;
    // With no modes listed the count is 0, so every saved value fails the test and becomes 0.
    if (s.netplay_mode < 0 || s.netplay_mode >= m.netplay_mode_count) s.netplay_mode = 0;
    // disc_number counts from 1 and disc_selected from 0. With two discs, a saved number of 3
    // gives 2 and is clamped to 1, the second disc; a title without a disc list gets -1.
    m.disc_selected = m.discs != nullptr ? clamp_int(s.disc_number - 1, 0, m.disc_count - 1) : -1;
    repair_rewind(s);
    // The patch can stay enabled only when the title offers patching and a path is stored. A title
    // that does not offer it also loses the saved path.
    if (!m.rom_patch_offered) {
        s.rom_patch_enabled = 0;
        clear_text(s.rom_patch_path);
    } else if (s.rom_patch_path[0] == '\0') {
        s.rom_patch_enabled = 0;
    }
    // These three texts start empty whatever the saved settings hold. They are cleared before
    // choose_initial_rom selects a ROM, so nothing left from an earlier run is taken for a result
    // of this one.
    clear_text(s.patch_source_rom);
    clear_text(s.patched_sha1);
    clear_text(s.patched_crc32);
    if (s.fast_forward_speed < 1) s.fast_forward_speed = m.fast_forward_min;
    s.fast_forward_speed = clamp_int(s.fast_forward_speed, m.fast_forward_min, m.fast_forward_max);
}

// The assist tools' default bindings.
void apply_assist_defaults(LauncherModel& m, const LauncherDescriptor* d) {
    LauncherSettings& s = m.settings;
    if (d != nullptr && d->assist_default_keys != nullptr && d->assist_default_pads != nullptr) {
        // Both lists are read to their full length, whatever assist_binding_count says, so each
        // must hold LAUNCHER_ASSIST_BINDINGS entries.
        for (int i = 0; i < LAUNCHER_ASSIST_BINDINGS; ++i) {
            m.assist_default_key[i] = d->assist_default_keys[i];
            m.assist_default_pad[i] = d->assist_default_pads[i];
        }
        for (int i = 0; i < m.assist_binding_count; ++i) {
            // 0 counts as unset. Key and pad are filled separately, so a binding with a saved key
            // and no pad button keeps the key and gains only the default button.
            if (s.assist_key[i] == 0) s.assist_key[i] = m.assist_default_key[i];
            if (s.assist_pad[i] == 0) s.assist_pad[i] = m.assist_default_pad[i];
        }
        return;
    }
    // With either list absent, the bindings as they were loaded serve as the defaults.
    for (int i = 0; i < LAUNCHER_ASSIST_BINDINGS; ++i) {
        m.assist_default_key[i] = s.assist_key[i];
        m.assist_default_pad[i] = s.assist_pad[i];
    }
}

// The netplay pages' start values.
void init_netplay(LauncherModel& m, const LauncherDescriptor* desc) {
    LauncherSettings& s = m.settings;
    std::memset(s.netplay_launch, 0, sizeof s.netplay_launch);
    const VantryLauncherCNetplayCallbacks* nc = m.netplay_callbacks;
    // The title is asked for a name only when none is saved. The answer goes into the settings, so
    // launcher_model_commit returns it with the rest. This has to come first, since the edit field
    // and the lobby name below are made from it.
    if (s.netplay_name[0] == '\0' && nc != nullptr && nc->default_player_name != nullptr)
        copy_text(s.netplay_name, nc->default_player_name(nc->user));
    copy_text(m.netplay_player_name, s.netplay_name);
    copy_text(m.netplay_name_edit, s.netplay_name);
    if (nc != nullptr && nc->greeting != nullptr) copy_text(m.netplay_greeting, nc->greeting(nc->user));
    std::snprintf(m.lobby_name, sizeof m.lobby_name, "%s's Lobby", s.netplay_name);
    copy_text(m.netplay_host_address, "Detecting...");
    copy_text(m.netplay_join_address, "127.0.0.1");
    copy_text(m.netplay_host_port, "7777");
    copy_text(m.netplay_join_port, "7777");
    m.lobby_selected = -1;
    m.netplay_delay_frames = 6;
    m.netplay_window_frames = 10;
    m.netplay_rollback = 1;
    // The start values above hold without a callback table too; everything below needs one.
    if (nc == nullptr) return;
    if (nc->lobby_url != nullptr) copy_text(m.np_lobby_url, nc->lobby_url(nc->user));
    // A title that starts the launcher while already in a lobby: the lobby
    // page follows it, with the room's match options. It counts as a LAN
    // lobby only with the endpoint the title names, which the page shows.
    if (nc->in_lobby != nullptr && nc->in_lobby(nc->user)) {
        const char* endpoint = desc != nullptr ? desc->netplay_lan_endpoint : nullptr;
        if (!empty_text(endpoint)) {
            m.np_lan_lobby = 1;
            copy_text(m.np_lan_endpoint, endpoint);
        }
        if (nc->option_flag != nullptr) m.netplay_rollback = nc->option_flag(nc->user) ? 1 : 0;
        if (nc->delay_frames != nullptr) {
            const int d = nc->delay_frames(nc->user);
            // A delay of 0 or 1, or a negative one, is replaced by 6, the same start value as
            // above; 2 and more are kept as reported.
            m.netplay_delay_frames = d <= 1 ? 6 : d;
        }
    }
}

// The console profile and its player limit.
void choose_profile(LauncherModel& m, const LauncherDescriptor* d) {
    struct Choice {
        const char* name;
        const SystemProfile* profile;
        int max_players;
    };
    static const Choice kChoices[] = {
        {"PLAYSTATION", &kSystemProfilePsx, 8},
        {"SUPER NINTENDO", &kSystemProfileSnes, 2},
        {"NINTENDO 64", &kSystemProfileN64, 4},
        {"SEGA GENESIS", &kSystemProfileGenesis, 4},
        {"GENESIS", &kSystemProfileGenesis, 4},
        {"GAME BOY ADVANCE", &kSystemProfileGba, 1},
        {"NINTENDO ENTERTAINMENT SYSTEM", &kSystemProfileNes, 4},
        {"NINTENDO", &kSystemProfileNes, 4},
        {"GAME BOY COLOR", &kSystemProfileGbc, 1},
        {"GAME BOY", &kSystemProfileGb, 1},
        {"NINTENDO DS", &kSystemProfileNds, 1},
        {"MASTER SYSTEM", &kSystemProfile_smsgg, 2},
        {"VIRTUAL BOY", &kSystemProfile_vb, 2},
    };
    const SystemProfile* profile = &kSystemProfileSnes;
    int max_players = 2;
    if (d != nullptr) {
        bool found = false;
        for (const Choice& c : kChoices) {
            // The whole name must match apart from case, so "NINTENDO" does not catch "NINTENDO
            // 64" and the order of the table does not matter.
            if (equal_ignoring_case(d->console_name, c.name)) {
                profile = c.profile;
                max_players = c.max_players;
                found = true;
                break;
            }
        }
        // An unknown console name with at least one of these five options falls back to the
        // PlayStation profile and its limit of 8 players.
        if (!found && (d->pad_modes_flag || d->window_size_flag || d->renderer_flag ||
                       d->bios_required_flag || d->supersampling_flag)) {
            profile = &kSystemProfilePsx;
            max_players = 8;
        }
    }
    m.profile = profile;
    // One-player profiles take exactly one; the others at most their limit.
    if (max_players == 1) {
        m.player_count = 1;
    } else {
        // The lower of the title's count and the console's limit wins: a Genesis title that asks
        // for 8 players gets 4, and one that asks for 2 keeps 2.
        const int n = m.player_count < max_players ? m.player_count : max_players;
        m.player_count = n > 0 ? n : 1;
    }
    // A lobby has at least two seats, even for a one-player console such as the Game Boy.
    m.lobby_seats = m.player_count > 2 ? m.player_count : 2;
}

// Each player's pad mode against what the profile lists.
void repair_pad_modes(LauncherModel& m) {
    if (!m.pad_modes_offered) return;
    LauncherSettings& s = m.settings;
    const SystemProfile& p = *m.profile;
    for (int i = 0; i < LAUNCHER_MAX_PLAYERS; ++i) {
        // Without analog pads there is no choice to keep, so the title's default mode overwrites
        // the saved one.
        if (!m.analog_pads_offered) {
            s.pad_mode[i] = m.default_pad_mode;
            continue;
        }
        if (p.pad_mode_count > 0 && p.pad_modes != nullptr) {
            bool listed = false;
            for (int k = 0; k < p.pad_mode_count; ++k) listed = listed || p.pad_modes[k].id == s.pad_mode[i];
            // A saved mode that the profile does not list becomes the first one listed.
            if (!listed) s.pad_mode[i] = p.pad_modes[0].id;
        } else {
            // Without a list, an unset mode becomes 1, and then source 1 forces mode 2 whatever
            // was saved. The second line has to follow the first to have the last word.
            if (s.pad_mode[i] == 0) s.pad_mode[i] = 1;
            if (s.player_source[i] == 1) s.pad_mode[i] = 2;
        }
    }
}

// The aspect and display layout the title offers.
void repair_aspect(LauncherModel& m) {
    LauncherSettings& s = m.settings;
    // A list of names takes precedence over aspect_bits, and the setting is then an index into
    // that list. With neither, the saved aspect is left as it is.
    if (m.aspect_names != nullptr && m.aspect_count > 0) {
        s.aspect = clamp_int(s.aspect, 0, m.aspect_count - 1);
    } else if (m.aspect_bits != 0) {
        if (s.aspect < 1) {
            s.aspect = 0;
        } else {
            // Bit n of aspect_bits stands for aspect n, and values above 2 are treated as 2. With
            // bits 0 and 1 set, a saved 2 is not offered and falls back to 1; with bits 0 and 2
            // set, a saved 1 falls back to 0. Aspect 0 is accepted without looking at its bit.
            const int a = s.aspect > 2 ? 2 : s.aspect;
            if (m.aspect_bits & (1 << a)) {
                s.aspect = a;
            } else {
                s.aspect = ((m.aspect_bits & (1 << 1)) && a != 1) ? 1 : 0;
            }
        }
    }
    s.display_layout = (m.display_layout_names != nullptr && m.display_layout_count > 0)
                           ? clamp_int(s.display_layout, 0, m.display_layout_count - 1)
                           : 0;
}

// Values of the options the title offers.
void repair_values(LauncherModel& m) {
    LauncherSettings& s = m.settings;
    static constexpr int kWidths[] = {960, 1280, 1600, 1920};
    static constexpr int kInterpRates[] = {0, 90, 120, 144, 165, 240};
    // A width outside the list goes to 960 instead of the nearest entry, so 1900 does not become
    // 1920.
    if (m.window_size_offered && !one_of(s.window_width, kWidths)) s.window_width = 960;
    if (m.supersampling_offered) s.supersampling = clamp_int(s.supersampling, 1, 4);
    if (m.screen_kind_offered) {
        // A profile that gives no count of screen kinds is treated as having 4, which allows 0..3.
        const int kinds = m.profile->screen_kind_count > 0 ? m.profile->screen_kind_count : 4;
        s.screen_kind = clamp_int(s.screen_kind, 0, kinds - 1);
    }
    if (m.texture_filter_offered) s.texture_filter = s.texture_filter ? 1 : 0;
    // Values outside 1..4 become 4, so an unset 0 ends up at the upper end and not at 1 as a clamp
    // would have it.
    if (m.fmv_filter_offered && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
    launcher_model_apply_renderer_settings(&m);
    if (m.frame_interp_offered && !one_of(s.interp_fps, kInterpRates)) s.interp_fps = 0;
    if (m.vsync_offered && (s.vsync < 1 || s.vsync > 3)) s.vsync = 1;
    if (m.language_names != nullptr && m.language_count > 0)
        s.language = clamp_int(s.language, 0, m.language_count - 1);
    if (m.deadzone_steps_offered) {
        // The integer division rounds down to a step of 5: 23 becomes 20, and 64 becomes 60 and is
        // then clamped to 50. The second entry takes the value of the first, so a separate saved
        // value there is replaced.
        const int d = clamp_int((s.deadzone[0] / 5) * 5, 0, 50);
        s.deadzone[0] = d;
        s.deadzone[1] = d;
    }
    if (m.mouse_offered) {
        // A sensitivity of 0 or less marks settings that never held mouse values, so the whole
        // group is filled in at once.
        if (s.mouse_sensitivity <= 0.0f) {
            // A fresh record: player 1 plays with keyboard and mouse.
            s.player_source[0] = 1;
            s.mouse_enabled = 1;
            s.mouse_sensitivity = 0.06f;
            s.mouse_invert_y = 1;
            s.mouse_invert_x = 0;
            s.mouse_bind[0] = 0;
            s.mouse_bind[1] = 2;
            s.mouse_bind[2] = -1;
        } else {
            // The lower bound of 0.01 also keeps a stored sensitivity above 0, so it is not
            // mistaken for a fresh record at the next start.
            s.mouse_sensitivity = clamp_float(s.mouse_sensitivity, 0.01f, 0.5f);
        }
    }
    if (m.gyro_offered)
        s.gyro_sensitivity = s.gyro_sensitivity <= 0.0f ? 1.0f : clamp_float(s.gyro_sensitivity, 0.25f, 4.0f);
    // 0 means unset and becomes 8, while other values are clamped: 20 gives 16 and -3 gives 1.
    if (m.profile->ws_cells_offered) s.ws_cells = s.ws_cells == 0 ? 8 : clamp_int(s.ws_cells, 1, 16);
}

// The ROM shown first.
void choose_initial_rom(LauncherModel& m, const char* initial_path) {
    const char* sidecar = empty_text(m.rom_sidecar_name) ? "rom.cfg" : m.rom_sidecar_name;
    char remembered[512] = {};
    const char* path = initial_path;
    // A readable path from the caller wins. Otherwise the remembered names are tried in order: the
    // title's own sidecar, then rom.cfg, then disc.cfg. The strcmp tests keep the title's sidecar
    // from being tried twice. If none answers, the caller's path goes on as it is.
    if (!lm_file_readable(initial_path)) {
        if (lm_try_cached_rom_name(sidecar, remembered) ||
            (std::strcmp(sidecar, "rom.cfg") != 0 && lm_try_cached_rom_name("rom.cfg", remembered)) ||
            (std::strcmp(sidecar, "disc.cfg") != 0 && lm_try_cached_rom_name("disc.cfg", remembered)))
            path = remembered;
    }
    char chosen[512];
    copy_text(chosen, path);
    launcher_model_set_rom(&m, chosen);
    // The reload comes after the ROM is set, so it works with the model's final ROM choice.
    launcher_model_password_reload(&m);
}

// Every page and dialog at its start.
void reset_page_state(LauncherModel& m) {
    m.view = LAUNCHER_VIEW_DASHBOARD;
    m.action = LAUNCHER_ACTION_NONE;
    m.skip_confirm_open = 0;
    m.pgo_confirm_open = 0;
    m.fmv_timing_confirm_open = 0;
    m.bios_confirm_open = 0;
    m.bios_play_prompt_open = 0;
    m.restore_confirm_open = 0;
    m.setup_open = 0;
    m.setup_step = 1;
    m.toolchain_ready = 1;
    clear_text(m.bios_staged_path);
    clear_text(m.bios_previous_path);
    m.bios_pending_switch = 0;
    m.bios_from_setup = 0;
    m.job_anim = 0.0f;
    m.job_progress = -1.0f;
    clear_text(m.job_title);
    clear_text(m.job_status);
    // setup_error keeps what the initial ROM's choice said (why the title's
    // rule refuses it); the record starts zeroed.
}

// Netplay opened at start: on the lobby list, which takes this first visit
// as listed already; an autostart also takes the signed-in player's room
// settings.
void autostart_netplay(LauncherModel& m, const LauncherDescriptor& d) {
    // netplay_offered also guarantees a callback table, which is why it is used below without a
    // null check. This has to follow reset_page_state, which puts the view back on the dashboard.
    if (!m.netplay_offered || !(d.netplay_autostart || d.netplay_open_page)) return;
    m.online_mode = 1;
    m.view = LAUNCHER_VIEW_NETPLAY;
    // netplay_open_page alone only opens the page; the room settings below need netplay_autostart
    // and a signed-in player.
    if (!d.netplay_autostart) return;
    const VantryLauncherCNetplayCallbacks* nc = m.netplay_callbacks;
    if (nc->signed_in == nullptr || !nc->signed_in(nc->user)) return;
    if (d.netplay_default_name != nullptr) copy_text(m.lobby_name, d.netplay_default_name);
    if (nc->lobby_seat_count != nullptr) {
        const int seats = nc->lobby_seat_count(nc->user);
        // A reported count below 2 cannot describe a lobby and becomes 6. Without the callback,
        // the seats from choose_profile stay.
        m.lobby_seats = seats < 2 ? 6 : seats;
    }
    if (nc->ready != nullptr) m.netplay_ready = nc->ready(nc->user) ? 1 : 0;
}

// Whether the setup dialog starts at the toolchain step.
void init_toolchain_step(LauncherModel& m, const LauncherDescriptor* d) {
    if (!m.toolchain_offered) {
        m.setup_step = 1;
        m.toolchain_ready = 1;
        return;
    }
    // A missing check callback counts the same as a failed check: the toolchain is not ready.
    if (m.toolchain_check_cb == nullptr || !m.toolchain_check_cb(nullptr)) {
        m.toolchain_ready = 0;
        m.toolchain_update_available = 0;
        clear_text(m.toolchain_installed_version);
        clear_text(m.toolchain_latest_version);
        if (d != nullptr && d->status_text_cb != nullptr) {
            const char* status = d->status_text_cb();
            if (!empty_text(status)) copy_text(m.job_status, status);
        }
        m.setup_step = m.setup_open ? 0 : 1;
        return;
    }
    m.toolchain_ready = 1;
    if (m.toolchain_aux_cb != nullptr) {
        char installed[64] = {};
        char latest[64] = {};
        if (m.toolchain_aux_cb(installed, sizeof installed, latest, sizeof latest))
            m.toolchain_update_available = 1;
        // The last byte is set to zero after the call, so copy_text finds an end even if the
        // callback filled all 64 bytes.
        installed[63] = '\0';
        latest[63] = '\0';
        copy_text(m.toolchain_installed_version, installed);
        copy_text(m.toolchain_latest_version, latest);
    }
    m.setup_step = (m.setup_open && m.toolchain_update_available) ? 0 : 1;
}

// Labels of the binding rows until the bindings are loaded.
void init_labels(LauncherModel& m) {
    static constexpr const char* kDefaultKeys[12] = {"Up", "Down", "Left", "Right", "X",     "Z",
                                                     "S",  "A",    "D",    "C",     "Enter", "RShift"};
    // The profile's button count is held to LAUNCHER_MAX_BUTTONS, the bound for the rows written
    // below.
    int rows = m.profile != nullptr ? m.profile->button_count : 12;
    rows = clamp_int(rows, 0, LAUNCHER_MAX_BUTTONS);
    for (int row = 0; row < rows; ++row) {
        // Only the first key column has preset names, and only for twelve rows: row 8 shows "D",
        // while row 12 shows "(unbound)".
        copy_text(m.key_label[0][row], row < 12 ? kDefaultKeys[row] : "(unbound)");
        copy_text(m.key_label[1][row], "(unbound)");
        copy_text(m.pad_label[0][row], "(unbound)");
        copy_text(m.pad_label[1][row], "(unbound)");
    }
    for (auto& label : m.hotkey_label) clear_text(label);
}

}  // namespace
}  // namespace halvex::launcher

using namespace halvex::launcher;

extern "C" {

void launcher_model_init(LauncherModel* model, const LauncherSettings* settings,
                         const LauncherDescriptor* desc, const char* initial_path) {
    if (model == nullptr) return;
    LauncherModel& m = *model;
    // Fields not set below rely on starting at zero. `settings` and `desc` must not point into the
    // model, because they are read only after this wipe.
    std::memset(model, 0, sizeof *model);

    if (desc != nullptr) {
        copy_descriptor(m, *desc);
    } else {
        // Repeats the fallbacks copy_descriptor uses for absent values, so the pages find the same
        // texts and limits without a descriptor.
        m.player_count = 2;
        m.title = "Unknown Game";
        m.subtitle = "";
        m.media_noun = "ROM";
        m.boxart_path = "assets/img/boxart.tga";
        m.password_label = "Password";
        m.aspect_label = "Aspect ratio";
        m.fast_forward_min = 2;
        m.fast_forward_max = 2;
    }
    // Null settings leave the zeroed record, which the repairs then turn into usable values, such
    // as a rewind depth of 50 and an interval of 15.
    if (settings != nullptr) m.settings = *settings;

    repair_settings(m);
    apply_assist_defaults(m, desc);

    LauncherSettings& s = m.settings;
    if (m.sharp_filter_offered) {
        s.linear_filter = s.linear_filter ? 1 : 0;
        // The two filters exclude each other, and the linear one wins when both are saved as on.
        if (s.linear_filter) s.sharp_filter = 0;
    }
    if (m.frame_blend_offered) s.frame_blend = s.frame_blend ? 1 : 0;
    if (m.run_ahead_offered) s.run_ahead = clamp_int(s.run_ahead, 0, 4);

    init_netplay(m, desc);

    if (desc != nullptr && desc->default_settings != nullptr) {
        // The defaults are copied by value and only here are they marked as available; the restore
        // functions below do nothing without that mark.
        m.default_settings = *desc->default_settings;
        m.defaults_offered = 1;
    }

    s.adaptive_view = m.adaptive_view_offered ? (s.adaptive_view ? 1 : 0) : 0;
    for (int slot = 0; slot < LAUNCHER_MEMCARD_SLOTS; ++slot)
        s.memcard_enabled[slot] = s.memcard_enabled[slot] >= 0 ? 1 : 0;

    // The profile comes first because the pad mode and value repairs read it, and both would
    // follow a null pointer otherwise.
    choose_profile(m, desc);
    repair_pad_modes(m);
    for (int port = 0; port < launcher_model_pak_ports(model); ++port) lm_inspect_tpak(model, port);
    repair_aspect(m);
    repair_values(m);

    choose_initial_rom(m, initial_path);
    if (m.memcard_inspect_cb != nullptr)
        for (int slot = 0; slot < LAUNCHER_MEMCARD_SLOTS; ++slot) lm_inspect_memcard(model, slot);

    reset_page_state(m);
    // copy_descriptor takes over toolchain_aux_cb even without setup_flag, so a title without a
    // toolchain has the whole group cleared here, before init_toolchain_step could use it.
    if (!(desc != nullptr && desc->toolchain_flag)) {
        m.toolchain_offered = 0;
        m.toolchain_check_cb = nullptr;
        m.toolchain_ensure_cb = nullptr;
        m.toolchain_aux_cb = nullptr;
    }
    // The BIOS status must be current before the setup decision below, which reads bios_valid and
    // bios_needs_rebuild.
    launcher_model_refresh_bios_status(model);
    if (desc != nullptr) autostart_netplay(m, *desc);

    if (m.setup_offered) {
        const bool size_unknown = std::strcmp(m.rom_size_text, "--") == 0 || m.rom_size_text[0] == '\0';
        // A required BIOS that is not valid does not count as missing when it only needs a
        // rebuild, so that alone does not open the dialog.
        const bool bios_missing = m.bios_required && !m.bios_valid && !m.bios_needs_rebuild;
        // One reason is enough: no ROM loaded, a size shown as "--" or empty, a missing BIOS, or
        // the title's setup_force_flag.
        m.setup_open =
            (!m.rom_loaded || size_unknown || bios_missing || (desc != nullptr && desc->setup_force_flag))
                ? 1
                : 0;
    }
    init_toolchain_step(m, desc);
    init_labels(m);
}

void launcher_model_commit(LauncherModel* model, LauncherSettings* out) {
    if (model == nullptr) return;
    // `out` may be null, in which case only the ROM choice is persisted. The settings are copied
    // before that call.
    if (out != nullptr) *out = model->settings;
    lm_persist_cart_rom(model);
}

void launcher_model_set_view(LauncherModel* model, unsigned view) {
    // The parameter is unsigned, so a negative number passed in becomes a very large one and is
    // refused by the same upper bound.
    if (model == nullptr || view > LAUNCHER_VIEW_SIGN_IN_WAIT) return;
    // Leaving the netplay view ends online mode. The test needs the old view, so it has to stand
    // before the assignment.
    if (model->view == LAUNCHER_VIEW_NETPLAY && view != LAUNCHER_VIEW_NETPLAY) model->online_mode = 0;
    model->view = static_cast<int32_t>(view);
}

void launcher_model_open_config(LauncherModel* model, int player) {
    if (model == nullptr) return;
    model->view = LAUNCHER_VIEW_CONTROLLER;
    // Players count from 0 here, and a number out of range opens the nearest valid player instead
    // of being refused.
    model->config_player = clamp_int(player, 0, LAUNCHER_MAX_PLAYERS - 1);
}

int launcher_model_can_restore_defaults(LauncherModel* model) {
    return model == nullptr ? 0 : model->defaults_offered;
}

void launcher_model_request_restore_defaults(LauncherModel* model) {
    if (model != nullptr && model->defaults_offered) model->restore_confirm_open = 1;
}

void launcher_model_cancel_restore_defaults(LauncherModel* model) {
    if (model != nullptr) model->restore_confirm_open = 0;
}

// Replaces all live settings at once, and the player's own values are gone unless the caller kept
// a copy. The stored defaults remain, so this can be repeated.
void launcher_model_restore_defaults(LauncherModel* model) {
    if (model == nullptr || !model->defaults_offered) return;
    model->settings = model->default_settings;
    // The title's defaults were stored at init without any repair, so the rewind values and
    // run-ahead are brought into range here.
    repair_rewind(model->settings);
    model->settings.run_ahead = clamp_int(model->settings.run_ahead, 0, 4);
    model->restore_confirm_open = 0;
}

}  // extern "C"
