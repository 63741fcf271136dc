// Nintendo 64 pad profiles: save, rename and delete of a player's controller.

#include "launcher/facade/n64_pads.h"

#include <gtest/gtest.h>

#include <string>

#include "launcher/binds/n64_binds.h"
#include "support/facade_fixture.h"

namespace halvex::launcher::test {
namespace {

// The two GUIDs differ in their last digit only, so a comparison of a shorter part would confuse
// the controllers.
constexpr const char* kGuid = "030000005e040000a102000007010000";
constexpr const char* kOther = "030000005e040000a102000007010001";

// The profiles are kept in input.ini in the same folder as the binding file input.cfg, so the
// tests read them there.
class N64Pads : public FacadeTest {
protected:
    void SetUp() override {
        FacadeTest::SetUp();
        use(kSystemProfileN64);
        write("program/input.cfg", "");
        binding_path_ = program_dir() + "/input.cfg";
        launcher_binds_load(mp(), nullptr, binding_path_.c_str());
        pads_ = program_dir() + "/input.ini";
    }
    // Reads the name from the profile file and not from the model, so the tests can check both
    // sides.
    std::string stored_name(const char* guid) {
        char name[64];
        snt_n64_pad_binds_name(pads_.c_str(), guid, name, sizeof name);
        return name;
    }
    std::string binding_path_, pads_;
};

TEST_F(N64Pads, SaveUsesTheFallbackNameAndKeepsTheFlag) {
    // "Gamepad" counts as no name at all, so saving builds one from the last eight digits of the
    // GUID.
    give_pad(0, kGuid, "Gamepad");
    // Dead zones are clamped to 0 to 100 when saved: -3 is stored as 0 and the later 400 as 100.
    m().settings.deadzone[0] = -3;
    launcher_binds_save_n64_gamepad(mp(), 1);
    // The digits stay in a separate string because a hexadecimal escape would swallow them as part
    // of its own number.
    const std::string fallback = std::string("Controller \xE2\x80\xA6") + "07010000";
    EXPECT_EQ(stored_name(kGuid), fallback);
    EXPECT_EQ(m().pad_name[0], fallback);
    EXPECT_EQ(snt_n64_pad_binds_deadzone(pads_.c_str(), kGuid), 0);
    EXPECT_EQ(snt_n64_pad_binds_name_is_custom(pads_.c_str(), kGuid), 0);

    launcher_binds_rename_n64_gamepad(mp(), 1, "Couch");
    EXPECT_STREQ(m().pad_name[0], "Couch");
    EXPECT_EQ(snt_n64_pad_binds_name_is_custom(pads_.c_str(), kGuid), 1);
    m().settings.deadzone[0] = 400;
    launcher_binds_save_n64_gamepad(mp(), 1);
    EXPECT_EQ(snt_n64_pad_binds_name_is_custom(pads_.c_str(), kGuid), 1) << "saving never changes the flag";
    EXPECT_EQ(snt_n64_pad_binds_deadzone(pads_.c_str(), kGuid), 100);
    EXPECT_EQ(stored_name(kGuid), "Couch");
}

TEST_F(N64Pads, NothingWithoutAController) {
    const std::string before = halvex::testing::read_text(pads_);
    // Source 2 means a gamepad, but this player has no GUID, so there is no profile to write to.
    m().settings.player_source[0] = 2;
    launcher_binds_save_n64_gamepad(mp(), 1);
    launcher_binds_rename_n64_gamepad(mp(), 1, "Name");
    launcher_binds_delete_n64_gamepad(mp(), 1);
    give_pad(1, kGuid);
    m().settings.player_source[1] = 1;  // a controller, but the keyboard plays
    launcher_binds_save_n64_gamepad(mp(), 2);
    launcher_binds_rename_n64_gamepad(mp(), 2, "");
    // A player number beyond the last one is ignored as well.
    launcher_binds_save_n64_gamepad(mp(), 9);
    EXPECT_EQ(halvex::testing::read_text(pads_), before);
}

TEST_F(N64Pads, DeleteFromOnePageFreesEveryPlayer) {
    // Players 2 and 4 share one controller and player 3 has another. Deleting from player 2's page
    // must free both sharers and leave player 3 on the gamepad.
    give_pad(1, kGuid);
    give_pad(3, kGuid);
    give_pad(2, kOther);
    launcher_binds_save_n64_gamepad(mp(), 2);
    launcher_binds_delete_n64_gamepad(mp(), 2);
    EXPECT_EQ(snt_n64_pad_binds_known_count(pads_.c_str()), 0);
    EXPECT_EQ(m().settings.player_source[1], 1);
    EXPECT_EQ(m().settings.player_source[3], 1);
    EXPECT_STREQ(m().settings.pad_guid[3], "");
    EXPECT_EQ(m().settings.player_source[2], 2);
    // Player 4 was not the one named in the call, yet the button rows must be redrawn as well.
    EXPECT_STREQ(m().pad_label[3][0], "a") << "rows refreshed: the default source";
}

}  // namespace
}  // namespace halvex::launcher::test
