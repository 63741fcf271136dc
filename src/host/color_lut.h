#pragma once
// Colour correction: imitates the handheld's screen kinds on the host display
// through one table entry per 15-bit guest colour.

#include <cstdint>
#include <memory>
#include <string_view>

namespace halvex::runtime {

enum class ScreenKind : std::int32_t { raw = 0, unlit = 1, frontlit = 2, backlit = 3, classic = 4 };

struct ColorSettings {
    std::int32_t kind = static_cast<std::int32_t>(ScreenKind::raw);  // a ScreenKind
    double darkness = -1.0;   // negative = the kind's default; only unlit and frontlit use it
    std::int32_t target = 0;  // 1 = Display P3, anything else = sRGB
};

// Exact, case-sensitive match of "raw", "unlit", "frontlit", "backlit" or "classic". On a
// mismatch returns false and leaves `kind` untouched.
bool screen_kind_from_name(std::string_view name, ScreenKind& kind);

class ColorLut {
public:
    static constexpr int kEntries = 32768;
    static constexpr int kTableBytes = kEntries * 3;

    explicit ColorLut(const ColorSettings& settings);

    // Maps width x height RGB888 pixels. `src` and `dst` may be the same buffer. Only the top
    // five bits of each channel select the entry.
    void map_rgb888(const std::uint8_t* src, std::uint8_t* dst, int width, int height) const;

    // Raw kind: no table, mapping is a plain copy.
    bool identity() const { return identity_; }

    // The entry for a 15-bit colour (red in bits 0-4, green 5-9, blue 10-14); null for raw.
    const std::uint8_t* entry(std::uint16_t bgr555) const {
        return table_ ? &table_[static_cast<std::size_t>(bgr555 & 0x7FFF) * 3] : nullptr;
    }

private:
    std::unique_ptr<std::uint8_t[]> table_;
    bool identity_ = false;
};

}  // namespace halvex::runtime
