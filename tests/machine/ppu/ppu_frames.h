#pragma once
// PNG output and frame comparison for the picture tests.

#include <string>
#include <vector>

#include "machine/ppu/ppu_types.h"

namespace ppu_test {

// Writes an RGB888 picture as <name>.png into the test process's picture
// folder (support/picture_folder.h); returns the path.
std::string write_png(const std::string& name, const std::vector<gba::u8>& rgb, gba::u32 w, gba::u32 h);

// Writes `actual` as <name>.png so a person can look at it, and compares it
// with `expected`; on a difference also writes <name>.expected.png and returns
// a description of the first differing pixels (empty when equal).
std::string compare_frames(const std::string& name, const std::vector<gba::u8>& actual,
                           const std::vector<gba::u8>& expected, gba::u32 w, gba::u32 h);

}  // namespace ppu_test
