#include "platform/env_edit.h"

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/null_device.h"
#include "support/scratch_dir.h"

using namespace halvex::platform;

TEST(EnvEdit, DefaultOnlyWhenUnsetAndRemovalUnsets) {
    halvex::test::EnvGuard guard({"HALVEX_TEST_EDIT"});
    ::unsetenv("HALVEX_TEST_EDIT");
    EXPECT_TRUE(env_set_default("HALVEX_TEST_EDIT", "0"));
    EXPECT_STREQ(env_get("HALVEX_TEST_EDIT"), "0");
    EXPECT_FALSE(env_set_default("HALVEX_TEST_EDIT", "1"));
    EXPECT_STREQ(env_get("HALVEX_TEST_EDIT"), "0");
    ::setenv("HALVEX_TEST_EDIT", "", 1);
    EXPECT_FALSE(env_set_default("HALVEX_TEST_EDIT", "1"));  // empty is set: kept
    EXPECT_STREQ(env_get("HALVEX_TEST_EDIT"), "");
    env_remove("HALVEX_TEST_EDIT");
    EXPECT_EQ(env_get("HALVEX_TEST_EDIT"), nullptr);
    env_remove("HALVEX_TEST_EDIT");  // removing an unset variable is harmless
}

TEST(NullDevice, NulInAnyCaseOnly) {
    EXPECT_TRUE(is_null_device_path("NUL"));
    EXPECT_TRUE(is_null_device_path("nul"));
    EXPECT_FALSE(is_null_device_path("NUL.txt"));
    EXPECT_FALSE(is_null_device_path("./NUL"));
    EXPECT_FALSE(is_null_device_path(""));
}
