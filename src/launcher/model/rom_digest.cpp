/*
 * Computes the CRC-32, SHA-1 and SHA-256 of a ROM in a single pass over the file, leaving out a
 * leading header. The first block also supplies the raw head bytes and decides how many bytes to
 * skip; the blocks after it go to the three hashes whole. Digests are stored only after the last
 * block, so a failed read leaves them at their default values.
 */
#include "launcher/model/rom_digest.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "common/crc32.h"
#include "platform/file_reader.h"

namespace halvex::launcher {
namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::uint8_t kInesMagic[4] = {'N', 'E', 'S', 0x1A};

}  // namespace

std::size_t rom_header_skip(const std::uint8_t* head, std::size_t head_length, std::uint64_t file_size) {
    if (file_size > 16 && head_length >= 4 && std::memcmp(head, kInesMagic, 4) == 0) return 16;
    // A size of 524800 is 512 * 1024 + 512, so its first 512 bytes are skipped; 524288 leaves 0
    // and is hashed whole.
    if (file_size % 1024 == 512) return 512;
    return 0;
}

bool digest_rom_file(const char* path, RomDigests& out) {
    out = RomDigests{};
    if (path == nullptr || path[0] == '\0') return false;
    platform::FileReader file;
    if (!file.open(path)) return false;
    const std::int64_t size = file.size();
    if (size < 0) return false;
    out.file_size = static_cast<std::uint64_t>(size);

    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[kBlockBytes]);
    if (!block) return false;

    common::Sha1 sha1;
    common::Sha256 sha256;
    std::uint32_t crc = 0;
    std::uint64_t left = out.file_size;
    bool first = true;
    while (left > 0) {
        const std::size_t want = left < kBlockBytes ? static_cast<std::size_t>(left) : kBlockBytes;
        // The size was measured beforehand, so a file that shrinks meanwhile gives a short block
        // and fails instead of yielding digests of a part.
        if (file.read(block.get(), want) != want) return false;
        left -= want;
        std::size_t skip = 0;
        if (first) {
            out.head_length = std::min(want, sizeof out.head);
            std::memcpy(out.head, block.get(), out.head_length);
            // Both headers fit in the first block (at least 512 bytes of a
            // file whose size leaves 512 modulo 1024).
            skip = rom_header_skip(block.get(), want, out.file_size);
            first = false;
        }
        const std::uint8_t* data = block.get() + skip;
        const std::size_t n = want - skip;
        crc = common::crc32_update(crc, data, n);
        sha1.update(data, n);
        sha256.update(data, n);
    }
    out.crc32 = crc;
    out.sha1 = sha1.finish();
    out.sha256 = sha256.finish();
    return true;
}

}  // namespace halvex::launcher
