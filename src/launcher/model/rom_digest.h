#pragma once
// The digests of a ROM file as the launcher checks them: the file without a
// leading copier header, read as a stream in fixed blocks, so that a file of
// any size costs one block of memory.

#include <cstddef>
#include <cstdint>

#include "common/sha1.h"
#include "common/sha256.h"
#include "common/title_check.h"

namespace halvex::launcher {

// Bytes before the ROM data: 16 for a file longer than 16 bytes that starts
// with "NES" and 0x1A (an iNES header; tested first), 512 for a size that
// leaves 512 modulo 1024 (a copier header), else 0. `head` holds the file's
// first `head_length` bytes.
std::size_t rom_header_skip(const std::uint8_t* head, std::size_t head_length, std::uint64_t file_size);

struct RomDigests {
    std::uint64_t file_size = 0;
    // The file's first bytes as they stand (before any header is skipped):
    // the cartridge header the title's rule reads.
    std::uint8_t head[common::kCartHeaderBytes] = {};
    std::size_t head_length = 0;
    std::uint32_t crc32 = 0;
    common::Sha256Digest sha256;
    common::Sha1Digest sha1;
};

// Measures the file and hashes its data after the header. False when it
// cannot be opened, measured or read to the end (or its working block
// cannot be allocated); `out.file_size` then still holds the size when the
// file could be measured, and the digests are not meaningful.
bool digest_rom_file(const char* path, RomDigests& out);

}  // namespace halvex::launcher
