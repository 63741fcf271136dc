#include "machine/io/runtime_seam.h"

// Weak: a runtime linked into the same program brings the real ones.
extern "C" {
__attribute__((weak)) std::uint32_t runtime_current_pc(void) {
    return 0;
}
__attribute__((weak)) std::uint64_t g_runtime_cycles = 0;
}
