/*
 * Creates the overlay cache's folders and tests by owner and mode bits whether a path, or a chain
 * of folders, is this user's alone. Creation leaves existing folders as they are, so only the
 * tests judge those. The chain test runs the single-path test from the deepest folder upwards and
 * stops at the first refusal.
 */
#include "translator/overlay/cache_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace halvex {

namespace fs = std::filesystem;

void create_private_folders(const std::string& dir) {
    std::error_code ec;
    fs::path built;
    for (const fs::path& part : fs::path(dir)) {
        built /= part;
        if (fs::exists(built, ec)) continue;
        if (fs::create_directory(built, ec)) {
            fs::permissions(built, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove,
                            ec);
        }
    }
}

bool path_is_private(const std::string& path, std::string* why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (why != nullptr) *why = "\"" + path + "\" cannot be examined";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        if (why != nullptr) *why = "\"" + path + "\" belongs to another user";
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        if (why != nullptr) *why = "\"" + path + "\" is writable by other users";
        return false;
    }
    return true;
}

namespace {

// The path without "." and ".." parts or a trailing separator.
fs::path normal_folder(const std::string& path) {
    fs::path p = fs::path(path).lexically_normal();
    // "/a/b/" keeps its trailing separator when normalized and has an empty filename; its parent
    // path is "/a/b", which can then compare equal to `stop`.
    if (p.has_parent_path() && p.filename().empty()) p = p.parent_path();
    return p;
}

}  // namespace

bool cache_folder_is_private(const std::string& base, const std::string& dir, std::string* why) {
    const fs::path stop = normal_folder(base);
    fs::path p = normal_folder(dir);
    while (true) {
        if (!path_is_private(p.string(), why)) return false;
        // Reaching the root also ends the walk, in case `base` is not above `dir`.
        if (p == stop || !p.has_relative_path() || p.parent_path() == p) return true;
        p = p.parent_path();
    }
}

}  // namespace halvex
