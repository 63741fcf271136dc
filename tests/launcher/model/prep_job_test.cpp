// The set-up worker job: fake job callbacks that report progress and wait on
// a gate, so the test sees the job running, its progress through the poll,
// and its end.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "common/sha1.h"
#include "launcher/model/model_text.h"
#include "support/model_fixture.h"

namespace halvex::launcher::test {
namespace {

// Holds a job callback until the test lets it go.
class Gate {
public:
    // Counts the arrival, wakes a test waiting for it, then sleeps until there are as many
    // releases as arrivals. The wait gives up the mutex, so the test can call in meanwhile. A
    // release made earlier still counts, and the callback then passes straight through.
    void enter() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_ >= entered_; });
    }
    // Gives up after ten seconds and returns false, so a job that never starts fails the test and
    // does not hang it. The count is of arrivals since the gate was made, including callbacks that
    // have already left.
    bool wait_entered(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return entered_ >= count; });
    }
    // Lets exactly one arrival through. With one release and two arrivals, the second caller stays
    // blocked.
    void release_one() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Far above any number of arrivals a test makes, so present and later callers all pass,
        // and still low enough that further releases do not overflow an int.
        released_ = 1 << 30;
        changed_.notify_all();
    }

private:
    // Guards both counters, which the test thread and the worker change.
    std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0;
    int released_ = 0;
};

// What the fake callbacks should answer, and what they were given. The answers are read after the
// gate, so a test may change them while a job is held there; the gate's mutex makes the change
// visible to the worker.
struct Script {
    int ok = 1;
    std::string result;
    std::string error;
    int mode = -1;  // the toolchain mode the callback saw
    std::string arg;
};

// The callbacks take no user pointer, so they reach the current fixture's gate through this
// global. The gate must outlive the worker, which TearDown sees to by ending the job first.
Gate* s_gate = nullptr;
Script s_script;

int fake_job(const char*, char* result, int result_size, char* error, int error_size,
             LauncherJobProgressFn progress, PrepJob* job) {
    // Reported before entering the gate, so once wait_entered succeeds the progress is already
    // there for the next poll.
    progress(job, 0.25f, "Quarter");
    s_gate->enter();
    std::snprintf(result, static_cast<size_t>(result_size), "%s", s_script.result.c_str());
    std::snprintf(error, static_cast<size_t>(error_size), "%s", s_script.error.c_str());
    return s_script.ok;
}

// Notes its arguments before the gate and answers after it. Unlike fake_job it has no result
// buffer, so success is carried by the return value alone.
int fake_toolchain(int mode, const char* arg, char* error, int error_size, LauncherJobProgressFn progress,
                   PrepJob* job) {
    s_script.mode = mode;
    s_script.arg = arg != nullptr ? arg : "(null)";
    progress(job, -1.0f, "");
    s_gate->enter();
    std::snprintf(error, static_cast<size_t>(error_size), "%s", s_script.error.c_str());
    return s_script.ok;
}

int toolchain_missing(const char*) {
    return 0;
}

// Stands in for the thread starter and reports failure without running anything.
bool refuse_thread(PrepJob*) {
    return false;
}

class JobTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // A new gate per test starts both counters at zero, so arrivals from an earlier test
        // cannot satisfy wait_entered.
        gate_ = std::make_unique<Gate>();
        s_gate = gate_.get();
        // The script is global and would otherwise carry the previous test's answers over.
        s_script = Script{};
        write_bytes(file("game.bin"), pattern(4096));
        d_.console_name = "SUPER NINTENDO";
        d_.setup_flag = 1;
        d_.prepare_progress_cb = fake_job;
        d_.rebuild_cb = fake_job;
        d_.pgo_cb = fake_job;
        d_.fmv_timing_cb = fake_job;
    }
    void TearDown() override {
        // No worker may outlive the test that started it.
        gate_->open();
        // The running flag is cleared by the poll, not by the worker, so waiting without polling
        // would not end. The loop is bounded at 1000 tries of 2 ms or more, about two seconds.
        for (int i = 0; i < 1000 && m().job_running; ++i) {
            launcher_model_poll_prepare_disc(mp());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ModelTest::TearDown();
    }
    void init() { launcher_model_init(mp(), nullptr, &d_, file("game.bin").c_str()); }
    // Polls like the frame loop until the job has ended.
    void finish() {
        for (int i = 0; i < 5000 && m().job_running; ++i) {
            launcher_model_poll_prepare_disc(mp());
            if (m().job_running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // An ASSERT leaves only this helper, not the test that called it, so the caller's next
        // checks still run after a timeout.
        ASSERT_EQ(m().job_running, 0);
    }

    LauncherDescriptor d_{};
    std::unique_ptr<Gate> gate_;
};

TEST_F(JobTest, ProgressThenRestartAfterBuild) {
    d_.restart_after_build = 1;
    init();
    // Launching is possible beforehand, so the 0 checked after the start can be put down to the
    // running job.
    ASSERT_EQ(launcher_model_can_launch(mp()), 1);
    launcher_model_start_rebuild(mp());
    EXPECT_EQ(m().job_running, 1);
    EXPECT_STREQ(m().job_status, "Building game…");
    EXPECT_EQ(launcher_model_can_launch(mp()), 0);

    // A second starter does nothing while the job runs.
    launcher_model_pgo_confirm_accept(mp());
    EXPECT_STREQ(m().job_status, "Building game…");

    ASSERT_TRUE(gate_->wait_entered(1));
    // The worker's progress reaches the model through this call, which is why the status still
    // read "Building game…" before it.
    launcher_model_poll_prepare_disc(mp());
    EXPECT_FLOAT_EQ(m().job_progress, 0.25f);
    EXPECT_STREQ(m().job_status, "Quarter");
    EXPECT_EQ(m().job_running, 1);

    // Set while the worker is held at the gate, so it is in place before fake_job copies it out.
    s_script.result = "/build/game-new";
    gate_->release_one();
    finish();
    EXPECT_STREQ(m().relaunch_exe, "/build/game-new");
    EXPECT_STREQ(m().job_status, "Build complete — restarting…");
    EXPECT_EQ(m().action, LAUNCHER_ACTION_RELAUNCH);
    EXPECT_EQ(m().generation_done, 1);
    EXPECT_FLOAT_EQ(m().job_progress, -1.0f);
    EXPECT_EQ(launcher_model_can_launch(mp()), 1);
}

// Runs each kind of job to its end and checks the final text. A callback's own error text wins
// over the default one, and restart_after_build is left off, so no action is requested.
TEST_F(JobTest, SuccessAndFailureTexts) {
    struct Case {
        int kind;
        int ok;
        const char* result;
        const char* error;
        const char* status;  // job_status after the end
        const char* setup_error;
    };
    // The last row returns a result path together with a failure code and must still count as
    // failed.
    const Case cases[] = {
        {PREP_JOB_REBUILD, 1, "/b/game", "", "Build complete.", ""},
        {PREP_JOB_PGO, 1, "/b/game", "", "FMV optimize complete.", ""},
        {PREP_JOB_FMV_TIMING, 1, "/b/game", "", "FMV timing applied.", ""},
        {PREP_JOB_PREPARE_DISC, 1, "", "", "", "Disc prepare failed."},  // success without a result
        {PREP_JOB_REBUILD, 0, "", "", "", "Rebuild failed."},
        {PREP_JOB_REBUILD, 0, "", "linker said no", "", "linker said no"},
        {PREP_JOB_PGO, 0, "", "", "", "FMV optimize failed."},
        {PREP_JOB_FMV_TIMING, 0, "/b/game", "", "", "FMV timing apply failed."},
    };
    gate_->open();
    for (const Case& c : cases) {
        init();
        // The gate is already open, so the worker reads the script as soon as it starts; these
        // fields must be set before the job is.
        s_script.ok = c.ok;
        s_script.result = c.result;
        s_script.error = c.error;
        switch (c.kind) {
            case PREP_JOB_PREPARE_DISC:
                launcher_model_start_prepare_disc(mp(), m().rom_path);
                break;
            case PREP_JOB_REBUILD:
                launcher_model_start_rebuild(mp());
                break;
            case PREP_JOB_PGO:
                launcher_model_request_pgo_optimize(mp());
                EXPECT_EQ(m().pgo_confirm_open, 1);
                launcher_model_pgo_confirm_accept(mp());
                EXPECT_EQ(m().pgo_confirm_open, 0);
                EXPECT_STREQ(m().job_title, "Optimize FMV Playback");
                break;
            default:
                launcher_model_fmv_timing_confirm_accept(mp());
                EXPECT_STREQ(m().job_title, "Apply FMV Timing Opt");
                break;
        }
        // This holds even though the worker may already be done, because the job does not end in
        // the model until a poll collects it.
        ASSERT_EQ(m().job_running, 1) << c.kind;
        finish();
        EXPECT_STREQ(m().job_status, c.status) << c.kind << " " << c.ok;
        EXPECT_STREQ(m().setup_error, c.setup_error) << c.kind << " " << c.ok;
        EXPECT_EQ(m().action, LAUNCHER_ACTION_NONE);
    }
}

TEST_F(JobTest, PrepareChainsIntoRebuild) {
    d_.build_after_prepare = 1;
    init();
    write_bytes(file("prepared.bin"), pattern(2048, 4));
    s_script.result = file("prepared.bin");
    launcher_model_start_prepare_disc(mp(), m().rom_path);
    EXPECT_STREQ(m().job_status, "Preparing disc image…");
    // One release covers the prepare job. The rebuild that follows is the second arrival and stays
    // at the gate, so its running state can be checked without a race.
    gate_->release_one();
    ASSERT_TRUE(gate_->wait_entered(1));
    // The prepared disc becomes the ROM and the rebuild starts at once.
    for (int i = 0; i < 5000 && std::string(m().rom_path) != file("prepared.bin"); ++i) {
        launcher_model_poll_prepare_disc(mp());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(std::string(m().rom_path), file("prepared.bin"));
    EXPECT_EQ(m().job_running, 1);
    EXPECT_STREQ(m().job_status, "Building game…");
    // The held rebuild has not read the script yet, so it picks up this result and not the
    // prepared disc's path.
    s_script.result = "/b/game";
    gate_->open();
    finish();
    EXPECT_STREQ(m().job_status, "Build complete.");
}

TEST_F(JobTest, FailedRegenerationRestoresThePreviousBios) {
    d_.console_name = "PLAYSTATION";
    d_.bios_required_flag = 1;
    d_.generation_required = 1;
    // Calls both files valid but says that new.bin needs a rebuild, which is what turns the later
    // request into a pending switch.
    d_.bios_verify_cb = [](const char* path, VantryLauncherCBiosVerify* out) {
        out->valid = 1;
        out->needs_rebuild = std::string(file_name_part(path)) == "new.bin";
        return 1;
    };
    write_bytes(file("old.bin"), {1});
    write_bytes(file("new.bin"), {2});
    init();
    launcher_model_set_bios_path(mp(), "old.bin");
    m().setup_open = 1;
    launcher_model_request_bios_path(mp(), "new.bin");
    ASSERT_EQ(m().bios_pending_switch, 1);
    // Null means nothing stands in the way; otherwise the call returns the reason as text.
    EXPECT_EQ(launcher_model_setup_bios_regen_blocker(mp()), nullptr);
    ASSERT_EQ(launcher_model_can_start_bios_regen(mp()), 1);

    launcher_model_setup_start_bios_regen(mp());
    EXPECT_EQ(m().job_running, 1);
    EXPECT_EQ(m().setup_open, 0);
    EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(mp()), "Wait for the current job to finish");
    s_script.ok = 0;
    s_script.error = "sources could not be generated";
    gate_->open();
    finish();
    // The bare name given earlier was stored as a full path, and the failure puts that same path
    // back.
    EXPECT_EQ(std::string(m().settings.bios_path), file("old.bin"));
    EXPECT_EQ(m().bios_pending_switch, 0);
    EXPECT_STREQ(m().setup_error, "sources could not be generated");
    EXPECT_EQ(m().setup_open, 1);  // the dialog comes back at its media step
    EXPECT_EQ(m().setup_step, 1);
    // The restored choice must also be on disk, or the next start would load the BIOS that failed.
    EXPECT_EQ(halvex::testing::read_text(program_dir() + "/bios.cfg"), file("old.bin") + "\n");
}

TEST_F(JobTest, ToolchainInstall) {
    d_.toolchain_flag = 1;
    d_.toolchain_check_cb = toolchain_missing;
    d_.toolchain_ensure_cb = fake_toolchain;
    d_.setup_force_flag = 1;
    init();
    EXPECT_EQ(m().setup_open, 1);
    EXPECT_EQ(m().setup_step, 0);
    EXPECT_EQ(m().toolchain_ready, 0);
    EXPECT_EQ(launcher_model_can_advance_toolchain(mp()), 0);

    // With neither a zip nor the download option chosen, the start is refused with a message and
    // no job is created.
    launcher_model_start_ensure_toolchain(mp());
    EXPECT_STREQ(m().setup_error, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    EXPECT_EQ(m().job_running, 0);

    m().toolchain_download = 1;
    EXPECT_EQ(launcher_model_can_advance_toolchain(mp()), 1);
    launcher_model_start_ensure_toolchain(mp());
    EXPECT_STREQ(m().job_title, "Installing build tools…");
    EXPECT_STREQ(m().job_status, "Downloading portable cmake/clang…");
    gate_->open();
    finish();
    // The download route calls the callback with mode 1 and no argument; the fake writes "(null)"
    // for that.
    EXPECT_EQ(s_script.mode, 1);
    EXPECT_EQ(s_script.arg, "(null)");
    // toolchain_missing would still answer 0, so readiness here comes from the job's success and
    // not from asking the check again.
    EXPECT_EQ(m().toolchain_ready, 1);
    EXPECT_EQ(m().setup_step, 1);
    EXPECT_STREQ(m().job_status, "Build tools ready — continue with BIOS and disc.");
    EXPECT_STREQ(m().job_title, "");
}

TEST_F(JobTest, PollOfAnotherModelOnlyAnimates) {
    init();
    auto other = std::make_unique<LauncherModel>();
    // Copies the raw bytes, padding included, so that the whole objects can be compared with
    // memcmp further down.
    std::memcpy(other.get(), mp(), sizeof(LauncherModel));
    launcher_model_start_rebuild(mp());
    ASSERT_TRUE(gate_->wait_entered(1));
    other->job_running = 1;
    auto before = std::make_unique<LauncherModel>();
    std::memcpy(before.get(), other.get(), sizeof(LauncherModel));
    launcher_model_poll_prepare_disc(other.get());
    EXPECT_FLOAT_EQ(other->job_anim, 0.02f);
    // The animation value is the one field allowed to change. Putting it back lets the comparison
    // cover everything else.
    other->job_anim = before->job_anim;
    EXPECT_EQ(std::memcmp(other.get(), before.get(), sizeof(LauncherModel)), 0);
}

TEST_F(JobTest, ThreadThatCannotStart) {
    init();
    // The starter is a global override, so it has to be reset with nullptr or later jobs would
    // fail as well.
    set_prep_thread_starter(refuse_thread);
    launcher_model_start_rebuild(mp());
    EXPECT_EQ(m().job_running, 0);
    EXPECT_STREQ(m().setup_error, "Failed to start prepare thread.");
    EXPECT_STREQ(m().job_status, "");
    // The job slot is free again.
    set_prep_thread_starter(nullptr);
    gate_->open();
    s_script.result = "/b/game";
    launcher_model_start_rebuild(mp());
    EXPECT_EQ(m().job_running, 1);
    finish();
    EXPECT_STREQ(m().job_status, "Build complete.");
}

// Makes the title fully launchable first, then calls each job starter and confirmation to show
// that they all leave the model alone.
TEST_F(ModelTest, GameBoyAdvanceTitleNeverStartsAJob) {
    halvex_seam::set_gba_bios_loader([](const char*, std::string*) { return true; });
    const Bytes rom = pattern(4096);
    write_bytes(file("game.gba"), rom);
    write_bytes(file("gba_bios.bin"), Bytes(16384, 0));
    // The digest is taken from the ROM just written, so the list handed to the descriptor matches
    // it. The list points into this string, which must stay alive while it is used.
    const std::string digest = common::sha1(rom.data(), rom.size()).hex();
    const char* list[] = {digest.c_str()};
    LauncherDescriptor d = gba_descriptor(list, 1);
    LauncherSettings s{};
    std::snprintf(s.bios_path, sizeof s.bios_path, "%s", file("gba_bios.bin").c_str());
    launcher_model_init(mp(), &s, &d, file("game.gba").c_str());
    ASSERT_EQ(launcher_model_can_launch(mp()), 1);

    launcher_model_start_prepare_disc(mp(), m().rom_path);
    launcher_model_start_rebuild(mp());
    launcher_model_start_ensure_toolchain(mp());
    launcher_model_request_pgo_optimize(mp());
    launcher_model_pgo_confirm_accept(mp());
    launcher_model_request_fmv_timing_optimize(mp());
    launcher_model_fmv_timing_confirm_accept(mp());
    launcher_model_bios_play_generate(mp());
    EXPECT_EQ(m().job_running, 0);
    EXPECT_EQ(m().pgo_confirm_open, 0);
    EXPECT_EQ(m().fmv_timing_confirm_open, 0);
    // The shared job slot was never claimed, which goes further than the model's own running flag.
    EXPECT_EQ(g_prep_job.model, nullptr);
    EXPECT_EQ(m().setup_open, 0);
    EXPECT_EQ(launcher_model_can_launch(mp()), 1);
    EXPECT_EQ(launcher_model_can_finish_setup(mp()), 1);
    EXPECT_EQ(launcher_model_netplay_disc_ok(mp()), 0);
}

}  // namespace
}  // namespace halvex::launcher::test
