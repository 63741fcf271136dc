/*
 * Checks when the boot timing marks print and what a line looks like. Each case sets the two
 * environment switches, resets the timing state, captures two marks from standard error and
 * compares the text with the expected format.
 */
#include "launcher/boot_timing.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/scoped_env.h"

namespace {

std::string marks(const char* psx, const char* lng) {
    EnvGuard env{{"PSX_LAUNCHER_BOOT_TIMING", "LNG_BOOT_TIMING"}};
    env.unset_all();
    if (psx != nullptr) env.set("PSX_LAUNCHER_BOOT_TIMING", psx);
    if (lng != nullptr) env.set("LNG_BOOT_TIMING", lng);
    halvex::launcher::boot_timing_reset();
    ::testing::internal::CaptureStderr();
    launcher_boot_timing_mark("first");
    launcher_boot_timing_mark(nullptr);
    const std::string out = ::testing::internal::GetCapturedStderr();
    // Resets again so that no timing state from this case reaches later code.
    halvex::launcher::boot_timing_reset();
    return out;
}

TEST(BootTiming, SwitchesAndLines) {
    // The PSX switch wins when it is set and not empty, otherwise the LNG one decides. Only "0"
    // turns a set switch off, so "off" turns timing on.
    const struct {
        const char* psx;
        const char* lng;
        bool on;
    } cases[] = {
        {nullptr, nullptr, false}, {nullptr, "1", true}, {nullptr, "0", false}, {nullptr, "", false},
        {"1", "0", true},          {"0", "1", false},    {"", "yes", true},     {"off", nullptr, true},
    };
    const std::regex line(R"(\[boot-timing\] \+ *[0-9]+\.[0-9] ms  total  *[0-9]+\.[0-9] ms  (first|\?)\n)");
    for (const auto& c : cases) {
        const std::string out = marks(c.psx, c.lng);
        SCOPED_TRACE(std::string(c.psx ? c.psx : "unset") + " / " + (c.lng ? c.lng : "unset"));
        if (!c.on) {
            EXPECT_EQ(out, "");
            continue;
        }
        // The newline stays with the first line. With no newline at all, npos + 1 wraps to 0 and
        // the empty first part fails the match.
        const std::size_t split = out.find('\n') + 1;
        EXPECT_TRUE(std::regex_match(out.substr(0, split), line)) << out;
        EXPECT_TRUE(std::regex_match(out.substr(split), line)) << out;
        EXPECT_NE(out.find("  first\n"), std::string::npos);
        EXPECT_NE(out.find("  ?\n"), std::string::npos);
    }
}

}  // namespace
