#pragma once
// One running session per save file. Two games on one save would each write
// it in turn (the last writer's image wins, the other's progress is lost) and
// each would take the other's "<save>.tmp" for a stale one; so the session
// holds a lock on the save for its whole life, and a second session on the
// same file (by any path or link that leads to it) is refused at set-up with
// a message naming the holder. Window, headless and debug sessions alike.
//
// The lock file is "<save>.lock" beside the file the save path leads to (the
// save itself is replaced by a rename at every flush, so it cannot carry the
// lock); the session removes it when it ends. Where no lock file can be made
// (a read-only folder), the save file itself is locked when it exists;
// without either the session runs unlocked, as nothing can replace the save
// there anyway. A save that is a device (the null device, "NUL") takes no
// lock: it is written in place, and nothing is kept.

#include <string>

#include "platform/file_lock.h"

namespace halvex {

// The lock file of the save at `save_path`: beside the file its links lead to.
std::string save_lock_path(const std::string& save_path);

class SaveLock {
public:
    // Takes the lock for the save at `save_path` (its folder is made when
    // missing). False, with one "[halvex:runtime] " line on stderr, when
    // another running session holds it.
    bool take(const std::string& save_path);

private:
    platform::FileLock lock_;
};

}  // namespace halvex
