#pragma once
// The overlay cache's files and the build step. In a back end's cache folder
// each function has the stem "%08X_%08X_%c" (entry address, CRC-32 of the
// function's bytes, 't' Thumb or 'a' ARM) and up to four files:
//   stem.c        the emitted source
//   stem.log      everything the compiler printed
//   stem.dll.tmp  the compiler's output while it is written
//   stem.dll      the finished overlay (a shared library of the host), the
//                 only file the loader uses
// A library once built stays; later runs load it without compiling. The
// library gets its final name only by a rename, so a half-written compiler
// output is never taken for an overlay.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "translator/overlay/heal_backend.h"

namespace halvex {

inline constexpr const char* kOverlayLibrarySuffix = ".dll";
// Length of a library's file name: the stem (19) and the suffix.
inline constexpr std::size_t kOverlayLibraryNameLength = 23;

std::string overlay_file_stem(std::uint32_t pc, std::uint32_t crc, bool thumb);

// The time limit of one compile: HALVEX_HEAL_TIMEOUT_MS, 30 s when unset or 0.
std::chrono::milliseconds overlay_compile_time_limit();

// How a build ended when it did not produce a library.
enum class BuildFault {
    kNone,
    kFailed,     // no cached library (load-only), the source could not be written, the compiler failed
    kTimedOut,   // the compiler ran past the time limit and was killed
    kCancelled,  // builds were cancelled (the game is ending) before or while it ran
};

struct ObtainedLibrary {
    std::string dll_path;
    bool built = false;  // compiled now, not found in the cache
    BuildFault fault = BuildFault::kNone;
};

// Obtains the library of `stem` in `dir`: an existing file is used as it is
// (nothing is compiled or compared); otherwise, when `compile` allows it,
// `source` is written to stem.c, built with `backend` under the time limit
// (an `extent` other than 0 becomes the library's `overlay_extent`), and the
// output moved into place. On success out->dll_path is the library's path.
// Failure texts: "no cached DLL (load-only)", "cannot write <stem.c>",
// "<backend> exit <code> compiling <stem.c> — see <stem.log>" (code -1 when
// the compiler could not be started), "<backend> timed out after <ms> ms
// compiling ...", "<backend> ended by signal <n> compiling ...", "rename
// <tmp> -> <dll> failed: <reason>", "<backend> cancelled compiling ...". A
// failed build leaves stem.c and stem.log only. A time-out fails only this
// build: the caller may try the function again later.
bool obtain_overlay_library(const std::string& dir, const std::string& stem, const std::string& source,
                            std::uint32_t extent, HealBackend backend, bool compile, ObtainedLibrary* out,
                            std::string* error);

// Raised: every compiler still running is killed and no build starts (each
// fails as cancelled) until it is lowered again. The loader raises it when
// the game ends, so a slow or hanging compiler cannot hold up the exit.
void overlay_cancel_builds(bool cancel);
// The flag itself, for work before the compile (the function's search) that
// stops when it is raised.
const std::atomic<bool>* overlay_build_cancel_flag();

}  // namespace halvex
