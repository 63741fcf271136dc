#pragma once
// The ROM dump the pre-run validation read and verified, kept for the
// session that follows in the same process: the session then neither reads
// the file again nor computes its SHA-1 a second time (a 16 MiB dump costs
// tens of milliseconds per pass). The session takes the bytes only for the
// very file the validation read, unchanged since (same device, inode, size,
// modification and change times); otherwise it reads the file itself. The
// bytes it takes are exactly the bytes whose digest the validation checked.

#include <cstdint>
#include <string>
#include <vector>

namespace halvex {

// Keeps the verified bytes of `path` and their SHA-1 (40 lower-case hex
// digits), replacing whatever was kept before. Nothing is kept when the file
// cannot be examined.
void remember_verified_dump(const std::string& path, std::vector<std::uint8_t> bytes, std::string sha1_hex);

// Hands over the kept bytes and digest when they belong to `path` as it is
// now; the memory is then released. False (and nothing changed) otherwise.
bool take_verified_dump(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* sha1_hex);

// Drops what is kept (tests, and sessions that end without taking it).
void forget_verified_dump();

}  // namespace halvex
