/*
 * Writes presented frames as numbered PNG files and tells the caller when the requested number is
 * reached. The settings are read once; the running totals live in the object, so each frame must
 * go to the same one.
 */
#include "session/frame_dumps.h"

#include <cinttypes>
#include <cstdio>

#include "platform/env_catalogue.h"
#include "platform/image_writer.h"

namespace halvex {

using platform::Env;

FrameDumps FrameDumps::from_environment() {
    FrameDumps d;
    const char* dir = platform::env_text(Env::kFramedumpDir);
    if (dir == nullptr) return d;
    d.enabled = true;
    d.dir = dir;
    if (const auto start = platform::env_unsigned(Env::kFramedumpStart)) d.start = *start;
    if (const auto count = platform::env_signed(Env::kFramedumpCount))
        d.count = static_cast<std::int32_t>(*count);
    return d;
}

bool FrameDumps::on_presented_frame(std::uint64_t frame, const std::uint8_t* rgb, std::uint32_t width,
                                    std::uint32_t height) {
    // A count of zero or less stops here, so nothing is written and the result is never true.
    if (!enabled || frame < start || written_ >= count) return false;
    char path[512];
    std::snprintf(path, sizeof path, "%s/f_%06" PRIu64 ".png", dir.c_str(), frame);
    if (!platform::write_png(path, rgb, width, height) && failures_++ == 0) {
        std::fprintf(stderr,
                     "[halvex:runtime] could not write frame dump %s (later failed frame dumps are not "
                     "reported)\n",
                     path);
    }
    // Failed writes count too, so an unwritable folder still lets the dump reach its end.
    return ++written_ == count;
}

}  // namespace halvex
