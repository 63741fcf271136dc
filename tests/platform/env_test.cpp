#include "platform/env.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace halvex::platform;

TEST(Env, FlagTreatsUnsetEmptyAndZeroAsOff) {
    unsetenv("HALVEX_TEST_FLAG");
    EXPECT_FALSE(env_flag("HALVEX_TEST_FLAG"));
    EXPECT_EQ(env_or("HALVEX_TEST_FLAG", "dflt"), "dflt");
    setenv("HALVEX_TEST_FLAG", "", 1);
    EXPECT_FALSE(env_flag("HALVEX_TEST_FLAG"));
    setenv("HALVEX_TEST_FLAG", "0", 1);
    EXPECT_FALSE(env_flag("HALVEX_TEST_FLAG"));
    setenv("HALVEX_TEST_FLAG", "1", 1);
    EXPECT_TRUE(env_flag("HALVEX_TEST_FLAG"));
    EXPECT_EQ(env_or("HALVEX_TEST_FLAG", "dflt"), "1");
    unsetenv("HALVEX_TEST_FLAG");
}
