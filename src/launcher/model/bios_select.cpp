/*
 * Decides which BIOS the title uses and carries a change through the rebuild it may need. A
 * requested path is judged first: one that needs no rebuild is stored at once, one that does is
 * staged for confirmation or, from the setup dialog, made current right away. While a switch is
 * pending, settings.bios_path already holds the new BIOS and bios_previous_path the one to return
 * to. kick_generate then starts the job, and the pending switch is settled either by the finish
 * function, which keeps the new path, or by the undo function, which restores the old one.
 */
#include "launcher/model/bios_select.h"

#include <cstring>

#include "launcher/model/model_files.h"
#include "launcher/model/model_text.h"
#include "launcher/model/prep_job.h"
#include "launcher/model/rom_select.h"
#include "launcher/model/sidecars.h"

namespace halvex::launcher {
namespace {

bool size_known(const LauncherModel& m) {
    return m.rom_size_text[0] != '\0' && std::strcmp(m.rom_size_text, "--") != 0;
}

bool disc_verdict_playable(const LauncherModel& m) {
    return m.disc_info.accepted == 1 || m.disc_info.accepted == 2;
}

bool has_prepare(const LauncherModel& m) {
    return m.prepare_progress_cb != nullptr || m.prepare_cb != nullptr;
}

// Stores a BIOS path, clears a staged or pending switch, judges it and
// writes the sidecar files.
void store_and_persist(LauncherModel& m, const char* path) {
    copy_text(m.settings.bios_path, path);
    clear_text(m.bios_staged_path);
    // Dropping the flag makes this path final: a later bios_undo_pending_switch finds nothing
    // pending and leaves it alone.
    m.bios_pending_switch = 0;
    launcher_model_refresh_bios_status(&m);
    lm_persist_setup_sidecars(&m);
}

// Starts the regeneration the chosen BIOS needs, or sends the player back.
void kick_generate(LauncherModel& m) {
    m.setup_open = 0;
    m.bios_confirm_open = 0;
    m.bios_play_prompt_open = 0;

    if (m.toolchain_offered) {
        // A successful check is remembered in toolchain_ready; a failed one does not clear an
        // earlier success.
        if (m.toolchain_check_cb != nullptr && m.toolchain_check_cb(nullptr)) m.toolchain_ready = 1;
        if (!m.toolchain_ready) {
            // Coming from setup, the switch stays pending while the dialog returns to its first
            // step; elsewhere it is undone.
            if (m.bios_from_setup || m.setup_auto_finish) {
                m.setup_open = 1;
                m.setup_step = 0;
                m.bios_from_setup = 0;
            } else {
                bios_undo_pending_switch(m);
            }
            return;
        }
    }
    if (m.rom_loaded && has_prepare(m)) {
        // Marking a switch pending does not write the sidecar files, so they are brought up to
        // date here, before the job starts.
        lm_persist_setup_sidecars(&m);
        // A local copy, so the path passed on does not point into the model that the called
        // function receives as well.
        char path[512];
        copy_text(path, m.rom_path);
        launcher_model_start_prepare_disc(&m, path);
        return;
    }
    bios_undo_pending_switch(m);
    m.setup_open = 1;
    m.setup_step = 1;
    m.bios_from_setup = 0;
}

bool regen_wanted(const LauncherModel& m) {
    return m.setup_offered && m.bios_required && m.settings.bios_path[0] && m.bios_needs_rebuild;
}

}  // namespace

void bios_undo_pending_switch(LauncherModel& m) {
    // Without this guard an old bios_previous_path, left over from an earlier switch, would
    // replace the current BIOS.
    if (!m.bios_pending_switch) return;
    copy_text(m.settings.bios_path, m.bios_previous_path);
    clear_text(m.bios_staged_path);
    m.bios_pending_switch = 0;
    launcher_model_refresh_bios_status(&m);
    lm_persist_setup_sidecars(&m);
}

void bios_finish_pending_switch(LauncherModel& m) {
    if (!m.bios_pending_switch) return;
    clear_text(m.bios_staged_path);
    m.bios_pending_switch = 0;
    lm_persist_setup_sidecars(&m);
}

}  // namespace halvex::launcher

using namespace halvex::launcher;

extern "C" {

void launcher_model_refresh_bios_status(LauncherModel* model) {
    if (model == nullptr) return;
    LauncherModel& m = *model;
    // Everything is reset first, so an early return after a failed check leaves the BIOS invalid
    // with no rebuild wanted and no old message.
    m.bios_valid = 0;
    m.bios_highlight = 0;
    m.bios_needs_rebuild = 0;
    clear_text(m.bios_message);
    if (!m.bios_required) {
        m.bios_valid = 1;
        return;
    }
    const char* path = m.settings.bios_path;
    if (path[0] == '\0') {
        if (m.bios_verify_cb == nullptr) {
            m.bios_valid = 1;
            copy_text(m.bios_message, kBiosUsingOpenBios);
            return;
        }
        VantryLauncherCBiosVerify answer{};
        // With no BIOS chosen, the callback still judges that choice, but its needs_rebuild answer
        // is not taken over and the flag stays 0.
        if (!m.bios_verify_cb("", &answer)) {
            copy_text(m.bios_message, kBiosVerifyFailed);
            return;
        }
        m.bios_valid = answer.valid ? 1 : 0;
        m.bios_highlight = answer.highlight ? 1 : 0;
        copy_text(m.bios_message, sizeof m.bios_message, answer.message);
        if (m.bios_message[0] == '\0' && m.bios_valid) copy_text(m.bios_message, kBiosUsingOpenBios);
        return;
    }
    if (m.bios_verify_cb == nullptr) {
        // Without a callback, being readable is all that is asked of the file, and no rebuild is
        // ever requested.
        m.bios_valid = lm_file_readable(path) ? 1 : 0;
        if (!m.bios_valid) copy_text(m.bios_message, kBiosFileNotFound);
        return;
    }
    VantryLauncherCBiosVerify answer{};
    if (!m.bios_verify_cb(path, &answer)) {
        copy_text(m.bios_message, kBiosVerifyFailed);
        return;
    }
    m.bios_valid = answer.valid ? 1 : 0;
    m.bios_highlight = answer.highlight ? 1 : 0;
    m.bios_needs_rebuild = answer.needs_rebuild ? 1 : 0;
    // The callback may have filled the whole buffer, so it is terminated before being copied as a
    // string.
    answer.message[sizeof answer.message - 1] = '\0';
    copy_text(m.bios_message, answer.message);
}

void launcher_model_set_bios_path(LauncherModel* model, const char* path) {
    if (model == nullptr) return;
    char full[512];
    lm_full_path(path, full, sizeof full);
    store_and_persist(*model, full);
}

void launcher_model_request_bios_path(LauncherModel* model, const char* path) {
    if (model == nullptr) return;
    LauncherModel& m = *model;
    char full[512];
    lm_full_path(path, full, sizeof full);
    if (full[0] == '\0' && m.settings.bios_path[0] == '\0') return;
    // Choosing the current BIOS again, even in different letter case, skips the check and leaves a
    // pending switch as it is.
    if (full[0] != '\0' && equal_ignoring_case(full, m.settings.bios_path)) return;

    if (m.bios_verify_cb == nullptr) {
        store_and_persist(m, full);
        return;
    }

    VantryLauncherCBiosVerify answer{};
    if (!m.bios_verify_cb(full, &answer)) {
        // Whatever the failed callback wrote is discarded. A chosen file then counts as needing a
        // rebuild, so it goes through the confirmation with the failure text instead of being
        // stored directly.
        answer = VantryLauncherCBiosVerify{};
        copy_text(answer.message, kBiosVerifyFailed);
        answer.needs_rebuild = full[0] != '\0';
    }
    answer.message[sizeof answer.message - 1] = '\0';

    if (full[0] == '\0') {
        // Going back to no BIOS file is stored only when judged valid; a refusal just shows the
        // message and keeps the current path.
        if (answer.valid) {
            store_and_persist(m, "");
        } else if (answer.message[0]) {
            copy_text(m.bios_message, answer.message);
        }
        return;
    }
    if (!answer.needs_rebuild) {
        if (answer.valid) {
            launcher_model_set_bios_path(model, full);
        } else if (answer.message[0]) {
            copy_text(m.bios_message, answer.message);
        }
        return;
    }

    // Needs a rebuild: stage it behind the confirmation, or, from the setup
    // dialog, switch at once and keep the BIOS to go back to.
    copy_text(m.bios_staged_path, full);
    copy_text(m.bios_message, answer.message[0] ? answer.message : kBiosSwitchDefaultText);
    if (!m.setup_open) {
        m.bios_confirm_open = 1;
        return;
    }
    // The refresh below clears bios_message, so the text is kept here and put back if the refresh
    // leaves none.
    const char* confirmation = answer.message[0] ? answer.message : kBiosSwitchDefaultText;
    // Switching from A to B and then to C before a build keeps A as the path to return to, because
    // the second switch is already pending.
    if (!m.bios_pending_switch) copy_text(m.bios_previous_path, m.settings.bios_path);
    copy_text(m.settings.bios_path, full);
    m.bios_pending_switch = 1;
    launcher_model_refresh_bios_status(model);
    if (m.bios_message[0] == '\0') copy_text(m.bios_message, confirmation);
}

void launcher_model_bios_confirm_accept(LauncherModel* model) {
    if (model == nullptr || model->job_running) return;
    LauncherModel& m = *model;
    m.bios_confirm_open = 0;
    if (m.bios_staged_path[0] == '\0') return;  // nothing waits for the answer
    // The BIOS to go back to is the last one the build was made for, so a
    // switch already pending keeps its own.
    if (!m.bios_pending_switch) copy_text(m.bios_previous_path, m.settings.bios_path);
    copy_text(m.settings.bios_path, m.bios_staged_path);
    m.bios_pending_switch = 1;
    launcher_model_refresh_bios_status(model);
    if (m.setup_offered) {
        kick_generate(m);
        return;
    }
    // When setup is not offered, no regeneration can be started from here, so the switch just made
    // is taken back.
    bios_undo_pending_switch(m);
    m.bios_from_setup = 0;
}

void launcher_model_bios_confirm_cancel(LauncherModel* model) {
    if (model == nullptr) return;
    LauncherModel& m = *model;
    m.bios_confirm_open = 0;
    clear_text(m.bios_staged_path);
    if (m.bios_from_setup) {
        m.bios_from_setup = 0;
        m.setup_open = 1;
    }
    // The message still describes the rejected BIOS, so status and text are worked out again for
    // the current one.
    launcher_model_refresh_bios_status(model);
}

int launcher_model_bios_blocks_play(LauncherModel* model) {
    if (model == nullptr) return 0;
    const LauncherModel& m = *model;
    if (!m.bios_required || m.job_running || !m.rom_loaded || !size_known(m)) return 0;
    if (disc_profile(m) && !disc_verdict_playable(m)) return 0;
    // An empty path does not block play, even when bios_valid is 0.
    if (m.settings.bios_path[0] == '\0') return 0;
    return (m.bios_needs_rebuild || !m.bios_valid) ? 1 : 0;
}

void launcher_model_bios_play_prompt(LauncherModel* model) {
    if (model != nullptr) model->bios_play_prompt_open = 1;
}

void launcher_model_bios_play_cancel(LauncherModel* model) {
    if (model != nullptr) model->bios_play_prompt_open = 0;
}

void launcher_model_bios_play_use_openbios(LauncherModel* model) {
    if (model == nullptr) return;
    model->bios_play_prompt_open = 0;
    // Takes the normal request path, so the verify callback can still refuse and the current BIOS
    // then stays.
    launcher_model_request_bios_path(model, "");
}

void launcher_model_bios_play_generate(LauncherModel* model) {
    if (model == nullptr || model->job_running) return;
    LauncherModel& m = *model;
    m.bios_play_prompt_open = 0;
    if (m.setup_offered) {
        kick_generate(m);
        return;
    }
    bios_undo_pending_switch(m);
    m.bios_from_setup = 0;
}

uint8_t launcher_model_setup_needs_bios_regen(LauncherModel* model) {
    if (model == nullptr) return 0;
    // Does not look at the path or at what stands in the way; launcher_model_can_start_bios_regen
    // answers whether the job can start now.
    return (model->setup_offered && model->bios_required && model->bios_needs_rebuild) ? 1 : 0;
}

const char* launcher_model_setup_bios_regen_blocker(LauncherModel* model) {
    if (model == nullptr || !regen_wanted(*model)) return nullptr;
    const LauncherModel& m = *model;
    // The order decides which hint is shown when several apply: a running job comes first, the
    // disc verdict last.
    if (m.job_running) return "Wait for the current job to finish";
    if (!has_prepare(m)) return "Generate is unavailable (project/SDK not found)";
    if (!m.rom_loaded || !size_known(m)) return "Select a disc image first";
    if (m.disc_count >= 2 && launcher_model_discs_ready_count(model) < m.disc_count)
        return "Locate every disc of the set first";
    if (disc_profile(m) && !disc_verdict_playable(m)) return "Disc image not accepted";
    return nullptr;
}

int launcher_model_can_start_bios_regen(LauncherModel* model) {
    if (model == nullptr || !regen_wanted(*model)) return 0;
    return launcher_model_setup_bios_regen_blocker(model) == nullptr ? 1 : 0;
}

void launcher_model_setup_start_bios_regen(LauncherModel* model) {
    // Also covers a null model, for which the check returns 0.
    if (!launcher_model_can_start_bios_regen(model)) return;
    LauncherModel& m = *model;
    // Recorded before kick_generate, which closes the dialog first and later uses this flag to
    // choose between reopening setup and undoing the switch.
    if (m.setup_open) m.bios_from_setup = 1;
    if (m.job_running) return;
    kick_generate(m);
}

}  // extern "C"
