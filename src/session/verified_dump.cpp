/*
 * A single mutex-guarded slot carries one dump from the code that checked it to the code that uses
 * it. Remembering overwrites the slot and taking empties it, so bytes are handed out at most once.
 * Both sides examine the file on disk and compare the results, not the path text, so another name
 * for the same file also matches.
 */
#include "session/verified_dump.h"

#include <sys/stat.h>

#include <mutex>
#include <utility>

namespace halvex {

namespace {

// What tells one file from another, and a file from itself after a change.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

bool identify(const std::string& path, FileIdentity* id) {
    struct stat st {};
    // stat follows symbolic links, so a link is judged by its target; a directory or device has no
    // identity here.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    id->device = st.st_dev;
    id->inode = st.st_ino;
    id->size = st.st_size;
    id->modified = st.st_mtim;
    id->changed = st.st_ctim;
    return true;
}

struct Kept {
    bool present = false;
    FileIdentity id;
    std::vector<std::uint8_t> bytes;
    std::string sha1_hex;
};

std::mutex s_mtx;
Kept s_kept;

}  // namespace

void remember_verified_dump(const std::string& path, std::vector<std::uint8_t> bytes, std::string sha1_hex) {
    Kept k;
    // A file whose length differs from the bytes read is not kept, yet the slot is still replaced
    // below, with an empty one.
    k.present = identify(path, &k.id) && static_cast<std::uint64_t>(k.id.size) == bytes.size();
    if (k.present) {
        k.bytes = std::move(bytes);
        k.sha1_hex = std::move(sha1_hex);
    }
    std::lock_guard<std::mutex> lock(s_mtx);
    s_kept = std::move(k);
}

bool take_verified_dump(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* sha1_hex) {
    FileIdentity now;
    if (!identify(path, &now)) return false;
    std::lock_guard<std::mutex> lock(s_mtx);
    if (!s_kept.present || !(s_kept.id == now)) return false;
    *bytes = std::move(s_kept.bytes);
    *sha1_hex = std::move(s_kept.sha1_hex);
    // Moving out leaves `present` true, so without this reset a second take could succeed with
    // moved-from contents.
    s_kept = Kept{};
    return true;
}

void forget_verified_dump() {
    std::lock_guard<std::mutex> lock(s_mtx);
    s_kept = Kept{};
}

}  // namespace halvex
