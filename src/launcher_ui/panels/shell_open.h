#pragma once
// Opens a folder in the desktop's file manager: "xdg-open" started from an
// argument vector (never a shell) on a thread of its own, so the launcher's
// frame loop never waits for it.

#include <string>
#include <vector>

namespace halvex::launcher_ui {

// Starts the file manager on `folder`; false for an empty path. A path that
// would read as an option ("-x") is passed as "./-x".
bool open_folder_in_shell(const std::string& folder);

// Replaces the runner of the argument vector (null: the real one, which
// starts the program on a detached thread). For tests.
using ShellRunner = void (*)(const std::vector<std::string>& argv);
void set_shell_runner(ShellRunner runner);

}  // namespace halvex::launcher_ui
