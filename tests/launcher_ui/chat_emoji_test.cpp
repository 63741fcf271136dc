// Emoji display text and the chat panel: the sprite characters in the
// Private Use Area and back, the input callback on a paste, sending, and
// the log with an ignored sender.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/emoji/emoji_render.h"
#include "launcher/moderation/moderation.h"
#include "launcher_ui/frame/emoji_atlas.h"
#include "launcher_ui/netplay/chat_panel.h"
#include "launcher_ui/netplay/emoji_text.h"
#include "support/fake_netplay.h"
#include "support/imgui_frame.h"
#include "support/scratch_folder.h"

using namespace halvex::launcher_ui;
using halvex::launcher_ui::test::FakeNetplay;
using halvex::launcher_ui::test::HeadlessImGui;
using halvex::launcher_ui::test::netplay_model;

namespace {

const std::string kGrin = "\xF0\x9F\x98\x80";           // U+1F600
const std::string kHeart = "\xE2\x9D\xA4\xEF\xB8\x8F";  // U+2764 U+FE0F
const std::string kPua0 = "\xEE\x80\x80";               // U+E000
const std::string kPua1 = "\xEE\x80\x81";               // U+E001
const std::string kPua5 = "\xEE\x80\x85";               // U+E005

// Sprites entered as the renderer would have made them, so the tests do not
// depend on an emoji font.
class EmojiText : public ::testing::Test {
protected:
    void SetUp() override {
        emoji_atlas_reset();
        g_emoji_px = 16;
    }
    void TearDown() override { emoji_atlas_reset(); }
    static void ready_sprite(const std::string& seq) {
        EmojiSprite s;
        s.sequence = seq;
        s.codepoint = emoji_sprite_codepoint(static_cast<int>(g_emoji_sprites.size()));
        s.width = s.height = 1;
        s.rgba.assign(4, 255);
        s.ready = true;
        g_emoji_lookup.emplace(seq, static_cast<int>(g_emoji_sprites.size()));
        g_emoji_sprites.push_back(s);
    }
    static std::string display(const std::string& text, std::size_t size = 256) {
        std::string out(size, '\x7f');
        char* end = emoji_display(text.c_str(), out.data(), size);
        EXPECT_EQ(*end, '\0');
        return std::string(out.c_str());
    }
    static std::string restore(const std::string& text, std::size_t size = 1024) {
        std::string out(size, '\x7f');
        emoji_restore(text.c_str(), out.data(), size);
        return std::string(out.c_str());
    }
};

TEST_F(EmojiText, DisplayAndRestoreRoundTrip) {
    ready_sprite(kGrin);
    ready_sprite(kHeart);
    const std::string plain = "hi " + kGrin + " and " + kHeart + kGrin;
    const std::string shown = display(plain);
    EXPECT_EQ(shown, "hi " + kPua0 + " and " + kPua1 + kPua0);
    EXPECT_EQ(restore(shown), plain);
    EXPECT_EQ(g_emoji_sprites.size(), 2u);  // no new sprite for a known sequence

    // A sprite character past the list is someone else's text: kept.
    EXPECT_EQ(restore("x" + kPua5), "x" + kPua5);
    EXPECT_EQ(restore(std::string()), "");
    char out[8] = "junk";
    emoji_restore(nullptr, out, sizeof out);
    EXPECT_STREQ(out, "");
}

TEST_F(EmojiText, BuffersEndOnWholeCharacters) {
    ready_sprite(kGrin);
    // 'ab' and a 3-byte sprite character do not fit in 4 bytes.
    EXPECT_EQ(display("ab" + kGrin, 4), "ab");
    EXPECT_EQ(display("ab" + kGrin, 6), "ab" + kPua0);
    // Restoring into a small buffer stops before a sequence that does not fit.
    EXPECT_EQ(restore("a" + kPua0, 4), "a");
    EXPECT_EQ(restore("a" + kPua0, 6), "a" + kGrin);
}

TEST_F(EmojiText, NewSequencesKeepTheirBytesUntilTheyCanBeDrawn) {
    g_emoji_px = 0;  // fonts not built yet
    EXPECT_EQ(display("a" + kGrin), "a" + kGrin);
    EXPECT_TRUE(g_emoji_sprites.empty());

    g_emoji_px = 16;
    const std::string first = display("hi " + kGrin);
    ASSERT_EQ(g_emoji_sprites.size(), 1u);  // entered once, drawn or not
    if (g_emoji_sprites[0].ready) {
        EXPECT_EQ(first, "hi " + kPua0);
        EXPECT_TRUE(g_emoji_atlas_dirty);
    } else {
        EXPECT_EQ(first, "hi " + kGrin);  // no emoji font here: the bytes stay
    }
    display("hi " + kGrin);
    EXPECT_EQ(g_emoji_sprites.size(), 1u);
    EXPECT_EQ(restore(first), "hi " + kGrin);
}

TEST_F(EmojiText, PastingTwoEmojiTurnsThemIntoTwoSpriteCharacters) {
    HeadlessImGui imgui;
    ready_sprite(kGrin);
    ready_sprite(kHeart);
    char buf[256] = {};
    const std::string pasted = kGrin + kHeart;
    std::memcpy(buf, pasted.data(), pasted.size());
    ImGuiInputTextCallbackData data;
    data.EventFlag = ImGuiInputTextFlags_CallbackEdit;
    data.Flags = ImGuiInputTextFlags_CallbackEdit;
    data.Buf = buf;
    data.BufTextLen = static_cast<int>(pasted.size());
    data.BufSize = sizeof buf;
    data.CursorPos = data.SelectionStart = data.SelectionEnd = data.BufTextLen;
    EXPECT_EQ(emoji_input_callback(&data), 0);
    EXPECT_EQ(std::string(buf), kPua0 + kPua1);
    EXPECT_EQ(data.CursorPos, 6);
    EXPECT_EQ(data.SelectionStart, 6);
    EXPECT_EQ(data.SelectionEnd, 6);

    // Text already in display form is left alone.
    data.BufDirty = false;
    EXPECT_EQ(emoji_input_callback(&data), 0);
    EXPECT_FALSE(data.BufDirty);
}

TEST(ChatSend, TrimsAndRestores) {
    FakeNetplay fake;
    auto m = netplay_model(fake);
    const ChatPanelIo real{fake.table.user, fake.table.chat_send, fake.table.chat_count, fake.table.chat_get};
    char input[256] = "  hi  ";
    EXPECT_TRUE(chat_send_input(m.get(), real, "Chat is not available in this room.", input));
    ASSERT_EQ(fake.chat_sent.size(), 1u);
    EXPECT_EQ(fake.chat_sent[0], "hi");
    EXPECT_STREQ(input, "");

    std::snprintf(input, sizeof input, "   ");
    EXPECT_FALSE(chat_send_input(m.get(), real, "Chat is not available in this room.", input));
    EXPECT_EQ(fake.chat_sent.size(), 1u);

    // Refused: the input stays (trailing spaces cut), the status says why.
    fake.chat_result = 1;
    std::snprintf(input, sizeof input, "  yo  ");
    EXPECT_TRUE(chat_send_input(m.get(), real, "Chat is not available in this room.", input));
    EXPECT_EQ(fake.chat_sent.back(), "yo");
    EXPECT_STREQ(input, "  yo");
    EXPECT_STREQ(m->netplay_status, "Chat is not available in this room.");
}

VantryLauncherCNetplayChatLine chat_line(unsigned seq, const char* name, const char* account,
                                         const char* text) {
    VantryLauncherCNetplayChatLine l{};
    l.sequence = seq;
    std::snprintf(l.name, sizeof l.name, "%s", name);
    std::snprintf(l.account_id, sizeof l.account_id, "%s", account);
    std::snprintf(l.text, sizeof l.text, "%s", text);
    return l;
}

TEST(ChatPanel, AnIgnoredSenderIsHiddenButTheLogStillScrolls) {
    halvex::test::ScratchDir dir;
    halvex::launcher::moderation::reset();
    vantry_moderation_load(dir.path().string().c_str());
    vantry_moderation_set("acct-troll", "Troll", 1);
    HeadlessImGui imgui;
    FakeNetplay fake;
    auto m = netplay_model(fake);
    for (unsigned i = 1; i <= 30; ++i)
        fake.chat.push_back(chat_line(i, i == 3 ? "%n%s%n" : "Ann", "acct-ann", "line with %s and %n in it"));
    const ChatPanelIo io{fake.table.user, fake.table.chat_send, fake.table.chat_count, fake.table.chat_get};
    char input[256] = "";
    unsigned seen = 0;
    bool refocus = false;
    auto frame = [&] {
        imgui.begin();
        ImGui::BeginChild("side", ImVec2(380.0f, 320.0f));
        draw_chat_panel(m.get(), imgui.theme, io, "lobby_chat", "CHAT", "empty", "hint", "refused", input,
                        sizeof input, &seen, &refocus);
        ImGui::EndChild();
        imgui.end();
    };
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(seen, 30u);
    ImGuiWindow* log = HeadlessImGui::window_named("##chat_log");
    ASSERT_NE(log, nullptr);
    ASSERT_GT(log->ScrollMax.y, 0.0f);
    EXPECT_FLOAT_EQ(log->Scroll.y, log->ScrollMax.y);
    const float content = log->ContentSize.y;

    // Scrolled up by the user, then a hidden line arrives.
    ImGui::SetScrollY(log, 0.0f);
    frame();
    fake.chat.push_back(chat_line(31, "Troll", "acct-troll", "spam"));
    for (int i = 0; i < 3; ++i) frame();
    log = HeadlessImGui::window_named("##chat_log");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(seen, 31u);
    EXPECT_FLOAT_EQ(log->ContentSize.y, content);  // nothing drawn for it
    EXPECT_FLOAT_EQ(log->Scroll.y, log->ScrollMax.y);
    halvex::launcher::moderation::reset();
}

}  // namespace
