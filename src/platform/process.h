#pragma once
// Runs an external program to completion: started from an argument vector
// (never through a shell, so spaces, quotes and shell characters reach the
// program as they are), its standard output and standard error written to
// one log file (or its standard output collected as text), its standard input
// empty, waited for under an optional time limit and an optional cancel flag. The child leads a
// process group of its own; at the time limit (or on cancel) the whole group is killed, so a compiler
// driver's own children go with it.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace halvex::platform {

inline constexpr std::size_t kMaxCollectedOutput = 1u << 20;

struct ProcessOptions {
    // Receives everything the program writes on stdout and stderr (created or
    // truncated). Empty: the program shares this process's stdout and stderr.
    std::string log_path;
    // Zero: wait as long as the program runs.
    std::chrono::milliseconds timeout{0};
    // When not null, receives what the program writes on its standard output
    // (up to kMaxCollectedOutput bytes; the rest is read and dropped), which
    // then does not go to the log; standard error still follows log_path
    // ("/dev/null" discards it).
    std::string* output = nullptr;
    // When not null: once it reads true (it is looked at every few
    // milliseconds while the program runs), the program's process group is
    // killed and the run ends as Cancelled. For work that may be abandoned,
    // such as a compile still running when the game ends.
    const std::atomic<bool>* cancel = nullptr;
};

enum class ProcessOutcome {
    NotStarted,  // the program could not be found or started (see `error`)
    Exited,      // it ended by itself with `exit_code`
    Signalled,   // it was ended by signal `signal`
    TimedOut,    // it ran past the time limit and its process group was killed
    Cancelled,   // the cancel flag was raised while it ran; its process group was killed
};

struct ProcessResult {
    ProcessOutcome outcome = ProcessOutcome::NotStarted;
    int exit_code = -1;  // valid when outcome is Exited
    int signal = 0;      // valid when outcome is Signalled
    std::string error;   // why it did not start, or what ended it, for a message

    // Exited with status 0.
    bool succeeded() const { return outcome == ProcessOutcome::Exited && exit_code == 0; }
};

// Runs argv[0] with arguments argv[1..]. argv[0] without a slash is looked
// up in the folders of PATH first. Safe to call from several threads at once.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options);

// The full path of the executable `name` in a folder of PATH, or "" when
// there is none (or PATH is unset).
std::string find_executable(const std::string& name);

}  // namespace halvex::platform
