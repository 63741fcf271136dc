#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

extern char** environ;

namespace halvex::platform {

namespace {

std::string errno_text(int e) {
    return std::error_code(e, std::generic_category()).message();
}

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Waits for `pid` (retrying after signals); false only when waiting is
// impossible, which leaves *status untouched.
bool wait_blocking(pid_t pid, int* status) {
    for (;;) {
        if (::waitpid(pid, status, 0) == pid) return true;
        if (errno != EINTR) return false;
    }
}

void kill_group(pid_t pid) {
    // The child made itself the leader of group `pid`; should it have left
    // that group, at least the child itself is killed.
    if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
}

using Clock = std::chrono::steady_clock;

bool cancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_acquire);
}

// Reads the program's standard output until it closes it, keeping the first
// kMaxCollectedOutput bytes. False when the deadline (if any) passed first or
// the cancel flag was raised.
bool collect_output(int fd, std::string* out, bool has_deadline, Clock::time_point deadline,
                    const std::atomic<bool>* cancel) {
    char buf[4096];
    for (;;) {
        if (cancelled(cancel)) return false;
        int wait_ms = cancel != nullptr ? 10 : -1;
        if (has_deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            const int until_deadline =
                static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count() + 1, 1000));
            wait_ms = wait_ms < 0 ? until_deadline : std::min(wait_ms, until_deadline);
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait_ms);
        if (ready < 0 && errno != EINTR) return true;  // nothing more can be read
        if (ready <= 0) continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return true;
        }
        const std::size_t room = kMaxCollectedOutput - std::min(out->size(), kMaxCollectedOutput);
        out->append(buf, std::min(room, static_cast<std::size_t>(n)));
    }
}

ProcessResult kill_at_time_limit(pid_t pid, std::chrono::milliseconds timeout) {
    kill_group(pid);
    int status = 0;
    wait_blocking(pid, &status);
    ProcessResult r;
    r.outcome = ProcessOutcome::TimedOut;
    r.error = "still running after " + std::to_string(timeout.count()) + " ms; killed";
    return r;
}

ProcessResult kill_on_cancel(pid_t pid) {
    kill_group(pid);
    int status = 0;
    wait_blocking(pid, &status);
    ProcessResult r;
    r.outcome = ProcessOutcome::Cancelled;
    r.error = "cancelled while running; killed";
    return r;
}

ProcessResult from_status(int status) {
    ProcessResult r;
    if (WIFEXITED(status)) {
        r.outcome = ProcessOutcome::Exited;
        r.exit_code = WEXITSTATUS(status);
        if (r.exit_code != 0) r.error = "exited with status " + std::to_string(r.exit_code);
    } else if (WIFSIGNALED(status)) {
        r.outcome = ProcessOutcome::Signalled;
        r.signal = WTERMSIG(status);
        r.error = "ended by signal " + std::to_string(r.signal);
    } else {
        r.error = "ended in an unknown state";
    }
    return r;
}

}  // namespace

std::string find_executable(const std::string& name) {
    if (name.empty()) return {};
    auto runnable = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    const std::string dirs = path;
    std::size_t begin = 0;
    while (begin <= dirs.size()) {
        std::size_t end = dirs.find(':', begin);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry would mean the working directory; a tool is never
        // taken from there by accident.
        if (end > begin) {
            const std::string candidate = dirs.substr(begin, end - begin) + "/" + name;
            if (runnable(candidate)) return candidate;
        }
        begin = end + 1;
    }
    return {};
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
    ProcessResult result;
    if (argv.empty() || argv[0].empty()) {
        result.error = "no program to run";
        return result;
    }
    std::string program = argv[0];
    if (program.find('/') == std::string::npos) {
        program = find_executable(argv[0]);
        if (program.empty()) {
            result.error = "cannot start " + argv[0] + ": not found on PATH";
            return result;
        }
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    Fd input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) {
        result.error = "cannot open /dev/null: " + errno_text(errno);
        return result;
    }
    const bool to_log = !options.log_path.empty();
    Fd log(to_log
               ? ::open(options.log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)
               : -1);
    if (to_log && log.get() < 0) {
        result.error = "cannot open the log " + options.log_path + ": " + errno_text(errno);
        return result;
    }
    int output_fds[2] = {-1, -1};
    if (options.output != nullptr) {
        options.output->clear();
        if (::pipe2(output_fds, O_CLOEXEC) != 0) {
            result.error = "cannot create a pipe: " + errno_text(errno);
            return result;
        }
    }
    Fd output_read(output_fds[0]);
    Fd output_write(output_fds[1]);

    // Started by posix_spawn, which shares the parent's memory until the
    // exec instead of copying its page tables as fork does: a game with
    // hundreds of megabytes mapped would otherwise stall for the copy, and
    // its game thread would then take a copy-on-write fault on every page it
    // writes while the child has not yet run exec. The child gets its own
    // process group (so a time limit kills whatever the compiler started),
    // standard input from /dev/null, the log or the pipe as output, and no
    // blocked signals (the mask of the calling thread would survive the
    // exec). A program that cannot be run is reported by posix_spawn itself.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);
    if (log.get() >= 0) {
        ::posix_spawn_file_actions_adddup2(&actions, log.get(), STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, log.get(), STDERR_FILENO);
    }
    if (output_write.get() >= 0) {
        ::posix_spawn_file_actions_adddup2(&actions, output_write.get(), STDOUT_FILENO);
    }
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setpgroup(&attr, 0);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        result.error = "cannot start " + program + ": " + errno_text(spawned);
        return result;
    }
    const Clock::time_point deadline = Clock::now() + options.timeout;
    output_write.reset();
    input.reset();
    log.reset();

    int status = 0;
    if (options.output != nullptr && !collect_output(output_read.get(), options.output,
                                                     options.timeout.count() > 0, deadline, options.cancel)) {
        return cancelled(options.cancel) ? kill_on_cancel(pid) : kill_at_time_limit(pid, options.timeout);
    }
    if (options.timeout.count() <= 0 && options.cancel == nullptr) {
        if (!wait_blocking(pid, &status)) {
            result.error = "cannot wait for " + program + ": " + errno_text(errno);
            return result;
        }
        return from_status(status);
    }

    // Polled with growing pauses: compiler runs last from milliseconds to
    // minutes, and a pause of at most 10 ms is lost at the end (or before a
    // cancel is seen).
    const bool has_deadline = options.timeout.count() > 0;
    std::chrono::microseconds pause{200};
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return from_status(status);
        if (done < 0 && errno != EINTR) {
            result.error = "cannot wait for " + program + ": " + errno_text(errno);
            kill_group(pid);
            return result;
        }
        if (cancelled(options.cancel)) return kill_on_cancel(pid);
        const Clock::time_point now = Clock::now();
        if (has_deadline && now >= deadline) return kill_at_time_limit(pid, options.timeout);
        const Clock::duration nap =
            has_deadline ? std::min<Clock::duration>(pause, deadline - now) : Clock::duration(pause);
        std::this_thread::sleep_for(nap);
        pause = std::min(pause * 2, std::chrono::microseconds{10000});
    }
}

}  // namespace halvex::platform
