#pragma once
// The I/O write capture: a process-wide ring of the newest 0x40000 I/O
// register writes with their guest time and program counter. On when
// HALVEX_MMIO_CAP is set, not empty and not starting with '0', or else when
// HALVEX_MMIO_DUMP is set and not empty; decided once per process.

#include <cstdint>

namespace gba {

struct MmioCapEntry {
    std::uint64_t cycle;    // the guest clock at the write (cpu_clock_cycles)
    std::uint32_t address;  // 0x04000000 + offset
    std::uint32_t value;    // zero-extended
    std::uint32_t size;     // 1, 2 or 4
    std::uint32_t pc;       // the executing instruction (cpu_clock_pc)
};

inline constexpr std::uint64_t kMmioCapEntries = 0x40000;

bool gba_mmio_cap_enabled();
std::uint64_t gba_mmio_cap_total();
// Sequence number of the oldest entry still held (0 when off or not wrapped).
std::uint64_t gba_mmio_cap_oldest();
// Copies up to `max` entries from sequence `start` (raised to the oldest held)
// into `out`; actual_start receives the sequence of out[0].
std::uint64_t gba_mmio_cap_query(std::uint64_t start, std::uint64_t max, MmioCapEntry* out,
                                 std::uint64_t& actual_start);

namespace io_diag_internal {
// The two switch rules, as pure functions of the variables' values (null = unset).
bool capture_switch(const char* mmio_cap, const char* mmio_dump);
bool verbose_switch(const char* verbose_io_warnings);
// The capture switch: -1 until decided on first use, then 0 or 1.
extern int g_capture_switch;
void capture_write(std::uint32_t offset, std::uint32_t value, std::uint32_t size);
// Records one write when the capture is on; with it off, one test.
inline void capture(std::uint32_t offset, std::uint32_t value, std::uint32_t size) {
    if (g_capture_switch != 0) capture_write(offset, value, size);
}
// Both switches read again at their next use, nothing reported yet, the
// ring empty (its storage stays).
void reset();
// Test seam: fixes both process-wide switches and forgets the accesses
// already reported (the ring and its count stay).
void override_switches_for_testing(bool capture_on, bool verbose_on);
}  // namespace io_diag_internal

}  // namespace gba
