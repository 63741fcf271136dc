#pragma once
// Flag sheets made by the tests themselves: an RGBA picture in memory,
// written out as PNG for the loader to read back.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace halvex::testing {

struct Rgba {
    std::uint8_t r, g, b, a;
};

class TestSheet {
public:
    TestSheet(int width, int height)
        : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height * 4, 0) {}

    int cell_w() const { return width_ / 26; }
    int cell_h() const { return height_ / 26; }
    // Paints the cell of the letter pair with fn(x, y) in cell coordinates.
    void paint(char first, char second, const std::function<Rgba(int x, int y)>& fn);
    // Writes the sheet as PNG; false when it cannot be written.
    bool save_png(const std::string& path) const;

private:
    int width_, height_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace halvex::testing
