#include "platform/executable_folder.h"

#include <unistd.h>

#include <climits>

namespace halvex::platform {

std::string executable_folder() {
    // Linux names the executable of the running process in /proc/self/exe.
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace halvex::platform
