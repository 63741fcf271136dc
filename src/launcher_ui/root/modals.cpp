/*
 * Draws the launcher's confirmation dialogs as ImGui popup modals that follow open flags held in
 * LauncherModel. draw_modals calls the dialog functions in turn every time it runs; a function
 * hands its title and flag to begin_modal, leaves if that returns false, and otherwise lays out
 * text and buttons and finishes with end_modal. The buttons do no work themselves: they answer
 * through launcher_model_ functions, and the popup closes once begin_modal sees the flag cleared.
 * The BIOS dialogs also share generate_button, which greys itself out when no rebuild is possible.
 */
#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "launcher/model/model_api.h"
#include "launcher_ui/netplay/netplay_pages.h"
#include "launcher_ui/pickers/builtin_picker.h"
#include "launcher_ui/root/root_page.h"
#include "launcher_ui/setup/setup_windows.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/text.h"
#include "launcher_ui/widgets/widgets.h"

namespace halvex::launcher_ui {

namespace {

bool non_empty(const char* s) {
    return s != nullptr && s[0] != '\0';
}

// Opens the modal while its flag is set, centres it when it first shows and
// closes it once the flag is cleared. True while its contents are to be
// drawn; then end_modal must follow.
bool begin_modal(const char* title, bool flag, ImGuiWindowFlags extra = 0) {
    // The title doubles as the popup's ID, so all three calls must get the same string in the same
    // window. If the popup is closed while the flag is still set, the next call opens it again, so
    // clearing the flag is what ends a dialog for good.
    if (flag && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    if (flag) {
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        // The pivot of 0.5, 0.5 puts the window's middle, not its corner, on the viewport centre.
        // ImGuiCond_Appearing leaves later frames alone, so a dialog the player has dragged stays
        // where it is.
        ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    }
    // EndPopup may only follow a BeginPopupModal that returned true, so this path returns without
    // it.
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize | extra)) return false;
    // The popup is still open although its flag is gone. CloseCurrentPopup works only between
    // begin and end, so the popup is entered, closed and ended here, and the caller must not call
    // end_modal.
    if (!flag) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

void end_modal() {
    ImGui::EndPopup();
}

// Dummy is an ordinary layout item, so the style's item spacing is added to px.
void gap(float px) {
    ImGui::Dummy(ImVec2(0.0f, px));
}

// "Generate & rebuild…" of the two BIOS dialogs: it needs a loaded medium
// and a job that can rebuild the game.
bool generate_possible(const LauncherModel* m) {
    // Either callback is enough; the disc needs both the loaded flag and a path that is not empty.
    return m->rom_loaded && m->rom_path[0] != '\0' && (m->prepare_cb != nullptr || m->rebuild_cb != nullptr);
}

// The action is a parameter because the two BIOS dialogs accept through different model calls. The
// result is true only in the frame in which the enabled button is pressed.
bool generate_button(LauncherModel* m, void (*action)(LauncherModel*)) {
    // Read once, so that BeginDisabled and EndDisabled stay paired and the tooltip and the press
    // judge the same state.
    const bool enabled = generate_possible(m);
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = ui_button(i18n("Generate & rebuild\xE2\x80\xA6"), ImVec2(200.0f, 32.0f));
    if (!enabled) ImGui::EndDisabled();
    // ImGui reports no hover for a disabled item unless AllowWhenDisabled is passed, and the
    // tooltip matters exactly then. It is drawn after EndDisabled, so it does not inherit the
    // dimmed look.
    if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        // A missing job outranks a missing disc: with neither callback set, the first text shows
        // even if no disc is loaded, since choosing one would not enable the button.
        const bool no_job = m->prepare_cb == nullptr && m->rebuild_cb == nullptr;
        ui_tooltip(i18n(
            no_job ? "Generate is unavailable (project/SDK not found).\nLaunch from Pellarin, or run the "
                     "game from its source tree (src/current)."
                   : "Select a disc image first"));
    }
    if (pressed && enabled) {
        action(m);
        return true;
    }
    return false;
}

// "Label" in the dim colour followed by a path (wrapped), or "Label OpenBIOS".
void labelled_path(const LauncherTheme& th, const char* label, const char* path) {
    if (non_empty(path)) {
        text_coloured(th.text_dim, label);
        text_wrapped(path);
    } else {
        // The label is drawn by hand here so that SameLine can put the name right behind it; a
        // real path goes on lines of its own because it may wrap.
        ImGui::PushStyleColor(ImGuiCol_Text, colour(th.text_dim));
        ImGui::TextUnformatted(i18n(label));
        ImGui::PopStyleColor();
        ImGui::SameLine();
        text("OpenBIOS");
    }
}

void switch_bios(LauncherModel* m, const LauncherTheme& th) {
    if (!begin_modal("Switch BIOS?", m->bios_confirm_open != 0)) return;
    // The window sizes itself to its contents, so the wrap width given to the text decides how
    // wide the dialog gets.
    text_wrapped(
        "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS "
        "C and "
        "rebuild the game binary with your current disc and toolchain. OpenBIOS switches never need this "
        "\xE2\x80\x94 "
        "use Use OpenBIOS instead.",
        420.0f);
    gap(8.0f);
    labelled_path(th, "Selected:", m->bios_staged_path);
    if (non_empty(m->bios_message)) {
        gap(6.0f);
        text_wrapped_coloured(th.warn, m->bios_message, 420.0f);
    }
    // The result is ignored and the rest of the dialog is still drawn in this frame, after the
    // model has already handled the press.
    generate_button(m, launcher_model_bios_confirm_accept);
    ImGui::SameLine();
    if (ui_button(i18n("Use OpenBIOS"), ImVec2(130.0f, 32.0f))) {
        // The pending confirmation is answered first, and the new path is requested after that.
        launcher_model_bios_confirm_cancel(m);
        launcher_model_request_bios_path(m, "");
    }
    ImGui::SameLine();
    // No CloseCurrentPopup is needed: once the flag is clear, the next begin_modal call closes the
    // popup.
    if (ui_button(i18n("Cancel"), ImVec2(100.0f, 32.0f))) launcher_model_bios_confirm_cancel(m);
    end_modal();
}

// Works like switch_bios but shows the path in the settings, not a staged one, and switches to
// OpenBIOS with a single model call.
void bios_not_ready(LauncherModel* m, const LauncherTheme& th) {
    if (!begin_modal("BIOS not ready to Play", m->bios_play_prompt_open != 0)) return;
    text_wrapped(
        "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and "
        "toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the current "
        "selection.",
        440.0f);
    labelled_path(th, "Current selection:", m->settings.bios_path);
    if (non_empty(m->bios_message)) text_wrapped_coloured(th.warn, m->bios_message, 440.0f);
    generate_button(m, launcher_model_bios_play_generate);
    ImGui::SameLine();
    if (ui_button(i18n("Use OpenBIOS"), ImVec2(130.0f, 32.0f))) launcher_model_bios_play_use_openbios(m);
    ImGui::SameLine();
    if (ui_button(i18n("Cancel"), ImVec2(100.0f, 32.0f))) launcher_model_bios_play_cancel(m);
    end_modal();
}

// Drawing this starts nothing; training is requested only through the accept call of the first
// button.
void pgo_prompt(LauncherModel* m, const LauncherTheme& th) {
    if (!begin_modal("Optimize FMV Playback?", m->pgo_confirm_open != 0)) return;
    text_wrapped(
        "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open "
        "\xE2\x80\x94 do not close or interact with it), then rebuild the game with those profiles. Existing "
        "generated C is reused; the setup wizard is not run.",
        460.0f);
    gap(8.0f);
    text_wrapped_coloured(th.warn,
                          "Expect several minutes. Keep this launcher open until training finishes, then the "
                          "optimized binary relaunches.",
                          460.0f);
    gap(6.0f);
    text_wrapped_coloured(
        th.text_dim, "Each peer may run this independently for rollback netplay. Digests must still match.",
        460.0f);
    if (ui_button(i18n("Start training"), ImVec2(160.0f, 32.0f))) launcher_model_pgo_confirm_accept(m);
    ImGui::SameLine();
    if (ui_button(i18n("Cancel"), ImVec2(100.0f, 32.0f))) launcher_model_pgo_confirm_cancel(m);
    end_modal();
}

void fmv_timing_prompt(LauncherModel* m, const LauncherTheme& th) {
    if (!begin_modal("Apply FMV Timing Opt?", m->fmv_timing_confirm_open != 0)) return;
    text_wrapped(
        "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then rebuilds. "
        "It "
        "does not disable load-delay and does not run PGO training.",
        460.0f);
    text_wrapped_coloured(
        th.warn,
        "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary "
        "when done.",
        460.0f);
    text_wrapped_coloured(th.text_dim,
                          "Both peers need the same load_charge_batch setting for matching rollback digests.",
                          460.0f);
    // A plain button with its own accept call, so generate_possible is not consulted here as it is
    // in the BIOS dialogs.
    if (ui_button(i18n("Generate & rebuild"), ImVec2(180.0f, 32.0f)))
        launcher_model_fmv_timing_confirm_accept(m);
    ImGui::SameLine();
    if (ui_button(i18n("Cancel"), ImVec2(100.0f, 32.0f))) launcher_model_fmv_timing_confirm_cancel(m);
    end_modal();
}

void skip_prompt(LauncherModel* m) {
    if (!begin_modal("Skip the launcher on boot?", m->skip_confirm_open != 0)) return;
    text_wrapped(skip_launcher_text(m), 460.0f);
    gap(6.0f);
    if (ui_button(i18n("Cancel"), ImVec2(120.0f, 0.0f))) {
        launcher_model_skip_cancel(m);
        // Closes the popup in this very frame instead of waiting for begin_modal. The model call
        // must still clear the flag, or the dialog would open again on the next one.
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ui_button(i18n("Skip on Boot"), ImVec2(140.0f, 0.0f))) {
        launcher_model_skip_confirm(m);
        ImGui::CloseCurrentPopup();
    }
    end_modal();
}

void restore_prompt(LauncherModel* m) {
    if (!begin_modal("Restore default settings?", m->restore_confirm_open != 0)) return;
    text_wrapped(
        "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save "
        "states are not changed.",
        460.0f);
    gap(6.0f);
    if (ui_button(i18n("Cancel"), ImVec2(120.0f, 0.0f))) {
        launcher_model_cancel_restore_defaults(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ui_button(i18n("Restore Defaults"), ImVec2(150.0f, 0.0f))) {
        launcher_model_restore_defaults(m);
        ImGui::CloseCurrentPopup();
    }
    end_modal();
}

// "Clear" of the save row: the save goes only after this, and the player
// learns where its copy is kept.
void clear_save_prompt(LauncherModel* m, const LauncherTheme& th) {
    if (!begin_modal("Delete the save?", m->save_clear_confirm_open != 0)) return;
    // A null path becomes an empty string, so the loop and the string building below need no
    // further null tests.
    const char* save = m->save_path != nullptr ? m->save_path : "";
    const char* name = save;
    // Leaves name just past the last separator of either kind: "saves/a\card.srm" gives
    // "card.srm". With no separator the whole path is the name.
    for (const char* p = save; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    // Used for both messages in turn. snprintf cuts a text that is too long and still terminates
    // it.
    char line[640];
    std::snprintf(line, sizeof line, "\"%s\" will be deleted.", name);
    text_wrapped(line, 460.0f);
    // The suffix goes after the full name, extension included, and the path is tidied as text
    // without touching the disk: "saves/./a.srm" becomes "saves/a.srm.bak". The string is only for
    // display; nothing here makes the copy.
    const std::string bak = std::filesystem::path(std::string(save) + ".bak").lexically_normal().string();
    std::snprintf(line, sizeof line, "A copy is kept as %s; \"Import\" can bring it back.", bak.c_str());
    text_wrapped_coloured(th.text_dim, line, 460.0f);
    probe_last_item("##clear_save_backup", line);
    gap(6.0f);
    if (ui_button(i18n("Cancel"), ImVec2(120.0f, 0.0f))) {
        launcher_model_clear_sram_cancel(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ui_button(i18n("Delete Save"), ImVec2(140.0f, 0.0f))) {
        launcher_model_clear_sram_confirm(m);
        ImGui::CloseCurrentPopup();
    }
    end_modal();
}

}  // namespace

// Returns string literals, so the caller never frees them and may keep the pointer. A null model
// gets the general text.
const char* skip_launcher_text(const LauncherModel* model) {
    // The SNES titles keep the choice among their own keys; every other
    // title's start-up reads it from the settings seam's [Launcher] section.
    if (model != nullptr && model->snes_settings != 0)
        return "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" "
               "or set \"SkipLauncher = 0\" under [General] in config.ini beside the game to bring it back.";
    return "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" "
           "or set \"skip_launcher = 0\" under [Launcher] in config.ini beside the game to bring it back.";
}

// Every call must run even when its dialog is closed, because begin_modal needs to see a cleared
// flag to close a popup that is still open. Call this inside the root window, whose ID scope the
// popup IDs belong to.
void draw_modals(LauncherModel* model, const LauncherTheme& th) {
    switch_bios(model, th);
    bios_not_ready(model, th);
    pgo_prompt(model, th);
    fmv_timing_prompt(model, th);
    draw_builtin_picker_modal(model, th);
    skip_prompt(model);
    draw_netplay_modals(model, th);
    restore_prompt(model);
    clear_save_prompt(model, th);
    draw_setup_wizard_modal(model, th);
}

}  // namespace halvex::launcher_ui
