#pragma once
// The long jobs of a build set-up (prepare a disc, rebuild, install the
// toolchain, two FMV passes), run one at a time on a worker thread while the
// frame loop keeps drawing and polls for progress every frame. The job lives
// in g_prep_job; the worker touches nothing else, and the fields it shares
// with the poller are exchanged under one lock.

#include <stdint.h>

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

extern PrepJob g_prep_job;

// The worker thread's body: runs the callback of the job's kind and
// publishes the result. Returns 0.
int prep_thread_main(PrepJob* job);
// The job callbacks' progress report (worker thread): a progress of 0 or more
// and a non-empty text reach the model at the next poll.
void prep_progress_cb(PrepJob* job, float progress, const char* text);

void launcher_model_start_prepare_disc(LauncherModel* model, const char* path);
void launcher_model_start_rebuild(LauncherModel* model);
void launcher_model_start_ensure_toolchain(LauncherModel* model);
void launcher_model_request_pgo_optimize(LauncherModel* model);
void launcher_model_pgo_confirm_accept(LauncherModel* model);
void launcher_model_pgo_confirm_cancel(LauncherModel* model);
void launcher_model_request_fmv_timing_optimize(LauncherModel* model);
void launcher_model_fmv_timing_confirm_accept(LauncherModel* model);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel* model);
// Every frame while job_running: takes progress and, once the job is done,
// its result.
void launcher_model_poll_prepare_disc(LauncherModel* model);

#ifdef __cplusplus
}

namespace halvex::launcher {

// Starts the worker thread for g_prep_job; false when it could not be
// started. The default starts a detached thread; tests install a starter that
// refuses, to see the failure path.
using PrepThreadStarter = bool (*)(PrepJob* job);
void set_prep_thread_starter(PrepThreadStarter starter);  // null: the default

}  // namespace halvex::launcher
#endif
