// The run-mode rule: which session the options ask for and its step limit,
// and when a window session presents its frames in place.

#include "session/run_mode.h"

#include <gtest/gtest.h>

#include "session/command_line.h"
#include "support/argv.h"
#include "support/scoped_env.h"

namespace {

struct ModeCase {
    std::vector<std::string> args;
    bool windowing;
    bool window;
    std::int32_t frames;
    std::optional<std::int64_t> steps;
    bool quiet;
};

TEST(RunMode, SettlesWindowFramesAndTheStepLimit) {
    const ModeCase cases[] = {
        // No run option: a quiet window, no step limit; without windowing one headless frame.
        {{}, true, true, -1, std::nullopt, true},
        {{}, false, false, 1, std::nullopt, false},
        // A window session has no step limit unless --steps names more than the default.
        {{"--window"}, true, true, -1, std::nullopt, true},
        {{"--window", "--steps", "10"}, true, true, -1, std::nullopt, true},
        {{"--window", "--steps", "100000"}, true, true, -1, 100000, true},
        // Headless.
        {{"--no-window"}, true, false, 1, std::nullopt, false},
        {{"--frames", "120"}, true, false, 120, std::nullopt, false},
        {{"--no-window", "--frames", "5000"}, true, false, 5000, std::nullopt, false},
        {{"--steps", "40"}, true, false, -1, 40, false},
        {{"--steps", "3"}, true, false, -1, 3, false},
        {{"--quiet", "--steps", "3"}, false, false, -1, 3, true},
    };
    for (const ModeCase& c : cases) {
        std::vector<std::string> all{"halvex"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        halvex::test::Argv argv(all);
        halvex::Args args;
        std::string error;
        ASSERT_TRUE(halvex::parse_cli(argv.argc(), argv.argv(), &args, &error)) << error;
        const std::optional<std::int64_t> steps = halvex::settle_run_mode(args, c.windowing);
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        EXPECT_EQ(args.window, c.window) << what;
        EXPECT_EQ(args.frames, c.frames) << what;
        EXPECT_EQ(steps, c.steps) << what;
        EXPECT_EQ(args.quiet, c.quiet) << what;
    }
}

}  // namespace

namespace {

// Present-in-place: on when its variable is unset (or does not start with
// '0'), only in a window, and never beside the widescreen sidecar.
TEST(RunMode, PresentInPlaceRule) {
    struct Case {
        const char* value;  // HALVEX_PRESENT_IN_PLACE; null: unset
        bool window;
        bool sidecar;
        bool on;
    };
    const Case cases[] = {
        {nullptr, true, false, true}, {"", true, false, true},      {"1", true, false, true},
        {"0", true, false, false},    {"00", true, false, false},   {nullptr, false, false, false},
        {"1", false, false, false},   {nullptr, true, true, false}, {"1", true, true, false},
    };
    for (const Case& c : cases) {
        ScopedEnv env("HALVEX_PRESENT_IN_PLACE", c.value);
        EXPECT_EQ(halvex::present_in_place_wanted(c.window, c.sidecar), c.on)
            << (c.value ? c.value : "(unset)") << " window=" << c.window << " sidecar=" << c.sidecar;
    }
}

}  // namespace
