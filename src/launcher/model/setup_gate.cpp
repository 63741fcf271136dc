/*
 * Answers the yes-or-no questions of the set-up dialog and of PLAY from the model's current
 * fields, caching nothing, so each call reflects the latest job, media and BIOS state. Two
 * functions also write: one keeps the current toolchain, the other finishes set-up, asking its own
 * gate first and saving the sidecars before it closes the dialog. For launching, a disc is judged
 * by the verdict in disc_info and a cartridge by its digest checks.
 */
#include "launcher/model/setup_gate.h"

#include <cstring>

#include "launcher/model/model_text.h"
#include "launcher/model/rom_select.h"
#include "launcher/model/sidecars.h"

using namespace halvex::launcher;

namespace {

bool size_known(const LauncherModel& m) {
    return m.rom_size_text[0] != '\0' && std::strcmp(m.rom_size_text, "--") != 0;
}

// Verdicts 1 and 2 both allow local play; launcher_model_netplay_disc_ok accepts 1 alone.
bool verdict_playable(const LauncherModel& m) {
    return m.disc_info.accepted == 1 || m.disc_info.accepted == 2;
}

}  // namespace

extern "C" {

int launcher_model_can_advance_toolchain(LauncherModel* model) {
    if (model == nullptr) return 0;
    const LauncherModel& m = *model;
    if (!m.toolchain_offered) return 1;
    if (m.job_running) return 0;
    // A ready toolchain does not pass while an update is undecided: with ready 1, available 1 and
    // kept 0, the answer depends on a download or a zip being chosen. Once kept is 1, the same
    // state passes.
    const bool update_pending = m.toolchain_update_available && !m.toolchain_update_kept;
    if (!update_pending && m.toolchain_ready) return 1;
    return (m.toolchain_download || m.toolchain_zip[0] != '\0') ? 1 : 0;
}

void launcher_model_skip_toolchain_update(LauncherModel* model) {
    if (model == nullptr) return;
    LauncherModel& m = *model;
    if (!m.toolchain_offered || !m.toolchain_ready || !m.toolchain_update_available) return;
    m.toolchain_update_kept = 1;
    copy_text(m.job_status, "Keeping current toolchain — continue with BIOS and disc.");
    m.setup_step = 1;
    clear_text(m.setup_error);
}

uint8_t launcher_model_setup_media_confirm_only(LauncherModel* model) {
    if (model == nullptr) return 0;
    const LauncherModel& m = *model;
    return (m.setup_offered && !m.setup_auto_finish &&
            (m.prepare_progress_cb != nullptr || m.prepare_cb != nullptr))
               ? 1
               : 0;
}

uint8_t launcher_model_can_finish_setup(LauncherModel* model) {
    if (model == nullptr) return 0;
    const LauncherModel& m = *model;
    if (m.job_running) return 0;
    if (!m.rom_loaded || m.rom_path[0] == '\0') return 0;
    if (m.bios_required && !m.bios_valid) return 0;
    // A single disc is covered by rom_loaded above; a set of three with two slots ready stops
    // here.
    if (m.disc_count >= 2 && launcher_model_discs_ready_count(model) < m.disc_count) return 0;
    if (m.setup_auto_finish && !m.generation_done) return 0;
    if (disc_profile(m)) {
        if (!verdict_playable(m)) return 0;
        if (m.netplay_offered && !m.disc_info.netplay_ok) return 0;
    }
    return 1;
}

void launcher_model_finish_setup(LauncherModel* model) {
    // The gate also returns 0 for a null model, so the lines below may use it unchecked.
    if (!launcher_model_can_finish_setup(model)) return;
    lm_persist_setup_sidecars(model);
    model->setup_open = 0;
    clear_text(model->job_status);
    clear_text(model->setup_error);
}

int launcher_model_can_launch(LauncherModel* model) {
    if (model == nullptr) return 0;
    const LauncherModel& m = *model;
    if (!m.rom_loaded || !size_known(m)) return 0;
    if (m.rom_patch_offered && m.settings.rom_patch_enabled && m.settings.rom_patch_path[0] == '\0') return 0;
    // Without configured digests rom_checks_matched is true, so such a cartridge title can still
    // launch.
    if (disc_profile(m)) {
        if (!verdict_playable(m)) return 0;
    } else if (!rom_checks_matched(m)) {
        return 0;
    }
    if (m.bios_required && !m.bios_valid) return 0;
    return m.job_running ? 0 : 1;
}

int launcher_model_netplay_disc_ok(LauncherModel* model) {
    if (model == nullptr || !model->netplay_offered) return 0;
    const LauncherModel& m = *model;
    if (!disc_profile(m)) return 1;
    return (m.rom_loaded && m.disc_info.accepted == 1 && m.disc_info.netplay_ok && m.disc_info.name[0]) ? 1
                                                                                                        : 0;
}

}  // extern "C"
