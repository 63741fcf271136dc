/*
 * Turns the launcher's outcome into command-line arguments for the game. game_launcher_preboot
 * installs the hooks the window relies on and then hands over to halvex_launcher_preboot, which
 * filters the arguments, loads the saved settings and decides whether a window is needed. If so,
 * it copies the settings into a LauncherSettings record and describes the title in a
 * LauncherDescriptor. The window edits the settings record in place, and after a launch
 * take_settings carries it back into the configuration before files and arguments are written. The
 * strings behind the descriptor's pointers are locals of that one function, so they have to live
 * until the window returns.
 */
#include "session/launcher_preboot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/entry/gba_profile.h"
#include "launcher/entry/run_window.h"
#include "launcher/model/gba_bios_verify.h"
#include "launcher/model/sidecars.h"
#include "launcher/seam/seam_config.h"
#include "launcher/seam/seam_solar.h"
#include "launcher/seam/toml_path.h"
#include "launcher_ui/backend_run.h"
#include "launcher_ui/setup/setup_windows.h"
#include "platform/env_catalogue.h"
#include "platform/regular_file.h"
#include "session/launcher_bios_loader.h"
#include "session/launcher_save_kind.h"
#include "session/launcher_setting_args.h"
#include "session/sidecar.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

// Null stands for the real launcher window; the choice between the two is made at the moment of
// the call.
LauncherWindowFn s_window = nullptr;

// The assist actions the launcher offers (0 rewind, 1 fast-forward) and their
// default keyboard and gamepad codes; the launcher reads eight codes.
const char* const kAssistBindings[] = {"Rewind", "Fast-forward"};
// Entries past the first two are zero, since the initializer is shorter than the array;
// assist_binding_count tells the launcher how many are in use.
const std::int32_t kAssistDefaultKeys[LAUNCHER_ASSIST_BINDINGS] = {30, 31};
const std::int32_t kAssistDefaultPads[LAUNCHER_ASSIST_BINDINGS] = {109, 111};
constexpr const char* kAssistHelpText =
    "Rewind returns to a recent point kept in memory. Fast-forward runs without the normal frame limiter. "
    "Keyboard and controller controls can be changed below.";

// Null and empty text both count as "not given", so an option left blank falls back to its
// default.
bool is_set(const char* s) {
    return s != nullptr && s[0] != '\0';
}

// Absolute on the platform the configuration comes from; on POSIX a path
// with a root directory.
bool is_absolute_path(const fs::path& p) {
    // This is wider than fs::path::is_absolute on Windows, where "\games\a.gba" has a root
    // directory but no drive. Such a path is taken as written instead of being joined to a folder.
    return p.has_root_directory();
}

// The error_code form of fs::status does not throw on a failed lookup; it reports the failure as
// file_type::none, which counts as missing here. Anything else that exists passes, a folder
// included.
bool entry_exists(const fs::path& p) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    return st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

// An override replaces the default name, and whichever is chosen is joined to `base` unless it is
// rooted: "config.ini" with base "/g" gives "/g/config.ini".
std::string launcher_file_path(const char* override_path, const char* name, const std::string& base) {
    const std::string chosen = is_set(override_path) ? override_path : name;
    if (is_absolute_path(chosen)) return chosen;
    return (fs::path(base) / chosen).string();
}

// A relative path counts from the folder of the configuration file, not from the working
// directory: "../roms/a.gba" in "/g/cfg/x.toml" becomes "/g/roms/a.gba". The normalization works
// on the text alone, so the target need not exist.
std::string resolve_toml_path(const std::string& text, const fs::path& toml) {
    if (text.empty()) return {};
    fs::path p(text);
    if (!is_absolute_path(p)) p = toml.parent_path() / p;
    return p.lexically_normal().string();
}

// The first line of a sidecar without trailing tabs, line ends and spaces.
std::string sidecar_line(const std::string& path) {
    // Only a regular file is read: a named pipe would wait for a writer.
    std::string text;
    // A failed read gives an empty line, which the caller treats as "nothing remembered" and
    // answers with the per-game configuration.
    if (!platform::read_regular_file(path, &text, nullptr, 64 * 1024)) return {};
    // Without a line end find returns npos, and substr then takes the whole text. The trimming
    // below also strips trailing NUL characters, because strchr finds the terminator of its own
    // list.
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && std::strchr("\t\n\r ", line.back()) != nullptr) line.pop_back();
    return line;
}

// N is deduced from the destination array, so the bound cannot disagree with the field. Longer
// text is cut to N - 1 characters and the result is terminated.
template <std::size_t N>
void copy_text(char (&dst)[N], const std::string& src) {
    std::snprintf(dst, N, "%s", src.c_str());
}

// The title's launcher defaults in place of the "-1" and out-of-range markers.
void apply_title_defaults(halvex_seam::SeamConfig& c, const RunOptions& o) {
    // Has to run before fill_settings and before the setting options are built: both test these
    // fields with `!= 0`, so a leftover -1 would read as "on".
    if (c.sharp_filter < 0) c.sharp_filter = o.sharp_filter_default;
    if (c.affine_filter < 0) c.affine_filter = o.affine_filter_default;
    if (c.assist_tools < 0) c.assist_tools = o.assist_tools_default;
    // A stored value outside 2 to 10 is replaced by the title's default, not moved to the nearest
    // bound. A stored 0 with a default of 4 gives 4; with a default of 20 it gives 10.
    if (c.assist_fast_forward_multiplier < 2 || c.assist_fast_forward_multiplier > 10)
        c.assist_fast_forward_multiplier = std::clamp<int>(o.fast_forward_default, 2, 10);
}

// Copies the configuration into the record the window edits. take_settings is the way back, so a
// new setting needs a line in both, or the player's change is lost on launch.
void fill_settings(LauncherSettings& s, const halvex_seam::SeamConfig& c, const halvex_seam::SeamSolar& solar,
                   const std::string& bios_path, const RunOptions& o) {
    s.output_method = 2;
    s.window_scale = c.scale;
    s.fullscreen = c.fullscreen;
    s.linear_filter = c.linear_filter;
    s.widescreen = c.widescreen;
    s.volume = c.volume;
    s.skip_launcher = c.skip_launcher;
    s.aspect = c.aspect_index;
    s.adaptive_view = c.adaptive_view;
    s.gyro_sensitivity = c.gyro_sensitivity;
    s.screen_kind = c.screen;
    s.assist_enabled = c.assist_tools;
    s.fast_forward_speed = c.assist_fast_forward_multiplier;
    s.sharp_filter = c.sharp_filter != 0 ? 1 : 0;
    s.affine_filter = c.affine_filter != 0 ? 1 : 0;
    s.assist_key[0] = c.assist_rewind_key;
    s.assist_key[1] = c.assist_fast_key;
    s.assist_pad[0] = c.assist_rewind_pad;
    s.assist_pad[1] = c.assist_fast_pad;
    s.rom_patch_enabled = c.rom_patch_enabled;
    copy_text(s.rom_patch_path, c.rom_patch_path);
    // The sound switch is a constant here and take_settings does not read it back, so a change to
    // it is not kept in the configuration.
    s.audio_enabled = 1;
    s.audio_freq = c.sample_rate;
    s.player_source[0] = 1;
    copy_text(s.bios_path, bios_path);
    // For a title without the sensor these fields keep the zeros of the caller's value-initialized
    // record.
    if (o.solar_sensor) {
        copy_text(s.solar_zip, solar.zip);
        copy_text(s.solar_country, solar.country);
        s.solar_source = solar.source;
        s.solar_manual_step = solar.manual_step;
        s.solar_full_sun = solar.full_sun;
    }
}

// What the launcher may have changed, back into the [Launcher] record.
void take_settings(halvex_seam::SeamConfig& c, const LauncherSettings& s, const RunOptions& o) {
    // A scale of zero or less leaves the configured one in place.
    if (s.window_scale > 0) c.scale = s.window_scale;
    // An unknown mode falls back to 0 instead of being clamped, because these numbers are choices
    // and not amounts: 7 becomes 0, not 2.
    c.fullscreen = (s.fullscreen >= 0 && s.fullscreen <= 2) ? s.fullscreen : 0;
    c.screen = (s.screen_kind >= 0 && s.screen_kind <= 4) ? s.screen_kind : 0;
    c.linear_filter = s.linear_filter != 0 ? 1 : 0;
    c.sharp_filter = s.sharp_filter != 0 ? 1 : 0;
    c.affine_filter = s.affine_filter != 0 ? 1 : 0;
    c.skip_launcher = s.skip_launcher != 0 ? 1 : 0;
    c.widescreen = s.widescreen != 0 ? 1 : 0;
    c.adaptive_view = s.adaptive_view != 0 ? 1 : 0;
    c.rom_patch_enabled = s.rom_patch_enabled != 0 ? 1 : 0;
    c.assist_tools = s.assist_enabled != 0 ? 1 : 0;
    c.volume = s.volume;
    // A rate outside the limits returns to the default and is not pulled to the nearest limit.
    c.sample_rate =
        (s.audio_freq >= halvex_seam::kSampleRateMin && s.audio_freq <= halvex_seam::kSampleRateMax)
            ? s.audio_freq
            : halvex_seam::kSampleRateDefault;
    // The index is valid only within this title's aspect list. With no list it is stored as 0.
    c.aspect_index = (o.aspect_count > 0 && s.aspect >= 0 && s.aspect < o.aspect_count) ? s.aspect : 0;
    // Both comparisons inside clamp are false for a NaN, which therefore passes through. The
    // negated test below catches it, where a plain `< 0.25f` would not.
    c.gyro_sensitivity = std::clamp(s.gyro_sensitivity, 0.25f, 4.0f);
    if (!(c.gyro_sensitivity >= 0.25f)) c.gyro_sensitivity = 0.25f;  // not a number
    c.assist_fast_forward_multiplier = std::clamp(s.fast_forward_speed, 2, 10);
    c.assist_rewind_key = s.assist_key[0];
    c.assist_fast_key = s.assist_key[1];
    c.assist_rewind_pad = s.assist_pad[0];
    c.assist_fast_pad = s.assist_pad[1];
    // strnlen keeps the copy inside the field even when the text fills it without a terminator;
    // the other text fields are read back the same way.
    c.rom_patch_path = std::string(s.rom_patch_path, strnlen(s.rom_patch_path, sizeof s.rom_patch_path));
}

bool text_set(const char* field, std::size_t size) {
    return size > 0 && field[0] != '\0';
}

// The skip-on-boot choice goes into [Launcher] the moment it is made: a
// confirmed "Skip on Boot" holds even when the player then closes the
// launcher instead of playing. `user` is the "config.ini" path.
int persist_skip_launcher(void* user, int skip_launcher) {
    // The pointer refers to config_path in halvex_launcher_preboot, which stays alive for the
    // whole window call.
    const std::string& config_path = *static_cast<const std::string*>(user);
    halvex_seam::SeamConfig config;
    // The file is read again so that only this one field changes. Other edits made in the window
    // are still pending and must not reach the file unless the player launches.
    halvex_seam::seam_config_load(config_path, &config);
    config.skip_launcher = skip_launcher != 0 ? 1 : 0;
    halvex_seam::seam_config_save(config_path, config);
    return 1;
}

}  // namespace

void set_launcher_window(LauncherWindowFn window) {
    s_window = window;
}

std::string launcher_base_folder(const std::vector<std::string>& args, const std::string& program_folder) {
    if (!program_folder.empty()) return program_folder;
    // "bin/game" gives "bin", while a bare "game" has no parent and gives ".".
    const fs::path parent = args.empty() ? fs::path() : fs::path(args[0]).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace halvex

int halvex_launcher_preboot(std::vector<std::string>& args, const halvex::RunOptions& options,
                            const std::string& program_folder) {
    using namespace halvex;
    namespace fs = std::filesystem;

    // 1. The launcher's own options leave the list; tool options are noted.
    bool forced = false;
    // Set by the option or by the environment. `forced` outweighs it as well as the saved skip
    // setting, but not `tool_run`.
    bool refused = false;
    bool tool_run = false;
    if (!args.empty()) {
        std::vector<std::string> kept;
        kept.reserve(args.size());
        // Element 0 is the program name, not an option, so it is kept unexamined and the scan
        // starts at 1.
        kept.push_back(args[0]);
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--launcher") {
                forced = true;
                continue;
            }
            if (a == "--no-launcher") {
                refused = true;
                continue;
            }
            static const char* const kToolOptions[] = {
                "--tcp",       "--steps",      "--frames", "--dump-bmp", "--dump-png",
                "--no-window", "--load-state", "--rom",    "--help",     "-h"};
            // A tool option is only noted and stays in the list, since the game still has to act
            // on it.
            for (const char* t : kToolOptions) tool_run = tool_run || a == t;
            kept.push_back(a);
        }
        // Done before the first return, so the launcher's two options are gone whichever way the
        // function leaves.
        args = std::move(kept);
    }
    // What the player typed for this start, which the saved settings do not override.
    const std::size_t given_end = args.size();
    // 2-3. The environment, then the decision.
    if (platform::env_on(platform::Env::kNoLauncher)) refused = true;
    // Tested ahead of `forced`: "--launcher --frames 10" still opens no window.
    if (tool_run) return 0;
    if (refused && !forced) return 0;

    // 4-5. The base folder and the settings files.
    const std::string base = launcher_base_folder(args, program_folder);
    const std::string config_path = launcher_file_path(options.config_ini_path, "config.ini", base);
    const std::string keybinds_path = launcher_file_path(options.keybinds_ini_path, "keybinds.ini", base);

    // 6-7. [Launcher] with the title's defaults, and [Solar].
    halvex_seam::SeamConfig config;
    halvex_seam::seam_config_load(config_path, &config);
    apply_title_defaults(config, options);
    halvex_seam::SeamSolar solar;
    if (options.solar_sensor) halvex_seam::seam_solar_load(config_path, &solar);

    // 8. Skipped on boot by the saved setting.
    if (config.skip_launcher != 0 && !forced &&
        !(options.patches_and_mods && config.rom_patch_enabled != 0)) {
        // A title with a saved ROM patch switched on does not come here, because the digest of the
        // patched ROM is delivered only by a window run. `given_end` equals args.size() on this
        // path, as nothing has been appended yet.
        append_launcher_setting_args(args, given_end, config, options);
        return 0;
    }

    // 9-10. The last chosen files, else the per-game configuration's.
    const std::string rom_cfg = launcher_file_path(options.rom_cfg_path, "rom.cfg", base);
    const std::string bios_cfg = launcher_file_path(options.bios_cfg_path, "bios.cfg", base);
    std::string rom_path = resolve_sidecar_path(sidecar_line(rom_cfg), rom_cfg);
    std::string bios_path = resolve_sidecar_path(sidecar_line(bios_cfg), bios_cfg);
    // The per-game configuration fills only the path that is still empty, so a remembered ROM
    // survives when just the BIOS is unknown.
    if ((rom_path.empty() || bios_path.empty()) && is_set(options.config_file_name)) {
        const std::string name = options.config_file_name;
        // For base "/g/bin" and name "x.toml" the order is "x.toml" in the working directory,
        // "/g/bin/x.toml", then "/g/x.toml".
        const fs::path candidates[] = {fs::path(name), fs::path(base + "/" + name),
                                       fs::path(base).parent_path() / name};
        for (const fs::path& toml : candidates) {
            if (!entry_exists(toml)) continue;
            if (rom_path.empty())
                rom_path =
                    resolve_toml_path(halvex_seam::toml_path_value(toml.string(), "rom", "path"), toml);
            if (bios_path.empty())
                bios_path =
                    resolve_toml_path(halvex_seam::toml_path_value(toml.string(), "bios", "path"), toml);
            // The first file that exists decides, even if it names neither path; later candidates
            // are not merged in.
            break;
        }
    }

    // 11. The launcher's settings record.
    LauncherSettings settings{};
    // The BIOS path travels inside the record, whereas the ROM path is a separate argument of the
    // window call.
    fill_settings(settings, config, solar, bios_path, options);

    // 12. The patched-ROM cache.
    std::string cache_dir;
    if (options.patches_and_mods) {
        const fs::path folder = fs::path(base) / "mods" / "rom-patches";
        std::error_code ec;
        // The error code is tested instead of the return value, which is false also when the
        // folder already exists. A failure is not fatal: cache_dir stays empty, and that switches
        // ROM patching off in the descriptor.
        fs::create_directories(folder, ec);
        if (ec)
            std::fprintf(stderr, "[halvex:launcher] patch cache unavailable: %s\n", ec.message().c_str());
        else
            cache_dir = folder.string();
    }

    // 13. The title as the launcher sees it.
    LauncherDescriptor desc{};
    // Comes first because it works on the whole descriptor; the assignments after it set this
    // title's own values on top.
    launcher_profile_apply(&desc);
    // The title must not be null, because the window title below builds a std::string from it.
    desc.title = options.title != nullptr ? options.title : "GBA cartridge";
    desc.subtitle = options.region_label;
    const char* accepted =
        options.launcher_rom_digest != nullptr ? options.launcher_rom_digest : options.expected_rom_sha1;
    // The descriptor stores a pointer to this array, so it is declared at function level and not
    // inside the `if`.
    const char* accepted_list[1] = {accepted};
    if (is_set(accepted)) {
        desc.rom_expected_sha1 = accepted_list;
        desc.rom_expected_sha1_count = 1;
    }
    // 240 pixels is the handheld's native width, so a "wide" view that is no wider than that is
    // not offered.
    desc.widescreen_flag = options.widescreen_offered && options.wide_view_width > 240 ? 1 : 0;
    desc.solar_flag = options.solar_sensor ? 1 : 0;
    desc.adaptive_view_flag =
        options.resize_view_offered && options.resize_view_supported && options.max_resize_width > 240 ? 1
                                                                                                       : 0;
    desc.config_path = config_path.c_str();
    desc.keybinds_path = keybinds_path.c_str();
    desc.assist_flag = options.assist_tools_offered ? 1 : 0;
    desc.assist_binding_count = options.assist_tools_offered ? 2 : 0;
    desc.assist_help_text = kAssistHelpText;
    desc.assist_binding_names = kAssistBindings;
    desc.assist_default_keys = kAssistDefaultKeys;
    desc.assist_default_pads = kAssistDefaultPads;
    desc.fast_forward_min = 2;
    desc.fast_forward_max = 10;
    desc.boxart_path = options.boxart_path;
    desc.bios_verify_cb = halvex_seam::verify_retail_gba_bios;
    // The game's own rule on the ROM, so that the launcher never calls a ROM
    // verified that the game's validation then refuses.
    desc.rom_game_code = options.game_code;
    desc.rom_exact_size = options.expected_rom_size;
    desc.persist_skip_cb = persist_skip_launcher;
    // user_data is not const, hence the cast; persist_skip_launcher only reads the string through
    // it.
    desc.user_data = const_cast<std::string*>(&config_path);
    desc.save_kind_cb = launcher_save_kind;
    // Needs both the title's consent and a cache folder that could be created.
    desc.rom_patch_flag = options.patches_and_mods && !cache_dir.empty() ? 1 : 0;
    desc.rom_patch_note = options.rom_patch_note;
    desc.patch_cache_dir = cache_dir.c_str();
    desc.patched_expected_sha1 = options.patched_rom_sha1;
    desc.launcher_value_a = options.launcher_value_a;
    desc.launcher_value_b = options.launcher_value_b;
    desc.launcher_value_c = options.launcher_value_c;
    desc.gyro_flag = options.gyro_sensitivity_offered ? 1 : 0;
    desc.sharp_filter_flag = options.sharp_filter_offered ? 1 : 0;
    desc.affine_filter_flag = options.affine_filter_offered ? 1 : 0;
    // Count and labels are both required, so the window is not given a count without names.
    if (options.widescreen_offered && options.aspect_count > 0 && options.aspect_labels != nullptr) {
        desc.aspect_names = options.aspect_labels;
        desc.aspect_count = options.aspect_count;
        desc.widescreen_flag = 0;  // the aspect choice replaces the plain wide-view switch
    }

    // 14. The save file.
    std::string save_path = is_set(options.save_file_path) ? options.save_file_path : std::string();
    // With no configured save file it lies beside the ROM: "/r/a.gba" gives "/r/a.sav".
    if (save_path.empty() && !rom_path.empty())
        save_path = fs::path(rom_path).replace_extension(".sav").string();
    // Taken after the last assignment to save_path, since changing the string later could
    // invalidate the pointer.
    if (!save_path.empty()) desc.save_path = save_path.c_str();

    // 15-17. The window.
    const std::string window_title = std::string(desc.title) + " \xE2\x80\x94 Launcher";
    char out[1024] = {};
    const LauncherWindowFn window = s_window != nullptr ? s_window : vantry_launcher_run_window;
    const int result =
        window(window_title.c_str(), &settings, &desc, base.c_str(), rom_path.c_str(), out, sizeof out);
    // Quitting discards the edited record; only a skip choice already written by the callback
    // remains.
    if (result == VANTRY_LAUNCHER_QUIT) return 1;
    // Any result other than launch lets the game start with the filtered arguments alone: nothing
    // is saved, and no setting options are added.
    if (result != VANTRY_LAUNCHER_LAUNCH) return 0;

    // 18-19. The settings back into "config.ini".
    take_settings(config, settings, options);
    // Also stores the title defaults filled in earlier, so from now on those fields hold explicit
    // values.
    halvex_seam::seam_config_save(config_path, config);
    if (options.solar_sensor) {
        solar.zip = std::string(settings.solar_zip, strnlen(settings.solar_zip, sizeof settings.solar_zip));
        solar.country = std::string(settings.solar_country,
                                    strnlen(settings.solar_country, sizeof settings.solar_country));
        // An emptied country and a full-sun value of zero or less are replaced by fixed defaults
        // before saving.
        if (solar.country.empty()) solar.country = "us";
        solar.source = settings.solar_source != 0 ? 1 : 0;
        solar.manual_step = settings.solar_manual_step;
        solar.full_sun = settings.solar_full_sun > 0 ? settings.solar_full_sun : 900;
        halvex_seam::seam_solar_save(config_path, solar);
    }

    // 20. The chosen files, and their sidecars.
    out[sizeof out - 1] = '\0';
    // An empty result adds no "--rom" and leaves "rom.cfg" as it was.
    if (out[0] != '\0') {
        args.push_back("--rom");
        args.push_back(out);
        // The digest is passed only with patching on, and the CRC only together with the digest,
        // so an unpatched ROM does not carry a stale check value.
        if (settings.rom_patch_enabled != 0 &&
            text_set(settings.patched_sha1, sizeof settings.patched_sha1)) {
            args.push_back("--rom-sha1");
            args.push_back(std::string(settings.patched_sha1,
                                       strnlen(settings.patched_sha1, sizeof settings.patched_sha1)));
            if (text_set(settings.patched_crc32, sizeof settings.patched_crc32)) {
                args.push_back("--rom-crc32");
                args.push_back(std::string(settings.patched_crc32,
                                           strnlen(settings.patched_crc32, sizeof settings.patched_crc32)));
            }
        }
        // With a patched ROM the game runs the file in `out`, but "rom.cfg" remembers the source
        // it was made from, so the next start offers that source again.
        const std::string source(settings.patch_source_rom,
                                 strnlen(settings.patch_source_rom, sizeof settings.patch_source_rom));
        const std::string remembered = source.empty() ? std::string(out) : source;
        if (!remembered.empty()) write_sidecar(rom_cfg, remembered);
    }
    const std::string chosen_bios(settings.bios_path, strnlen(settings.bios_path, sizeof settings.bios_path));
    // An empty field leaves "bios.cfg" untouched, so a previously remembered BIOS is not erased.
    if (!chosen_bios.empty()) {
        args.push_back("--bios");
        args.push_back(chosen_bios);
        write_sidecar(bios_cfg, chosen_bios);
    }

    // 21. The setting options.
    append_launcher_setting_args(args, given_end, config, options);
    return 0;
}

int game_launcher_preboot(std::vector<std::string>& args, const halvex::RunOptions& options,
                          const std::string& program_folder) {
    // The hooks go in before the hand-off, because the window it opens depends on them.
    vantry_launcher_set_frame_loop(launcher_backend_run);
    // A std::string cannot be built from a null pointer, so a title without a digest passes empty
    // text.
    halvex::install_launcher_bios_loader(options.expected_bios_sha1 != nullptr ? options.expected_bios_sha1
                                                                               : "");
    // The setup window's BIOS hint quotes the same digest.
    halvex::launcher_ui::set_setup_gba_bios_digest(options.expected_bios_sha1);
    // The launcher's model remembers the chosen files in the same folder the
    // hand-off reads them from (not the folder a symbolic link leads to).
    halvex::launcher::set_program_folder(halvex::launcher_base_folder(args, program_folder).c_str());
    return halvex_launcher_preboot(args, options, program_folder);
}
