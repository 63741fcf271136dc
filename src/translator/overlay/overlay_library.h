#pragma once
// Loading one overlay library: its bytes read through no link and checked
// against the digest the game recorded when it built the library
// (library_digests.h), loaded from exactly those bytes, its interface version
// and runtime layout tested, its overlay_init handed the callback table, its
// routine func_%08X resolved. A library that fails the check is refused
// before any of its code runs (its constructors included). A library of another version or layout (or without
// `overlay_abi`) is unloaded and deleted, so the function is built anew; one
// that cannot be loaded at all or lacks an export is unloaded, and the fault
// says so, for the caller to decide (the cache deletes and rebuilds it).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/shared_library.h"
#include "runtime/abi/overlay_callbacks.h"

namespace halvex {

// Why a library was not taken.
enum class LibraryFault {
    kNone,
    kUnloadable,  // the dynamic loader refused it (not a library of this host, cut short, ...)
    kStale,       // another interface version or layout: already deleted
    kIncomplete,  // an export the loader needs is missing
    kRefused,     // not the library the game built there (no record, another digest, a link): never loaded
};

// "func_%08X": the routine an overlay exports for its function at pc.
std::string overlay_export_name(std::uint32_t pc);

// Checks and opens the library at `dll_path` into `library` and tests its
// version and layout; a stale library is deleted. On success *extent (when
// not null) receives its `overlay_extent` (0 when it exports none). Nothing
// of the library has run but its constructors and its two queries; a
// refused library has not been loaded at all.
bool open_overlay_library(const std::string& dll_path, platform::SharedLibrary& library,
                          std::uint32_t* extent, std::string* error, LibraryFault* fault);

// Hands an opened library the table and resolves the routine of pc; on
// success the library stays loaded for the rest of the process (*module).
// *resumes (when not null) receives the routines of the function's resume
// points the library lists (overlay_resumes), each resolved by its name.
bool bind_overlay_library(platform::SharedLibrary& library, std::uint32_t pc,
                          const GbaOverlayCallbacks* callbacks, void** module, void (**fn)(),
                          std::string* error, LibraryFault* fault,
                          std::vector<std::pair<std::uint32_t, void (*)()>>* resumes = nullptr);

// Both steps. On success *module holds the loaded library (it stays loaded
// for the rest of the process) and *fn its routine. On failure `error` (when
// not null) receives the reason, `fault` (when not null) its kind, and
// nothing stays loaded. `callbacks` is the table of a GbaOverlayCallbackBlock
// whenever the overlay's code will run: overlays built by an optimising
// compiler read the block behind the table.
bool load_and_resolve(const std::string& dll_path, std::uint32_t pc, const GbaOverlayCallbacks* callbacks,
                      void** module, void (**fn)(), std::string* error, LibraryFault* fault = nullptr,
                      std::vector<std::pair<std::uint32_t, void (*)()>>* resumes = nullptr);

}  // namespace halvex
