#pragma once
// Value helpers shared by the model's settings operations: clamps computed
// in 64 bits (a setting plus a page's delta must never overflow), the toggle
// every on/off setting uses, fixed value cycles, and the profile test.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "launcher/model/launcher_model.h"

namespace halvex::launcher {

inline int clamp_int(long long v, long long lo, long long hi) {
    return static_cast<int>(v < lo ? lo : (v > hi ? hi : v));
}

// An on/off int: 1 when it was 0, else 0.
inline int32_t toggled(int32_t value) {
    return value == 0 ? 1 : 0;
}

template <std::size_t N>
bool one_of(int value, const int (&list)[N]) {
    for (int v : list)
        if (v == value) return true;
    return false;
}

// The entry after `value` in a cyclic list (the last wraps to the first);
// `otherwise` for a value the list does not hold.
template <std::size_t N>
int next_in_cycle(int value, const int (&list)[N], int otherwise) {
    for (std::size_t i = 0; i < N; ++i)
        if (list[i] == value) return list[(i + 1) % N];
    return otherwise;
}

// (min(value, count - 1) + 1) mod count, a negative value counting as 0:
// the step of the list cycles (aspect names, display layouts, screen kinds).
inline int next_list_index(int value, int count) {
    if (count <= 0) return value;
    const int v = value < 0 ? 0 : (value > count - 1 ? count - 1 : value);
    return (v + 1) % count;
}

inline bool profile_is(const LauncherModel& m, const char* id) {
    return m.profile != nullptr && m.profile->id != nullptr && std::strcmp(m.profile->id, id) == 0;
}

// The console whose multitap and memory cards the peripherals serve.
inline bool psx_profile(const LauncherModel& m) {
    return profile_is(m, "psx");
}

}  // namespace halvex::launcher
