/*
 * Runs one long callback on a detached worker thread and carries its outcome back into the model
 * through g_prep_job. A launcher_model_start_* call checks its preconditions and hands a JobSpec
 * to start_job, which fills the job and launches prep_thread_main; the poll copies progress and
 * result out under s_prep_lock, and a finish_* function applies them on the polling thread. The
 * job's model pointer marks it as taken, from the start until the result is collected or the
 * thread fails to start. A finished disc preparation can lead straight into a rebuild.
 */
#include "launcher/model/prep_job.h"

#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "launcher/model/bios_select.h"
#include "launcher/model/model_text.h"
#include "launcher/model/rom_select.h"
#include "launcher/model/sidecars.h"

extern "C" {
PrepJob g_prep_job;
}

namespace halvex::launcher {
namespace {

// Guards the fields of g_prep_job that the worker and the poller share.
// Constant-initialised, so it is ready before any thread can use it.
std::mutex s_prep_lock;

// std::thread reports a failed start by throwing std::system_error, which becomes false here.
// Nobody joins the detached thread; the job's done flag tells the poller that it has finished.
bool start_detached_thread(PrepJob* job) {
    try {
        std::thread(prep_thread_main, job).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

PrepThreadStarter s_thread_starter = start_detached_thread;

// The pointers are borrowed while start_job runs; it copies the texts, so a caller may pass a
// local buffer. A null path stands for the model's current rom_path.
struct JobSpec {
    int kind = PREP_JOB_PREPARE_DISC;
    const char* path = nullptr;
    const char* title = "";
    const char* status = "";
    LauncherPrepareFn prepare_fn = nullptr;
    LauncherBuildJobFn build_fn = nullptr;
    LauncherToolchainEnsureFn toolchain_fn = nullptr;
    int toolchain_mode = 0;
    const char* toolchain_arg = nullptr;
};

const char* text_or(const char* text, const char* fallback) {
    return empty_text(text) ? fallback : text;
}

// Fills the one job and starts its worker; nothing happens while a job of
// another model is still in flight.
void start_job(LauncherModel& m, const JobSpec& spec) {
    {
        std::lock_guard<std::mutex> lock(s_prep_lock);
        // A job that is done but not yet collected may be overwritten, because the worker does not
        // touch it after setting done.
        if (g_prep_job.model != nullptr && !g_prep_job.done) return;
        // Also resets done and progress_dirty, without which the next poll would take the previous
        // job's outcome for this one's.
        std::memset(&g_prep_job, 0, sizeof g_prep_job);
        g_prep_job.model = &m;
        g_prep_job.kind = spec.kind;
        g_prep_job.progress = -1.0f;
        copy_text(g_prep_job.rom_path, spec.path != nullptr ? spec.path : m.rom_path);
        g_prep_job.toolchain_mode = spec.toolchain_mode;
        copy_text(g_prep_job.toolchain_arg, spec.toolchain_arg);
        g_prep_job.prepare_fn = spec.prepare_fn;
        g_prep_job.build_fn = spec.build_fn;
        g_prep_job.toolchain_fn = spec.toolchain_fn;
    }
    m.job_running = 1;
    m.job_anim = 0.0f;
    m.job_progress = -1.0f;
    clear_text(m.setup_error);
    copy_text(m.job_title, spec.title);
    copy_text(m.job_status, spec.status);
    // The lock is released by now, as the worker needs it to report. The running state is already
    // set, so even a worker that finishes at once is picked up by the next poll.
    if (s_thread_starter(&g_prep_job)) return;

    {
        std::lock_guard<std::mutex> lock(s_prep_lock);
        // Without this the job would stay taken with done at 0, and the test at the top would
        // refuse later starts.
        g_prep_job.model = nullptr;
    }
    m.job_running = 0;
    copy_text(m.setup_error, "Failed to start prepare thread.");
    clear_text(m.job_status);
}

void start_build_kind(LauncherModel& m, int kind, LauncherBuildJobFn fn, const char* title,
                      const char* status) {
    JobSpec spec;
    spec.kind = kind;
    spec.title = title;
    spec.status = status;
    spec.build_fn = fn;
    start_job(m, spec);
}

struct BuildKindTexts {
    const char* done_default;
    const char* restarting;
    const char* failed;
};

BuildKindTexts build_texts(int kind) {
    switch (kind) {
        case PREP_JOB_PGO:
            return {"FMV optimize complete.", "FMV optimize complete — restarting…", "FMV optimize failed."};
        case PREP_JOB_FMV_TIMING:
            return {"FMV timing applied.", "FMV timing applied — restarting…", "FMV timing apply failed."};
        default:
            return {"Build complete.", "Build complete — restarting…", "Rebuild failed."};
    }
}

const char* done_text(const LauncherModel& m, int kind) {
    switch (kind) {
        case PREP_JOB_PGO:
            return m.pgo_done_text;
        case PREP_JOB_FMV_TIMING:
            return m.fmv_timing_done_text;
        default:
            return m.rebuild_done_text;
    }
}

// On failure toolchain_ready keeps its value, so a failed update leaves the installed toolchain
// counted as ready. On success the update flags are cleared, which makes the next
// launcher_model_start_ensure_toolchain return early instead of installing again.
void finish_toolchain(LauncherModel& m, bool ok, const char* error) {
    clear_text(m.job_title);
    if (ok) {
        m.toolchain_update_kept = 0;
        m.toolchain_ready = 1;
        m.toolchain_update_available = 0;
        m.setup_step = 1;
        clear_text(m.setup_error);
        copy_text(m.job_status, "Build tools ready — continue with BIOS and disc.");
        return;
    }
    clear_text(m.job_status);
    copy_text(m.setup_error, text_or(error, "Toolchain install failed."));
}

void finish_failure(LauncherModel& m, int kind, const char* error) {
    bios_undo_pending_switch(m);
    clear_text(m.job_status);
    const char* fallback = kind == PREP_JOB_PREPARE_DISC ? "Disc prepare failed." : build_texts(kind).failed;
    copy_text(m.setup_error, text_or(error, fallback));
    // bios_from_setup has to be read here, before the reset below, or the set-up would not reopen
    // for it.
    if (m.bios_from_setup || m.setup_auto_finish) {
        m.setup_open = 1;
        m.setup_step = 1;
    }
    m.bios_from_setup = 0;
}

void finish_build(LauncherModel& m, int kind, const char* result) {
    copy_text(m.relaunch_exe, result);
    bios_finish_pending_switch(m);
    m.bios_from_setup = 0;
    lm_persist_setup_sidecars(&m);
    m.generation_done = 1;
    const BuildKindTexts texts = build_texts(kind);
    copy_text(m.job_status, text_or(done_text(m, kind), texts.done_default));
    clear_text(m.setup_error);
    if (m.restart_after_build) {
        copy_text(m.job_status, texts.restarting);
        m.action = LAUNCHER_ACTION_RELAUNCH;
    }
}

// The result path becomes the model's ROM. The pending BIOS switch is settled here only when no
// build is to follow; otherwise it stays open until finish_build or finish_failure decides it.
void finish_prepare(LauncherModel& m, const char* result) {
    launcher_model_set_rom(&m, result);
    clear_text(m.setup_error);
    if (!m.build_after_prepare || m.rebuild_cb == nullptr) {
        bios_finish_pending_switch(m);
        m.bios_from_setup = 0;
        m.generation_done = 1;
        copy_text(m.job_status, text_or(m.prepare_done_text, "Disc ready."));
        return;
    }
    copy_text(m.job_status, text_or(m.prepare_done_text, "Sources ready — starting build…"));
    // Works because the poll has already cleared job_running and left the lock; with job_running
    // still set the rebuild would be refused. Once the build starts, start_job replaces the status
    // written above.
    launcher_model_start_rebuild(&m);
}

}  // namespace

void set_prep_thread_starter(PrepThreadStarter starter) {
    s_thread_starter = starter != nullptr ? starter : start_detached_thread;
}

}  // namespace halvex::launcher

using namespace halvex::launcher;

extern "C" {

// Reads the kind, paths and callbacks without the lock: start_job wrote them before the thread
// began, and they do not change until done is set. The callback runs unlocked too, so the poller
// is not held up and prep_progress_cb can take the lock.
int prep_thread_main(PrepJob* job) {
    if (job == nullptr) return 0;
    char result[512] = {};
    char error[256] = {};
    int ok = 0;
    switch (job->kind) {
        case PREP_JOB_PREPARE_DISC:
            if (job->build_fn != nullptr) {
                ok = job->build_fn(job->rom_path, result, sizeof result, error, sizeof error,
                                   prep_progress_cb, job);
            } else if (job->prepare_fn != nullptr) {
                ok = job->prepare_fn(job->rom_path, result, sizeof result, error, sizeof error);
            } else {
                copy_text(error, "No prepare callback.");
            }
            break;
        case PREP_JOB_TOOLCHAIN:
            if (job->toolchain_fn != nullptr) {
                ok = job->toolchain_fn(job->toolchain_mode,
                                       job->toolchain_arg[0] ? job->toolchain_arg : nullptr, error,
                                       sizeof error, prep_progress_cb, job);
                if (ok) copy_text(result, "ok");
            } else {
                copy_text(error, "No toolchain ensure callback.");
            }
            break;
        default:
            if (job->build_fn != nullptr) {
                ok = job->build_fn(job->rom_path, result, sizeof result, error, sizeof error,
                                   prep_progress_cb, job);
            } else {
                copy_text(error, job->kind == PREP_JOB_REBUILD ? "No rebuild callback."
                                 : job->kind == PREP_JOB_PGO   ? "No PGO optimize callback."
                                                               : "No FMV timing optimize callback.");
            }
            break;
    }
    // The callbacks write into raw buffers; ending both by force keeps the copies below inside
    // them even if a callback filled one completely.
    result[sizeof result - 1] = '\0';
    error[sizeof error - 1] = '\0';
    // Texts, ok and done are published under one lock, so a poller that sees done also sees the
    // complete result. From then on start_job may reuse the job, so nothing may touch it
    // afterwards.
    std::lock_guard<std::mutex> lock(s_prep_lock);
    copy_text(job->result_text, result);
    copy_text(job->error_text, error);
    job->ok = ok ? 1 : 0;
    job->done = 1;
    return 0;
}

void prep_progress_cb(PrepJob* job, float progress, const char* text) {
    if (job == nullptr) return;
    std::lock_guard<std::mutex> lock(s_prep_lock);
    job->progress = progress;
    if (!empty_text(text)) copy_text(job->progress_text, text);
    job->progress_dirty = 1;
}

void launcher_model_start_prepare_disc(LauncherModel* model, const char* path) {
    if (model == nullptr || model->job_running) return;
    LauncherModel& m = *model;
    if (m.prepare_progress_cb == nullptr && m.prepare_cb == nullptr) return;
    if (empty_text(path)) return;
    // The copy comes first because path may point into the model, for example at rom_path, which
    // launcher_model_set_rom can change. The comparison then also uses the text as cut to the
    // buffer.
    char job_path[512];
    copy_text(job_path, path);
    if (std::strcmp(job_path, m.rom_path) != 0) launcher_model_set_rom(model, job_path);
    lm_persist_setup_sidecars(model);
    JobSpec spec;
    spec.kind = PREP_JOB_PREPARE_DISC;
    spec.path = job_path;
    spec.status = text_or(m.prepare_text, "Preparing disc image…");
    spec.build_fn = m.prepare_progress_cb;
    spec.prepare_fn = m.prepare_cb;
    start_job(m, spec);
}

void launcher_model_start_rebuild(LauncherModel* model) {
    if (model == nullptr || model->job_running || model->rebuild_cb == nullptr) return;
    LauncherModel& m = *model;
    if (!m.rom_loaded) {
        copy_text(m.setup_error, "Select a ROM before rebuilding.");
        return;
    }
    start_build_kind(m, PREP_JOB_REBUILD, m.rebuild_cb, "", text_or(m.rebuild_text, "Building game…"));
}

void launcher_model_start_ensure_toolchain(LauncherModel* model) {
    if (model == nullptr || model->job_running) return;
    LauncherModel& m = *model;
    if (!m.toolchain_offered) {
        m.toolchain_ready = 1;
        m.setup_step = 1;
        return;
    }
    // An available update counts as pending until toolchain_update_kept is set. With ready 1,
    // available 1 and kept 0 the code goes on to install; with kept 1 it returns through the next
    // test.
    const bool update_pending = m.toolchain_update_available && !m.toolchain_update_kept;
    // toolchain_check_cb is asked only while toolchain_ready is 0; if it finds a toolchain, that
    // one is used even when an update is pending.
    if ((!update_pending && m.toolchain_ready) ||
        (!m.toolchain_ready && m.toolchain_check_cb != nullptr && m.toolchain_check_cb(nullptr))) {
        m.toolchain_ready = 1;
        m.setup_step = 1;
        clear_text(m.setup_error);
        copy_text(m.job_status, "Using existing portable toolchain.");
        return;
    }
    if (m.toolchain_ensure_cb == nullptr) {
        copy_text(m.setup_error, "Toolchain install is not available in this build.");
        return;
    }
    JobSpec spec;
    spec.kind = PREP_JOB_TOOLCHAIN;
    spec.toolchain_fn = m.toolchain_ensure_cb;
    const bool from_zip = m.toolchain_zip[0] != '\0';
    // Download takes precedence over a chosen zip. Mode 0 installs the zip, 1 downloads afresh and
    // 2 downloads an update. With neither source no job starts and the error asks for one.
    if (m.toolchain_download) {
        spec.toolchain_mode = update_pending ? 2 : 1;
        spec.status = update_pending ? "Downloading toolchain update…" : "Downloading portable cmake/clang…";
    } else if (from_zip) {
        spec.toolchain_mode = 0;
        spec.toolchain_arg = m.toolchain_zip;
        spec.status = "Installing toolchain from zip…";
    } else {
        copy_text(m.setup_error, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
        return;
    }
    spec.title = update_pending ? "Updating build tools…" : "Installing build tools…";
    start_job(m, spec);
}

void launcher_model_request_pgo_optimize(LauncherModel* model) {
    if (model != nullptr && !model->job_running && model->pgo_cb != nullptr) model->pgo_confirm_open = 1;
}

void launcher_model_pgo_confirm_cancel(LauncherModel* model) {
    if (model != nullptr) model->pgo_confirm_open = 0;
}

void launcher_model_pgo_confirm_accept(LauncherModel* model) {
    // Checked again because a job can start between the request and this answer; in that case the
    // confirmation stays open.
    if (model == nullptr || model->job_running || model->pgo_cb == nullptr) return;
    LauncherModel& m = *model;
    m.pgo_confirm_open = 0;
    if (!m.rom_loaded) {
        copy_text(m.setup_error, "Select a disc image before optimizing FMV.");
        return;
    }
    start_build_kind(m, PREP_JOB_PGO, m.pgo_cb, "Optimize FMV Playback",
                     text_or(m.pgo_text, "Optimizing FMV (instrument → train → rebuild)…"));
}

void launcher_model_request_fmv_timing_optimize(LauncherModel* model) {
    if (model != nullptr && !model->job_running && model->fmv_timing_cb != nullptr)
        model->fmv_timing_confirm_open = 1;
}

void launcher_model_fmv_timing_confirm_cancel(LauncherModel* model) {
    if (model != nullptr) model->fmv_timing_confirm_open = 0;
}

void launcher_model_fmv_timing_confirm_accept(LauncherModel* model) {
    if (model == nullptr || model->job_running || model->fmv_timing_cb == nullptr) return;
    LauncherModel& m = *model;
    m.fmv_timing_confirm_open = 0;
    // The confirmation is already closed at this point, so a missing ROM leaves just the error and
    // the player has to request the pass again.
    if (!m.rom_loaded) {
        copy_text(m.setup_error, "Select a disc image before applying FMV timing.");
        return;
    }
    start_build_kind(m, PREP_JOB_FMV_TIMING, m.fmv_timing_cb, "Apply FMV Timing Opt",
                     text_or(m.fmv_timing_text, "Regenerating sources and rebuilding…"));
}

void launcher_model_poll_prepare_disc(LauncherModel* model) {
    if (model == nullptr) return;
    LauncherModel& m = *model;
    // Advances even when no job is running, and wraps to 0 after about 50 polls.
    m.job_anim += 0.02f;
    if (m.job_anim > 1.0f) m.job_anim = 0.0f;

    int kind = 0;
    bool ok = false;
    char result[512];
    char error[256];
    {
        std::lock_guard<std::mutex> lock(s_prep_lock);
        if (g_prep_job.model != model) return;
        if (g_prep_job.progress_dirty) {
            if (g_prep_job.progress >= 0.0f) m.job_progress = g_prep_job.progress;
            if (g_prep_job.progress_text[0]) copy_text(m.job_status, g_prep_job.progress_text);
            g_prep_job.progress_dirty = 0;
        }
        if (!g_prep_job.done) return;
        kind = g_prep_job.kind;
        ok = g_prep_job.ok != 0;
        copy_text(result, g_prep_job.result_text);
        copy_text(error, g_prep_job.error_text);
        // Frees the job once its texts are copied out. The finish functions run after the lock is
        // released because finish_prepare may start a rebuild, and locking a std::mutex twice on
        // one thread is undefined.
        g_prep_job.model = nullptr;
    }

    m.job_running = 0;
    m.job_progress = -1.0f;
    // Handled before the result test: a toolchain job is judged by ok alone, whereas the other
    // kinds need a path in result, so ok with an empty result counts as a failure.
    if (kind == PREP_JOB_TOOLCHAIN) {
        finish_toolchain(m, ok, error);
        return;
    }
    if (!ok || result[0] == '\0') {
        finish_failure(m, kind, error);
        return;
    }
    if (kind == PREP_JOB_PREPARE_DISC) {
        finish_prepare(m, result);
    } else {
        finish_build(m, kind, result);
    }
}

}  // extern "C"
