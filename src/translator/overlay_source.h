#pragma once
// The complete C source of one run-time overlay: the guest function that
// starts at a missed address, found by the function finder from that one
// seed, its body from the function body emitter, wrapped in the fixed frame
// every overlay library has: the include of "overlay_runtime_arm.h", the
// export macros, the callback-table pointer `g_ovl`, `overlay_abi`,
// `overlay_init` and the exported routine `func_%08X`.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace halvex {

class FunctionFinder;
struct Function;

// The overlay interface version: in every callback table, in every overlay's
// `overlay_abi`, in the loader's test and in the cache folder's name. A
// change of the layout overlays read is caught by the layout digest beside it
// (runtime/abi/overlay_layout.h); a change of meaning that moves nothing, or
// of the overlays' exports, needs a new version.
inline constexpr std::uint32_t kOverlayAbiVersion = 5;

// Functions the finder may discover from the one seed before it stops
// taking new ones; they bound the search and clip the function's end.
inline constexpr std::uint64_t kOverlayFinderLimit = 256;

// `image` holds `image_size` bytes whose first lies at guest address
// `image_base`. The source text, or "" when no function of that instruction
// set starts at pc; on success *end_out (when not null) receives the
// function's exclusive end. The text depends only on (pc, mode, image
// bytes), so the CRC and file name of a cached overlay are stable.
//
// The text of (image bytes, base, pc, mode) is kept for the rest of the
// process: the cache lookup of a missed address and its later compile (or a
// warm load that finds no library and the request that follows) run the
// search once. Images are told apart by their whole content, so a changed
// byte anywhere, or another image in the same buffer, searches anew. Safe to
// call from several threads.
//
// With `cancel` given, the search stops once it reads true and the result is
// "" (nothing is kept): a search is abandoned when the game ends.
std::string emit_overlay_c(std::uint32_t pc, bool thumb, const std::uint8_t* image, std::uint64_t image_size,
                           std::uint32_t image_base, std::uint32_t* end_out,
                           const std::atomic<bool>* cancel = nullptr);

// The points inside a found function where it goes on after a call (the
// instruction after a BL, a software interrupt or a transfer through a
// register other than the link), ascending.
std::vector<std::uint32_t> overlay_resume_points(const FunctionFinder& finder, const Function& fn);

// Function searches emit_overlay_c has run in this process (tests and
// benchmarks tell a kept text from a new search by it).
std::uint64_t overlay_source_searches();

}  // namespace halvex
