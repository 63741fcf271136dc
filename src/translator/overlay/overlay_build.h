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

// Obtains the library of `stem` in `dir`: an existing file is used as it is
// (nothing is compiled or compared); otherwise, when `compile` allows it,
// `source` is written to stem.c, built with `backend` under the time limit,
// and the output moved into place. On success *dll_path receives the
// library's path. Failure texts: "no cached DLL (load-only)", "cannot write
// <stem.c>", "<backend> exit <code> compiling <stem.c> — see <stem.log>" (code
// -1 when the compiler could not be started), "<backend> timed out after
// <ms> ms compiling ...", "<backend> ended by signal <n> compiling ...",
// "rename <tmp> -> <dll> failed: <reason>". A failed build leaves stem.c and
// stem.log only.
//
// A compiler that runs past the time limit is killed; after that the back
// end is not started again in this process (the builds fail at once with
// "<backend> timed out earlier in this session; not started again"), so a
// hanging compiler costs one time limit, not one per queued function.
bool obtain_overlay_library(const std::string& dir, const std::string& stem, const std::string& source,
                            HealBackend backend, bool compile, std::string* dll_path, std::string* error);

// Forgets that a back end timed out (tests).
void reset_overlay_build_state();

}  // namespace halvex
