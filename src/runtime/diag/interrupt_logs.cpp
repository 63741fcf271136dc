// The interrupt log (every interrupt taken) and the software-interrupt log
// (armed by HALVEX_SWI_LOG): the newest 131,072 entries each, allocated on
// first use, saved as CSV.

#include <cstdio>
#include <cstdlib>

#include "platform/env_catalogue.h"
#include "platform/replacing_file.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "runtime/diag/reset.h"
#include "runtime/diag/ring.h"

namespace {

// Storage shared by both logs. The array is allocated once and then kept; the cursor alone decides
// which slots hold records. Emptying a log therefore means clearing its cursor, and slots outside
// the cursor's count may hold zeros or old records.
template <typename Entry>
struct Log {
    Entry* entries = nullptr;
    halvex::runtime::RingCursor<Entry, RUNTIME_LOG_SIZE> cursor;

    // The slot of a new record, allocating the log on first use; null when
    // the allocation fails.
    Entry* append() {
        // On failure `entries` stays null and the cursor does not move, so the count stays 0 and
        // the next append tries the allocation again.
        if (entries == nullptr) entries = static_cast<Entry*>(std::calloc(RUNTIME_LOG_SIZE, sizeof(Entry)));
        // The cursor counts the slot before it is filled, so the caller must write the whole
        // record at once.
        return entries ? &entries[cursor.advance()] : nullptr;
    }

    // Rows oldest first, numbered from 0, after the header; the rows written.
    template <typename Row>
    uint32_t save(const char* path, const char* header, Row row) const {
        // 0 stands for an empty log as well as for a failure. An empty log returns before the file
        // is opened, so whatever is at `path` stays.
        if (path == nullptr || entries == nullptr || cursor.count == 0) return 0;
        halvex::platform::ReplacingFile out;
        if (!out.open(path, false)) return 0;
        std::fputs(header, out.file());
        const uint32_t n = cursor.count;
        // `i` numbers rows within the saved window. After 131,074 records `write` is 2, so row 0
        // comes from slot 2, the third record taken.
        for (uint32_t i = 0; i < n; ++i) row(out.file(), i, entries[cursor.recent(n, i)]);
        return out.commit() ? n : 0;
    }
};

Log<RuntimeIrqLogEntry> s_irq;
Log<SwiLogEntry> s_swi;
// Unread means the environment has not been consulted yet; Off also covers a failed allocation.
enum class SwiLogState { Unread, Armed, Off };
SwiLogState s_swi_state = SwiLogState::Unread;

}  // namespace

extern "C" {

// Returns the number of records held, or 0 when there is no memory. The value stays at 131,072
// once the ring is full, so it is no sequence number.
uint32_t runtime_irq_log_record(uint32_t source, uint32_t return_pc, uint32_t cpsr) {
    RuntimeIrqLogEntry* e = s_irq.append();
    if (e == nullptr) return 0;
    *e = {g_runtime_cycles, source, return_pc, cpsr, static_cast<uint32_t>(g_runtime_irq_from_halt)};
    return s_irq.cursor.count;
}

uint32_t runtime_irq_log_count(void) {
    return s_irq.cursor.count;
}

uint32_t runtime_irq_log_copy_recent(RuntimeIrqLogEntry* dst, uint32_t max) {
    if (dst == nullptr || max == 0 || s_irq.entries == nullptr) return 0;
    return s_irq.cursor.copy_recent(s_irq.entries, dst, max);
}

uint32_t runtime_irq_log_save_file(const char* path) {
    return s_irq.save(path, "seq,cycles,src,ret,cpsr,from_halt\n",
                      [](std::FILE* f, uint32_t i, const RuntimeIrqLogEntry& e) {
                          std::fprintf(f, "%u,%llu,0x%04x,0x%08x,0x%08x,%u\n", i,
                                       static_cast<unsigned long long>(e.cycles), e.source, e.return_pc,
                                       e.cpsr, e.from_halt);
                      });
}

uint32_t runtime_swi_log_record(uint32_t comment, uint32_t return_pc, uint32_t r0, uint32_t r1, uint32_t r2,
                                uint32_t lr, uint32_t iwflags) {
    // The switch is looked up at the first software interrupt and remembered, which spares later
    // ones the lookup.
    if (s_swi_state == SwiLogState::Unread) {
        s_swi_state =
            halvex::platform::env_on(halvex::platform::Env::kSwiLog) ? SwiLogState::Armed : SwiLogState::Off;
    }
    if (s_swi_state != SwiLogState::Armed) return 0;
    SwiLogEntry* e = s_swi.append();
    if (e == nullptr) {
        // Going to Off stops each later software interrupt from retrying the large allocation. The
        // interrupt log has no such state and does retry.
        s_swi_state = SwiLogState::Off;
        return 0;
    }
    *e = {g_runtime_cycles, comment, return_pc, r0, r1, r2, lr, iwflags};
    return s_swi.cursor.count;
}

uint32_t runtime_swi_log_save_file(const char* path) {
    return s_swi.save(path, "seq,cycles,imm,ret,r0,r1,r2,lr,iwflags\n",
                      [](std::FILE* f, uint32_t i, const SwiLogEntry& e) {
                          std::fprintf(f, "%u,%llu,%u,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x\n", i,
                                       static_cast<unsigned long long>(e.cycles), e.comment, e.return_pc,
                                       e.r0, e.r1, e.r2, e.lr, e.iwflags);
                      });
}

}  // extern "C"

namespace halvex::runtime {

// The arrays stay allocated for reuse. With both counts at 0, saving and copying give nothing
// although the old records are still in memory.
void reset_interrupt_logs() {
    s_irq.cursor.clear();
    s_swi.cursor.clear();
    s_swi_state = SwiLogState::Unread;
}

}  // namespace halvex::runtime
