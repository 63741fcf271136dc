#pragma once
// Start-up timing of the launcher: labelled marks on standard error with the
// time since the previous mark and since the first, switched on by
// PSX_LAUNCHER_BOOT_TIMING or LNG_BOOT_TIMING, to see where a slow start
// spends its time.

#ifdef __cplusplus
extern "C" {
#endif

// When on, prints "[boot-timing] +%7.1f ms  total %7.1f ms  %s" (milliseconds
// since the previous mark, since the first mark, the label; "?" for a null or
// empty label) and flushes standard error; otherwise does nothing. Whether it
// is on is decided at the first call: the first character of
// PSX_LAUNCHER_BOOT_TIMING when that is set and not empty, else of
// LNG_BOOT_TIMING; on unless the variable is missing or that character is '0'.
void launcher_boot_timing_mark(const char* label);

#ifdef __cplusplus
}  // extern "C"

namespace halvex::launcher {

// Forgets whether timing is on and when the first mark was, so the next mark
// decides again and starts the count (for tests).
void boot_timing_reset();

}  // namespace halvex::launcher
#endif
