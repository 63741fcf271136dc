#pragma once
// An advisory lock held on a lock file for as long as its object lives: the
// way two copies of the game keep off one save file. The lock file stands
// beside the file it guards ("<file>.lock") and is never renamed (the guarded
// file itself is replaced by a rename at every write, which would take a lock
// on it away with the old inode). Whoever holds the lock removes the lock file
// when it lets go; a holder that dies lets go at once (the system drops the
// lock with the process) and leaves only an empty-looking file that the next
// taker reuses.
//
// The lock file records the holder's process number, so the one who is turned
// away can be told who holds it. Its descriptor is not inherited by programs
// the holder starts, so a compiler run by the game cannot keep it alive.

#include <string>

namespace halvex::platform {

class FileLock {
public:
    enum class Result {
        acquired,     // held until release() or destruction
        held,         // another process holds it; holder() names it when known
        unavailable,  // no lock can be had there (a read-only folder); reason() says why
    };

    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on `lock_path` without waiting. When the lock file cannot
    // be created, `fallback` (may be empty) is locked in its place if it
    // exists: a file in a folder no lock file can be made in is never
    // replaced either, so its own inode stays the one to lock.
    Result acquire(const std::string& lock_path, const std::string& fallback = std::string());
    // Removes the lock file (when it was made) and lets go. Idempotent.
    void release();

    bool held() const { return fd_ >= 0; }
    // The holder's process number read from the lock file after `held`; 0
    // when it was not recorded.
    long holder() const { return holder_; }
    const std::string& reason() const { return reason_; }

private:
    int fd_ = -1;
    bool own_file_ = false;  // the lock file is ours to remove
    std::string path_;
    long holder_ = 0;
    std::string reason_;
};

}  // namespace halvex::platform
