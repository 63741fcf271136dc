/*
 * Runs real commands through run_process and checks the reported outcome, exit code, signal and
 * error text, along with what reached the log or the collecting string. The fixture gives each
 * test its own temporary folder, and its run helper sends output to one log there, which log_text
 * reads back. The time limit and cancel tests have the shell print the pid of a background
 * process, then poll ended to see that the whole process group died and not just the direct child.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace halvex::platform;
using namespace std::chrono_literals;

namespace {

// True when the process no longer runs: gone, or a zombie ("Z" in the
// state field of /proc/<pid>/stat, after the parenthesised name).
bool ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    // The stat file vanishes once the process is reaped, so a failed read counts as ended.
    if (!std::getline(in, stat)) return true;
    // The name may itself contain ')', so the last one closes it. In "42 (sleep) Z 1" the state
    // sits two characters further on.
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A fresh folder for the logs, removed afterwards.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvex-process-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, and pattern holds
        // the real name only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string log_path() const { return dir_ + "/run.log"; }
    std::string log_text() const {
        std::ifstream in(log_path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    ProcessResult run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = 0ms) {
        // The braces fill the options by position: log, time limit, then the string for collected
        // output. A limit of 0 means none.
        return run_process(argv, {log_path(), timeout});
    }

    std::string dir_;
};

TEST_F(ProcessTest, ReportsExitStatusAndSignals) {
    struct Case {
        std::vector<std::string> argv;
        ProcessOutcome outcome;
        int exit_code;
        int signal;
    };
    // $$ is the shell's own pid, so the last case ends by a signal and has no exit status;
    // exit_code is then -1.
    const Case cases[] = {
        {{"true"}, ProcessOutcome::Exited, 0, 0},
        {{"false"}, ProcessOutcome::Exited, 1, 0},
        {{"sh", "-c", "exit 7"}, ProcessOutcome::Exited, 7, 0},
        {{"sh", "-c", "kill -TERM $$"}, ProcessOutcome::Signalled, -1, SIGTERM},
    };
    for (const Case& c : cases) {
        const ProcessResult r = run(c.argv, 10s);
        EXPECT_EQ(r.outcome, c.outcome) << c.argv.back() << ": " << r.error;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.argv.back();
        EXPECT_EQ(r.signal, c.signal) << c.argv.back();
        EXPECT_EQ(r.succeeded(), c.exit_code == 0 && c.outcome == ProcessOutcome::Exited) << c.argv.back();
    }
}

TEST_F(ProcessTest, WritesStdoutAndStderrToTheLog) {
    // read fails at end of input, so the third line shows that the child gets an empty standard
    // input and does not wait for one.
    const ProcessResult r =
        run({"sh", "-c", "echo to-stdout; echo to-stderr >&2; read line || echo stdin-empty"});
    ASSERT_TRUE(r.succeeded()) << r.error;
    EXPECT_EQ(log_text(), "to-stdout\nto-stderr\nstdin-empty\n");
    // A second run truncates the log.
    ASSERT_TRUE(run({"sh", "-c", "echo again"}).succeeded());
    EXPECT_EQ(log_text(), "again\n");
}

TEST_F(ProcessTest, CollectsStandardOutputApartFromTheLog) {
    std::string out;
    ProcessResult r =
        run_process({"sh", "-c", "echo picked; echo chatter >&2; exit 1"}, {log_path(), 0ms, &out});
    EXPECT_EQ(r.exit_code, 1) << r.error;
    EXPECT_EQ(out, "picked\n");
    EXPECT_EQ(log_text(), "chatter\n");

    // Output beyond the limit is read and dropped: the program is not stalled.
    r = run_process({"sh", "-c", "head -c 3000000 /dev/zero"}, {"/dev/null", 10s, &out});
    // 3,000,000 bytes exceed the limit. If reading stopped there, head would block on a full pipe
    // and run into the 10 s limit.
    EXPECT_TRUE(r.succeeded()) << r.error;
    EXPECT_EQ(out.size(), kMaxCollectedOutput);

    // A program that keeps its output open past the time limit is killed.
    const auto start = std::chrono::steady_clock::now();
    r = run_process({"sh", "-c", "echo early; sleep 30"}, {"/dev/null", 300ms, &out});
    EXPECT_EQ(r.outcome, ProcessOutcome::TimedOut) << r.error;
    // What was printed before the kill is kept, and the zeros of the previous run are gone from
    // the string.
    EXPECT_EQ(out, "early\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(ProcessTest, PassesArgumentsVerbatimWithoutAShell) {
    const std::vector<std::string> args = {"two words", "\"double\"", "it's", "$HOME",
                                           "*",         "a;b|c",      "",     "back\\slash"};
    // printf applies its format again for each further argument, so every one appears in its own
    // brackets; the empty one must show up as [].
    std::vector<std::string> argv = {"printf", "[%s]"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult r = run(argv);
    ASSERT_TRUE(r.succeeded()) << r.error;
    std::string expected;
    for (const std::string& a : args) expected += "[" + a + "]";
    EXPECT_EQ(log_text(), expected);
}

TEST_F(ProcessTest, KillsAHangingChildAndItsProcessGroupAtTheTimeLimit) {
    // The shell starts a grandchild, prints its pid, then waits for it.
    const auto start = std::chrono::steady_clock::now();
    // The & puts sleep in the background and wait keeps the shell alive, so killing the shell
    // alone would leave the sleep running.
    const ProcessResult r = run({"sh", "-c", "sleep 30 & echo $!; wait"}, 300ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.outcome, ProcessOutcome::TimedOut) << r.error;
    EXPECT_FALSE(r.succeeded());
    EXPECT_EQ(r.error, "still running after 300 ms; killed");
    EXPECT_LT(took, 10s);

    const pid_t grandchild = static_cast<pid_t>(std::stol(log_text()));
    ASSERT_GT(grandchild, 0);
    // Killed with its group: gone, or a zombie until whoever adopted the
    // orphan reaps it.
    bool gone = false;
    // Polls for about 200 * 10 ms = 2 s, because a killed process need not vanish at once.
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = ended(grandchild);
        if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone) << "the grandchild " << grandchild << " outlived the time limit";
}

TEST_F(ProcessTest, RaisingTheCancelFlagKillsTheChildAndItsGroup) {
    std::atomic<bool> cancel{false};
    std::thread raiser([&] {
        std::this_thread::sleep_for(200ms);
        cancel.store(true);
    });
    ProcessOptions options{log_path(), 0ms};  // no time limit
    options.cancel = &cancel;
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult r = run_process({"sh", "-c", "sleep 30 & echo $!; wait"}, options);
    const auto took = std::chrono::steady_clock::now() - start;
    // No fatal assertion may come before this join: returning early would destroy a joinable
    // thread, which calls std::terminate.
    raiser.join();
    EXPECT_EQ(r.outcome, ProcessOutcome::Cancelled) << r.error;
    EXPECT_LT(took, 5s);
    // Read before the next run, which uses the same log and truncates it.
    const pid_t grandchild = static_cast<pid_t>(std::stol(log_text()));
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = ended(grandchild);
        if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone) << "the grandchild " << grandchild << " outlived the cancel";

    // Raised before the start: the child is killed at once; a flag that stays
    // down changes nothing.
    {
        // options still points at the raised flag; nothing lowers it after the first run.
        const ProcessResult early = run_process({"sleep", "30"}, options);
        EXPECT_EQ(early.outcome, ProcessOutcome::Cancelled);
        std::atomic<bool> down{false};
        ProcessOptions calm{log_path(), 0ms};
        calm.cancel = &down;
        const ProcessResult done = run_process({"sh", "-c", "exit 4"}, calm);
        EXPECT_EQ(done.outcome, ProcessOutcome::Exited);
        EXPECT_EQ(done.exit_code, 4);
    }
}

TEST_F(ProcessTest, AChildWithinItsTimeLimitIsNotKilled) {
    const ProcessResult r = run({"sh", "-c", "sleep 0.1; exit 3"}, 10s);
    EXPECT_EQ(r.outcome, ProcessOutcome::Exited) << r.error;
    EXPECT_EQ(r.exit_code, 3);
}

TEST_F(ProcessTest, ReportsWhatCannotBeStarted) {
    struct Case {
        std::vector<std::string> argv;
        std::string log;
        std::string message;
    };
    const std::string missing_log = dir_ + "/missing/run.log";
    // A name with a slash is tried as a path and reports the system's error, while a bare name is
    // looked up on PATH. The last case pairs a program that exists with a log in a missing folder,
    // which run_process does not create.
    const Case cases[] = {
        {{"/nonexistent/halvex-tool", "x"},
         log_path(),
         "cannot start /nonexistent/halvex-tool: No such file or directory"},
        {{"halvex-no-such-tool"}, log_path(), "cannot start halvex-no-such-tool: not found on PATH"},
        {{dir_}, log_path(), "cannot start " + dir_ + ": Permission denied"},
        {{}, log_path(), "no program to run"},
        {{"true"}, missing_log, "cannot open the log " + missing_log + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = run_process(c.argv, {c.log, 5s});
        EXPECT_EQ(r.outcome, ProcessOutcome::NotStarted) << c.message;
        EXPECT_FALSE(r.succeeded()) << c.message;
        EXPECT_EQ(r.error, c.message);
    }
}

TEST_F(ProcessTest, FindsExecutablesOnPath) {
    const std::string sh = find_executable("sh");
    ASSERT_FALSE(sh.empty());
    EXPECT_EQ(sh.front(), '/');
    EXPECT_EQ(find_executable(sh), sh);
    EXPECT_EQ(find_executable("halvex-no-such-tool"), "");
    EXPECT_EQ(find_executable(""), "");
    // A folder named like a program is not one, and an empty PATH entry
    // does not stand for the working directory.
    std::filesystem::create_directories(dir_ + "/bin/tool");
    const char* old = std::getenv("PATH");
    // Copied, since setenv may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    ::setenv("PATH", (dir_ + "/bin::" + saved).c_str(), 1);
    // The checks before the restore are EXPECT, not ASSERT, so that PATH, which the whole process
    // shares, is put back even when one fails.
    EXPECT_EQ(find_executable("tool"), "");
    EXPECT_EQ(find_executable("sh"), sh);
    ::setenv("PATH", saved.c_str(), 1);
}

TEST_F(ProcessTest, RunsSideBySideFromSeveralThreads) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes its own element and nothing reallocates.
    std::vector<ProcessResult> results(8);
    for (std::size_t i = 0; i < results.size(); ++i) {
        // i is copied because the loop goes on changing it; a reference would race.
        threads.emplace_back([&, i] {
            results[i] = run_process({"sh", "-c", "exit " + std::to_string(i)},
                                     {dir_ + "/log" + std::to_string(i), 10s});
        });
    }
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].outcome, ProcessOutcome::Exited) << i << ": " << results[i].error;
        EXPECT_EQ(results[i].exit_code, static_cast<int>(i));
    }
}

}  // namespace
