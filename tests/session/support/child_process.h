#pragma once
// A program started by a test and left running: started from an argument
// vector with a few environment variables changed, its standard output and
// error in files, optionally as the unprivileged user "nobody" (so a
// read-only folder is read-only for it even when the tests run as root),
// optionally in another working folder;
// waited for, or killed at a moment the test chooses.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace halvex::test {

inline constexpr uid_t kNobody = 65534;

struct ChildExit {
    bool exited = false;
    int code = -1;
    int signal = 0;
};

class ChildProcess {
public:
    // `env`: name and value; a value of null removes the variable.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::vector<std::pair<std::string, const char*>>& env, const std::string& out_path,
                 const std::string& err_path, bool as_nobody = false,
                 const std::string& cwd = std::string()) {
        // Everything the child needs is built before the fork.
        std::vector<std::string> vars;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string var = *e;
            const std::string name = var.substr(0, var.find('='));
            bool replaced = false;
            for (const auto& [n, v] : env) replaced = replaced || n == name;
            if (!replaced) vars.push_back(var);
        }
        for (const auto& [n, v] : env) {
            if (v != nullptr) vars.push_back(n + "=" + v);
        }
        std::vector<char*> envp;
        for (std::string& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = argv;
        std::vector<char*> argp;
        for (std::string& a : args) argp.push_back(a.data());
        argp.push_back(nullptr);

        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(124);
            const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int in = ::open("/dev/null", O_RDONLY);
            if (out < 0 || err < 0 || in < 0) ::_exit(126);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            if (as_nobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(125);
            ::execve(argp[0], argp.data(), envp.data());
            ::_exit(127);
        }
    }
    ~ChildProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }

    ChildExit wait() {
        int status = 0;
        if (pid_ <= 0) return ChildExit{};
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return decode(status);
    }

    // Waits up to `limit`; kills the child when it runs longer.
    ChildExit wait_for(std::chrono::milliseconds limit) {
        ChildExit e;
        if (ended_within(limit, &e)) return e;
        kill_now();
        return wait();
    }

    // Waits up to `limit` for the child to end, leaving it running if it
    // does not; true with its exit in *exit when it ended.
    bool ended_within(std::chrono::milliseconds limit, ChildExit* exit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            int status = 0;
            if (!reaped_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                *exit = decode(status);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    void kill_now() { send(SIGKILL); }
    void send(int signal_number) {
        if (pid_ > 0 && !reaped_) ::kill(pid_, signal_number);
    }

private:
    static ChildExit decode(int status) {
        ChildExit e;
        if (WIFEXITED(status)) {
            e.exited = true;
            e.code = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            e.signal = WTERMSIG(status);
        }
        return e;
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
};

}  // namespace halvex::test
