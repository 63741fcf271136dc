/*
 * Builds the formatted card in memory and then puts it on disk in one step. The builder fills the
 * whole image with 0xFF first, so blocks 1 to 15 need no further work, and then overwrites block 0
 * frame by frame. The header frame has to be finished and sealed before the end, because the last
 * frame is a copy of it. The file function writes the image through ReplacingFile and commits only
 * after the full size was accepted.
 */
#include "launcher/memcard/memcard_format.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/replacing_file.h"

namespace halvex::launcher {
namespace {

constexpr std::size_t kDirectoryFrames = 15;     // frames 1 to 15, one per data block
constexpr std::size_t kBrokenSectorFrames = 20;  // frames 16 to 35
// 1 + 15 + 20 = 36, so frames 36 to 62 are the zero-filled ones.
constexpr std::size_t kFirstZeroFrame = 1 + kDirectoryFrames + kBrokenSectorFrames;
constexpr std::size_t kLastFrame = 63;

constexpr std::uint8_t kBlockFree = 0xA0;

// Byte 127 of a frame is the exclusive-or of bytes 0 to 126.
void seal_frame(std::uint8_t* frame) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i + 1 < kMemcardFrameBytes; ++i) x ^= frame[i];
    frame[kMemcardFrameBytes - 1] = x;
}

std::uint8_t* frame_at(std::uint8_t* image, std::size_t index) {
    return image + index * kMemcardFrameBytes;
}

}  // namespace

void memcard_build_blank_image(std::uint8_t* image) {
    std::memset(image, 0xFF, kMemcardBytes);

    std::uint8_t* header = frame_at(image, 0);
    std::memset(header, 0, kMemcardFrameBytes);
    header[0] = 'M';
    header[1] = 'C';
    // Sealing comes after the letters are set: with the rest zero, the checksum is 0x4D ^ 0x43 =
    // 0x0E.
    seal_frame(header);

    // Directory entries: block free, file size 0, no next block (0xFFFF).
    for (std::size_t i = 0; i < kDirectoryFrames; ++i) {
        std::uint8_t* entry = frame_at(image, 1 + i);
        std::memset(entry, 0, kMemcardFrameBytes);
        entry[0] = kBlockFree;
        entry[8] = 0xFF;
        entry[9] = 0xFF;
        // The two 0xFF bytes cancel out, which leaves 0xA0 as the checksum.
        seal_frame(entry);
    }

    // Broken-sector list: no broken sector (0xFFFFFFFF), no next block.
    for (std::size_t i = 0; i < kBrokenSectorFrames; ++i) {
        std::uint8_t* entry = frame_at(image, 1 + kDirectoryFrames + i);
        std::memset(entry, 0, kMemcardFrameBytes);
        std::memset(entry, 0xFF, 4);
        entry[8] = 0xFF;
        entry[9] = 0xFF;
        seal_frame(entry);
    }

    std::memset(frame_at(image, kFirstZeroFrame), 0, (kLastFrame - kFirstZeroFrame) * kMemcardFrameBytes);
    std::memcpy(frame_at(image, kLastFrame), header, kMemcardFrameBytes);
}

}  // namespace halvex::launcher

extern "C" int sornet_memcard_format_file(const char* path) {
    using namespace halvex::launcher;
    if (path == nullptr || path[0] == '\0') return -1;
    // The nothrow form turns a failed allocation into -1 instead of an exception leaving a C
    // function.
    std::unique_ptr<std::uint8_t[]> image(new (std::nothrow) std::uint8_t[kMemcardBytes]);
    if (!image) return -1;
    memcard_build_blank_image(image.get());

    halvex::platform::ReplacingFile file;
    if (!file.open(path, false)) return -1;
    if (std::fwrite(image.get(), 1, kMemcardBytes, file.file()) != kMemcardBytes) return -1;
    return file.commit() ? 0 : -1;
}
