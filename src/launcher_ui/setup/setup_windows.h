#pragma once
// The first-run setup window, the "Setup progress" window that stands in
// for it while a worker job runs, and the disc verdict block the setup
// window and the game panel share. Titles that build their game on the
// user's machine or run from disc images use them; a title whose
// descriptor offers no setup never shows them.

#include <cstddef>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

// --- Disc verdict ---------------------------------------------------------------
// The disc check's result as the block shows it, read from the model's
// disc record: verdict 0 not recognized, 1 verified, 2 verified with
// warnings, 3 failed; the record's `identified` is the ISO header check,
// `aux` the number of tracks and `info_aux` the subchannel (SBI) file state
// (0 not needed, 1 missing, 2 present).
struct DiscVerdict {
    bool chosen;  // a disc is chosen
    int verdict;
    const char* serial;
    const char* region;
    bool iso_ok;
    int sbi_state;
    int track_count;
    bool tracks_ok;
    const char* message;
    bool netplay;  // netplay is offered: only then does the track layout matter
};
DiscVerdict disc_verdict_of(const LauncherModel& model);

// The headline, icon, disc selector and checklist, centred in `width`.
void draw_verdict_block(LauncherModel* model, const LauncherTheme& theme, float width);

// --- Setup progress ---------------------------------------------------------------
inline constexpr const char* kSetupProgressPopup = "Setup progress";
inline constexpr const char* kSetupPopup = "First-run setup";

// A modal that is no longer drawn would stay on ImGui's popup stack and take
// every click: the windows that stop drawing close their popup by name (in
// the ID scope that opened it).
void close_popup_if_open(const char* name);

// The modal "Setup progress": heading, notice, a two-line status, the
// progress bar and the error line.
void draw_setup_progress_modal(LauncherModel* model, const LauncherTheme& theme);

// The status as it fits `width` x `height` when wrapped at `width`: the
// whole text, or its longest prefix that ends on a UTF-8 character boundary
// and still fits followed by "…". Needs the current font.
void fit_status_text(const char* status, float width, float height, char* out, std::size_t size);

// --- First-run setup ----------------------------------------------------------------
enum SetupConsoleClass {
    kSetupPlayStation = 0,
    kSetupGameBoyAdvance = 1,
    kSetupSuperNintendo = 2,
    kSetupOther = 3,
};
// From the console name, ignoring case, first match wins: "PLAYSTATION",
// "psx" or "ps1"; "GAME BOY ADVANCE" or "gba"; "SUPER NINTENDO" or "snes".
SetupConsoleClass setup_console_class(const char* console_name);

// What the setup window reads of the model, under the window's own names.
struct SetupFacts {
    bool enabled;  // the title offers first-run setup
    bool open;
    bool job_busy;
    const char* title;       // "this game" when unset
    const char* media_noun;  // "ROM" when unset
    SetupConsoleClass console;
    bool needs_bios;
    bool disc_media;
    bool has_job;  // a prepare or generate callback exists
    bool rebuild_job;
    const char* prepare_label;
    const char* prepare_step_name;
    const char* prepare_step_hint;
    bool prepare_uses_media;
    bool prepare_rebuilds;
    // The window finishes by itself as soon as it can (the title's
    // prepare or build is its last step), so it has no finish button.
    bool auto_finish;
    bool toolchain_step;
    bool toolchain_page;  // the build-tools page is current
    bool update_mode;     // a toolchain update waits for a decision
    bool netplay;
};
SetupFacts setup_facts(const LauncherModel& model);

// Called once per frame by the root page: nothing unless the title offers
// setup and the window is open or a job runs.
void draw_setup_wizard_modal(LauncherModel* model, const LauncherTheme& theme);

// The retail BIOS digest (hexadecimal SHA-1) the title's BIOS check expects;
// the Game Boy Advance BIOS hint quotes its first eight digits. The game
// program, which knows the digest, sets it; without it the hint leaves the
// digest out. Null clears it.
void set_setup_gba_bios_digest(const char* sha1_hex);

}  // namespace halvex::launcher_ui
