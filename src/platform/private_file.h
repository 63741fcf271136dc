#pragma once
// Reading a file only this user can have written, for files the program runs
// or trusts (compiled overlay libraries and the record of their digests):
// never through a symbolic link (the last part of the path must be the file
// itself, O_NOFOLLOW), a regular file owned by this user that neither its
// group nor others may write. The checks are made on the open descriptor, so
// what is checked is what is read.

#include <cstdint>
#include <string>
#include <vector>

namespace halvex::platform {

// The whole file into *bytes (at most `max_bytes`). False with the reason in
// *why (when not null): "a symbolic link", "not a regular file", "owned by
// another user", "writable by other users", "larger than N bytes", or the
// system's message for a file that cannot be opened or read ("No such file
// or directory", ...).
bool read_private_file(const std::string& path, std::uint64_t max_bytes, std::vector<std::uint8_t>* bytes,
                       std::string* why);

}  // namespace halvex::platform
