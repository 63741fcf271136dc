/*
 * Draws the first-run setup window once per frame and decides what stands in its place: the
 * progress window while a job runs, the built-in file browser during a pick, or one of two pages,
 * build tools or media. The pages read a SetupFacts snapshot for wording and layout, but write
 * their results straight into the model, which the next frame reads back. Apart from the BIOS
 * digest, state lives in the model and in the shared picker. A job is polled before anything is
 * drawn, and a page that starts one ends the popup itself and returns true, so that EndPopup is
 * called once per successful BeginPopupModal.
 */
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/panels/game_panel.h"
#include "launcher_ui/panels/system_panel.h"
#include "launcher_ui/pickers/builtin_picker.h"
#include "launcher_ui/pickers/pick_request.h"
#include "launcher_ui/setup/setup_windows.h"
#include "launcher_ui/widgets/desktop_open.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

// Stands in for a version number that is not known; spelled as UTF-8 bytes so that it does not
// depend on the encoding of the source.
constexpr const char* kDash = "\xE2\x80\x94";  // U+2014
constexpr const char* kToolchainRepoUrl = "https://github.com/Quorvik/moravel-toolchains";
constexpr const char* kToolchainReleasesUrl = "https://github.com/Quorvik/moravel-toolchains/releases";
constexpr const char* kRedumperUrl = "https://github.com/superg/redumper";
constexpr float kWidth = 640.0f;
// Used instead of kWidth while the built-in file browser fills the window.
constexpr float kWidthWithBrowser = 720.0f;
constexpr float kMinWidth = 520.0f;
// Share of the main viewport's height the window may take: on a viewport 1000 px high it grows
// with its content up to 920 px.
constexpr float kMaxHeightShare = 0.92f;
constexpr float kDiscValueX = 72.0f;
constexpr float kDiscBrowseWidth = 88.0f;
// Longest path in bytes without the terminator; buffers are declared as kPathChars + 1, which
// makes 512.
constexpr std::size_t kPathChars = 511;

constexpr const char* kPsDiscNote =
    "Disc games of this family (ostrel games) need a .cue + .bin dump, a .chd compressed dump or an official "
    "re-release image (.car). The project needs every track of the disc (audio tracks included), so a "
    "multitrack dump is required: usually a Redump-formatted dump that you can make from your physical disc "
    "with the redumper tool. A single-track .bin or .iso cannot be converted to multitrack.";
// Shown as the "(?)" tooltip of the multi-disc step, while kPsDiscNote is printed in full as the
// hint of the single-disc step. A change to the accepted formats has to be made in both.
constexpr const char* kPsDiscSetNote =
    "Disc games of this family (ostrel games) need a .cue + .bin dump, a .chd compressed dump or an official "
    "re-release image (.car) for every disc of the set. The project needs every track of each disc (audio "
    "tracks included), so multitrack dumps are required: usually Redump-formatted dumps that you can make "
    "from your physical discs with the redumper tool. A single-track .bin or .iso cannot be converted to "
    "multitrack. When a disc has a .cue sheet, always point Generate at the .cue.";

// Lower-case digest, empty until set_setup_gba_bios_digest is called; bios_step quotes it only
// when it has at least eight characters.
std::string s_gba_bios_digest;

bool non_empty(const char* s) {
    return s != nullptr && s[0] != '\0';
}

// Tries the needle at each position of the haystack, so it finds substrings and not just whole
// words: "Sony PSX" contains "psx" from index 5. The check for the haystack's end inside the loop
// keeps a needle longer than the remaining text from reading past it. Neither pointer may be null.
// An empty haystack never matches.
bool contains_nocase(const char* hay, const char* needle) {
    const std::size_t n = std::strlen(needle);
    for (const char* h = hay; *h != '\0'; ++h) {
        std::size_t i = 0;
        while (i < n && h[i] != '\0' &&
               std::tolower(static_cast<unsigned char>(h[i])) ==
                   std::tolower(static_cast<unsigned char>(needle[i])))
            ++i;
        if (i == n) return true;
    }
    return false;
}

void gap(float px) {
    ImGui::Dummy(ImVec2(0.0f, px));
}

// Texts the harness can find: `id` names the kind of text.
void probed_text(const char* id, const char* s) {
    // The probe refers to the item drawn last, so it has to follow the text directly. It is given
    // the translated string, the same one the user sees.
    text(s);
    probe_last_item(id, i18n(s));
}
void probed_coloured(const char* id, const LauncherRgba& c, const char* s) {
    text_coloured(c, s);
    probe_last_item(id, i18n(s));
}
void probed_wrapped(const char* id, const LauncherRgba& c, const char* s) {
    text_wrapped_coloured(c, s);
    probe_last_item(id, i18n(s));
}

// The probe is keyed by the untranslated label, so it stays the same in every language. Both the
// probe and the tooltip refer to the link as the last item, so nothing may be drawn between them.
void link(const char* label, const char* url) {
    if (compat::text_link(i18n(label))) open_web_url(url);
    probe_last_item(label);
    ui_tooltip_on_hover(url);
}

bool padded_button(const char* label, const ImVec2& size) {
    // The larger padding applies to this one button; the pop must come before the return or it
    // would leak into every later widget.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f, 6.0f));
    const bool pressed = ui_button(label, size);
    ImGui::PopStyleVar();
    return pressed;
}

// "OK" or "Needed", then the path (or the text for none) elided at the left.
void status_and_path(const LauncherTheme& th, bool ok, const char* path, const char* unset_text, float width,
                     bool dim_unset) {
    // The state depends on `ok` alone and not on whether there is a path: a chosen file that was
    // rejected shows "Needed" beside its path, and an optional file can show "OK" beside the unset
    // text.
    probed_coloured("##setup_state", ok ? th.ok : th.warn, ok ? "OK" : "Needed");
    ImGui::SameLine();
    char shown[kPathChars + 1];
    const bool set = non_empty(path);
    elide_left(set ? path : i18n(unset_text), width, shown, sizeof shown);
    // Dimmed only when there is no path and the caller asked for it; a real path is drawn in the
    // normal text colour.
    ImGui::PushStyleColor(ImGuiCol_Text, colour(set || !dim_unset ? th.text : th.text_dim));
    ImGui::TextUnformatted(shown);
    ImGui::PopStyleColor();
    probe_last_item("##setup_path", shown);
    // Leaves the cursor on the same row, because callers put their browse button right after the
    // path.
    ImGui::SameLine();
}

// Shared by both pages, between the steps and the bottom row. The last gap is added even when
// neither line has text, so the buttons keep their distance.
void status_lines(LauncherModel* m, const LauncherTheme& th) {
    if (non_empty(m->job_status)) {
        gap(8.0f);
        probed_wrapped("##setup_status", th.ok, m->job_status);
    }
    if (non_empty(m->setup_error)) {
        gap(6.0f);
        probed_wrapped("##setup_error", th.warn, m->setup_error);
    }
    gap(14.0f);
}

// After an action that may have started a job: the setup window gives way to
// the progress window. True when the popup was ended here.
bool give_way_to_job(LauncherModel* m, const LauncherTheme& th) {
    // Reads the model and not the facts, since the job may have been started a moment ago in this
    // same frame. The popup is closed before it is ended because CloseCurrentPopup acts on the
    // popup being drawn. The progress window comes after EndPopup so that it opens in the scope
    // draw_setup_wizard_modal uses and not nested inside the setup popup. On true the caller must
    // return without drawing more and without a second EndPopup.
    if (!m->job_running) return false;
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    draw_setup_progress_modal(m, th);
    return true;
}

void pick_rom(LauncherModel* m, const char* title) {
    const SystemProfile* prof = m->profile;
    // Patterns, count and label go together: unless the profile has a non-empty pattern list, the
    // request gets null, 0 and null, never a label without patterns.
    const bool listed = prof != nullptr && prof->rom_patterns != nullptr && prof->rom_pattern_count > 0;
    request_rom_picker(m, title, listed ? prof->rom_patterns : nullptr, listed ? prof->rom_pattern_count : 0,
                       listed ? prof->picker_label : nullptr, true);
}

// --- Build-tools page ---------------------------------------------------------------

bool draw_toolchain_page(LauncherModel* m, const SetupFacts& f, const LauncherTheme& th) {
    // One page serves both the first install and a later update; `update` changes the wording, the
    // versions line and whether a skip button exists.
    const bool update = f.update_mode;
    probed_coloured("##setup_heading", th.accent, update ? "Toolchain update" : "Build tools");
    char body[512];
    // Both format strings take exactly one %s, the title; a change to one must keep that argument
    // list.
    std::snprintf(
        body, sizeof body,
        update ? "%s found a newer portable cmake/clang pack. Update now (recommended), keep your current "
                 "install for this session, or install from an offline zip."
               : "%s builds game sources on your machine. Install the portable cmake/clang pack "
                 "(cmake-clang-v1), or provide a matching zip for offline setup.",
        f.title);
    probed_wrapped("##setup_body", th.text_dim, body);
    gap(12.0f);
    probed_text("##setup_step", "1. Portable toolchain");
    text_wrapped_coloured(
        th.text_dim,
        "Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse "
        "across titles (no per-game version pin). Uncheck to browse a local zip instead (for "
        "offline machines, grab a release asset from the repo below).");
    // The line appears for an update, or as soon as either version is known. With only the latest
    // known as v1 it reads "Installed: — Latest: v1".
    if (update || non_empty(m->toolchain_installed_version) || non_empty(m->toolchain_latest_version)) {
        gap(4.0f);
        char versions[160];
        std::snprintf(versions, sizeof versions, "Installed: %s   Latest: %s",
                      non_empty(m->toolchain_installed_version) ? m->toolchain_installed_version : kDash,
                      non_empty(m->toolchain_latest_version) ? m->toolchain_latest_version : kDash);
        probed_coloured("##setup_versions", update ? th.warn : th.ok, versions);
    }
    gap(4.0f);
    text_coloured(th.text_dim, "Source / manual download:");
    ImGui::SameLine();
    link("Quorvik/moravel-toolchains", kToolchainRepoUrl);
    gap(6.0f);
    // The checkbox needs a bool while the model holds an int, so the value goes through a local
    // and is written back only on the frame of a click. Switching the download on also clears an
    // old error; switching it off leaves the error standing.
    bool download = m->toolchain_download != 0;
    if (ui_checkbox(i18n(update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc"),
                    &download)) {
        m->toolchain_download = download ? 1 : 0;
        if (download) m->setup_error[0] = '\0';
    }
    // Tests the model again after the checkbox, so the zip section appears or disappears in the
    // same frame as the click.
    if (!m->toolchain_download) {
        gap(8.0f);
        text("Toolchain zip");
        text_wrapped_coloured(th.text_dim,
                              "Select a cmake-clang-v1-*.zip from Quorvik/moravel-toolchains releases.");
        link("Open moravel-toolchains releases", kToolchainReleasesUrl);
        gap(4.0f);
        status_and_path(th, non_empty(m->toolchain_zip), m->toolchain_zip, "(none selected)", 320.0f, true);
        if (padded_button(i18n("Browse zip\xE2\x80\xA6##tc"), ImVec2(128.0f, 32.0f))) {
            PickRequest r;
            r.title = "Select cmake-clang-v1 toolchain zip";
            r.patterns = {"*.zip"};
            r.description = "Toolchain zip archives";
            r.start_path = m->toolchain_zip;
            r.in_setup = true;
            // Captures the model pointer and nothing from this frame's stack, so it still works if
            // the pick arrives after this function has returned. The model must outlive the
            // request. A null path leaves the earlier choice and the error line as they are.
            r.on_pick = [m](const char* path) {
                if (path == nullptr) return;
                // Two limits apply, kPathChars through the precision and the size of the model's
                // own array through snprintf; the result is terminated in either case.
                std::snprintf(m->toolchain_zip, sizeof m->toolchain_zip, "%.*s", static_cast<int>(kPathChars),
                              path);
                m->setup_error[0] = '\0';
            };
            ui_pick(m, std::move(r));
        }
    }
    status_lines(m, th);

    // The model decides whether the page can be left; the tooltip below only words the reason.
    const bool can = launcher_model_can_advance_toolchain(m) != 0;
    ImGui::BeginDisabled(!can);
    const bool next = ui_button(i18n(update ? "Update##tc_next" : "Next##tc_next"), ImVec2(140.0f, 34.0f));
    ImGui::EndDisabled();
    if (!can) ui_tooltip_on_hover(i18n("Enable automatic download or select a toolchain zip"));
    if (next) {
        launcher_model_start_ensure_toolchain(m);
        // The start call may not lead to a running job. In that case the page simply goes on
        // drawing, and a message left in the model shows on the next frame, since status_lines has
        // already run in this one.
        if (give_way_to_job(m, th)) return true;
    }
    if (update) {
        ImGui::SameLine();
        if (ui_button(i18n("Skip for now##tc_skip"), ImVec2(140.0f, 34.0f)))
            launcher_model_skip_toolchain_update(m);
        ui_tooltip_on_hover(i18n("Keep the installed toolchain for this session."));
    }
    ImGui::SameLine();
    // Quit only records the action. The page finishes its frame normally and returns false, so the
    // caller still ends the popup.
    if (ui_button(i18n("Quit"), ImVec2(100.0f, 34.0f))) m->action = LAUNCHER_ACTION_QUIT;
    return false;
}

// --- Media page -----------------------------------------------------------------------

void media_heading(LauncherModel* m, const SetupFacts& f, const LauncherTheme& th, bool confirm, bool regen) {
    char heading[128];
    char body[512];
    const char* noun = f.media_noun;
    // A needed BIOS rebuild outranks the confirm wording: with both flags set, the text of the
    // `regen` branch below is shown. The plain "Setup required" texts are left for the case where
    // neither applies.
    if (confirm && !regen) {
        std::snprintf(heading, sizeof heading, f.needs_bios ? "Confirm BIOS and %s" : "Confirm %s", noun);
        if (f.console == kSetupPlayStation && f.needs_bios) {
            std::snprintf(
                body, sizeof body,
                "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a "
                "Redump-style .cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS "
                "picks were cleared from settings.",
                f.title);
        } else if (f.needs_bios) {
            std::snprintf(
                body, sizeof body,
                "This build is already ready. Confirm a BIOS image and a playable %s below \xE2\x80\x94 "
                "previous picks were cleared from settings.",
                noun);
        } else {
            std::snprintf(
                body, sizeof body,
                "This build is already ready. Confirm a playable %s below \xE2\x80\x94 the previous pick "
                "was cleared from settings.",
                noun);
        }
    } else if (regen) {
        std::snprintf(heading, sizeof heading, "%s", "Rebuild required for this BIOS");
        std::snprintf(
            body, sizeof body,
            "%s was built against a different BIOS. Keep your selection below and choose Generate & "
            "rebuild to compile this one in (you need a disc image for that), or switch back to "
            "OpenBIOS to play now.",
            f.title);
    } else {
        std::snprintf(heading, sizeof heading, "%s", "Setup required");
        // Order matters here: Super Nintendo is tested before needs_bios, so it keeps its own
        // wording either way, and the branches after the `!f.needs_bios` test can all take a BIOS
        // for granted.
        if (f.console == kSetupSuperNintendo) {
            std::snprintf(
                body, sizeof body,
                "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you "
                "must legally own this dump).",
                f.title, noun);
        } else if (!f.needs_bios) {
            std::snprintf(
                body, sizeof body,
                "%s needs a playable %s before you can launch. Pick your file below (you must legally "
                "own this dump).",
                f.title, noun);
        } else if (f.console == kSetupPlayStation) {
            std::snprintf(body, sizeof body, "%s needs a %s to launch. You must legally own the dumps.",
                          f.title, noun);
        } else if (f.console == kSetupGameBoyAdvance) {
            std::snprintf(
                body, sizeof body,
                "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick "
                "both below (you must legally own these dumps).",
                f.title, noun);
        } else {
            std::snprintf(
                body, sizeof body,
                "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you "
                "must legally own these dumps).",
                f.title, noun);
        }
    }
    (void)m;
    probed_coloured("##setup_heading", th.accent, heading);
    probed_wrapped("##setup_body", th.text_dim, body);
    gap(10.0f);
}

// Starts from wording that suits any console and replaces it for the two consoles with their own
// rules. Picking a file or returning to OpenBIOS goes through the model, whose verdict is shown by
// the state and message further down.
void bios_step(LauncherModel* m, const SetupFacts& f, const LauncherTheme& th) {
    const char* title = "1. BIOS";
    const char* unset_text = "(none selected)";
    const char* picker = "Select BIOS file";
    std::string hint = "Browse for a BIOS image required by this console.";
    if (f.console == kSetupGameBoyAdvance) {
        title = "1. GBA BIOS (required)";
        picker = "Select GBA BIOS (gba_bios.bin)";
        // The length test guards the eight-digit quote: a digest starting 0123456789 is shown as
        // "SHA-1 01234567…", and a shorter or unset one selects the sentence without a digest.
        hint = s_gba_bios_digest.size() >= 8
                   ? "Browse for your gba_bios.bin dump (16 KB, SHA-1 " + s_gba_bios_digest.substr(0, 8) +
                         "\xE2\x80\xA6 \xE2\x80\x94 dumped from a Game Boy Advance). Setup packages do not "
                         "ship a "
                         "redistributable GBA BIOS."
                   : "Browse for your gba_bios.bin dump (16 KB \xE2\x80\x94 dumped from a Game Boy Advance). "
                     "Setup "
                     "packages do not ship a redistributable GBA BIOS.";
    } else if (f.console == kSetupPlayStation) {
        title = "1. PlayStation BIOS (optional)";
        unset_text = "OpenBIOS";
        picker = "Select PlayStation BIOS (SCPH1001.BIN)";
        hint = "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).";
    }
    probed_text("##setup_step", title);
    probed_wrapped("##setup_hint", th.text_dim, hint.c_str());
    // The state comes from the model's check and not from the path. The unset text is dimmed, so
    // "OpenBIOS" reads as a default and not as a chosen file.
    status_and_path(th, m->bios_valid != 0, m->settings.bios_path, unset_text, 300.0f, true);
    if (padded_button(i18n("Browse BIOS##setup"), ImVec2(120.0f, 32.0f)))
        request_bios_picker(m, picker, true);
    if (f.console == kSetupPlayStation) {
        ImGui::SameLine();
        const bool has_path = non_empty(m->settings.bios_path);
        // Live only while a BIOS path is set; otherwise there is nothing to switch back from, and
        // the tooltip says so. The padding is pushed inside the disabled scope and popped before
        // that scope ends, since ImGui expects the two stacks to unwind in reverse order.
        ImGui::BeginDisabled(!has_path);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f, 6.0f));
        if (ui_button(i18n("Use OpenBIOS##setup"), ImVec2(128.0f, 32.0f)))
            launcher_model_request_bios_path(m, "");
        ImGui::PopStyleVar();
        ImGui::EndDisabled();
        ui_tooltip_on_hover(
            i18n(has_path ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected."));
    }
    // The colour turns to the warning one when the model highlights the message or when the BIOS
    // needs a rebuild; other messages stay dim.
    if (non_empty(m->bios_message)) {
        probed_wrapped("##setup_bios_verdict",
                       m->bios_highlight || m->bios_needs_rebuild ? th.warn : th.text_dim, m->bios_message);
    }
    gap(12.0f);
}

// The extension of the path's file name (from its last '.'), or "".
std::string extension_of(const char* path) {
    // Skips past the last separator of either kind first, so that a dot in a folder name does not
    // count: "C:\games.v2\disc" gives "", while "C:\games.v2\disc.cue" gives ".cue". A path that
    // ends in a separator gives "".
    const char* base = path;
    for (const char* s = path; *s != '\0'; ++s)
        if (*s == '/' || *s == '\\') base = s + 1;
    const char* dot = std::strrchr(base, '.');
    return dot != nullptr ? std::string(dot) : std::string();
}

// Expects the dot as part of the extension, hence the length of 4. It lowers a copy, so ".BIN"
// matches and the caller can still show the extension as the user's file has it.
bool track_image(const std::string& ext) {
    if (ext.size() != 4) return false;
    std::string lower = ext;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == ".bin" || lower == ".img";
}

// Used for titles with fewer than two discs; `step` is 2 after a BIOS step and 1 without one.
void game_file_step(LauncherModel* m, const SetupFacts& f, const LauncherTheme& th, int step) {
    char title[96];
    std::snprintf(title, sizeof title, "%d. %s image", step, f.media_noun);
    probed_text("##setup_step", title);
    switch (f.console) {
        case kSetupGameBoyAdvance:
            probed_wrapped("##setup_hint", th.text_dim, "Select your verified Game Boy Advance ROM (.gba).");
            break;
        case kSetupSuperNintendo:
            probed_wrapped("##setup_hint", th.text_dim, "Select your Super Nintendo ROM (.sfc / .smc).");
            break;
        case kSetupPlayStation:
            probed_wrapped("##setup_hint", th.text_dim, kPsDiscNote);
            link("Open redumper", kRedumperUrl);
            break;
        default:
            probed_wrapped("##setup_hint", th.text_dim, "Select your game ROM file.");
            break;
    }
    const int verdict = m->disc_info.accepted;
    // The file counts as missing when nothing is loaded, when its size text is still "--", or, for
    // disc titles alone, when the disc check says 0 (not recognized) or 3 (failed). Verdict 2,
    // verified with warnings, is therefore "OK". Titles without disc media ignore the verdict.
    const bool needed = !m->rom_loaded || std::strcmp(m->rom_size_text, "--") == 0 ||
                        (f.disc_media && (verdict == 0 || verdict == 3));
    status_and_path(th, !needed, m->rom_loaded ? m->rom_path : "", "(none selected)", 360.0f, false);
    char browse[64];
    // For the noun "ROM" this makes "Browse ROM##setup"; ImGui shows the part before "##" and uses
    // the whole string for the button's ID.
    std::snprintf(browse, sizeof browse, "Browse %s##setup", f.media_noun);
    if (padded_button(browse, ImVec2(128.0f, 32.0f))) {
        char picker[96];
        std::snprintf(picker, sizeof picker,
                      f.console == kSetupPlayStation ? "Select %s (.cue/.bin/.car/.chd)" : "Select %s",
                      f.media_noun);
        pick_rom(m, picker);
    }
    if (f.disc_media) draw_verdict_block(m, th, ImGui::GetContentRegionAvail().x);
    // Advice only: it does not change the state shown above and blocks nothing. "disc.BIN" brings
    // the warning up with ".BIN" in it, "disc.cue" does not.
    if (f.console == kSetupPlayStation && m->rom_loaded) {
        const std::string ext = extension_of(m->rom_path);
        if (track_image(ext)) {
            char warning[256];
            std::snprintf(
                warning, sizeof warning,
                "You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack "
                "discs are handled correctly.",
                ext.c_str());
            probed_wrapped("##setup_track_warning", th.warn, warning);
        }
    }
}

// The caller passes the model's disc count, at least 2. Each row is one disc, and the list ends in
// a button that lets the model look for the rest.
void disc_set_step(LauncherModel* m, const SetupFacts& f, const LauncherTheme& th, int step, int count) {
    char title[96];
    std::snprintf(title, sizeof title, "%d. Disc images (%d)", step, count);
    probed_text("##setup_step", title);
    const int located = launcher_model_discs_ready_count(m);
    char found[64];
    std::snprintf(found, sizeof found, "%d of %d located", located, count);
    probed_coloured("##setup_discs_located", located < count ? th.warn : th.ok, found);
    ImGui::SameLine();
    text_coloured(th.text_dim, "- all discs are required.");
    ImGui::SameLine();
    text_coloured(th.text_dim, "(?)");
    probe_last_item("(?)");
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        // Wraps the long note at 32 times the font size, 512 px with a 16 px font. The push and
        // pop have to stay inside the tooltip, as the wrap position belongs to the current window.
        ImGui::PushTextWrapPos(32.0f * ImGui::GetFontSize());
        ImGui::TextUnformatted(i18n(kPsDiscSetNote));
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
        probe_tooltip(i18n(kPsDiscSetNote));
    }

    const ImGuiStyle& style = ImGui::GetStyle();
    // The child window has no scrollbar, so its height must hold every row: one framed line with
    // spacing per disc plus the padding at top and bottom. With 3 discs, 24 px lines and 8 px
    // padding that is 3 * 24 + 16 = 88 px.
    const float h =
        static_cast<float>(count) * ImGui::GetFrameHeightWithSpacing() + 2.0f * style.WindowPadding.y;
    ImGui::BeginChild("##setup_discs", ImVec2(0.0f, h), true, ImGuiWindowFlags_NoScrollbar);
    for (int i = 0; i < count; ++i) {
        // All rows share the label "Browse"; without an ID per row ImGui could not tell the
        // buttons apart.
        ImGui::PushID(i);
        const char* label = launcher_model_disc_label(m, i);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(label != nullptr ? label : "");
        ImGui::SameLine(kDiscValueX);
        // What is left of the row once the button and a 12 px gap are taken off: 500 px free gives
        // 500 - 88 - 12 = 400. The floor of 1 keeps a very narrow window from passing a negative
        // width to elide_left.
        const float value_w = std::max(1.0f, ImGui::GetContentRegionAvail().x - kDiscBrowseWidth - 12.0f);
        char shown[kPathChars + 1];
        const char* suggested = launcher_model_disc_suggested_name(m, i);
        // A located disc shows its path, otherwise the name the model suggests is shown dimmed,
        // and only without either does the row say "(not selected)". The tooltips carry the full
        // text, since the row may hold an elided one.
        if (launcher_model_disc_ready(m, i)) {
            const char* path = launcher_model_disc_path(m, i);
            elide_left(path, value_w, shown, sizeof shown);
            ImGui::TextUnformatted(shown);
            probe_last_item("##setup_disc_value", shown);
            ui_tooltip_on_hover(path);
        } else if (non_empty(suggested)) {
            elide_left(suggested, value_w, shown, sizeof shown);
            text_coloured(th.text_dim, shown);
            probe_last_item("##setup_disc_value", shown);
            char tip[kPathChars + 64];
            std::snprintf(tip, sizeof tip, "Look for a file named:\n%s", suggested);
            ui_tooltip_on_hover(tip);
        } else {
            probed_coloured("##setup_disc_value", th.text_dim, "(not selected)");
        }
        // Places the button by the right edge of the content region, so the buttons line up
        // whatever the length of the value.
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - kDiscBrowseWidth);
        if (ui_button(i18n("Browse"), ImVec2(kDiscBrowseWidth, 0.0f))) {
            PickRequest r;
            char picker[96];
            std::snprintf(picker, sizeof picker, "Select %s (.cue/.bin/.car/.chd)",
                          label != nullptr ? label : "");
            r.title = picker;
            r.patterns = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
            r.description = "Disc image (.cue .bin .img .iso .car .chd)";
            r.in_setup = true;
            // The row index is captured by value, because the loop variable has moved on or gone
            // by the time a pick comes back. A null path leaves the disc unchanged.
            r.on_pick = [m, i](const char* path) {
                if (path != nullptr) launcher_model_set_disc_path(m, i, path);
            };
            ui_pick(m, std::move(r));
        }
        ImGui::PopID();
    }
    ImGui::EndChild();

    // The search needs one located disc to start from and one still missing. In a set of 3 the
    // button is live with 1 or 2 located and disabled with 0 or 3; the tooltip explains only the
    // case of 0.
    const bool can_find = located >= 1 && located < count;
    ImGui::BeginDisabled(!can_find);
    const bool find = ui_button(i18n("Find other discs"), ImVec2(150.0f, 28.0f));
    ImGui::EndDisabled();
    if (located == 0) ui_tooltip_on_hover(i18n("Pick one disc first, then this looks for the rest."));
    if (find) {
        // The outcome goes into the job status line, which draw_media_page draws after this step,
        // so it is normally seen in the same frame. It replaces whatever status stood there.
        const int more = launcher_model_autofill_sibling_discs(m);
        if (more > 0) {
            std::snprintf(m->job_status, sizeof m->job_status, "Located %d more disc image(s).", more);
        } else {
            std::snprintf(m->job_status, sizeof m->job_status, "%s",
                          "No sibling disc images found next to the one you picked -- browse for them.");
        }
    }
    (void)f;
}

void prepare_step(LauncherModel* m, const SetupFacts& f, const LauncherTheme& th) {
    gap(12.0f);
    // Continues the numbering of the page: BIOS is 1 and the image 2 when a BIOS is needed,
    // otherwise the image is 1 and this step 2.
    const int step = f.needs_bios ? 3 : 2;
    char title[160];
    // Title, hint and button label each fall back on their own, so a title that sets just one of
    // them gets the default wording for the others.
    if (non_empty(f.prepare_step_name)) {
        std::snprintf(title, sizeof title, "%d. %s", step, f.prepare_step_name);
    } else {
        std::snprintf(
            title, sizeof title,
            f.console == kSetupPlayStation ? "%d. Generate from disc" : "%d. Convert raw dump (optional)",
            step);
    }
    probed_text("##setup_step", title);
    const char* hint =
        non_empty(f.prepare_step_hint) ? f.prepare_step_hint
        : f.console == kSetupPlayStation
            ? "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) with "
              "the local SDK, then verifies digests against the game identity. Always point Generate "
              "at the .cue when one exists."
            : "If your disc image is a raw dump that this game cannot boot directly, convert it here. "
              "Output is written next to the game.";
    probed_wrapped("##setup_hint", th.text_dim, hint);
    // First match wins: the title's own label, then the rebuild label, which needs both the wish
    // to rebuild and a rebuild callback, then the PlayStation wording, then the raw dump wording.
    const char* label = non_empty(f.prepare_label)            ? f.prepare_label
                        : f.prepare_rebuilds && f.rebuild_job ? "Generate & rebuild\xE2\x80\xA6"
                        : f.console == kSetupPlayStation      ? "Prepare disc\xE2\x80\xA6"
                                                              : "Convert raw dump\xE2\x80\xA6";
    const ImVec2 size(240.0f, 32.0f);
    // Two ways to start: with the image already chosen in the step above, or with a picker of its
    // own whose pick starts the job. This branch returns early so that only one button is drawn.
    if (f.prepare_uses_media) {
        const bool ready =
            m->rom_loaded && non_empty(m->rom_path) && std::strcmp(m->rom_size_text, "--") != 0;
        ImGui::BeginDisabled(!ready);
        const bool go = ui_button(i18n(label), size);
        ImGui::EndDisabled();
        if (!ready) {
            char tip[96];
            std::snprintf(tip, sizeof tip, "Select a verified %s first", f.media_noun);
            ui_tooltip_on_hover(tip);
        }
        // Nothing is closed here; draw_media_page checks for a running job right after this step
        // and hands over to the progress window.
        if (go) launcher_model_start_prepare_disc(m, m->rom_path);
        return;
    }
    if (ui_button(i18n(label), size)) {
        PickRequest r;
        if (f.console == kSetupPlayStation) {
            r.title = "Select disc (.cue/.bin/.car)";
            r.patterns = {"*.cue", "*.bin", "*.car"};
            r.description = "PlayStation disc (.cue/.bin/.car)";
        } else {
            r.title = "Select raw disc dump to convert";
            r.patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
            r.description = "Disc dump";
        }
        r.in_setup = true;
        // The job starts when the pick arrives, whichever frame that is. From then on the running
        // flag in the model switches the windows, so this callback needs no drawing code.
        r.on_pick = [m](const char* path) {
            if (path != nullptr) launcher_model_start_prepare_disc(m, path);
        };
        ui_pick(m, std::move(r));
    }
}

// Why the finish button is disabled, in order of priority; null when no
// reason applies.
const char* finish_blocker(LauncherModel* m, const SetupFacts& f, char* buf, std::size_t size) {
    // `buf` is used for this message alone, as it contains the noun; the others are literals. The
    // result must therefore not outlive the caller's buffer.
    if (!m->rom_loaded || !non_empty(m->rom_path)) {
        std::snprintf(buf, size, "Select a %s first", f.media_noun);
        return buf;
    }
    if (m->job_running) return "Wait for the current job to finish";
    // Tested before validity, so a BIOS that needs a rebuild gets the message that names the way
    // out and not the general one.
    if (f.needs_bios && m->bios_needs_rebuild)
        return "Generate & rebuild with this BIOS first, or switch to OpenBIOS";
    if (f.needs_bios && !m->bios_valid) return "BIOS check required";
    // The track layout can hold up a title only when it offers netplay and runs from discs.
    if (f.netplay && f.disc_media && !m->disc_info.netplay_ok)
        return "Disc mount / track layout not accepted";
    return nullptr;
}

// The bottom row; true when the popup was ended here.
bool bottom_row(LauncherModel* m, const SetupFacts& f, const LauncherTheme& th, bool confirm, bool regen,
                bool rebuild_here) {
    // Step 0 is the build-tools page. Clearing the kept flag lets an update that was skipped be
    // offered again, and both text lines are emptied so they do not carry over. The rest of this
    // frame still draws the media page; the switch shows on the next one.
    if (f.toolchain_step) {
        if (ui_button(i18n("Back"), ImVec2(100.0f, 34.0f))) {
            m->setup_step = 0;
            m->toolchain_update_kept = 0;
            m->setup_error[0] = '\0';
            m->job_status[0] = '\0';
        }
        ImGui::SameLine();
    }
    // Offers the rebuild in the bottom row only when the prepare step does not already do so, that
    // is in confirm mode or without a prepare callback. This branch has no finish button: the user
    // rebuilds, goes back to OpenBIOS or quits.
    if (regen && !rebuild_here) {
        // One pointer does both jobs: null enables the button, anything else disables it and is
        // the reason shown as its tooltip.
        const char* blocker = launcher_model_setup_bios_regen_blocker(m);
        ImGui::BeginDisabled(blocker != nullptr);
        const bool go = ui_button(i18n("Generate & rebuild"), ImVec2(220.0f, 34.0f));
        ImGui::EndDisabled();
        if (blocker != nullptr) ui_tooltip_on_hover(i18n(blocker));
        if (go) {
            launcher_model_setup_start_bios_regen(m);
            if (give_way_to_job(m, th)) return true;
        }
        ImGui::SameLine();
        if (ui_button(i18n("Use OpenBIOS"), ImVec2(130.0f, 34.0f))) launcher_model_request_bios_path(m, "");
        ui_tooltip_on_hover(i18n("Play now with the bundled OpenBIOS (no rebuild)."));
        ImGui::SameLine();
    } else if (f.auto_finish) {
        // Runs every frame without a click and finishes as soon as the model allows it. The test
        // for a pending relaunch keeps it from finishing again on frames drawn while that action
        // is still set.
        if (launcher_model_can_finish_setup(m) && m->action != LAUNCHER_ACTION_RELAUNCH) {
            launcher_model_finish_setup(m);
            ImGui::CloseCurrentPopup();
        }
    } else {
        char label[64];
        if (confirm) {
            std::snprintf(label, sizeof label, f.needs_bios ? "Confirm BIOS and %s" : "Confirm %s",
                          f.media_noun);
        } else {
            std::snprintf(label, sizeof label, "%s", "Continue to launcher");
        }
        // The model has the last word on finishing; finish_blocker only looks for a reason to
        // show. When it finds none, the button stays disabled without a tooltip.
        const bool can = launcher_model_can_finish_setup(m) != 0;
        ImGui::BeginDisabled(!can);
        const bool finish = ui_button(i18n(label), ImVec2(220.0f, 34.0f));
        ImGui::EndDisabled();
        if (!can) {
            char buf[96];
            const char* why = finish_blocker(m, f, buf, sizeof buf);
            if (why != nullptr) ui_tooltip_on_hover(i18n(why));
        }
        if (finish) {
            launcher_model_finish_setup(m);
            // Marks the popup closed, but it is still being drawn: the function goes on and
            // returns false, and the caller ends it.
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
    }
    if (ui_button(i18n("Quit"), ImVec2(100.0f, 34.0f))) m->action = LAUNCHER_ACTION_QUIT;
    return false;
}

bool draw_media_page(LauncherModel* m, const SetupFacts& f, const LauncherTheme& th) {
    const bool confirm = launcher_model_setup_media_confirm_only(m) != 0;
    const bool regen = launcher_model_setup_needs_bios_regen(m) != 0;
    // True when the prepare step is on the page and can carry the rebuild itself. With `regen`
    // set, a prepare callback and no confirm mode the bottom row shows its usual buttons; in
    // confirm mode it takes over the rebuild.
    const bool rebuild_here = !confirm && f.has_job && regen;
    media_heading(m, f, th, confirm, regen);
    if (f.needs_bios) bios_step(m, f, th);
    const int step = f.needs_bios ? 2 : 1;
    const int discs = launcher_model_disc_count(m);
    // A count of 0 or 1 means a single image, handled through the ROM path; from 2 on, each disc
    // has a path of its own in the model.
    if (discs >= 2) {
        disc_set_step(m, f, th, step, discs);
    } else {
        game_file_step(m, f, th, step);
    }
    if (!confirm && f.has_job) {
        prepare_step(m, f, th);
        // Has to come right after the prepare step: once the popup is ended, drawing the status
        // lines or the bottom row would put them into whatever window lies beneath.
        if (give_way_to_job(m, th)) return true;
    }
    status_lines(m, th);
    return bottom_row(m, f, th, confirm, regen, rebuild_here);
}

}  // namespace

// Matches substrings, so a longer name such as "Sony PlayStation 2" also gives kSetupPlayStation.
// A null name counts as kSetupOther.
SetupConsoleClass setup_console_class(const char* name) {
    if (name == nullptr) return kSetupOther;
    if (contains_nocase(name, "PLAYSTATION") || contains_nocase(name, "psx") || contains_nocase(name, "ps1"))
        return kSetupPlayStation;
    if (contains_nocase(name, "GAME BOY ADVANCE") || contains_nocase(name, "gba"))
        return kSetupGameBoyAdvance;
    if (contains_nocase(name, "SUPER NINTENDO") || contains_nocase(name, "snes")) return kSetupSuperNintendo;
    return kSetupOther;
}

// Copies flags but borrows text: the string pointers lead to the model's own strings and last no
// longer than those. Title and noun are never null or empty afterwards, whereas the prepare texts
// can be, so prepare_step tests them before use.
SetupFacts setup_facts(const LauncherModel& m) {
    SetupFacts f{};
    f.enabled = m.setup_offered != 0;
    f.open = m.setup_open != 0;
    f.job_busy = m.job_running != 0;
    f.title = non_empty(m.title) ? m.title : "this game";
    f.media_noun = non_empty(m.media_noun) ? m.media_noun : "ROM";
    f.console = setup_console_class(m.console_name);
    f.needs_bios = m.bios_required != 0;
    f.disc_media = m.profile != nullptr && m.profile->disc_media != 0;
    // Either form of the callback is enough, with or without progress reports.
    f.has_job = m.prepare_cb != nullptr || m.prepare_progress_cb != nullptr;
    f.rebuild_job = m.rebuild_cb != nullptr;
    f.prepare_label = m.generate_label;
    f.prepare_step_name = m.generate_step_title;
    f.prepare_step_hint = m.generate_step_text;
    f.prepare_uses_media = m.generate_from_disc != 0;
    f.prepare_rebuilds = m.build_after_prepare != 0;
    f.auto_finish = m.setup_auto_finish != 0;
    f.toolchain_step = m.toolchain_offered != 0;
    // Without a toolchain step this is false whatever setup_step holds, so such a title goes
    // straight to the media page.
    f.toolchain_page = f.toolchain_step && m.setup_step == 0;
    // An available update stops counting once the user has chosen to keep the installed version;
    // the Back button clears that choice.
    f.update_mode = m.toolchain_update_available != 0 && m.toolchain_update_kept == 0;
    f.netplay = m.netplay_offered != 0;
    return f;
}

void set_setup_gba_bios_digest(const char* sha1_hex) {
    // Null is turned into an empty string first, since a std::string must not be assigned from a
    // null pointer. The length is not checked here but where the digest is quoted.
    s_gba_bios_digest = sha1_hex != nullptr ? sha1_hex : "";
    for (char& c : s_gba_bios_digest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void draw_setup_wizard_modal(LauncherModel* model, const LauncherTheme& th) {
    if (model == nullptr) return;
    const SetupFacts f = setup_facts(*model);
    if (!f.enabled) return;
    // Polls before the running flag is read below, so a job that has just ended gives way to the
    // setup window in this frame and not one later. The facts were taken before the poll, which is
    // why the code from here on asks the model again.
    if (f.open || f.job_busy) launcher_model_poll_prepare_disc(model);
    if (model->job_running) {
        draw_setup_progress_modal(model, th);
        return;
    }
    // Reached only when no job runs. The progress popup has to go before the setup popup opens, or
    // it would stay on the stack above it.
    close_popup_if_open(kSetupProgressPopup);
    if (!model->setup_open) {
        close_popup_if_open(kSetupPopup);
        return;
    }
    // Opened on the first frame and again whenever something else has closed it, for as long as
    // the model says setup is open.
    if (!ImGui::IsPopupOpen(kSetupPopup)) ImGui::OpenPopup(kSetupPopup);

    // A picker opened from setup is drawn inside this popup; one opened elsewhere is left alone.
    const bool browser = g_picker.open && g_picker.in_setup;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // A height of 0 lets ImGui fit the window to its content, so it grows and shrinks with the
    // page; the constraints below then cap it.
    ImGui::SetNextWindowSize(ImVec2(browser ? kWidthWithBrowser : kWidth, 0.0f), ImGuiCond_Always);
    ImGui::SetNextWindowSizeConstraints(ImVec2(kMinWidth, 0.0f),
                                        ImVec2(FLT_MAX, kMaxHeightShare * vp->Size.y));
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    // EndPopup may be called only after BeginPopupModal has returned true, hence the plain return.
    if (!ImGui::BeginPopupModal(kSetupPopup, nullptr, kFlags)) return;
    if (browser) {
        draw_builtin_rom_picker_contents(model, th, false);
        ImGui::EndPopup();
        return;
    }
    // The job's outcome of a worker that ended since the facts were taken
    // is already in the model.
    SetupFacts now = f;
    // The page is chosen from these values. With the older ones, a toolchain job that moved the
    // setup on in this frame's poll would still show the page it has just left.
    now.job_busy = model->job_running != 0;
    now.toolchain_page = now.toolchain_step && model->setup_step == 0;
    now.update_mode = model->toolchain_update_available != 0 && model->toolchain_update_kept == 0;
    const bool ended =
        now.toolchain_page ? draw_toolchain_page(model, now, th) : draw_media_page(model, now, th);
    // A page that handed over to the progress window has already ended the popup; ending it twice
    // would unbalance ImGui's window stack.
    if (!ended) ImGui::EndPopup();
}

}  // namespace halvex::launcher_ui
