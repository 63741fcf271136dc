/*
 * Turns a save path into the name of one lock file and holds that lock, so that two paths leading
 * to the same save compete for the same name.
 */
#include "session/save_lock.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/null_device.h"
#include "platform/replacing_file.h"

namespace halvex {

std::string save_lock_path(const std::string& save_path) {
    std::string target;
    std::string reason;
    // Links that cannot be resolved are no error here: the lock is then named after the path as
    // given.
    if (!platform::resolve_replace_target(save_path, &target, &reason)) target = save_path;
    return target + ".lock";
}

bool SaveLock::take(const std::string& save_path) {
    // A save sent to a device (the null device, "NUL") is written in place,
    // never replaced, and has no folder of its own to hold a lock file.
    struct stat st {};
    // A path that stat fails on, such as a save not written yet, goes on to be locked.
    if (platform::is_null_device_path(save_path) ||
        (::stat(save_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
        return true;
    const std::string lock_path = save_lock_path(save_path);
    const std::filesystem::path folder = std::filesystem::path(lock_path).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    // Only a lock held elsewhere refuses the session; a folder that could not be made does not.
    if (lock_.acquire(lock_path, save_path) != platform::FileLock::Result::held) return true;
    if (lock_.holder() > 0) {
        std::fprintf(stderr,
                     "[halvex:runtime] save file %s is in use by another running session of the game "
                     "(process %ld); end that one first, or give this one its own save with --save\n",
                     save_path.c_str(), lock_.holder());
    } else {
        std::fprintf(stderr,
                     "[halvex:runtime] save file %s is in use by another running session of the game; end "
                     "that one first, or give this one its own save with --save\n",
                     save_path.c_str());
    }
    return false;
}

}  // namespace halvex
