/*
 * Takes a request for one guest function to a loaded and bound overlay. overlay_compile_one finds
 * the function's end in the code image, names the library by address, CRC and mode, obtains it
 * from the cache or a build, and loads it, with one rebuild if a cached file proves unusable.
 * overlay_load_cached starts from a known CRC and compiles nothing: it asks the library for the
 * end, then checks that the image's bytes still match. Unusable libraries are deleted on the way,
 * and *out is filled only on success.
 */
#include "translator/overlay/overlay_compile.h"

#include <cstdio>
#include <filesystem>

#include "common/crc32.h"
#include "translator/overlay/cache_folder.h"
#include "translator/overlay/overlay_library.h"
#include "translator/overlay_source.h"

namespace halvex {

namespace {

void set_error(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

void set_fault(BuildFault* fault, BuildFault value) {
    if (fault != nullptr) *fault = value;
}

// The code image of a request: its work-RAM copy, else the image it points to.
const std::uint8_t* image_of(const OverlayWorkItem& item, std::uint64_t* size) {
    *size = item.ram_copy.empty() ? item.image_size : item.ram_copy.size();
    // The size above follows the same choice, so the two always describe one buffer. The pointer
    // holds only while the item and its ram_copy stay unchanged.
    return item.ram_copy.empty() ? item.image : item.ram_copy.data();
}

// A library that cannot be used goes, so the next request builds it anew
// instead of failing on it in every session. A stale one is gone already.
void discard_library(const std::string& dll, LibraryFault fault) {
    if (fault == LibraryFault::kNone || fault == LibraryFault::kStale) return;
    std::error_code ec;
    std::filesystem::remove(dll, ec);
}

// Loads an obtained library: only one the game built and recorded, through
// no link (load_and_resolve checks its bytes first).
bool load_obtained(const std::string& dll, std::uint32_t pc, const GbaOverlayCallbacks* callbacks,
                   void** module, void (**fn)(), std::string* error, LibraryFault* fault,
                   std::vector<std::pair<std::uint32_t, void (*)()>>* resumes) {
    *fault = LibraryFault::kNone;
    return load_and_resolve(dll, pc, callbacks, module, fn, error, fault, resumes);
}

}  // namespace

bool overlay_compile_one(const OverlayWorkItem& item, const std::string& cache_dir,
                         const GbaOverlayCallbacks* callbacks, bool compile_if_missing, HealBackend backend,
                         OverlayCompiled* out, std::string* error, BuildFault* fault) {
    set_fault(fault, BuildFault::kFailed);
    std::uint64_t size = 0;
    const std::uint8_t* image = image_of(item, &size);
    if (image == nullptr || size == 0) {
        set_error(error, "no code image for the overlay function");
        return false;
    }
    // The comparison with image_base comes first because the subtraction is unsigned and would
    // wrap. With base 0x08000000 and size 0x1000, 0x08000FFF passes and 0x08001000 does not.
    if (item.pc < item.image_base || item.pc - item.image_base >= size) {
        set_error(error, "overlay PC is outside the supplied code image");
        return false;
    }
    std::uint32_t end = 0;
    const std::atomic<bool>* cancel = overlay_build_cancel_flag();
    const std::string text = emit_overlay_c(item.pc, item.thumb, image, size, item.image_base, &end, cancel);
    // Tested before the text, since a search that was stopped could otherwise be reported as
    // finding no entry instead of as cancelled.
    if (cancel->load()) {
        set_error(error, "cancelled while searching for the function");
        set_fault(fault, BuildFault::kCancelled);
        return false;
    }
    if (text.empty() || item.pc >= end) {
        set_error(error, "function finder found no entry at the miss PC");
        return false;
    }
    // The end is exclusive, so it may equal image_base + size. The earlier checks give image_base
    // <= pc < end, so the difference cannot wrap.
    if (std::uint64_t{end} - item.image_base > size) {
        set_error(error, "overlay function extends past the supplied code image");
        return false;
    }
    // The CRC covers just [pc, end) and becomes part of the file name, so changed code at the same
    // address looks for a library of its own.
    const std::uint32_t crc = common::crc32(image + (item.pc - item.image_base), end - item.pc);
    const std::string stem = overlay_file_stem(item.pc, crc, item.thumb);

    void* module = nullptr;
    void (*fn)() = nullptr;
    ObtainedLibrary got;
    if (!obtain_overlay_library(cache_dir, stem, text, end, backend, compile_if_missing, &got, error)) {
        set_fault(fault, got.fault);
        return false;
    }
    LibraryFault load_fault = LibraryFault::kNone;
    std::string load_error;
    std::vector<std::pair<std::uint32_t, void (*)()>> resumes;
    bool loaded =
        load_obtained(got.dll_path, item.pc, callbacks, &module, &fn, &load_error, &load_fault, &resumes);
    if (!loaded) discard_library(got.dll_path, load_fault);
    // Rebuilds once, and only when a cached library has a fault of its own: one just built would
    // come from the same text again. Load-only requests skip this, since they may not compile.
    if (!loaded && load_fault != LibraryFault::kNone && !got.built && compile_if_missing) {
        std::fprintf(stderr, "self_heal: %s; building it again\n", load_error.c_str());
        // Compiles afresh because the discarded file is gone; if its removal failed, the same file
        // is found and the second load decides.
        if (!obtain_overlay_library(cache_dir, stem, text, end, backend, true, &got, error)) {
            set_fault(fault, got.fault);
            return false;
        }
        loaded =
            load_obtained(got.dll_path, item.pc, callbacks, &module, &fn, &load_error, &load_fault, &resumes);
        if (!loaded) discard_library(got.dll_path, load_fault);
    }
    if (!loaded) {
        set_error(error, load_error);
        return false;
    }
    *out = OverlayCompiled{item.pc, item.thumb, crc, end, module, fn, std::move(resumes)};
    set_fault(fault, BuildFault::kNone);
    return true;
}

bool overlay_load_cached(const OverlayWorkItem& item, std::uint32_t crc, const std::string& dir,
                         const GbaOverlayCallbacks* callbacks, OverlayCompiled* out, std::string* error,
                         std::uint32_t* extent) {
    std::uint64_t size = 0;
    const std::uint8_t* image = image_of(item, &size);
    if (image == nullptr || size == 0 || item.pc < item.image_base || item.pc - item.image_base >= size) {
        set_error(error, "overlay PC is outside the supplied code image");
        return false;
    }
    const std::string dll =
        (std::filesystem::path(dir) / (overlay_file_stem(item.pc, crc, item.thumb) + kOverlayLibrarySuffix))
            .string();
    platform::SharedLibrary library;
    std::uint32_t end = 0;
    LibraryFault fault = LibraryFault::kNone;
    std::string why;
    if (!open_overlay_library(dll, library, &end, &why, &fault)) {
        // A refused library is said so; the next request builds it anew.
        if (fault == LibraryFault::kRefused) std::fprintf(stderr, "self_heal: %s\n", why.c_str());
        discard_library(dll, fault);
        set_error(error, why);
        return false;
    }
    // Given out before the checks below, so the caller gets the end the library reports even when
    // the request then fails.
    if (extent != nullptr) *extent = end;
    // Every library of this cache's interface reports its function's end.
    if (end <= item.pc || std::uint64_t{end} - item.image_base > size) {
        set_error(error, "no usable overlay_extent in " + dll);
        library.close();
        discard_library(dll, LibraryFault::kIncomplete);
        return false;
    }
    // On a mismatch the file stays: it belongs to the bytes its name stands for, which work RAM
    // may hold again later.
    if (common::crc32(image + (item.pc - item.image_base), end - item.pc) != crc) {
        set_error(error, "the code image's bytes differ from those " + dll + " was built from");
        return false;
    }
    void* module = nullptr;
    void (*fn)() = nullptr;
    std::vector<std::pair<std::uint32_t, void (*)()>> resumes;
    // Binding waits until the extent and the bytes have matched, so an overlay built for other
    // code is not handed out.
    if (!bind_overlay_library(library, item.pc, callbacks, &module, &fn, error, &fault, &resumes)) {
        discard_library(dll, fault);
        return false;
    }
    *out = OverlayCompiled{item.pc, item.thumb, crc, end, module, fn, std::move(resumes)};
    return true;
}

}  // namespace halvex
