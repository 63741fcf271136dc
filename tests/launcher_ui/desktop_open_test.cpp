// Folders and web addresses handed to the desktop: one argument vector for
// "xdg-open", web addresses only. The shader row, the mod links and the
// setup window's links are tested with their pages.

#include "launcher_ui/widgets/desktop_open.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace halvex::launcher_ui;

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

}  // namespace
