#pragma once
// Text helpers of the model's operations: every text field is a fixed-size
// array that must stay NUL-terminated whatever it is given.

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace halvex::launcher {

// Copies at most size - 1 characters of `src` (null: empty) and terminates.
inline void copy_text(char* dst, std::size_t size, const char* src) {
    if (dst == nullptr || size == 0) return;
    if (src == nullptr) src = "";
    const std::size_t n = ::strnlen(src, size - 1);
    std::memmove(dst, src, n);
    dst[n] = '\0';
}

template <std::size_t N>
inline void copy_text(char (&dst)[N], const char* src) {
    copy_text(dst, N, src);
}

template <std::size_t N>
inline void clear_text(char (&dst)[N]) {
    dst[0] = '\0';
}

inline bool empty_text(const char* s) {
    return s == nullptr || s[0] == '\0';
}

// The part after the last "/" or "\\" (the whole text without one).
inline const char* file_name_part(const char* path) {
    if (path == nullptr) return "";
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// ASCII case-insensitive equality; null counts as empty.
inline bool equal_ignoring_case(const char* a, const char* b) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

}  // namespace halvex::launcher
