// BIOS choice: a fake verify callback drives applying, refusing, staging,
// the pending switch and its undo; the Game Boy Advance check's messages.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "launcher/model/model_text.h"
#include "support/model_fixture.h"

namespace halvex::launcher::test {
namespace {

// One canned answer of fake_verify: handled is its return value, where 0 means that the check
// itself failed, and the rest is copied to the output. The defaults describe a check that ran and
// refused the file.
struct Verdict {
    int handled = 1;
    int valid = 0;
    int needs_rebuild = 0;
    const char* message = "";
};

// The fake title's verdicts by file name ("" for the open BIOS).
std::map<std::string, Verdict> s_verdicts;
int s_verify_calls = 0;

// Looks the verdict up by the last path component, so a bare name and an absolute path find the
// same entry. A name without an entry is handled but invalid. The call counter lets a test prove
// that no verification took place.
int fake_verify(const char* path, VantryLauncherCBiosVerify* out) {
    ++s_verify_calls;
    const auto it = s_verdicts.find(file_name_part(path));
    const Verdict v = it == s_verdicts.end() ? Verdict{1, 0, 0, "unknown"} : it->second;
    out->valid = v.valid;
    out->needs_rebuild = v.needs_rebuild;
    std::snprintf(out->message, sizeof out->message, "%s", v.message);
    return v.handled;
}

class BiosTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // Assigning the whole map also undoes edits by an earlier test, such as the one
        // EmptyPathNeverBlocksPlay makes to the "" entry.
        s_verdicts = {
            {"", {1, 1, 0, ""}},
            {"good.bin", {1, 1, 0, "Good BIOS."}},
            {"bad.bin", {1, 0, 0, "Not a BIOS."}},
            {"rebuild.bin", {1, 1, 1, ""}},
            {"rebuild2.bin", {1, 0, 1, "Needs its own build."}},
            {"broken.bin", {0, 0, 0, "ignored"}},
        };
        s_verify_calls = 0;
        write_bytes(file("game.bin"), pattern(4096));
        // rebuild2.bin has a verdict but is not written here; with a verify callback, the verdict
        // decides.
        for (const char* name : {"good.bin", "bad.bin", "rebuild.bin", "broken.bin"})
            write_bytes(file(name), {1});
        // The callback must be in the descriptor before launcher_model_init sees it, and good.bin
        // is applied last so that each test starts from a valid, saved BIOS.
        descriptor_.console_name = "PLAYSTATION";
        descriptor_.bios_required_flag = 1;
        descriptor_.bios_verify_cb = fake_verify;
        launcher_model_init(mp(), nullptr, &descriptor_, file("game.bin").c_str());
        launcher_model_set_bios_path(mp(), file("good.bin").c_str());
    }
    std::string bios() const { return model_->settings.bios_path; }

    LauncherDescriptor descriptor_{};
};

TEST_F(BiosTest, ApplyRefuseAndStage) {
    EXPECT_EQ(bios(), file("good.bin"));
    EXPECT_STREQ(m().bios_message, "Good BIOS.");
    EXPECT_EQ(m().bios_valid, 1);
    EXPECT_EQ(halvex::testing::read_text(program_dir() + "/bios.cfg"), file("good.bin") + "\n");

    // Refused: the message shows, the path and the sidecars stay.
    launcher_model_request_bios_path(mp(), "bad.bin");
    EXPECT_EQ(bios(), file("good.bin"));
    EXPECT_STREQ(m().bios_message, "Not a BIOS.");
    EXPECT_EQ(halvex::testing::read_text(program_dir() + "/bios.cfg"), file("good.bin") + "\n");

    // A callback that fails counts as a verification failure needing a
    // rebuild: staged behind the confirmation, nothing switched.
    launcher_model_request_bios_path(mp(), "broken.bin");
    EXPECT_EQ(bios(), file("good.bin"));
    EXPECT_EQ(m().bios_confirm_open, 1);
    // The callback returned 0, so its own text "ignored" is dropped in favour of the built-in one.
    EXPECT_STREQ(m().bios_message, "BIOS verification failed.");
    launcher_model_bios_confirm_cancel(mp());
    EXPECT_EQ(m().bios_confirm_open, 0);
    EXPECT_EQ(m().bios_staged_path[0], '\0');

    // The same path in another case changes nothing (not even a verification).
    const int calls = s_verify_calls;
    std::string shouting = file("good.bin");
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char for path bytes above 0x7F.
    for (char& c : shouting) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    launcher_model_request_bios_path(mp(), shouting.c_str());
    EXPECT_EQ(s_verify_calls, calls);

    // The open BIOS, valid here, is applied.
    launcher_model_request_bios_path(mp(), "");
    EXPECT_EQ(bios(), "");
    EXPECT_STREQ(m().bios_message, "Using OpenBIOS.");
    // Choosing the empty path removes the sidecar; it does not leave an empty one behind.
    EXPECT_FALSE(halvex::testing::exists(program_dir() + "/bios.cfg"));
}

TEST_F(BiosTest, SwitchNeedingRebuildWithoutSetupIsUndone) {
    launcher_model_request_bios_path(mp(), "rebuild.bin");
    EXPECT_EQ(m().bios_confirm_open, 1);
    EXPECT_EQ(std::string(m().bios_staged_path), file("rebuild.bin"));
    // The verdict for rebuild.bin has an empty message, so the model supplies this text;
    // rebuild2.bin brings its own, and that one is shown.
    EXPECT_STREQ(
        m().bios_message,
        "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use "
        "OpenBIOS).");
    EXPECT_EQ(bios(), file("good.bin"));

    // With no set-up to run the rebuild, accepting ends where the test began: the old path,
    // nothing staged or pending, and good.bin valid again.
    launcher_model_bios_confirm_accept(mp());
    EXPECT_EQ(bios(), file("good.bin"));
    EXPECT_EQ(m().bios_pending_switch, 0);
    EXPECT_EQ(m().bios_staged_path[0], '\0');
    EXPECT_EQ(m().bios_confirm_open, 0);
    EXPECT_EQ(m().bios_valid, 1);
}

TEST_F(BiosTest, SwitchFromSetupIsPendingAndBlocksPlay) {
    // With the set-up open, the request switches the path at once instead of staging it. The old
    // path is remembered in bios_previous_path, and play is blocked while the switch is pending.
    m().setup_open = 1;
    launcher_model_request_bios_path(mp(), "rebuild.bin");
    EXPECT_EQ(bios(), file("rebuild.bin"));
    EXPECT_EQ(m().bios_pending_switch, 1);
    EXPECT_EQ(std::string(m().bios_previous_path), file("good.bin"));
    EXPECT_EQ(m().bios_needs_rebuild, 1);
    EXPECT_STREQ(
        m().bios_message,
        "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use "
        "OpenBIOS).");
    EXPECT_EQ(launcher_model_bios_blocks_play(mp()), 1);

    // A second staged choice keeps the BIOS to go back to.
    launcher_model_request_bios_path(mp(), "rebuild2.bin");
    EXPECT_EQ(bios(), file("rebuild2.bin"));
    EXPECT_STREQ(m().bios_message, "Needs its own build.");
    // The way back leads to good.bin and not to rebuild.bin, which was itself still pending.
    EXPECT_EQ(std::string(m().bios_previous_path), file("good.bin"));

    // Without a build set-up the prompt's generate answer undoes the switch.
    launcher_model_bios_play_prompt(mp());
    launcher_model_bios_play_generate(mp());
    EXPECT_EQ(m().bios_play_prompt_open, 0);
    EXPECT_EQ(bios(), file("good.bin"));
    EXPECT_EQ(m().bios_pending_switch, 0);
    EXPECT_EQ(launcher_model_bios_blocks_play(mp()), 0);
}

// Replaces the "" verdict with an invalid one, after which the two gates differ: blocks_play still
// answers 0 for an empty path, while can_launch refuses.
TEST_F(BiosTest, EmptyPathNeverBlocksPlay) {
    s_verdicts[""] = {1, 0, 0, "No open BIOS in this build."};
    launcher_model_set_bios_path(mp(), "");
    EXPECT_EQ(m().bios_valid, 0);
    EXPECT_STREQ(m().bios_message, "No open BIOS in this build.");
    EXPECT_EQ(launcher_model_bios_blocks_play(mp()), 0);
    EXPECT_EQ(launcher_model_can_launch(mp()), 0);  // the verdict still gates PLAY
}

TEST_F(ModelTest, BiosVerdictsWithoutCallbackOrRequirement) {
    launcher_model_init(mp(), nullptr, nullptr, nullptr);
    launcher_model_refresh_bios_status(mp());
    EXPECT_EQ(m().bios_valid, 1);  // no BIOS required

    // Without a verify callback the model judges by itself: a path whose file is missing is
    // invalid, and an empty one is valid as the open BIOS. The flag is set by hand because no
    // descriptor was given to ask for a BIOS.
    m().bios_required = 1;
    launcher_model_set_bios_path(mp(), "missing.bin");
    EXPECT_EQ(m().bios_valid, 0);
    EXPECT_STREQ(m().bios_message, "BIOS file not found.");
    EXPECT_EQ(std::string(m().settings.bios_path), file("missing.bin"));  // made absolute

    launcher_model_set_bios_path(mp(), "");
    EXPECT_EQ(m().bios_valid, 1);
    EXPECT_STREQ(m().bios_message, "Using OpenBIOS.");
}

// Covers three loader outcomes: success, failure with a reason, and failure that leaves the reason
// untouched, for which the caller has to supply a text.
bool fake_loader(const char* path, std::string* reason) {
    if (std::string(file_name_part(path)) == "retail.bin") return true;
    if (std::string(file_name_part(path)) == "silent.bin") return false;
    *reason = "BIOS size mismatch: expected 16384 bytes, got 3";
    return false;
}

TEST_F(ModelTest, GbaCheckMessages) {
    VantryLauncherCBiosVerify out;
    EXPECT_EQ(halvex_seam::verify_retail_gba_bios("x", nullptr), 0);

    struct Case {
        bool loader;
        const char* path;
        int valid;
        const char* message;
    };
    // An empty path gets its own message even with a loader. Without a loader even retail.bin is
    // refused, with the same text as a failure that gives no reason.
    const Case cases[] = {
        {true, "", 0, "Retail Game Boy Advance BIOS required (16 KB)."},
        {true, "/b/retail.bin", 1, "Retail Game Boy Advance BIOS verified (16 KB)."},
        {true, "/b/short.bin", 0, "BIOS size mismatch: expected 16384 bytes, got 3"},
        {true, "/b/silent.bin", 0, "Invalid Game Boy Advance BIOS."},
        {false, "/b/retail.bin", 0, "Invalid Game Boy Advance BIOS."},
    };
    for (const Case& c : cases) {
        halvex_seam::set_gba_bios_loader(c.loader ? fake_loader : nullptr);
        // Filling the output with 0x5A first proves that highlight and needs_rebuild are really
        // set to 0; a zeroed struct would hide a missing write.
        std::memset(&out, 0x5A, sizeof out);
        EXPECT_EQ(halvex_seam::verify_retail_gba_bios(c.path, &out), 1) << c.path;
        EXPECT_EQ(out.valid, c.valid) << c.path;
        EXPECT_STREQ(out.message, c.message) << c.path;
        EXPECT_EQ(out.highlight, 0);
        EXPECT_EQ(out.needs_rebuild, 0);
    }

    // In the model: an empty path is refused with the check's message and
    // the title has no open BIOS to fall back to.
    halvex_seam::set_gba_bios_loader(fake_loader);
    LauncherDescriptor d = gba_descriptor(nullptr, 0);
    launcher_model_init(mp(), nullptr, &d, nullptr);
    EXPECT_EQ(m().bios_valid, 0);
    EXPECT_STREQ(m().bios_message, "Retail Game Boy Advance BIOS required (16 KB).");
}

}  // namespace
}  // namespace halvex::launcher::test
