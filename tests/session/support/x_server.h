#pragma once
// A private X server for the game's window tests: Xvfb on a free display
// (reported through -displayfd), a connection of the test's own to find the
// game's window and to type on it through the XTest extension. The tests
// that need it skip themselves when Xvfb is not installed.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/process.h"

// Xlib's macros (None, Bool, ...) clash with other headers: include it last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace halvex::test {

class XServer {
public:
    XServer() = default;
    ~XServer() {
        if (display_ != nullptr) XCloseDisplay(display_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    static bool installed() { return !platform::find_executable("Xvfb").empty(); }

    // Starts the server; false (with *why) when it does not come up.
    bool start(std::string* why) {
        const std::string xvfb = platform::find_executable("Xvfb");
        if (xvfb.empty()) {
            *why = "Xvfb is not installed";
            return false;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            *why = "pipe failed";
            return false;
        }
        const std::string fd_text = std::to_string(fds[1]);
        const char* argv[] = {xvfb.c_str(),  "-displayfd", fd_text.c_str(), "-screen",  "0",
                              "1024x768x24", "-nolisten",  "tcp",           "-noreset", nullptr};
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            const int devnull = ::open("/dev/null", O_WRONLY);
            if (devnull >= 0) ::dup2(devnull, 2);
            ::close(fds[0]);
            ::execv(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) {
            *why = "Xvfb reported no display";
            return false;
        }
        name_ = ":" + number;
        display_ = XOpenDisplay(name_.c_str());
        if (display_ == nullptr) {
            *why = "cannot connect to " + name_;
            return false;
        }
        // A window listed by one request may be gone by the next (the
        // launcher's closes as the game's opens); Xlib's own handler would
        // end the test program on that error.
        XSetErrorHandler(ignore_x_error);
        return true;
    }

    const std::string& name() const { return name_; }
    Display* display() const { return display_; }

    // The top-level window named `title`, waited for up to `limit`; 0 when
    // none appears.
    Window wait_for_window(const char* title, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            Window root_return = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count)) {
                for (unsigned i = 0; i < count; ++i) {
                    char* name = nullptr;
                    if (XFetchName(display_, children[i], &name) && name != nullptr) {
                        const bool match = std::strcmp(name, title) == 0;
                        XFree(name);
                        if (match) {
                            const Window w = children[i];
                            XFree(children);
                            window_ = w;
                            return w;
                        }
                    }
                }
                if (children != nullptr) XFree(children);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    // Presses and releases `keysym` on the game's window, with Shift held
    // when asked, and holds it down for `hold`.
    void type(KeySym keysym, bool shift = false,
              std::chrono::milliseconds hold = std::chrono::milliseconds(60)) {
        focus();
        const KeyCode shift_code = XKeysymToKeycode(display_, XK_Shift_L);
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        if (shift) XTestFakeKeyEvent(display_, shift_code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XFlush(display_);
        std::this_thread::sleep_for(hold);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(display_, shift_code, False, CurrentTime);
        XFlush(display_);
    }

private:
    static int ignore_x_error(Display*, XErrorEvent*) { return 0; }

    void focus() {
        if (window_ != 0) XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
    }

    pid_t pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
    Window window_ = 0;
};

}  // namespace halvex::test
