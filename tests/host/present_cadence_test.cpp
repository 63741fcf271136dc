/*
 * Feeds made-up present times to the cadence recorder and checks its statistics, its periodic line
 * on stderr and its CSV dump. A recorder must be enabled before it keeps anything; after that each
 * record adds a sample, every 360th prints a summary, and dump writes the samples still held.
 */
#include "host/present_cadence.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

using halvex::host_detail::PresentCadence;

namespace {
// A counter of 1 MHz makes ticks equal microseconds.
PresentCadence enabled_cadence(const std::string& path = "") {
    PresentCadence c;
    c.enable(path, 1'000'000, nullptr);
    return c;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}
}  // namespace

TEST(PresentCadence, Percentile) {
    std::vector<std::uint32_t> v = {5, 1, 9, 3};
    // Sorted, the values are 1, 3, 5, 9. The index is 0.5 * 3 = 1.5 cut to 1, giving 3, and 0.95 *
    // 3 = 2.85 cut to 2, giving 5.
    EXPECT_EQ(PresentCadence::percentile(v, 0.5), 3u);
    EXPECT_EQ(PresentCadence::percentile(v, 0.95), 5u);
    std::vector<std::uint32_t> empty;
    EXPECT_EQ(PresentCadence::percentile(empty, 0.5), 0u);
}

TEST(PresentCadence, SummaryEvery360Presents) {
    PresentCadence c = enabled_cadence();
    std::uint64_t t = 5'000;
    testing::internal::CaptureStderr();
    // Stops one present short of the summary, which must not have printed anything yet.
    for (int i = 0; i < 359; ++i, t += 16'685) c.record(t, t + 100, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    // The 360th present alone is longer and fullscreen, so it shows in max and fs while p95 stays
    // at 100.
    c.record(t, t + 250, true);
    const std::string line = testing::internal::GetCapturedStderr();
    // 359 gaps of 16,685 us: fps 59.93; the first gap (0) is left out.
    EXPECT_EQ(line,
              "[present-cadence] n=360 fps=59.93 block_us p50=100 p95=100 max=250 gap_us p50=16685 "
              "rdel{0:0 1:0 2:0 3:0 4:0 5+:0 na:360} dwm_hz=0.00 fs=1/360\n");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 360; ++i, t += 16'685) c.record(t, t + 100, false);
    // n counts all presents so far, not just those since the last summary.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("n=720"), std::string::npos);
}

TEST(PresentCadence, RefreshChainInSummaryAndDump) {
    const halvex::testing::TempDir dir("cadence_chain");
    const std::string path = dir.path() + "/cadence.csv";
    PresentCadence c = enabled_cadence(path);
    // 0 means the refresh count is unknown for that present.
    const std::uint64_t refresh[] = {100, 101, 0, 103, 103};
    for (int i = 0; i < 5; ++i) c.record_sample(1000 + i * 1000, 1000 + i * 1000 + 10, false, refresh[i]);
    // The step out of the unknown sample is not counted here, so the 2 bucket stays empty.
    EXPECT_NE(c.summarize().find("rdel{0:1 1:1 2:0 3:0 4:0 5+:0 na:1}"), std::string::npos) << c.summarize();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(c.dump());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[present-cadence] dumped 5 presents -> " + path + "\n");
    const auto lines = read_lines(path);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "idx,t_ms,gap_us,block_us,dwm_refresh,rdelta,fullscreen");
    // The first row has nothing to compare with, so its gap is 0 and its rdelta -1.
    EXPECT_EQ(lines[1], "0,0.000,0,10,100,-1,0");
    EXPECT_EQ(lines[2], "1,1.000,1000,10,101,1,0");
    EXPECT_EQ(lines[3], "2,2.000,1000,10,0,-1,0");
    // The dump bridges the unknown sample: 103 is compared with 101, the last known count.
    EXPECT_EQ(lines[4], "3,3.000,1000,10,103,2,0");
    EXPECT_EQ(lines[5], "4,4.000,1000,10,103,0,0");
}

TEST(PresentCadence, DumpKeepsTheLast16384) {
    const halvex::testing::TempDir dir("cadence_ring");
    const std::string path = dir.path() + "/cadence.csv";
    PresentCadence c = enabled_cadence(path);
    // The loop crosses many 360-present marks; capturing keeps those summaries out of the test
    // output.
    testing::internal::CaptureStderr();
    for (std::uint64_t i = 0; i < 20000; ++i) c.record(1000 + i * 16'000, 1000 + i * 16'000 + 5, false);
    ASSERT_TRUE(c.dump());
    testing::internal::GetCapturedStderr();
    const auto lines = read_lines(path);
    ASSERT_EQ(lines.size(), 16385u);
    // 20000 - 16384 = 3616 is the oldest sample left. It keeps its original index, but time starts
    // again at zero from it.
    EXPECT_EQ(lines[1].substr(0, 11), "3616,0.000,");
    EXPECT_EQ(lines.back().substr(0, 6), "19999,");
}

TEST(PresentCadence, DisabledRecordsNothingAndUnwritableDumpReportsOnce) {
    PresentCadence off;
    off.record(1, 2, false);
    EXPECT_EQ(off.presents(), 0u);
    // With nothing enabled there is nothing to write, and that counts as success.
    EXPECT_TRUE(off.dump());

    PresentCadence c = enabled_cadence("/nonexistent-dir/x.csv");
    c.record(1, 2, false);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.dump());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[present-cadence] cannot write /nonexistent-dir/x.csv\n");
}
