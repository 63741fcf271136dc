/*
 * Builds an xdg-open argument vector for a folder and hands it to the runner set by
 * set_shell_runner, or to run_detached when none is set.
 */
#include "launcher_ui/panels/shell_open.h"

#include <cstdio>
#include <thread>

#include "platform/process.h"

namespace halvex::launcher_ui {

namespace {

void run_detached(const std::vector<std::string>& argv) {
    // The thread takes its own copy of argv, because the caller's vector may be gone before the
    // program ends.
    std::thread([argv] {
        platform::ProcessOptions options;
        options.log_path = "/dev/null";
        const platform::ProcessResult r = platform::run_process(argv, options);
        if (r.outcome == platform::ProcessOutcome::NotStarted)
            std::fprintf(stderr, "[snt] could not start %s: %s\n", argv[0].c_str(), r.error.c_str());
    }).detach();
}

ShellRunner s_runner = nullptr;

}  // namespace

// True means the request was handed to the runner; a failed start shows up only on stderr.
bool open_folder_in_shell(const std::string& folder) {
    if (folder.empty()) return false;
    const std::string arg = folder[0] == '-' ? "./" + folder : folder;
    const std::vector<std::string> argv = {"xdg-open", arg};
    (s_runner != nullptr ? s_runner : run_detached)(argv);
    return true;
}

void set_shell_runner(ShellRunner runner) {
    s_runner = runner;
}

}  // namespace halvex::launcher_ui
