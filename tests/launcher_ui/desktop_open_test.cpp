// Folders and web addresses handed to the desktop: one argument vector for
// "xdg-open", web addresses only, whichever page asks (the shader row, the
// mod links, the setup window's links).

#include "launcher_ui/widgets/desktop_open.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/model_api.h"
#include "launcher_ui/setup/setup_windows.h"
#include "support/panel_driver.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::PanelDriver;

namespace {

using Launches = std::vector<std::vector<std::string>>;

Launches s_launched;
void record_launch(const std::vector<std::string>& argv) {
    s_launched.push_back(argv);
}

class DesktopOpen : public ::testing::Test {
protected:
    void SetUp() override {
        s_launched.clear();
        set_desktop_open_runner(record_launch);
    }
    void TearDown() override { set_desktop_open_runner(nullptr); }
};

TEST_F(DesktopOpen, OnlyWebAddressesAreOpenedAndByArgumentVector) {
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.org/mod", true},
        {"HTTP://example.org", true},
        {"http://example.org/a b", false},  // a space: not one address
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"http:///path", false},
        {"ftp://example.org", false},
        {"-https://x", false},
        {"https://x\n--help", false},
        {"", false},
    };
    for (const Case& c : cases) {
        s_launched.clear();
        EXPECT_EQ(web_url_openable(c.url), c.opened) << c.url;
        EXPECT_EQ(open_web_url(c.url), c.opened) << c.url;
        const Launches expected = c.opened ? Launches{{"xdg-open", c.url}} : Launches{};
        EXPECT_EQ(s_launched, expected) << c.url;
    }
    EXPECT_FALSE(open_web_url(nullptr));
}

TEST_F(DesktopOpen, FolderGoesAsOneArgumentNeverAsAnOption) {
    EXPECT_FALSE(open_folder_in_desktop(""));
    EXPECT_TRUE(open_folder_in_desktop("-rf /; echo"));
    EXPECT_TRUE(open_folder_in_desktop("/a b/$(x)"));
    EXPECT_EQ(s_launched, (Launches{{"xdg-open", "./-rf /; echo"}, {"xdg-open", "/a b/$(x)"}}));
}

TEST_F(DesktopOpen, SetupWindowLinksGoThroughTheSameOpener) {
    auto m = std::make_unique<LauncherModel>();
    std::memset(m.get(), 0, sizeof *m);
    m->profile = &kSystemProfilePsx;
    m->player_count = 1;
    m->title = "Test Title";
    m->console_name = "PLAYSTATION";
    m->media_noun = kSystemProfilePsx.media_noun;
    m->setup_offered = 1;
    m->setup_open = 1;
    m->toolchain_offered = 1;
    m->setup_step = 0;
    m->job_progress = -1.0f;
    PanelDriver d{900.0f, 1300.0f};
    auto draw = [&] { draw_setup_wizard_modal(m.get(), d.ui.theme); };
    d.frames(2, draw);
    ASSERT_TRUE(d.click("Quorvik/moravel-toolchains", draw));
    EXPECT_EQ(s_launched, (Launches{{"xdg-open", "https://github.com/Quorvik/moravel-toolchains"}}));
}

}  // namespace
