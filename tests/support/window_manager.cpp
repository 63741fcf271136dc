#include "support/window_manager.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/process.h"
#include "platform/x11_window.h"
#include "support/xvfb.h"

// Xlib's macros clash with GoogleTest: include it last.
#include <X11/Xlib.h>

namespace halvex::testing {

namespace {

// Maps a small window and waits until it is mapped (asking again now and
// then), then destroys it.
bool map_probe_window() {
    Display* d = xvfb_display();
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 16, 16, 0, 0, 0);
    XSelectInput(d, probe, StructureNotifyMask);
    bool mapped = false;
    for (int attempt = 0; attempt < 500 && !mapped; ++attempt) {
        if (attempt % 100 == 0) {
            XUnmapWindow(d, probe);
            XMapWindow(d, probe);
        }
        XSync(d, False);
        XEvent e;
        while (XCheckTypedWindowEvent(d, probe, MapNotify, &e)) mapped = true;
        if (!mapped) SDL_Delay(10);
    }
    XDestroyWindow(d, probe);
    XSync(d, False);
    return mapped;
}

}  // namespace

WindowManager::~WindowManager() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

bool WindowManager::installed() {
    return !platform::find_executable("openbox").empty() && !platform::find_executable("xprop").empty();
}

bool WindowManager::start() {
    if (!ensure_xvfb()) return false;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The manager goes with the test program, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        const char* argv[] = {"openbox", "--sm-disable", nullptr};
        execvp("openbox", const_cast<char* const*>(argv));
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "cannot start openbox";
        return false;
    }
    pid_ = pid;
    bool announced = false;
    for (int attempt = 0; attempt < 500 && !announced; ++attempt) {
        announced = platform::x11_window_manager_does_fullscreen(xvfb_display());
        if (!announced) SDL_Delay(10);
    }
    if (!announced) {
        ADD_FAILURE() << "openbox did not take the display";
        return false;
    }
    // The manager announces itself before it serves map requests; SDL waits
    // for its window to be mapped, so the manager must be serving first.
    if (!map_probe_window()) {
        ADD_FAILURE() << "openbox did not map a window";
        return false;
    }
    return true;
}

std::string xprop(unsigned long window, const char* property) {
    std::string out;
    platform::ProcessOptions options;
    options.output = &out;
    options.log_path = "/dev/null";
    options.timeout = std::chrono::seconds(10);
    const platform::ProcessResult r = platform::run_process(
        {"env", "LC_ALL=C.UTF-8", "xprop", "-id", std::to_string(window), property}, options);
    if (!r.succeeded()) return "";
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string wait_for_xprop(unsigned long window, const char* property, const std::string& expected) {
    std::string got;
    for (int attempt = 0; attempt < 300; ++attempt) {
        SDL_PumpEvents();
        got = xprop(window, property);
        if (got == expected) break;
        SDL_Delay(10);
    }
    return got;
}

}  // namespace halvex::testing
