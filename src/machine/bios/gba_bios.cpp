/*
 * Reads a BIOS dump into memory and accepts it only if its size, the read itself and, when one is
 * given, the SHA-1 digest check out. The loaded flag is cleared first and set last, so the read
 * functions return 0 after a failure even though image may already hold new bytes.
 */
#include "machine/bios/gba_bios.h"

#include <utility>

#include "common/sha1.h"
#include "common/title_check.h"
#include "platform/file_reader.h"

namespace gba {

bool GbaBios::load_from_file(const std::string& path, const std::string& expected_sha1_hex,
                             std::string* err) {
    loaded = false;
    sha1_hex.clear();

    halvex::platform::FileReader file;
    if (!file.open(path)) {
        if (err) *err = "open failed: " + path + file.failure().detail();
        return false;
    }
    // The size is checked before anything is read, so a wrong file costs nothing.
    const std::int64_t size = file.size();
    if (std::string problem = halvex::common::bios_size_problem(size); !problem.empty()) {
        file.close();
        if (err) *err = std::move(problem);
        return false;
    }
    const std::size_t got = file.read(image.data(), kSize);
    file.close();
    if (got != kSize) {
        if (err) *err = "short read from BIOS file: " + path;
        return false;
    }

    sha1_hex = halvex::common::sha1(image.data(), kSize).hex();
    if (expected_sha1_hex.empty() || expected_sha1_hex == sha1_hex) {
        loaded = true;
        return true;
    }
    // The digest of the refused dump stays in sha1_hex, so a caller can still show it.
    if (err) *err = "BIOS SHA-1 mismatch: got " + sha1_hex + " expected " + expected_sha1_hex;
    return false;
}

}  // namespace gba
