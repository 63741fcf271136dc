// The public video-memory mirror test (nba-emu hw-test ppu/vram-mirror)
// through the runtime: in the tile modes the last 32 KiB of the 128 KiB
// video window repeat the object tiles; in the bitmap modes the first half
// of that repeat shows nothing. It writes its results to a console (tile map
// at 0x06002000, one tile per character) and ends with "congratulations!".

#include <gtest/gtest.h>

#include <string>

#include "runtime/testrom/public_rom_session.h"

namespace {

namespace rt = halvex::runtime::testing;

constexpr std::uint32_t kConsoleMap = 0x2000;

TEST(NbaHwTest, VramMirrorPasses) {
    rt::PublicRomSession session;
    std::string skip;
    if (!session.start(rt::public_testrom("nba-emu-hw-test/ppu/vram-mirror/vram-mirror.gba"), &skip))
        GTEST_SKIP() << skip;
    // It finishes within a few frames.
    session.run_frames(120);
    std::string screen;
    bool passed = false;
    for (std::uint32_t row = 0; row < 20; ++row) {
        const std::string line = session.text_row(kConsoleMap, row, 0);
        passed = passed || line.find("congratulations!") != std::string::npos;
        screen += line + "\n";
    }
    EXPECT_TRUE(passed) << screen;
}

}  // namespace
