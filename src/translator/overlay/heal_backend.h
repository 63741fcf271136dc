#pragma once
// The two compilers that build overlays, which one a session uses, where
// each is found, where the overlay header lies, and the cache folder of each
// back end.
//
// Back-end choice, made once at the loader's start-up: HALVEX_HEAL_BACKEND
// exactly "gcc" picks gcc; exactly "tcc" or "auto-no-gcc" picks tcc; any
// other value (or none) chooses automatically: a Tiny C Compiler bundled
// beside the executable, else gcc when a C or C++ compiler driver is on PATH,
// else tcc.

#include <cstdint>
#include <string>
#include <vector>

namespace halvex {

enum class HealBackend : int {
    kGcc = 0,  // a GCC-compatible driver, compiling the source as C++
    kTcc = 1,  // the Tiny C Compiler, compiling it as C
};

// "tcc" for kTcc, "gcc" for every other value; also a folder name of the
// cache and the name printed in messages.
const char* heal_backend_name(HealBackend backend);

HealBackend choose_heal_backend();

// The folder of the running executable, or "" when it cannot be known.
std::string exe_dir();
// <exe_dir>/overlay_toolchain/tcc/tcc when it exists and may be run, else "".
std::string bundled_tcc_path();
bool overlay_bundled_tcc_available();
// True when "g++", "gcc", "cc" or "clang" may be run from a folder of PATH
// (folders of 480 characters or more are not probed). Probed once per
// process; the probe only decides the back end.
bool gcc_toolchain_available();
// Forgets the probe above (tests change PATH).
void reset_gcc_toolchain_probe();

// The compiler a build runs: HALVEX_HEAL_TCC, else the bundled one, else
// "tcc" from PATH; HALVEX_HEAL_CXX, else "g++" from PATH.
std::string tcc_program();
std::string gcc_program();

// The folder holding "overlay_runtime_arm.h" and the rest of the runtime's C
// contract: <exe_dir>/overlay_toolchain/include beside an installed program,
// or the source tree's runtime/abi folder this program was built from (taken
// first when it holds the header, except with HALVEX_HEAL_BACKEND
// "auto-no-gcc", which prefers the folder beside the executable).
std::string overlay_include_dir();

// The names of the cache layout: the ROM's folder below the base, then per
// back end "<name>/<platform>/abi<version>-ram3-<layout>", where <layout> is
// the runtime layout's digest in eight hexadecimal digits
// (overlay_layout.h): libraries built against another interface version or
// another layout live in other folders.
const char* overlay_platform_tag();
std::string overlay_abi_folder_name();
std::string cache_dir_for(const std::string& cache_base, HealBackend backend);

// The argument vector that builds `source` (a C file) into the shared
// library `output` with `backend`. An `extent` other than 0 (the exclusive
// end of the overlay's guest function) becomes the library's
// `overlay_extent` export.
std::vector<std::string> overlay_compiler_argv(HealBackend backend, const std::string& output,
                                               const std::string& source, std::uint32_t extent = 0);

}  // namespace halvex
