#include "translator/overlay/overlay_compile.h"

#include "common/crc32.h"
#include "translator/overlay/cache_folder.h"
#include "translator/overlay/overlay_build.h"
#include "translator/overlay/overlay_library.h"
#include "translator/overlay_source.h"

namespace halvex {

namespace {

void set_error(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
}

}  // namespace

bool overlay_compile_one(const OverlayWorkItem& item, const std::string& cache_dir,
                         const GbaOverlayCallbacks* callbacks, bool compile_if_missing, HealBackend backend,
                         OverlayCompiled* out, std::string* error) {
    const std::uint8_t* image = item.ram_copy.empty() ? item.image : item.ram_copy.data();
    const std::uint64_t size = item.ram_copy.empty() ? item.image_size : item.ram_copy.size();
    if (image == nullptr || size == 0) {
        set_error(error, "no code image for the overlay function");
        return false;
    }
    if (item.pc < item.image_base || item.pc - item.image_base >= size) {
        set_error(error, "overlay PC is outside the supplied code image");
        return false;
    }
    std::uint32_t end = 0;
    const std::string text = emit_overlay_c(item.pc, item.thumb, image, size, item.image_base, &end);
    if (text.empty() || item.pc >= end) {
        set_error(error, "function finder found no entry at the miss PC");
        return false;
    }
    if (std::uint64_t{end} - item.image_base > size) {
        set_error(error, "overlay function extends past the supplied code image");
        return false;
    }
    const std::uint32_t crc = common::crc32(image + (item.pc - item.image_base), end - item.pc);

    std::string dll;
    if (!obtain_overlay_library(cache_dir, overlay_file_stem(item.pc, crc, item.thumb), text, backend,
                                compile_if_missing, &dll, error)) {
        return false;
    }
    std::string why;
    if (!path_is_private(dll, &why)) {
        if (error != nullptr) *error = "refusing to load " + dll + ": " + why;
        return false;
    }
    void* module = nullptr;
    void (*fn)() = nullptr;
    if (!load_and_resolve(dll, item.pc, callbacks, &module, &fn, error)) return false;
    out->pc = item.pc;
    out->thumb = item.thumb;
    out->crc = crc;
    out->end = end;
    out->module = module;
    out->fn = fn;
    return true;
}

}  // namespace halvex
