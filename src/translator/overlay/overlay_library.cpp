#include "translator/overlay/overlay_library.h"

#include <cstdio>
#include <filesystem>

#include "platform/shared_library.h"
#include "translator/overlay_source.h"

namespace halvex {

namespace {

using AbiFn = std::uint32_t (*)();
using InitFn = void (*)(const GbaOverlayCallbacks*);

void set_error(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

}  // namespace

std::string overlay_export_name(std::uint32_t pc) {
    char name[24];
    std::snprintf(name, sizeof name, "func_%08X", pc);
    return name;
}

bool load_and_resolve(const std::string& dll_path, std::uint32_t pc, const GbaOverlayCallbacks* callbacks,
                      void** module, void (**fn)(), std::string* error) {
    platform::SharedLibrary library;
    std::string why;
    if (!library.open(dll_path, &why)) {
        // The loader's reason without the platform layer's own prefix.
        const std::string prefix = "cannot load " + dll_path + ": ";
        if (why.compare(0, prefix.size(), prefix) == 0) why.erase(0, prefix.size());
        set_error(error, "LoadLibrary(" + dll_path + ") failed: " + why);
        return false;
    }

    const auto abi = reinterpret_cast<AbiFn>(library.symbol("overlay_abi", nullptr));
    const std::uint32_t version = abi != nullptr ? abi() : 0;
    if (version != kOverlayAbiVersion) {
        set_error(error, "ABI mismatch in " + dll_path +
                             " (dll=" + std::to_string(abi != nullptr ? abi() : 0) +
                             " runtime=" + std::to_string(kOverlayAbiVersion) +
                             ") \xE2\x80\x94 rejecting + deleting stale cache entry");
        library.close();
        std::error_code ec;
        std::filesystem::remove(dll_path, ec);
        return false;
    }

    const auto init = reinterpret_cast<InitFn>(library.symbol("overlay_init", nullptr));
    if (init == nullptr) {
        set_error(error, "no overlay_init in " + dll_path);
        return false;
    }
    init(callbacks);

    const std::string name = overlay_export_name(pc);
    const auto routine = reinterpret_cast<void (*)()>(library.symbol(name.c_str(), nullptr));
    if (routine == nullptr) {
        set_error(error, "no " + name + " export in " + dll_path);
        return false;
    }
    *fn = routine;
    *module = library.release();
    return true;
}

}  // namespace halvex
