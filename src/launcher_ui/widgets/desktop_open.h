#pragma once
// Hands a folder or a web address to the desktop: "xdg-open" started from an
// argument vector (never through a shell) on a detached thread of its own,
// since it may wait for the file manager or browser it starts and the frame
// loop must not. Only "http://" and "https://" addresses are opened, so a
// "javascript:" or "file:" link or a program path from a title's or a mod's
// texts never reaches it. User-interface thread only.

#include <string>
#include <vector>

namespace halvex::launcher_ui {

// Starts the file manager on `folder`; false for an empty path. A path that
// would read as an option ("-x") is passed as "./-x".
bool open_folder_in_desktop(const std::string& folder);

// Whether `url` may be opened: "http://" or "https://" (scheme in any letter
// case) followed by a host, and no space or control character anywhere.
bool web_url_openable(const char* url);
// Opens an openable URL in the browser; false, with a log line, when refused.
bool open_web_url(const char* url);

// Replaces how the argument vector is started (tests); null restores the
// detached process runner.
using DesktopOpenRunner = void (*)(const std::vector<std::string>& argv);
void set_desktop_open_runner(DesktopOpenRunner runner);

}  // namespace halvex::launcher_ui
