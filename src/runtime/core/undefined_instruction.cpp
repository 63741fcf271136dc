/*
 * Reports undefined guest instructions on stderr, up to a fixed number per process, and leaves the
 * guest's state alone.
 */
#include "runtime/core/undefined_instruction.h"

#include <atomic>
#include <cstdio>

namespace halvex::runtime {

void note_undefined_instruction(std::uint32_t pc, bool thumb, const std::uint32_t* raw) {
    static std::atomic<std::uint32_t> s_noted{0};
    constexpr std::uint32_t kNotes = 16;
    // Each caller gets its own number, even across threads: 0 to 15 print, and 15 also carries the
    // closing notice.
    const std::uint32_t n = s_noted.fetch_add(1, std::memory_order_relaxed);
    if (n >= kNotes) return;
    char word[24] = "";
    if (raw != nullptr) std::snprintf(word, sizeof word, " raw=0x%08X", *raw);
    std::fprintf(stderr,
                 "runtime_arm: undefined instruction at pc=0x%08X (%s%s): the guest takes its Undefined "
                 "exception%s\n",
                 pc, thumb ? "thumb" : "arm", word,
                 n + 1 == kNotes ? " (further ones are not reported)" : "");
}

}  // namespace halvex::runtime
