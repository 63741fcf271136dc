// The instruction footprint ring: one register image per executed guest
// instruction, the newest 8,388,608 of them (640 MiB, allocated zero-filled
// on the first footprint), saved as a "GFP1" file or as CSV.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/replacing_file.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "runtime/diag/ring.h"

// The binary save writes entries exactly as they lie in memory, so this size is part of the file
// format: 8 bytes of cycles, 4 of pc, 4 of cpsr and 16 registers of 4.
static_assert(sizeof(FootprintEntry) == 80, "footprints are 80-byte records");

namespace {

FootprintEntry* s_fp = nullptr;
bool s_fp_failed = false;  // the allocation failed once: footprints stay off for the run
halvex::runtime::RingCursor<FootprintEntry, RUNTIME_FP_RING_SIZE> s_cursor;

bool write_all(std::FILE* f, const void* data, size_t size) {
    return std::fwrite(data, 1, size, f) == size;
}

}  // namespace

extern "C" {

// Allocates the ring on first use. If that fails, tracing is switched off, and s_fp_failed
// prevents another attempt even if tracing is turned on again.
void runtime_insn_fp(void) {
    if (s_fp == nullptr) {
        if (!s_fp_failed) {
            s_fp = static_cast<FootprintEntry*>(std::calloc(RUNTIME_FP_RING_SIZE, sizeof(FootprintEntry)));
        }
        if (s_fp == nullptr) {
            s_fp_failed = true;
            g_runtime_insn_trace = 0;
            return;
        }
    }
    // Once the ring is full, the slot handed out is that of the oldest entry, which is
    // overwritten.
    FootprintEntry& e = s_fp[s_cursor.advance()];
    e.cycles = g_runtime_cycles;
    e.pc = g_cpu.R[15];
    e.cpsr = g_cpu.cpsr;
    std::memcpy(e.r, g_cpu.R, sizeof e.r);
}

void runtime_fp_reset(void) {
    // Only the cursor is cleared. The memory stays allocated, and old entries become unreachable
    // because the readers stop at the cursor's count.
    s_cursor.clear();
}

uint32_t runtime_fp_count(void) {
    return s_cursor.count;
}

uint32_t runtime_fp_save_file(const char* path) {
    if (path == nullptr || s_fp == nullptr || s_cursor.count == 0) return 0;
    halvex::platform::ReplacingFile out;
    if (!out.open(path, false)) return 0;
    const uint32_t n = s_cursor.count;
    const uint32_t record_bytes = sizeof(FootprintEntry);
    const uint64_t count = n;
    bool ok = write_all(out.file(), RUNTIME_FP_FILE_MAGIC, 4) && write_all(out.file(), &record_bytes, 4) &&
              write_all(out.file(), &count, sizeof count);
    // Oldest first, in at most two runs of the ring.
    const uint32_t first = s_cursor.recent(n, 0);
    // A wrapped ring is written in two pieces: with all 8,388,608 entries held and the oldest in
    // slot 3,000,000, the first run has 5,388,608 entries and the second takes the 3,000,000 from
    // slot 0.
    const uint32_t run = first + n <= RUNTIME_FP_RING_SIZE ? n : RUNTIME_FP_RING_SIZE - first;
    ok = ok && write_all(out.file(), s_fp + first, size_t{run} * sizeof(FootprintEntry));
    // Without a wrap this writes zero entries, which write_all counts as success.
    ok = ok && write_all(out.file(), s_fp, size_t{n - run} * sizeof(FootprintEntry));
    return ok && out.commit() ? n : 0;
}

uint32_t runtime_fp_save_tail_csv(const char* path, uint32_t n) {
    if (path == nullptr || s_fp == nullptr || s_cursor.count == 0) return 0;
    // Zero asks for everything held, and a larger request is cut to that. Row 0 is the oldest of
    // the n newest entries.
    if (n == 0 || n > s_cursor.count) n = s_cursor.count;
    halvex::platform::ReplacingFile out;
    if (!out.open(path, true)) return 0;
    std::FILE* f = out.file();
    std::fputs("idx,cycles,pc,cpsr,r0,r1,r2,r3,r4,r5,r6,r7,r8,r9,r10,r11,r12,sp,lr,r15\n", f);
    for (uint32_t i = 0; i < n; ++i) {
        const FootprintEntry& e = s_fp[s_cursor.recent(n, i)];
        std::fprintf(f, "%u,%llu,0x%08X,0x%08X", i, static_cast<unsigned long long>(e.cycles), e.pc, e.cpsr);
        for (uint32_t r : e.r) std::fprintf(f, ",0x%08X", r);
        std::fputc('\n', f);
    }
    return out.commit() ? n : 0;
}

uint32_t runtime_fp_query_pc(uint32_t pc, uint32_t max, uint64_t* out_cycles) {
    if (s_fp == nullptr || out_cycles == nullptr || max == 0) return 0;
    const uint32_t n = s_cursor.count;
    uint32_t found = 0;
    // Scans from the oldest entry, so when more than max entries match, the earliest ones are
    // returned and the latest left out.
    for (uint32_t i = 0; i < n && found < max; ++i) {
        const FootprintEntry& e = s_fp[s_cursor.recent(n, i)];
        if (e.pc == pc) out_cycles[found++] = e.cycles;
    }
    return found;
}

}  // extern "C"
