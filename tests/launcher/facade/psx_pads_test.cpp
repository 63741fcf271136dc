// PlayStation gamepad players: controller assignment every frame, names,
// pad profiles and the records written before the game starts.

#include "launcher/facade/psx_pads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/binds/psx_binds.h"
#include "support/facade_fixture.h"

namespace halvex::launcher::test {
namespace {

// The last eight digits of each GUID are what the fallback names below are made of.
constexpr const char* kGuidA = "03000000aaaaaaaa0000000011111111";
constexpr const char* kGuidB = "03000000bbbbbbbb0000000022222222";
// The UTF-8 ellipsis is a string of its own, so that hexadecimal digits after it cannot become
// part of the escape.
constexpr const char* kEllipsis = "\xE2\x80\xA6";

// The null paths put the profiles into input.ini in the working folder, which is why the tests
// pass that bare name to the store.
class PsxPads : public FacadeTest {
protected:
    void SetUp() override {
        FacadeTest::SetUp();
        use(kSystemProfilePsx);
        // Four players exist, but with the multitap off only the first two are visible, and some
        // calls treat the others differently.
        m().player_count = 4;
        launcher_binds_load(mp(), nullptr, nullptr);
    }
    // Puts the first n players on gamepads without giving them a GUID, so that the call under test
    // has to choose the controllers.
    void gamepad_players(int n) {
        for (int p = 0; p < n; ++p) m().settings.player_source[p] = 2;
    }
    std::string stored_name(const char* guid) {
        char name[64];
        snt_psx_pad_binds_name("input.ini", guid, name, sizeof name);
        return name;
    }
};

// Controllers are handed out in list order, and one that an earlier player holds is passed over
// while another is free.
TEST_F(PsxPads, SyncGivesEachPlayerAFreeController) {
    gamepad_players(2);
    const LauncherGamepad pads[] = {connected(4, "DualShock", kGuidA), connected(6, "DualSense", kGuidB)};
    launcher_binds_sync_psx_pad_sources(mp(), pads, 2);
    EXPECT_STREQ(m().settings.pad_guid[0], kGuidA);
    EXPECT_STREQ(m().settings.pad_guid[1], kGuidB);
    EXPECT_EQ(m().pad_instance[1], 6);
    EXPECT_STREQ(m().pad_name[1], "DualSense");
}

// With nothing free, a controller is shared so that the second player is not left without one.
TEST_F(PsxPads, SyncWithOneControllerGivesItToBoth) {
    gamepad_players(2);
    const LauncherGamepad pad = connected(4, "DualShock", kGuidA);
    launcher_binds_sync_psx_pad_sources(mp(), &pad, 1);
    EXPECT_STREQ(m().settings.pad_guid[0], kGuidA);
    EXPECT_STREQ(m().settings.pad_guid[1], kGuidA);
}

TEST_F(PsxPads, SyncOnlyServesVisiblePlayers) {
    gamepad_players(3);  // the multitap is off: two visible players
    const LauncherGamepad pads[] = {connected(1, "One", kGuidA), connected(2, "Two", kGuidB)};
    launcher_binds_sync_psx_pad_sources(mp(), pads, 2);
    EXPECT_STREQ(m().settings.pad_guid[2], "");
    m().settings.multitap = 1;
    // Players 1 and 2 keep what the first call gave them, so both controllers are in use when
    // player 3's turn comes.
    launcher_binds_sync_psx_pad_sources(mp(), pads, 2);
    EXPECT_STREQ(m().settings.pad_guid[2], kGuidA) << "no free controller: the first listed";
}

TEST_F(PsxPads, SyncWithoutControllersUsesRememberedPads) {
    // With nothing connected, the remembered pads are dealt out in the order they were stored. The
    // second was stored as "Gamepad", which counts as unnamed, so its player gets a name made from
    // the GUID.
    snt_psx_pad_binds_remember("input.ini", kGuidA, "Living Room", 20);
    snt_psx_pad_binds_remember("input.ini", kGuidB, "Gamepad", 20);
    gamepad_players(2);
    launcher_binds_sync_psx_pad_sources(mp(), nullptr, 0);
    EXPECT_STREQ(m().settings.pad_guid[0], kGuidA);
    EXPECT_STREQ(m().pad_name[0], "Living Room");
    EXPECT_STREQ(m().settings.pad_guid[1], kGuidB);
    EXPECT_EQ(m().pad_name[1], std::string("Controller ") + kEllipsis + "22222222");
    // Instance 0 marks a controller that is assigned but not connected.
    EXPECT_EQ(m().pad_instance[0], 0);
    EXPECT_EQ(m().pad_instance[1], 0);
}

TEST_F(PsxPads, SyncNamesFollowTheController) {
    gamepad_players(1);
    give_pad(0, kGuidA, "Gamepad", 3);
    // A controller called "Gamepad" never overwrites the name.
    LauncherGamepad pad = connected(3, "Gamepad", kGuidA);
    launcher_binds_sync_psx_pad_sources(mp(), &pad, 1);
    EXPECT_STREQ(m().pad_name[0], "Gamepad");
    // The controller is recognised by its GUID: the instance changes from 3 to 8, and the player's
    // entry follows along with the new name.
    pad = connected(8, "Wireless Controller", kGuidA);
    launcher_binds_sync_psx_pad_sources(mp(), &pad, 1);
    EXPECT_STREQ(m().pad_name[0], "Wireless Controller");
    EXPECT_EQ(m().pad_instance[0], 8);
    EXPECT_EQ(stored_name(kGuidA), "Wireless Controller") << "a new name is remembered";

    // A user-given name wins over what the controller reports.
    launcher_binds_rename_psx_gamepad(mp(), 1, "Mine");
    EXPECT_EQ(launcher_binds_psx_name_is_custom(kGuidA), 1);
    // The reported name changes again, but the custom flag set by the rename now blocks it.
    pad = connected(8, "Other Name", kGuidA);
    launcher_binds_sync_psx_pad_sources(mp(), &pad, 1);
    EXPECT_STREQ(m().pad_name[0], "Mine");

    // Unplugged: the stored name, instance 0.
    launcher_binds_sync_psx_pad_sources(mp(), nullptr, 0);
    EXPECT_STREQ(m().pad_name[0], "Mine");
    EXPECT_EQ(m().pad_instance[0], 0);
}

TEST_F(PsxPads, UnpluggedUnknownControllerGetsTheFallbackName) {
    gamepad_players(1);
    // A GUID shorter than eight characters is used whole and without the ellipsis.
    give_pad(0, "abc", "Gamepad");
    launcher_binds_sync_psx_pad_sources(mp(), nullptr, 0);
    EXPECT_STREQ(m().pad_name[0], "Controller abc");
}

// Only the placeholder "Gamepad" is replaced, first by the stored name and otherwise by the
// fallback. Player 3 has the same unknown controller as player 2 but keeps the name already there.
TEST_F(PsxPads, HydrateNamesUnnamedPads) {
    snt_psx_pad_binds_remember("input.ini", kGuidA, "Stored", -1);
    give_pad(0, kGuidA, "Gamepad");
    give_pad(1, kGuidB, "Gamepad");
    give_pad(2, kGuidB, "Kept");
    launcher_binds_hydrate_psx_pad_names(mp());
    EXPECT_STREQ(m().pad_name[0], "Stored");
    EXPECT_EQ(m().pad_name[1], std::string("Controller ") + kEllipsis + "22222222");
    EXPECT_STREQ(m().pad_name[2], "Kept");
}

TEST_F(PsxPads, SaveApplyRename) {
    give_pad(0, kGuidA, "Gamepad");
    // Saving clamps the dead zone, so 150 is stored as 100.
    m().settings.deadzone[0] = 150;
    launcher_binds_save_psx_gamepad(mp(), 1);
    EXPECT_EQ(snt_psx_pad_binds_deadzone("input.ini", kGuidA), 100);
    const std::string fallback = std::string("Controller ") + kEllipsis + "11111111";
    EXPECT_EQ(m().pad_name[0], fallback);
    EXPECT_EQ(stored_name(kGuidA), fallback);
    EXPECT_EQ(launcher_binds_psx_name_is_custom(kGuidA), 0) << "saving keeps the flag";

    launcher_binds_rename_psx_gamepad(mp(), 1, "Desk Pad");
    launcher_binds_save_psx_gamepad(mp(), 1);
    EXPECT_EQ(launcher_binds_psx_name_is_custom(kGuidA), 1);

    // The model is changed on purpose here, so that the stored 100 and "Desk Pad" can be seen
    // coming back from the profile.
    m().settings.deadzone[0] = 3;
    std::strcpy(m().pad_name[0], "Gamepad");
    launcher_binds_apply_psx_pad_profile(mp(), -4);  // clamped to player 1
    EXPECT_EQ(m().settings.deadzone[0], 100);
    EXPECT_STREQ(m().pad_name[0], "Desk Pad");

    give_pad(1, kGuidB);
    // The result is checked in slot 1, the second player, whereas save and rename called with 1
    // act on slot 0.
    launcher_binds_apply_psx_pad_profile(mp(), 1);
    EXPECT_EQ(m().settings.deadzone[1], 10) << "the store's default for an unknown controller";

    // Applying a profile for the unknown second controller did not add it to the store.
    EXPECT_EQ(launcher_binds_psx_known_count(), 1);
    char guid[40], name[64];
    EXPECT_EQ(launcher_binds_psx_known_at(0, guid, sizeof guid, name, sizeof name), 1);
    EXPECT_STREQ(guid, kGuidA);
    EXPECT_STREQ(name, "Desk Pad");
    // An index equal to the count returns 0, which is how a caller walking the list finds its end.
    EXPECT_EQ(launcher_binds_psx_known_at(1, guid, sizeof guid, name, sizeof name), 0);
    // A null GUID is answered with 0, as for a controller without a custom name.
    EXPECT_EQ(launcher_binds_psx_name_is_custom(nullptr), 0);
}

TEST_F(PsxPads, DeleteSendsEveryUserBackToTheKeyboard) {
    give_pad(0, kGuidA, "Same");
    give_pad(1, kGuidA, "Same");
    give_pad(2, kGuidB, "Other");
    // Only player 1 saves, so the store has one record. Deleting it also clears source, GUID and
    // name of player 2, who shares the controller, while player 3 keeps a different one.
    launcher_binds_save_psx_gamepad(mp(), 1);
    launcher_binds_delete_psx_gamepad(mp(), 1);
    EXPECT_EQ(launcher_binds_psx_known_count(), 0);
    EXPECT_EQ(m().settings.player_source[0], 1);
    EXPECT_EQ(m().settings.player_source[1], 1);
    EXPECT_STREQ(m().settings.pad_guid[1], "");
    EXPECT_STREQ(m().pad_name[1], "");
    EXPECT_STREQ(m().settings.pad_guid[2], kGuidB);
}

TEST_F(PsxPads, PrepareLaunchWritesEveryGamepadPlayer) {
    m().settings.player_source[0] = 2;
    // Unlike the sync step, launch preparation also serves gamepad players who are not visible.
    m().settings.player_source[2] = 2;  // not visible without the multitap
    // The negative dead zone is stored as 0 when the record is written.
    m().settings.deadzone[2] = -7;
    const LauncherGamepad pads[] = {connected(1, "", ""), connected(2, "First", kGuidA),
                                    connected(3, "Second", kGuidB)};
    launcher_binds_prepare_psx_launch(mp(), pads, 3);
    EXPECT_STREQ(m().settings.pad_guid[0], "") << "player 1 takes the first listed, GUID or not";
    // A controller with an empty GUID cannot be recorded, so the store stays empty.
    EXPECT_EQ(launcher_binds_psx_known_count(), 0);

    // The assignments are cleared so that the next call chooses again from the shorter list.
    std::memset(m().settings.pad_guid, 0, sizeof m().settings.pad_guid);
    // Starting at the second element leaves out the controller without a GUID.
    launcher_binds_prepare_psx_launch(mp(), pads + 1, 2);
    EXPECT_STREQ(m().settings.pad_guid[0], kGuidA);
    EXPECT_STREQ(m().settings.pad_guid[2], kGuidB) << "player 1's controller is skipped";
    EXPECT_EQ(launcher_binds_psx_known_count(), 2);
    EXPECT_EQ(stored_name(kGuidB), "Second");
    EXPECT_EQ(snt_psx_pad_binds_deadzone("input.ini", kGuidB), 0);

    // The connected controller's own name wins over a name that is not the user's.
    std::strcpy(m().pad_name[0], "Old");
    launcher_binds_prepare_psx_launch(mp(), pads + 1, 2);
    EXPECT_STREQ(m().pad_name[0], "First");
    // The rename marks the name as the user's, so the next preparation writes it again and does
    // not go back to "First".
    launcher_binds_rename_psx_gamepad(mp(), 1, "User Name");
    launcher_binds_prepare_psx_launch(mp(), pads + 1, 2);
    EXPECT_EQ(stored_name(kGuidA), "User Name");
    EXPECT_EQ(launcher_binds_psx_name_is_custom(kGuidA), 1);
}

// The file was loaded as a PlayStation one, then the profile is switched. Gamepad players and a
// connected controller are present, so the profile alone must stop both calls.
TEST_F(PsxPads, OtherConsolesAreLeftAlone) {
    const std::string before = text("input.ini");
    use(kSystemProfileN64);
    gamepad_players(2);
    const LauncherGamepad pad = connected(4, "DualShock", kGuidA);
    launcher_binds_sync_psx_pad_sources(mp(), &pad, 1);
    launcher_binds_prepare_psx_launch(mp(), &pad, 1);
    EXPECT_STREQ(m().settings.pad_guid[0], "");
    EXPECT_EQ(text("input.ini"), before);
}

}  // namespace
}  // namespace halvex::launcher::test
