#pragma once
// File helpers of the launcher model: whole-file reads that measure first,
// file names and stems, copies, and the case-insensitive comparisons the
// model uses for paths.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The whole file in a new malloc buffer the caller frees (a one-byte buffer
// holding 0 for an empty file; *out_size is then 0). 0 when the file cannot
// be opened, measured, allocated or read whole; *out and *out_size are then
// untouched.
int lm_read_whole_file(const char* path, uint8_t** out, size_t* out_size);

// The file-name part of `path` without its last extension, lower-cased, at
// most 127 characters, into `out` (128 bytes); a name whose only dot is its
// first character keeps it. Returns the stem's length.
size_t lm_path_stem(const char* path, char out[128]);

// Copies `src` to `dst` in 8,192-byte blocks through "<dst>.tmp", renamed
// over `dst` when every byte arrived. 1 on success; 0 otherwise, with `dst`
// untouched.
int lm_copy_file(const char* src, const char* dst);

// 1 when the file opens for reading (a folder does not count).
int lm_file_readable(const char* path);

// The absolute, lexically normal form of `path` into `out` when it fits in
// `size` - 1 characters; else `path` as given (cut to fit). An empty or null
// path gives "". Returns the length written.
size_t lm_full_path(const char* path, char* out, size_t size);

// ASCII case-insensitive equality (null counts as empty).
int lps_streq_ci(const char* a, const char* b);

// The file-name parts of two paths are equal without regard to ASCII case;
// an empty name never matches.
int lm_same_cache_name(const char* a, const char* b);

#ifdef __cplusplus
}

#include <cstdio>

namespace halvex::launcher {

// Appends every byte of the file `src` to `out` in 8,192-byte blocks. False
// when `src` cannot be opened or read, or a write falls short.
bool copy_file_into(const char* src, std::FILE* out);

// lm_read_whole_file with a ceiling: a file larger than `max_bytes` is
// refused after it was measured and before anything is read.
bool read_whole_file_capped(const char* path, size_t max_bytes, uint8_t** out, size_t* out_size);

}  // namespace halvex::launcher
#endif
