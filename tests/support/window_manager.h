#pragma once
// A window manager (openbox) on the private X server of the window tests,
// for what only shows under one: the title a manager displays, fullscreen as
// a manager does it. Started by a test and stopped when the guard goes; a
// test skips when openbox or xprop is not installed (scripts/setup.sh
// installs both).

#include <string>

namespace halvex::testing {

class WindowManager {
public:
    WindowManager() = default;
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // openbox and xprop are on PATH.
    static bool installed();
    // Starts the X server when needed, then openbox on it, and waits until
    // it manages the display. Fails the calling test (false) when it does not.
    bool start();

private:
    int pid_ = -1;
};

// What xprop prints for one property of a window (its whole output, the
// property's line), in a UTF-8 locale; "" when xprop could not run.
std::string xprop(unsigned long window, const char* property);

// Waits (a few seconds at most) until xprop's answer for the property
// equals `expected`; returns the last answer.
std::string wait_for_xprop(unsigned long window, const char* property, const std::string& expected);

}  // namespace halvex::testing
