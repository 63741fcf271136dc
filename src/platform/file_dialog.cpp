#include "platform/file_dialog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/env.h"

namespace halvex::platform {

namespace {

constexpr int kExecFailed = 127;
constexpr std::size_t kMaxCapture = 64 * 1024;  // a picked path is far shorter

bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Runs `exe` with `args` (element 0 included) and waits for it: its standard
// input reads /dev/null, its standard error is discarded (toolkit chatter),
// its standard output is captured into *out when out is given. Returns the
// exit status, or -1 when it could not be started or did not exit normally.
//
// This is the one place the dialogs start a process; it belongs with the
// platform's process runner once that exists.
int run_program(const std::string& exe, const std::vector<std::string>& args, std::string* out) {
    // Everything the child needs is prepared before fork: after it, the child
    // of a threaded process may only make async-signal-safe calls.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, STDIN_FILENO);
            ::dup2(null_fd, STDERR_FILENO);
        }
        ::dup2(fds[1], STDOUT_FILENO);  // dup2 clears close-on-exec on the copy
        ::execv(exe.c_str(), argv.data());
        ::_exit(kExecFailed);
    }
    ::close(fds[1]);
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            if (out && out->size() < kMaxCapture) out->append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(fds[0]);
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string join_patterns(const std::vector<std::string>& patterns, char sep) {
    std::string s;
    for (const std::string& p : patterns) {
        if (!s.empty()) s += sep;
        s += p;
    }
    return s;
}

}  // namespace

std::vector<FileFilter> filters_from_list(const char* list) {
    std::vector<FileFilter> filters;
    if (list != nullptr) {
        const char* p = list;
        while (*p != '\0') {
            FileFilter f;
            f.label = p;
            p += f.label.size() + 1;
            // A label without its pattern string ends the list: the empty
            // string there is the list's terminator.
            const std::string pattern_list = p;
            if (!pattern_list.empty()) p += pattern_list.size() + 1;
            std::size_t start = 0;
            while (start < pattern_list.size()) {
                std::size_t end = pattern_list.find(';', start);
                if (end == std::string::npos) end = pattern_list.size();
                std::string pattern = pattern_list.substr(start, end - start);
                if (pattern == "*.*") pattern = "*";
                if (!pattern.empty()) f.patterns.push_back(pattern);
                start = end + 1;
            }
            if (f.patterns.empty()) f.patterns.push_back("*");
            filters.push_back(std::move(f));
            if (pattern_list.empty()) break;
        }
    }
    if (filters.empty()) filters.push_back(FileFilter{"All Files", {"*"}});
    return filters;
}

bool display_available() {
    const char* x11 = env_get("DISPLAY");
    const char* wayland = env_get("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

std::string find_on_path(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return is_executable_file(name) ? name : std::string();
    const char* path_env = env_get("PATH");
    const std::string path = path_env != nullptr ? path_env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        if (dir.empty()) dir = ".";  // an empty entry means the current folder
        const std::string candidate = dir + "/" + name;
        if (is_executable_file(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

ZenityDialogs::ZenityDialogs(std::string program) : program_(std::move(program)) {}

std::string ZenityDialogs::usable_program() const {
    if (!display_available()) return {};
    return find_on_path(program_);
}

std::vector<std::string> ZenityDialogs::open_file_arguments(const std::string& title,
                                                            const std::vector<FileFilter>& filters) {
    std::vector<std::string> args{"zenity", "--file-selection", "--title=" + title};
    for (const FileFilter& f : filters) {
        args.push_back("--file-filter=" + f.label + " | " + join_patterns(f.patterns, ' '));
    }
    return args;
}

std::vector<std::string> ZenityDialogs::message_arguments(MessageKind kind, const std::string& caption,
                                                          const std::string& text) {
    const char* kind_option = kind == MessageKind::error     ? "--error"
                              : kind == MessageKind::warning ? "--warning"
                                                             : "--info";
    // --no-markup: the text is shown as written, never read as Pango markup.
    return {"zenity", kind_option, "--no-markup", "--title=" + caption, "--text=" + text};
}

PickResult ZenityDialogs::pick_open_file(const std::string& title, const std::vector<FileFilter>& filters) {
    const std::string exe = usable_program();
    if (exe.empty()) return {PickStatus::unavailable, {}};
    std::string out;
    const int status = run_program(exe, open_file_arguments(title, filters), &out);
    if (status < 0 || status == kExecFailed) return {PickStatus::unavailable, {}};
    if (status != 0) return {PickStatus::cancelled, {}};
    // One path followed by a line end.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (out.empty() || out.find('\n') != std::string::npos) return {PickStatus::cancelled, {}};
    return {PickStatus::picked, out};
}

void ZenityDialogs::show_message(MessageKind kind, const std::string& caption, const std::string& text) {
    const std::string exe = usable_program();
    if (!exe.empty()) {
        const int status = run_program(exe, message_arguments(kind, caption, text), nullptr);
        if (status == 0 || status == 1) return;  // acknowledged or closed
    }
    // Nobody could see a box: the text still reaches the user.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

DialogProvider& system_dialogs() {
    static ZenityDialogs s_dialogs;
    return s_dialogs;
}

}  // namespace halvex::platform
