#pragma once
// One request taken to a loaded overlay: the function found and its source
// emitted (always anew: the function's end, and with it the CRC in the file
// name, come out of the search), its CRC computed, its library taken from
// the cache or built, then loaded. Used by the compile worker, by
// synchronous requests on the game thread and by the warm load.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/abi/overlay_callbacks.h"
#include "translator/overlay/heal_backend.h"
#include "translator/overlay/overlay_build.h"

namespace halvex {

// One request, held by value in the work queue.
struct OverlayWorkItem {
    std::uint32_t pc = 0;  // bit 0 clear
    bool thumb = false;
    const std::uint8_t* image = nullptr;  // not owned; null when ram_copy holds the code
    std::uint64_t image_size = 0;
    std::uint32_t image_base = 0;
    // A private copy of a work-RAM region; when not empty it is the code image.
    std::vector<std::uint8_t> ram_copy;
    // Compiles of this function that ran past the time limit before this one.
    std::uint32_t earlier_timeouts = 0;
};

struct OverlayCompiled {
    std::uint32_t pc = 0;
    bool thumb = false;
    std::uint32_t crc = 0;  // CRC-32 of the function's bytes [pc, end)
    std::uint32_t end = 0;  // exclusive
    void* module = nullptr;
    void (*fn)() = nullptr;
    // The routines that resume the function where it goes on after a call,
    // by address (overlay_resumes; empty for a library without them).
    std::vector<std::pair<std::uint32_t, void (*)()>> resumes;
};

// `compile_if_missing` false: only a cached library is loaded. *out is
// written only on success; `error` (may be null) receives the failure text
// and `fault` (may be null) how it failed (a time-out, a cancelled build or
// anything else). `callbacks` as for load_and_resolve.
//
// A cached library that cannot be used (built against another interface or
// layout, not loadable, an export missing) is deleted, and with
// `compile_if_missing` built again at once, with a "self_heal:" line on
// stderr naming what was wrong with it; a library this call built that
// cannot be loaded is deleted too.
bool overlay_compile_one(const OverlayWorkItem& item, const std::string& cache_dir,
                         const GbaOverlayCallbacks* callbacks, bool compile_if_missing, HealBackend backend,
                         OverlayCompiled* out, std::string* error, BuildFault* fault = nullptr);

// The warm load's check of one cached library, named for (item.pc,
// `crc`, item.thumb) in `dir`, without searching for the function: the
// library reports the function's end (`overlay_extent`), and the CRC-32 of
// the image's bytes from pc to that end must equal `crc`. A library that
// cannot be used (another interface or layout, not loadable, an export
// missing, its end outside the image) is deleted; one whose bytes differ (a
// library of another image, such as another BIOS) is only left alone. On
// success the library is loaded and bound to `callbacks`; *out is written.
// *extent (when not null) receives the end the library reports whenever it
// could be opened, also when the bytes differ.
bool overlay_load_cached(const OverlayWorkItem& item, std::uint32_t crc, const std::string& dir,
                         const GbaOverlayCallbacks* callbacks, OverlayCompiled* out, std::string* error,
                         std::uint32_t* extent = nullptr);

}  // namespace halvex
