#pragma once
// The record of the overlay libraries this game built: the SHA-256 of each
// library's bytes, by file name, in "libraries.sha256" in the cache folder
// beside them, one line "<64 hex digits>  <name>" per library (the form
// sha256sum reads). A library is loaded only when the digest of the bytes
// read for the load, through no symbolic link, equals its record, and the
// load maps exactly those bytes (platform::SharedLibrary::open_image): a
// library planted in the cache, or a link there to one elsewhere, is refused
// before any of its code runs.

#include <cstdint>
#include <string>
#include <vector>

#include "common/sha256.h"

namespace halvex {

inline constexpr const char* kLibraryDigestsName = "libraries.sha256";

// The recorded digest of `name` in folder `dir`; false when the record (or
// the line for `name`) is missing or the record cannot be trusted (a link,
// not this user's).
bool recorded_library_digest(const std::string& dir, const std::string& name, common::Sha256Digest* out);

// Records (or replaces) the digest of `name` in folder `dir`. The record is
// rewritten whole; a link in its place is removed, never written through.
// False with a reason when it cannot be written. Threads of this process
// take turns.
bool record_library_digest(const std::string& dir, const std::string& name,
                           const common::Sha256Digest& digest, std::string* why);

// Reads the library at `path` for loading (through no link, this user's
// alone) and checks its digest against the record of its folder. True with
// its bytes in *image; false with the reason in *why: "a symbolic link",
// "not a library this game built (no record of its digest)", "not the
// library this game built (its digest differs from the record)", ...
bool read_recorded_library(const std::string& path, std::vector<std::uint8_t>* image, std::string* why);

}  // namespace halvex
