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
};

struct OverlayCompiled {
    std::uint32_t pc = 0;
    bool thumb = false;
    std::uint32_t crc = 0;  // CRC-32 of the function's bytes [pc, end)
    std::uint32_t end = 0;  // exclusive
    void* module = nullptr;
    void (*fn)() = nullptr;
};

// `compile_if_missing` false: only a cached library is loaded. *out is
// written only on success; `error` (may be null) receives the failure text.
// `callbacks` as for load_and_resolve.
bool overlay_compile_one(const OverlayWorkItem& item, const std::string& cache_dir,
                         const GbaOverlayCallbacks* callbacks, bool compile_if_missing, HealBackend backend,
                         OverlayCompiled* out, std::string* error);

}  // namespace halvex
