/*
 * Turns a cached overlay file into a callable routine in two stages. Opening reads the file's
 * bytes, has them checked against the recorded digest, loads them, and compares the interface
 * version and layout the library reports with this program's. Binding then resolves the exports,
 * hands over the callback table and gives the module to the caller. Binding needs a library that
 * opened successfully, and each failure yields a text and a LibraryFault that tells the caller
 * what kind of failure it was.
 */
#include "translator/overlay/overlay_library.h"

#include <cstdio>
#include <filesystem>

#include "translator/overlay/library_digests.h"
#include "translator/overlay/overlay_layout.h"
#include "translator/overlay_source.h"

namespace halvex {

namespace {

using QueryFn = std::uint32_t (*)();
using InitFn = void (*)(const GbaOverlayCallbacks*);

void set_error(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

void set_fault(LibraryFault* fault, LibraryFault value) {
    if (fault != nullptr) *fault = value;
}

// Eight digits and the terminator fill the nine bytes exactly.
std::string hex8(std::uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

}  // namespace

// The name carries the address alone, not the instruction set: 0x080001A4 gives "func_080001A4"
// for ARM and Thumb alike.
std::string overlay_export_name(std::uint32_t pc) {
    char name[24];
    std::snprintf(name, sizeof name, "func_%08X", pc);
    return name;
}

bool open_overlay_library(const std::string& dll_path, platform::SharedLibrary& library,
                          std::uint32_t* extent, std::string* error, LibraryFault* fault) {
    std::string why;
    std::vector<std::uint8_t> image;
    std::error_code ec;
    // symlink_status does not follow a link, so a dangling link counts as present and goes on to
    // the recorded-library check. A file that is simply absent is reported as kUnloadable here
    // instead of kRefused below.
    if (!std::filesystem::exists(std::filesystem::symlink_status(dll_path, ec))) {
        set_error(error, "LoadLibrary(" + dll_path + ") failed: No such file or directory");
        set_fault(fault, LibraryFault::kUnloadable);
        return false;
    }
    if (!read_recorded_library(dll_path, &image, &why)) {
        set_error(error, "refusing " + dll_path + ": " + why);
        set_fault(fault, LibraryFault::kRefused);
        return false;
    }
    // Loads the bytes just checked; reading the path again could pick up a file replaced since the
    // check.
    if (!library.open_image(image, dll_path, &why)) {
        // The loader's reason without the platform layer's own prefix.
        const std::string prefix = "cannot load " + dll_path + ": ";
        if (why.compare(0, prefix.size(), prefix) == 0) why.erase(0, prefix.size());
        set_error(error, "LoadLibrary(" + dll_path + ") failed: " + why);
        set_fault(fault, LibraryFault::kUnloadable);
        return false;
    }

    const auto abi = reinterpret_cast<QueryFn>(library.symbol("overlay_abi", nullptr));
    const auto layout = reinterpret_cast<QueryFn>(library.symbol("overlay_layout", nullptr));
    // A missing query export counts as 0 and goes through the same comparison as a reported value.
    const std::uint32_t version = abi != nullptr ? abi() : 0;
    const std::uint32_t dll_layout = layout != nullptr ? layout() : 0;
    if (version != kOverlayAbiVersion || dll_layout != overlay_layout_digest()) {
        const std::string runtime = std::to_string(kOverlayAbiVersion);
        // Layouts are printed only when the versions agree, since then the layout is what differs.
        const std::string versions =
            version != kOverlayAbiVersion
                ? "dll=" + std::to_string(abi != nullptr ? abi() : 0) + " runtime=" + runtime
                : "dll=" + std::to_string(version) + " layout=" + hex8(dll_layout) + " runtime=" + runtime +
                      " layout=" + hex8(overlay_layout_digest());
        set_error(error, "ABI mismatch in " + dll_path + " (" + versions +
                             ") \xE2\x80\x94 rejecting + deleting stale cache entry");
        set_fault(fault, LibraryFault::kStale);
        // Closed before the removal, because a host may refuse to delete a library still in use. A
        // failed removal is ignored: the library is rejected either way.
        library.close();
        std::error_code ec;
        std::filesystem::remove(dll_path, ec);
        return false;
    }

    if (extent != nullptr) {
        const auto query = reinterpret_cast<QueryFn>(library.symbol("overlay_extent", nullptr));
        *extent = query != nullptr ? query() : 0;
    }
    // Success leaves *fault as the caller set it; binding is what writes kNone.
    return true;
}

bool bind_overlay_library(platform::SharedLibrary& library, std::uint32_t pc,
                          const GbaOverlayCallbacks* callbacks, void** module, void (**fn)(),
                          std::string* error, LibraryFault* fault,
                          std::vector<std::pair<std::uint32_t, void (*)()>>* resumes) {
    // Every export is resolved before overlay_init runs, so an incomplete library never receives
    // the table and the caller's outputs stay unwritten.
    const auto init = reinterpret_cast<InitFn>(library.symbol("overlay_init", nullptr));
    if (init == nullptr) {
        set_error(error, "no overlay_init in " + library.path());
        set_fault(fault, LibraryFault::kIncomplete);
        library.close();
        return false;
    }
    const std::string name = overlay_export_name(pc);
    const auto routine = reinterpret_cast<void (*)()>(library.symbol(name.c_str(), nullptr));
    if (routine == nullptr) {
        set_error(error, "no " + name + " export in " + library.path());
        set_fault(fault, LibraryFault::kIncomplete);
        library.close();
        return false;
    }
    std::vector<std::pair<std::uint32_t, void (*)()>> points;
    using ListFn = const std::uint32_t* (*)();
    if (const auto list = reinterpret_cast<ListFn>(library.symbol("overlay_resumes", nullptr))) {
        // The list ends at a zero address, and a null list counts as empty: {0x08000120,
        // 0x08000134, 0} resolves func_08000120 and func_08000134.
        for (const std::uint32_t* at = list(); at != nullptr && *at != 0; ++at) {
            const std::string resume = overlay_export_name(*at);
            const auto r = reinterpret_cast<void (*)()>(library.symbol(resume.c_str(), nullptr));
            // One missing resume routine rejects the whole library, even when the caller passed no
            // resumes.
            if (r == nullptr) {
                set_error(error, "no " + resume + " export in " + library.path());
                set_fault(fault, LibraryFault::kIncomplete);
                library.close();
                return false;
            }
            points.emplace_back(*at, r);
        }
    }
    // The table must be in place before the caller can run the routine.
    init(callbacks);
    *fn = routine;
    if (resumes != nullptr) *resumes = std::move(points);
    *module = library.release();
    set_fault(fault, LibraryFault::kNone);
    return true;
}

bool load_and_resolve(const std::string& dll_path, std::uint32_t pc, const GbaOverlayCallbacks* callbacks,
                      void** module, void (**fn)(), std::string* error, LibraryFault* fault,
                      std::vector<std::pair<std::uint32_t, void (*)()>>* resumes) {
    platform::SharedLibrary library;
    return open_overlay_library(dll_path, library, nullptr, error, fault) &&
           bind_overlay_library(library, pc, callbacks, module, fn, error, fault, resumes);
}

}  // namespace halvex
