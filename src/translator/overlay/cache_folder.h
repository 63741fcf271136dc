#pragma once
// The overlay cache's folders and files must be this user's alone: a library
// in a folder that other users may write to could be replaced by any of them
// and would then run inside the game. Folders the cache creates get no write
// permission for group or others; folders and files found with it (or owned
// by another user) are refused.

#include <string>

namespace halvex {

// Creates `dir` and the missing folders above it, each without group or
// other write permission. Errors are ignored (the safety test below, and the
// build that writes into the folder, report what matters).
void create_private_folders(const std::string& dir);

// True when `path` exists, belongs to this process's user and gives no
// write permission to group or others; otherwise false with the reason.
bool path_is_private(const std::string& path, std::string* why);

// path_is_private for `dir` and every folder above it up to and including
// `base` (which must be `dir` or one of its parents).
bool cache_folder_is_private(const std::string& base, const std::string& dir, std::string* why);

}  // namespace halvex
