#include "support/xvfb.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process.h"

// Xlib's macros (None, Bool, ...) clash with GoogleTest: include it last.
#include <X11/Xlib.h>

namespace halvex::testing {

namespace {

pid_t s_server = -1;
Display* s_display = nullptr;
bool s_failed = false;

void stop_server() {
    if (s_display) XCloseDisplay(s_display);
    s_display = nullptr;
    // SDL keeps its connection (and the X libraries it loaded) to the end: shutting it down would
    // unload those libraries and leave the leak checker with stacks it cannot name.
    if (s_server > 0) {
        kill(s_server, SIGTERM);
        int status = 0;
        waitpid(s_server, &status, 0);
        s_server = -1;
    }
}

class XvfbEnvironment : public ::testing::Environment {
public:
    void TearDown() override { stop_server(); }
};

bool start_server() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string fd_text = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",         "-displayfd", fd_text.c_str(), "-screen",  "0",
                          "1280x1024x24", "-nolisten",  "tcp",           "-noreset", nullptr};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The server dies with the test program, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);
        execvp("Xvfb", const_cast<char* const*>(argv));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        ADD_FAILURE() << "cannot start Xvfb: " << std::strerror(errno);
        return false;
    }
    s_server = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        ADD_FAILURE() << "Xvfb reported no display number (is it installed? scripts/setup.sh installs it)";
        return false;
    }
    const std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Mesa's software renderer draws on the calling thread instead of one
    // thread per core: the suite runs many test programs side by side.
    setenv("LP_NUM_THREADS", "0", 0);
    s_display = XOpenDisplay(display.c_str());
    if (!s_display) {
        ADD_FAILURE() << "cannot connect to Xvfb on " << display;
        return false;
    }
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    std::atexit(stop_server);
    return true;
}

}  // namespace

Display* xvfb_display() {
    if (!s_display && !s_failed) s_failed = !start_server();
    return s_display;
}

bool ensure_xvfb() {
    return xvfb_display() != nullptr;
}

bool xvfb_installed() {
    return !halvex::platform::find_executable("Xvfb").empty();
}

}  // namespace halvex::testing

// The leak checker's final stop of every thread can crash while walking a
// finished renderer thread's stale thread-local block; not intercepting
// __tls_get_addr keeps it off those blocks.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

// Leaks the checker finds in system libraries that SDL loads for a window, not in our code (the
// window tests never call them directly): the D-Bus client (screensaver and input-method services)
// keeps one buffer for the life of the process, and Xlib's text conversion behind the window title
// loses a few bytes now and then. Every program that starts the server links this file.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\n";
}
