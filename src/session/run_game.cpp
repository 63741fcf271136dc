/*
 * Runs one game session on a thread with its own stack size, from reading the options to the exit
 * code. Set-up goes in a fixed order: options, BIOS and ROM images, machine, save file, runtime.
 * Control then passes either to the debug server or to the window or headless path, and both drive
 * the same kind of session loop. The machine, the counters and the save flusher are shared by the
 * steps, and each path has its own exit sequence. Set-up steps report failure by returning false,
 * and the session's destructor undoes whatever had been started by then.
 */
#include "session/run_game.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/sha1.h"
#include "debug/server/tcp_debug_server.h"
#include "host/frame_pacer.h"
#include "host/host_window.h"
#include "machine/ppu/wide_hooks.h"
#include "machine/system/gba_machine.h"
#include "platform/env_catalogue.h"
#include "platform/image_writer.h"
#include "platform/regular_file.h"
#include "platform/replacing_file.h"
#include "platform/stack_thread.h"
#include "platform/termination_signals.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/inline_state.h"
#include "runtime/active/device_timing.h"
#include "runtime/core/fatal_stop.h"
#include "runtime/diag/self_heal.h"
#include "runtime/lifecycle/attach.h"
#include "session/args.h"
#include "session/asset_resolution.h"
#include "session/command_line.h"
#include "session/config_file.h"
#include "session/config_text.h"
#include "session/debug_session.h"
#include "session/demo_input.h"
#include "session/exit_reports.h"
#include "session/file_read.h"
#include "session/frame_dumps.h"
#include "session/frame_phase.h"
#include "session/input_trace.h"
#include "session/owned_files.h"
#include "session/run_mode.h"
#include "session/save_file.h"
#include "session/save_lock.h"
#include "session/session_captures.h"
#include "session/session_loop.h"
#include "session/state_slots.h"
#include "session/wide_view.h"
#include "session/widescreen/provenance_probe.h"
#include "session/widescreen/sidecar.h"
#include "session/wram_trace.h"
#include "translator/overlay/overlay_loader.h"

namespace halvex {

namespace {

using platform::Env;

// Step 1 of the set-up and the guard of every return: the hooks a previous
// session or tool may have left are cleared.
struct HookReset {
    HookReset() {
        g_rom_read32_override = nullptr;
        gba::reset_wide_hooks();
        g_runtime_fn_entry_hook = nullptr;
        g_runtime_thumb_alu_imm_override = nullptr;
        // The widescreen tools arm once per session and hook what was just
        // cleared.
        ws_provenance_reset();
        ws_sidecar_reset();
    }
    // Runs when run() returns, whichever way it returns. That is before the session's own
    // destructor, so this hook is already null when the runtime is detached there.
    ~HookReset() { g_runtime_ram_dispatch_hook = nullptr; }
};

// Each comparison adds 0 or 1, so the bytes 00 05 00 FF give 2. A length of 0 gives 0 without
// reading the pointer.
std::size_t nonzero_bytes(const std::uint8_t* p, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) count += p[i] != 0;
    return count;
}

// One session: everything run_game owns, from set-up to the exit sequence.
class GameSession {
public:
    // Stores argv and the options without copying them, so both must outlive the session. Nothing
    // can fail here; the work starts in run().
    GameSession(int argc, char** argv, const RunOptions& options)
        : argc_(argc), argv_(argv), options_(options) {}
    ~GameSession();

    int run();

private:
    bool configure();
    bool resolve_and_verify();
    bool build_machine();
    bool load_save();
    void attach_runtime();
    int window_or_headless();
    int debug_mode();
    bool open_window();
    bool set_up_input_trace();
    bool load_state_option();
    int exit_sequence();
    int debug_exit_sequence(bool served);
    void write_widescreen_reports();
    bool write_final_picture();
    void print_summary();

    static void flush_before_fatal_stop(void* self);

    int argc_;
    char** argv_;
    const RunOptions& options_;
    std::string program_path_;

    Args args_;
    std::vector<std::uint8_t> bios_image_;
    std::vector<std::uint8_t> rom_image_;
    std::string rom_sha1_;
    gba::RomHeader header_;
    std::unique_ptr<gba::GbaMachine> machine_;
    // True between attach and detach. The exit sequences clear it after detaching, so the
    // destructor detaches only a session that ended early. overlays_started_ does the same for the
    // overlay loader.
    bool attached_ = false;
    bool overlays_started_ = false;
    // Empty when no step limit applies; window_or_headless then passes kNoStepLimit to the loop.
    std::optional<std::int64_t> step_limit_;
    bool start_after_bios_ = false;

    WideView view_;
    // One set of counters for the whole session: the state slots and the loop are both handed this
    // object, and the summary prints from it.
    SessionCounters counters_;
    SaveLock save_lock_;  // held to the end; released after the final flush
    // Made by load_save even for a cartridge without save memory, with an empty path, so the exit
    // sequences can call it without a null check. Declared after the lock, it is destroyed before
    // the lock is released.
    std::unique_ptr<SaveFlusher> flusher_;
    std::unique_ptr<StateSlots> slots_;
    WramTrace trace_;
    std::unique_ptr<HostWindow> window_;
    std::unique_ptr<FramePacer> pacer_;
    std::vector<std::uint8_t> frame_;
    FrameDumps dumps_;
    FramePhaseRing phase_ring_;
    std::unique_ptr<InputReplay> replay_;
    InputRecorder recorder_;
    // Declared last and so destroyed first: the loop is given pointers to the machine, window,
    // pacer, trace and flusher above, and must not outlive them. Keep it at the end when adding
    // members.
    std::unique_ptr<SessionLoop> loop_;
};

// Cleans up after any return, including a failed set-up step. The two hooks go first because they
// hold a pointer to this session. The overlay loader is shut down before the runtime is detached,
// the same order as in the exit sequences, and all this happens while the members still exist.
GameSession::~GameSession() {
    runtime::set_fatal_stop_hook(nullptr, nullptr);
    runtime_set_frame_present_hook({});
    if (window_ != nullptr) window_->close();
    if (overlays_started_) overlay_loader_shutdown();
    if (attached_) runtime::detach();
}

// A plain function pointer is needed for the hook, so the session comes back through the untyped
// argument that load_save registered. The result of the flush is not used, since the stop goes
// ahead either way.
void GameSession::flush_before_fatal_stop(void* self) {
    auto* session = static_cast<GameSession*>(self);
    std::fprintf(stderr, "[halvex:runtime] fatal stop: writing the save file first\n");
    if (session->flusher_ != nullptr) session->flusher_->flush();
}

bool GameSession::configure() {
    // The order sets the precedence: defaults first, then the configuration file, then the command
    // line, each written over the one before. The configuration path may itself be given on the
    // command line, so it is looked up in a first pass before the file can be loaded.
    args_ = make_default_args(options_);
    prescan_config_path(argc_, argv_, &args_);
    std::string error;
    if (!load_config(&args_, &error) || !parse_cli(argc_, argv_, &args_, &error)) {
        std::fprintf(stderr, "[halvex:runtime] %s\n", error.c_str());
        return false;
    }
    return true;
}

bool GameSession::resolve_and_verify() {
    // A title without a built-in BIOS digest passes an empty string instead of null. The digest
    // that counts is the one in the returned spec, and if that is missing too, the start is
    // refused below.
    const char* builtin_bios = options_.expected_bios_sha1 != nullptr ? options_.expected_bios_sha1 : "";
    const AssetSpec bios_spec = bios_asset_spec(args_, builtin_bios);
    AssetResult bios = resolve_asset(args_.bios_path, bios_spec, program_path_);
    if (!bios.ok) {
        // The path may come from a file (game.toml, bios.cfg): control bytes escaped.
        std::fprintf(stderr, "[halvex:runtime] BIOS resolution failed: %s\n",
                     platform::printable_text(bios.error).c_str());
        return false;
    }
    // Keeps the path that was really used, which need not be the one asked for. The ROM path is
    // replaced in the same way, and load_save and the state slots work from it.
    args_.bios_path = bios.path;
    // The BIOS is verified as strictly as the ROM: the translated BIOS
    // routines and the high-level BIOS assume that exact image.
    const std::string expected_bios = lower_ascii(
        bios_spec.expected_sha1 != nullptr ? std::string(bios_spec.expected_sha1) : std::string());
    if (expected_bios.empty()) {
        std::fprintf(
            stderr,
            "[halvex:runtime] missing expected BIOS SHA-1; refusing to launch (per-game TOML must set "
            "[bios].sha1)\n");
        return false;
    }
    if (bios.sha1_hex != expected_bios) {
        std::fprintf(stderr, "[halvex:runtime] BIOS SHA-1 mismatch: got %s expected %s\n",
                     bios.sha1_hex.c_str(), bios_spec.expected_sha1);
        return false;
    }
    bios_image_ = std::move(bios.data);

    // Only the presence of the digest is checked here. The comparison waits for build_machine,
    // which tests the size first, so a ROM of impossible size is reported as such and not as a
    // digest mismatch.
    if (args_.rom_sha1.empty()) {
        std::fprintf(
            stderr,
            "[halvex:runtime] missing expected ROM SHA-1; refusing to launch (per-game TOML must set "
            "[rom].sha1)\n");
        return false;
    }
    AssetResult rom = resolve_asset(args_.rom_path, rom_asset_spec(args_), program_path_);
    if (!rom.ok) {
        std::fprintf(stderr, "[halvex:runtime] ROM resolution failed: %s\n",
                     platform::printable_text(rom.error).c_str());
        return false;
    }
    args_.rom_path = rom.path;
    rom_image_ = std::move(rom.data);
    rom_sha1_ = std::move(rom.sha1_hex);  // of exactly these bytes
    return true;
}

bool GameSession::build_machine() {
    if (rom_image_.size() < gba::GbaMachine::kMinRomBytes ||
        rom_image_.size() > gba::GbaMachine::kMaxRomBytes) {
        std::fprintf(stderr, "[halvex:runtime] invalid ROM size: %zu bytes\n", rom_image_.size());
        return false;
    }
    // The configured digest is lowered before comparing, so "AB12" in the settings matches a
    // computed "ab12". The message prints the setting as it was written.
    if (rom_sha1_ != lower_ascii(args_.rom_sha1)) {
        std::fprintf(stderr, "[halvex:runtime] ROM SHA-1 mismatch: got %s expected %s\n", rom_sha1_.c_str(),
                     args_.rom_sha1.c_str());
        return false;
    }
    // The header must be parsed before load_rom takes the image away. header_ and rom_sha1_ are
    // kept because the messages, the self-heal identity, the overlay loader and the exit reports
    // use them later.
    header_ = gba::parse_rom(rom_image_.data(), rom_image_.size());
    if (!header_.ok) {
        std::fprintf(stderr, "[halvex:runtime] invalid ROM header: %s\n", header_.error.c_str());
        return false;
    }
    machine_ = std::make_unique<gba::GbaMachine>();
    std::string error;
    if (!machine_->load_bios(bios_image_, &error)) {
        std::fprintf(stderr, "[halvex:runtime] %s\n", error.c_str());
        return false;
    }
    if (!args_.quiet) {
        std::printf("bios_loaded sha1=%s size=%zu\n", machine_->bios().sha1_hex.c_str(), bios_image_.size());
        std::printf("rom_loaded sha1=%s size=%zu title=\"%s\" code=%s entry=0x%08x save=%s signature=%s\n",
                    rom_sha1_.c_str(), rom_image_.size(), header_.title.c_str(), header_.game_code.c_str(),
                    header_.entry_target, gba::save_type_name(header_.save_type),
                    header_.save_signature.empty() ? "none" : header_.save_signature.c_str());
    }
    gba::CartridgeOptions cart;
    cart.audio_shadow = args_.audio_shadow;
    cart.save_size = args_.save_size;
    // The image is moved into the machine rather than copied, so nothing after this call may read
    // rom_image_. The size was printed above for that reason.
    if (!machine_->load_rom(std::move(rom_image_), &error, cart)) {
        std::fprintf(stderr, "[halvex:runtime] %s\n", error.c_str());
        return false;
    }
    // A moved-from vector is valid but its contents are unspecified; clearing it makes it surely
    // empty.
    rom_image_.clear();

    // A variable that is set overrides the option in both directions: set but not on, it turns off
    // a high-level BIOS that the configuration had turned on. Left unset, it changes nothing. The
    // intro setting below follows the same rule.
    if (platform::env_set(Env::kBiosHle)) args_.bios_hle = platform::env_on(Env::kBiosHle);
    if (platform::env_set(Env::kBiosHleKeepIntro))
        args_.bios_hle_keep_intro = platform::env_on(Env::kBiosHleKeepIntro);
    const gba::BiosHleMode mode = args_.bios_hle ? gba::BiosHleMode::Hle : gba::BiosHleMode::Lle;
    if (!args_.quiet) std::printf("bios_backend=%s\n", gba::bios_hle_mode_name(mode));

    // Strict static mode demands the generated code and forced interpretation bypasses it, so
    // asking for both is an error and neither one wins.
    const bool force = platform::env_on(Env::kForceInterp);
    if (platform::env_on(Env::kStrictStatic) && force) {
        std::fprintf(stderr,
                     "force_interp=REJECTED strict static mode requires the generated native backend\n");
        return false;
    }
    if (!args_.quiet) {
        std::printf("force_interp=%s\n", force ? "ENABLED" : "DISABLED");
        if (force)
            std::printf("force-interp: main-thread instructions interpreted (vantry backend disabled)\n");
    }

    // The view is configured before any window is opened, because open_window takes its size and
    // margins from the PPU passed here. The save comes next and ahead of attach, so a save that is
    // locked or cannot be loaded ends the start with no runtime to detach.
    view_.configure(args_, options_, platform::env_on(Env::kWsWip), machine_->ppu());
    if (!load_save()) return false;

    // The BIOS intro is skipped only when the high-level BIOS is on, its intro is not wanted and
    // no state is to be loaded. With --load-state the runtime attaches at power-on, and
    // load_state_option puts the saved state in place later.
    start_after_bios_ = args_.bios_hle && !args_.bios_hle_keep_intro && args_.load_state.empty();
    runtime::AttachOptions attach;
    attach.bios_mode = mode;
    attach.start = start_after_bios_ ? runtime::CpuStart::kAfterBios : runtime::CpuStart::kPowerOn;
    attach.force_interpretation = force;
    runtime::attach(*machine_, attach);
    // Set straight after attach, so that any later failed step, such as a window that does not
    // open, still leads to a detach in the destructor.
    attached_ = true;
    if (args_.load_state.empty() && !args_.quiet)
        std::printf("bios_boot=%s\n", start_after_bios_ ? "HLE (intro skipped)" : "LLE (real intro)");
    self_heal_set_program_identity(header_.title.c_str(), header_.game_code.c_str(), rom_sha1_.c_str());
    overlay_loader_init("vantry_cache", rom_sha1_, &machine_->bios());
    overlays_started_ = true;
    trace_.open_from_environment(machine_->bus());
    ws_provenance_init_from_env();
    if (platform::env_on(Env::kWsWip)) ws_sidecar_init_from_env();
    return true;
}

// Needs the cartridge to be loaded, since the save flags on the bus decide whether there is a file
// at all. With no path given, the save goes beside the ROM under the same name: "games/a.gba"
// gives "games/a.sav". Without save memory, no lock is taken and no file is read.
bool GameSession::load_save() {
    gba::GbaSave& save = machine_->bus().save;
    const bool has_save = save.sram_enabled || save.flash_enabled || save.eeprom_enabled;
    if (has_save) {
        if (args_.save_path.empty()) args_.save_path = replace_extension(args_.rom_path, ".sav");
        // Before the save is read: another running session on it is refused.
        if (!save_lock_.take(args_.save_path)) return false;
        if (!load_save_file(save, args_.save_path, args_.quiet)) return false;
    }
    flusher_ = std::make_unique<SaveFlusher>(save, has_save ? args_.save_path : std::string(), args_.quiet);
    slots_ = std::make_unique<StateSlots>(*machine_, args_.rom_path, rom_sha1_, counters_);
    // Before the runtime can stop on a fatal condition, the save reaches the
    // disk: a crash of the translation must not cost the player's progress.
    runtime::set_fatal_stop_hook(&GameSession::flush_before_fatal_stop, this);
    return true;
}

bool GameSession::open_window() {
    if (!HostWindow::is_available()) {
        // SDL would otherwise fall back to a driver nobody sees, and the
        // session would run invisibly until killed.
        std::fprintf(stderr,
                     "[halvex:runtime] no display for the game's window (DISPLAY and WAYLAND_DISPLAY are "
                     "unset): start the game on a desktop, or headless with --no-window\n");
        return false;
    }
    gba::GbaPpu& ppu = machine_->ppu();
    if (!window_->open(args_.scale, static_cast<int>(ppu.frame_width()), static_cast<int>(ppu.frame_height()),
                       "halvex", args_.screen.empty() ? nullptr : args_.screen.c_str(), args_.linear_filter,
                       view_.resize_driven(), false, false))
        return false;
    // The input configuration is looked for beside the program: "/opt/game/halvex" gives
    // "/opt/game". A bare "halvex" has no parent folder, so the current directory is used, as it
    // is when the program path is empty.
    std::string folder = ".";
    if (!program_path_.empty()) {
        const std::filesystem::path parent = std::filesystem::path(program_path_).parent_path();
        if (!parent.empty()) folder = parent.string();
    }
    window_->load_input_config(folder.c_str(), true, 4);
    window_->set_view_margins(ppu.margin_left, ppu.margin_top, ppu.margin_right, ppu.margin_bottom);
    if (args_.fullscreen != 0) window_->set_fullscreen(args_.fullscreen);
    window_->set_volume(args_.volume);
    // A rate of 0 or less means none was chosen, and the window's own output rate is left alone.
    if (args_.sample_rate > 0) window_->set_audio_output_rate(args_.sample_rate);
    HostWindowSurface surface(*window_);
    // The resize step is handed the frame buffer and may size it. If it is still empty afterwards,
    // it gets one zeroed frame of the PPU's present size, so the loop has a buffer from the start.
    view_.update_resize_view(surface, args_, options_, ppu, frame_);
    if (frame_.empty()) frame_.assign(ppu.frame_bytes(), 0);
    // Made only with a window. Headless runs give the loop no pacer and so are not held to the
    // guest's frame rate here.
    pacer_ = std::make_unique<FramePacer>(kGuestFrameRate);
    return true;
}

bool GameSession::set_up_input_trace() {
    const char* record = platform::env_text(Env::kInputRecord);
    const char* replay = platform::env_text(Env::kInputReplay);
    if (record != nullptr && replay != nullptr) {
        std::fprintf(stderr,
                     "[halvex:runtime] HALVEX_INPUT_RECORD and HALVEX_INPUT_REPLAY are mutually exclusive\n");
        return false;
    }
    if (record != nullptr) {
        if (!recorder_.open(record)) {
            std::fprintf(stderr, "[halvex:runtime] could not create input trace %s\n", record);
            return false;
        }
        if (!args_.quiet) std::printf("input_record=ENABLED path=\"%s\"\n", record);
    }
    if (replay != nullptr) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        // The shift gives 67,108,864 bytes, or 64 MiB, as the most that is read. Any status other
        // than ok, whatever its cause, is reported with the same message.
        if (read_file_bounded(replay, std::uint64_t{64} << 20, &bytes, nullptr) != ReadStatus::ok) {
            std::fprintf(stderr, "[halvex:runtime] could not open input trace %s\n", replay);
            return false;
        }
        std::vector<ReplayEvent> events;
        std::string bad;
        if (!parse_input_trace(std::string(bytes.begin(), bytes.end()), &events, &bad)) {
            std::fprintf(stderr, "[halvex:runtime] invalid input trace line: %s\n", bad.c_str());
            return false;
        }
        // A trace that parses but holds no events is refused, so a wrong or empty file does not
        // pass for a replay in which no key is pressed.
        if (events.empty()) {
            std::fprintf(stderr, "[halvex:runtime] input trace has no events: %s\n", replay);
            return false;
        }
        if (!args_.quiet) std::printf("input_replay=ENABLED path=\"%s\" events=%zu\n", replay, events.size());
        // The events are moved into the replay, which is why their number is printed first.
        replay_ = std::make_unique<InputReplay>(std::move(events));
    } else if (!args_.quiet) {
        std::printf("input_replay=DISABLED\n");
    }
    return true;
}

bool GameSession::load_state_option() {
    // No state asked for counts as success. Otherwise this must run after attach and after
    // load_save, which makes the slots, and before the loop starts. The line it prints appears
    // even with the quiet option, and is flushed at once so a program reading the output sees it
    // before play begins.
    if (args_.load_state.empty()) return true;
    std::string error;
    if (!slots_->load_file(args_.load_state, &error)) {
        std::fprintf(stderr, "[halvex:runtime] --load-state \"%s\" failed: %s\n", args_.load_state.c_str(),
                     error.c_str());
        return false;
    }
    std::printf("savestate_loaded path=\"%s\" pc=0x%08x frame=%" PRIu64 "\n", args_.load_state.c_str(),
                g_cpu.R[15], machine_->ppu().frame_count);
    std::fflush(stdout);
    return true;
}

int GameSession::window_or_headless() {
    // SIGINT, SIGTERM and SIGHUP end the loop like a quit: the exit sequence
    // below still flushes the save and prints the summary.
    const platform::TerminationSignals termination;
    // The object is made for headless runs too, but it is opened only when a window is wanted, and
    // the exit sequence closes it under the same condition.
    window_ = std::make_unique<HostWindow>();
    dumps_ = FrameDumps::from_environment();
    if (args_.window && !open_window()) return 1;
    if (!set_up_input_trace()) return 1;

    loop_ = std::make_unique<SessionLoop>(*machine_, counters_);
    LoopLimits limits;
    limits.steps = step_limit_.value_or(kNoStepLimit);
    limits.frames = args_.frames;
    loop_->set_limits(limits);
    if (args_.window) {
        WindowParts parts;
        parts.window = window_.get();
        parts.pacer = pacer_.get();
        parts.frame = &frame_;
        // The callback is set only when the window's size drives the view. It builds a fresh
        // surface around the window at each call, so no surface has to be kept alive.
        if (view_.resize_driven()) {
            parts.update_resize_view = [this] {
                HostWindowSurface surface(*window_);
                return view_.update_resize_view(surface, args_, options_, machine_->ppu(), frame_);
            };
        }
        parts.save_slot = [this](int slot) { return slots_->save_slot(slot); };
        parts.load_slot = [this](int slot) { return slots_->load_slot(slot); };
        loop_->set_window(std::move(parts));
        loop_->set_frame_dumps(&dumps_);
        loop_->set_phase_ring(&phase_ring_, &overlay_game_thread_compile_ns);
        if (recorder_.is_open()) loop_->set_recorder(&recorder_);
    }
    // Null when no replay was asked for. Unlike the recorder, a replay is passed to the loop with
    // or without a window.
    loop_->set_replay(replay_.get());
    loop_->set_trace(&trace_);
    loop_->set_widescreen_sidecar(ws_sidecar_enabled());
    loop_->set_save_flusher(flusher_.get());

    // The hook calls back into loop_, so it is set only once the loop exists, and exit_sequence
    // removes it before doing anything else.
    if (present_in_place_wanted(args_.window, ws_sidecar_enabled())) {
        std::fprintf(
            stderr,
            "[halvex:runtime] present-in-place ON (frame-boundary resume misses eliminated structurally; "
            "HALVEX_PRESENT_IN_PLACE=0 to disable)\n");
        runtime_set_frame_present_hook([this] { return loop_->present_frame_in_place(); });
    }
    if (!load_state_option()) return 1;
    // The scripted input is for headless runs only. The variable picks the mode, and a strategy
    // that is not set falls back to the default one.
    if (!args_.window) {
        if (const char* demo = platform::env_text(Env::kDemoInput)) {
            const char* strategy = platform::env_text(Env::kBossStrategy);
            loop_->set_demo(parse_demo_mode(demo),
                            parse_boss_strategy(strategy != nullptr ? strategy : kDefaultBossStrategy));
        }
    }

    loop_->run();
    return exit_sequence();
}

// The requested dumps are written first, while the machine is still attached, then the window
// closes and the save is flushed. A failed flush, state dump or picture makes the exit code 1, but
// none of them stops the later steps. Failures of the frame-phase, MMIO and audio dumps do not
// change the code.
int GameSession::exit_sequence() {
    runtime_set_frame_present_hook({});
    gba::GbaMachine& m = *machine_;

    if (const char* path = platform::env_text(Env::kFramePhase); path != nullptr && phase_ring_.count() > 0) {
        if (phase_ring_.write_csv(path)) {
            // The ring keeps at most kCapacity frames while its count goes on rising, so the
            // smaller of the two is the number of lines reported.
            const std::uint64_t lines =
                std::min<std::uint64_t>(phase_ring_.count(), FramePhaseRing::kCapacity);
            std::fprintf(stderr, "[frame-phase] dumped %" PRIu64 " frames -> %s\n", lines, path);
            std::fflush(stderr);
        }
    }
    if (const char* path = platform::env_text(Env::kMmioDump)) {
        std::uint64_t oldest = 0;
        std::uint64_t total = 0;
        if (write_mmio_csv(path, &oldest, &total))
            std::fprintf(stderr, "[mmio-dump] wrote %" PRIu64 "..%" PRIu64 " -> %s\n", oldest, total, path);
    }
    // Starts as true so that a session with no state dump requested is not counted as failed.
    bool dump_ok = true;
    if (const char* path = platform::env_text(Env::kDumpState)) {
        std::string error;
        dump_ok = slots_->save_file(path, &error);
        if (dump_ok) {
            std::printf("savestate_saved path=\"%s\" frame=%" PRIu64 "\n", path, m.ppu().frame_count);
        } else {
            std::fprintf(stderr, "[halvex:runtime] failed to save state %s: %s\n", path, error.c_str());
        }
    }
    if (const char* path = platform::env_text(Env::kAudioWav)) {
        const WavCapture capture = collect_audio_capture(m.bus().audio);
        const std::vector<std::uint8_t> wav = encode_wav(capture.samples, capture.rate);
        platform::ReplacingFile out;
        if (!out.open(path, false)) {
            std::fprintf(stderr, "audio_wav_failed path=\"%s\"\n", path);
        } else {
            const bool written = std::fwrite(wav.data(), 1, wav.size(), out.file()) == wav.size();
            const bool committed = out.commit();
            const WavStats stats = wav_stats(capture.samples);
            std::printf("audio_wav_saved path=\"%s\" rate=%u samples=%zu nonzero=%zu peak=%d first=%" PRIu64
                        " ok=%d\n",
                        path, capture.rate, capture.samples.size(), stats.nonzero, stats.peak, capture.first,
                        written && committed ? 1 : 0);
        }
    }
    // The window goes before the save flush and the reports, so the player does not watch a frozen
    // picture while files are written.
    if (args_.window) window_->close();

    const bool flushed = flusher_->flush();
    // A requested picture that could not be written fails the session too.
    const bool pictures_ok = write_final_picture();
    print_summary();
    write_widescreen_reports();
    // The flag is cleared with the shutdown, and attached_ with the detach below, so the
    // destructor does not repeat either one. The fatal-stop hook is removed before the detach.
    overlay_loader_shutdown();
    overlays_started_ = false;
    write_exit_reports(header_.game_code.c_str(), m.bus());
    runtime::set_fatal_stop_hook(nullptr, nullptr);
    runtime::detach();
    attached_ = false;
    std::fflush(stdout);
    return flushed && dump_ok && pictures_ok ? 0 : 1;
}

// The debug-mode session: the same machine, set-up and session loop; the
// loop's guest step runs on the debug server's worker.
int GameSession::debug_mode() {
    // Declared before the signal object, which holds its address. Locals are destroyed in reverse
    // order, so the signal handling ends before the server does. No window, input trace or frame
    // dump is set up in this mode.
    debug::TcpDebugServer server;
    // SIGINT, SIGTERM and SIGHUP stop the server wherever it waits: the
    // session then ends as a "quit" ends it, with the final save flush.
    const platform::TerminationSignals termination(
        [](void* s) { static_cast<debug::TcpDebugServer*>(s)->stop(); }, &server);
    loop_ = std::make_unique<SessionLoop>(*machine_, counters_);
    loop_->set_trace(&trace_);
    loop_->set_save_flusher(flusher_.get());
    if (!load_state_option()) return 1;
    DebugSessionParts parts;
    parts.server = &server;
    parts.owned_files = session_owned_files(args_, program_path_, flusher_->path());
    parts.machine = machine_.get();
    parts.loop = loop_.get();
    parts.counters = &counters_;
    parts.slots = slots_.get();
    parts.trace = &trace_;
    parts.worker_stack_bytes = kGuestThreadStackBytes;
    const bool served = run_debug_session(args_.tcp_port, parts);
    return debug_exit_sequence(served);
}

// Debug mode ends with the save flush, the overlay loader's shutdown and the
// exit reports; it writes no final picture, summary or widescreen report.
int GameSession::debug_exit_sequence(bool served) {
    // The flush runs even when the server could not serve, and such a session still returns 1.
    const bool flushed = flusher_->flush();
    overlay_loader_shutdown();
    overlays_started_ = false;
    write_exit_reports(header_.game_code.c_str(), machine_->bus());
    runtime::set_fatal_stop_hook(nullptr, nullptr);
    runtime::detach();
    attached_ = false;
    std::fflush(stdout);
    return served && flushed ? 0 : 1;
}

// Each report needs two things: its tool active in this session and its variable naming a file.
// With either one missing, nothing is written and no message is printed.
void GameSession::write_widescreen_reports() {
    const int extra = static_cast<int>(g_ws_extra);
    const char* probe = platform::env_text(Env::kWsProbeDump);
    if (ws_provenance_armed() && probe != nullptr) ws_provenance_dump(probe, extra);
    const char* sidecar = platform::env_text(Env::kWsScDump);
    if (ws_sidecar_enabled() && sidecar != nullptr) ws_sidecar_dump(sidecar, extra);
}

bool GameSession::write_final_picture() {
    // No picture requested counts as success. Otherwise the picture is converted once and used for
    // both formats, and a failed BMP does not keep the PNG from being tried.
    if (args_.dump_bmp.empty() && args_.dump_png.empty()) return true;
    const gba::GbaPpu& ppu = machine_->ppu();
    std::vector<std::uint8_t> rgb;
    final_picture(machine_->bus(), ppu, &rgb);
    bool ok = true;
    if (!args_.dump_bmp.empty() &&
        !platform::write_bmp(args_.dump_bmp, rgb.data(), ppu.frame_width(), ppu.frame_height())) {
        std::fprintf(stderr, "[halvex:runtime] failed to write %s\n", args_.dump_bmp.c_str());
        ok = false;
    }
    if (!args_.dump_png.empty() &&
        !platform::write_png(args_.dump_png, rgb.data(), ppu.frame_width(), ppu.frame_height())) {
        std::fprintf(stderr, "[halvex:runtime] failed to write %s\n", args_.dump_png.c_str());
        ok = false;
    }
    return ok;
}

// Prints even with the quiet option. The "cycles" figure is the idle_cycles counter, not a total
// worked out here. The totals after the slashes are the sizes of the memories in bytes, such as
// 98304 for 96 KiB of video memory.
void GameSession::print_summary() {
    const gba::GbaBus& bus = machine_->bus();
    const gba::GbaPpu& ppu = machine_->ppu();
    std::printf("\nfinal_pc=0x%08x unmapped=%zu io_unhandled=%zu steps=%" PRIu64 " cycles=%" PRIu64
                " ppu_vcount=%u ppu_frames=%" PRIu64 " frames_presented=%d\n",
                g_cpu.R[15], static_cast<std::size_t>(bus.unmapped),
                static_cast<std::size_t>(bus.io.io_unhandled), counters_.steps, counters_.idle_cycles,
                static_cast<unsigned>(ppu.vcount), ppu.frame_count, counters_.frames_presented);
    std::printf("pal_nonzero=%zu/1024 vram_nonzero=%zu/98304 oam_nonzero=%zu/1024\n",
                nonzero_bytes(bus.pal, sizeof bus.pal), nonzero_bytes(bus.vram, sizeof bus.vram),
                nonzero_bytes(bus.oam, sizeof bus.oam));
    std::fflush(stdout);
}

int GameSession::run() {
    const HookReset hooks;
    program_path_ = argc_ > 0 && argv_[0] != nullptr ? argv_[0] : "";
    if (help_requested(argc_, argv_)) {
        // The usage is all a request for help gets: no dump is looked for.
        std::fputs(usage_text(), stdout);
        return 0;
    }
    if (!configure() || !resolve_and_verify()) return 1;
    const bool display = HostWindow::is_available();
    // Worked out before settle_run_mode is given the options, so it reflects what was asked for.
    // With no display and no such option, the notice below is printed; a start with --frames 100
    // chose its mode and gets none.
    const bool mode_chosen =
        args_.steps_given || args_.frames_given || args_.tcp_port > 0 || args_.window_given;
    step_limit_ = settle_run_mode(args_, display);
    if (!mode_chosen && !display)
        std::fprintf(
            stderr,
            "[halvex:runtime] no display (DISPLAY and WAYLAND_DISPLAY are unset): one frame headless "
            "instead of the window (--no-window --frames N runs longer)\n");
    if (!build_machine()) return 1;
    // A debug port takes priority over the window and headless paths. The machine is already
    // complete here, with its save loaded and the runtime attached, so both modes start from the
    // same state.
    if (args_.tcp_port > 0) return debug_mode();
    return window_or_headless();
}

}  // namespace

int run_game(int argc, char** argv, const RunOptions& options) {
    // Output into a pipe that was closed (`| head`) and a write past the
    // file-size limit fail as writes instead of ending the game unsaved.
    platform::survive_failed_writes();
    // Holds the failure code until the session returns its own. It is captured by reference and
    // read only after run_with_stack has come back.
    int result = 1;
    const bool ran = platform::run_with_stack(kGuestThreadStackBytes, [&] {
        {
            // The inner block makes the session's destructor run on the game thread, and before
            // host_release_thread_state, so the window and the runtime are gone when the thread's
            // host state is released.
            GameSession session(argc, argv, options);
            result = session.run();
        }
        host_release_thread_state();
    });
    if (!ran) {
        std::fprintf(stderr, "[halvex:runtime] could not start the game thread\n");
        return 1;
    }
    std::fflush(stdout);
    return result;
}

}  // namespace halvex
