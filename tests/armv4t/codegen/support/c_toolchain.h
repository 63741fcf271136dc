#pragma once
// Runs the system's C compilers for the code generator's tests and bench
// through the platform's process runner (an argument vector, never a shell;
// output captured in a log file), many of them side by side. Header-only so
// the bench can use it too.

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace armv4t::codegen_test {

// The full path of an executable found on PATH, or "" when there is none.
inline std::string find_program(const std::string& name) {
    return halvex::platform::find_executable(name);
}

struct ToolRun {
    int exit_code = -1;  // -1: could not be started or did not exit normally
    std::string output;  // everything it printed on stdout and stderr
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs argv[0] with its stdout and stderr going to log_path, waits for it
// and returns its exit code and output.
inline ToolRun run_tool(const std::vector<std::string>& argv, const std::string& log_path) {
    using halvex::platform::ProcessOutcome;
    ToolRun run;
    const halvex::platform::ProcessResult result = halvex::platform::run_process(argv, {log_path, {}});
    if (result.outcome == ProcessOutcome::NotStarted) {
        run.output = result.error;
        return run;
    }
    if (result.outcome == ProcessOutcome::Exited) run.exit_code = result.exit_code;
    run.output = read_file(log_path);
    return run;
}

// Calls job(i) for i in [0, count) on up to `workers` threads.
template <typename Job>
void for_each_parallel(std::size_t count, Job job, unsigned workers = std::thread::hardware_concurrency()) {
    workers = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(count)));
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++) job(i);
        });
    }
    for (std::thread& t : threads) t.join();
}

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvex-codegen-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool ok() const { return !path_.empty(); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace armv4t::codegen_test
