#include "platform/env_edit.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/null_device.h"
#include "platform/replacing_file.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

using namespace halvex::platform;

TEST(EnvEdit, DefaultOnlyWhenUnsetAndRemovalUnsets) {
    EnvGuard guard({"HALVEX_MISS_FRAG", "HALVEX_SWI_LOG"});
    guard.unset("HALVEX_MISS_FRAG");
    EXPECT_FALSE(env_set(Env::kMissFrag));  // a reading kept from here on
    EXPECT_TRUE(env_set_default(Env::kMissFrag, "NUL"));
    EXPECT_STREQ(env_text(Env::kMissFrag), "NUL") << "the kept reading was dropped";
    EXPECT_FALSE(env_set_default(Env::kMissFrag, "other"));
    EXPECT_STREQ(std::getenv("HALVEX_MISS_FRAG"), "NUL");
    guard.set("HALVEX_MISS_FRAG", "");
    EXPECT_FALSE(env_set_default(Env::kMissFrag, "NUL"));  // empty is set: kept
    EXPECT_STREQ(std::getenv("HALVEX_MISS_FRAG"), "");

    // Removed, not emptied: a switch read "when present" is off afterwards.
    guard.set("HALVEX_SWI_LOG", "");
    EXPECT_TRUE(env_on(Env::kSwiLog));
    env_remove(Env::kSwiLog);
    EXPECT_EQ(std::getenv("HALVEX_SWI_LOG"), nullptr);
    EXPECT_FALSE(env_on(Env::kSwiLog));
    env_remove(Env::kSwiLog);  // removing an unset variable is harmless
}

TEST(NullDevice, NulInAnyCaseOnly) {
    EXPECT_TRUE(is_null_device_path("NUL"));
    EXPECT_TRUE(is_null_device_path("nul"));
    EXPECT_FALSE(is_null_device_path("NUL.txt"));
    EXPECT_FALSE(is_null_device_path("./NUL"));
    EXPECT_FALSE(is_null_device_path(""));
}

// A report sent to "NUL" is written nowhere: no file of that name appears.
TEST(NullDevice, ReplacingFileWritesNothingForNul) {
    halvex::test::ScratchDir dir;
    halvex::test::CwdGuard cwd;
    std::filesystem::current_path(dir.path());
    ReplacingFile out;
    ASSERT_TRUE(out.open("NUL", true));
    std::fputs("discarded\n", out.file());
    EXPECT_TRUE(out.commit());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
