#pragma once
// Calls a patcher with sentinel outputs: on refusal the sentinels must come
// back untouched, on success the image is copied out and the buffer freed.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace halvex::launcher::test {

using PatchFn = bool (*)(const void*, size_t, const void*, size_t, std::uint8_t**, size_t*);

inline constexpr size_t kLengthSentinel = 0xDEADBEEF;

// The image on success, nullopt on refusal.
inline std::optional<std::vector<std::uint8_t>> apply_patch(PatchFn fn,
                                                            const std::vector<std::uint8_t>& source,
                                                            const std::vector<std::uint8_t>& patch) {
    static std::uint8_t sentinel;
    std::uint8_t* out = &sentinel;
    size_t out_length = kLengthSentinel;
    const bool ok = fn(source.empty() ? nullptr : source.data(), source.size(),
                       patch.empty() ? nullptr : patch.data(), patch.size(), &out, &out_length);
    if (!ok) {
        EXPECT_EQ(out, &sentinel) << "refused patch changed *out";
        EXPECT_EQ(out_length, kLengthSentinel) << "refused patch changed *out_length";
        return std::nullopt;
    }
    EXPECT_NE(out, &sentinel);
    EXPECT_NE(out, nullptr);
    if (out == nullptr || out == &sentinel) return std::nullopt;
    std::vector<std::uint8_t> image(out, out + out_length);
    std::free(out);
    return image;
}

}  // namespace halvex::launcher::test
