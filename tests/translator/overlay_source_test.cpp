// The overlay source: the function found from the one seed, its frame line
// by line, and text that depends only on (address, mode, bytes).

#include "translator/overlay_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "translator/support/test_image.h"

namespace halvex {
namespace {

using test::TestImage;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// An ARM function at 0x080000C0 of 24 instructions ending in bx lr.
TestImage arm_function_at_c0() {
    TestImage img;
    for (std::uint32_t pc = 0x080000C0; pc < 0x0800011C; pc += 4) img.word(pc, 0xE2800001);  // add r0, r0, #1
    img.word(0x0800011C, test::kArmBxLr);
    return img;
}

TEST(OverlaySource, TheFixedFrame) {
    const TestImage img = arm_function_at_c0();
    std::uint32_t end = 0;
    const std::string text =
        emit_overlay_c(0x080000C0, false, img.bytes.data(), img.bytes.size(), img.base, &end);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(end, 0x08000120u);
    const std::vector<std::string> l = lines_of(text);
    ASSERT_GT(l.size(), 21u);
    const std::vector<std::string> head = {
        "// AUTO-GENERATED Stage-2 self-heal overlay. Do not edit.",
        "// function 0x080000C0 mode=arm end=0x08000120",
        "#include \"overlay_runtime_arm.h\"",
        "",
        "#ifdef _WIN32",
        "#define OVL_DLLEXPORT __declspec(dllexport)",
        "#else",
        "#define OVL_DLLEXPORT __attribute__((visibility(\"default\")))",
        "#endif",
        "#ifdef __cplusplus",
        "#define OVL_EXPORT extern \"C\" OVL_DLLEXPORT",
        "#else",
        "#define OVL_EXPORT OVL_DLLEXPORT",
        "#endif",
        "",
        "const GbaOverlayCallbacks* g_ovl = 0;",
        "OVL_EXPORT uint32_t overlay_abi(void) { return 5u; }",
        "OVL_EXPORT void overlay_init(const GbaOverlayCallbacks* cb) { g_ovl = cb; }",
        "",
        "OVL_EXPORT void func_080000C0(void) {",
        // Every overlay routine begins with the mod entry test.
        "    if (gba_mod_function_entry(0x080000C0u, 0u, &g_cpu)) return;",
    };
    for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(l[i], head[i]) << "line " << i + 1;
    EXPECT_EQ(l.back(), "}");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(l[l.size() - 2], "    return;") << "the body's fall-through ends just before the brace";
}

TEST(OverlaySource, NoFunctionGivesEmptyText) {
    TestImage img(0x08000000, 0x200);
    img.thumb(0x080001FE, {0x2005});
    struct Case {
        const char* what;
        std::uint32_t pc;
        bool thumb;
    };
    const Case cases[] = {
        {"outside the image", 0x08000400, false},
    };
    for (const Case& c : cases) {
        std::uint32_t end = 0xDEADBEEF;
        EXPECT_EQ(emit_overlay_c(c.pc, c.thumb, img.bytes.data(), img.bytes.size(), img.base, &end), "")
            << c.what;
        EXPECT_EQ(end, 0xDEADBEEFu) << c.what << ": the end is written only on success";
    }
    EXPECT_NE(emit_overlay_c(0x080001FE, true, img.bytes.data(), img.bytes.size(), img.base, nullptr), "");
    // An ARM word cut by the image's end: a function without a single
    // instruction (end == start), which the compile request turns down.
    std::uint32_t end = 0;
    EXPECT_NE(emit_overlay_c(0x080001FE, false, img.bytes.data(), img.bytes.size(), img.base, &end), "");
    EXPECT_EQ(end, 0x080001FEu);
}

TEST(OverlaySource, ThumbFunctionAndStableText) {
    TestImage img;
    img.thumb(0x08000200, {0x2005 /* movs r0, #5 */, test::kThumbBxLr});
    std::uint32_t end = 0;
    const std::string a =
        emit_overlay_c(0x08000200, true, img.bytes.data(), img.bytes.size(), img.base, &end);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(end, 0x08000204u);
    EXPECT_EQ(lines_of(a)[1], "// function 0x08000200 mode=thumb end=0x08000204");
    EXPECT_EQ(lines_of(a)[19], "OVL_EXPORT void func_08000200(void) {");
    const TestImage copy = img;
    EXPECT_EQ(emit_overlay_c(0x08000200, true, copy.bytes.data(), copy.bytes.size(), copy.base, nullptr), a);
}

// The search runs once per (image bytes, base, address, mode): a repeat,
// from another buffer with the same bytes too, reuses the text; a changed
// byte anywhere in the image, another base or the other mode searches anew
// and gives what a first search gives.
// A search abandoned on request (the game ends) gives no text and keeps
// none: a later search without the request finds the function.
TEST(OverlaySource, AbandonedSearchGivesNoTextAndKeepsNone) {
    TestImage img;
    img.thumb(0x08000500, {0x2003 /* movs r0, #3 */, test::kThumbBxLr});
    const std::atomic<bool> stop{true};
    std::uint32_t end = 0;
    EXPECT_EQ(emit_overlay_c(0x08000500, true, img.bytes.data(), img.bytes.size(), img.base, &end, &stop),
              "");
    EXPECT_EQ(end, 0u);
    const std::uint64_t searches = overlay_source_searches();
    EXPECT_FALSE(
        emit_overlay_c(0x08000500, true, img.bytes.data(), img.bytes.size(), img.base, &end).empty());
    EXPECT_EQ(overlay_source_searches(), searches + 1) << "searched anew";
    EXPECT_EQ(end, 0x08000504u);
}

TEST(OverlaySource, TextKeptPerImageAndSeed) {
    TestImage img;
    img.thumb(0x08000300, {0x2007 /* movs r0, #7 */, 0x2101 /* movs r1, #1 */, test::kThumbBxLr});
    const std::uint64_t first = overlay_source_searches();
    std::uint32_t end = 0;
    const std::string a =
        emit_overlay_c(0x08000300, true, img.bytes.data(), img.bytes.size(), img.base, &end);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(overlay_source_searches(), first + 1);

    const TestImage same = img;
    std::uint32_t end_again = 0;
    EXPECT_EQ(emit_overlay_c(0x08000300, true, same.bytes.data(), same.bytes.size(), same.base, &end_again),
              a);
    EXPECT_EQ(end_again, end);
    EXPECT_EQ(overlay_source_searches(), first + 1);

    // A byte far from the function: the image differs, so it is searched again.
    TestImage changed = img;
    changed.bytes.back() ^= 0x5A;
    std::uint32_t end_changed = 0;
    EXPECT_EQ(emit_overlay_c(0x08000300, true, changed.bytes.data(), changed.bytes.size(), changed.base,
                             &end_changed),
              a);
    EXPECT_EQ(end_changed, end);
    EXPECT_EQ(overlay_source_searches(), first + 2);

    // The same bytes as ARM code: another key, and no ARM function there
    // leaves the caller's end untouched.
    std::uint32_t untouched = 0xDEADBEEF;
    const std::string arm =
        emit_overlay_c(0x08000300, false, img.bytes.data(), img.bytes.size(), img.base, &untouched);
    EXPECT_EQ(overlay_source_searches(), first + 3);
    if (arm.empty()) {
        EXPECT_EQ(untouched, 0xDEADBEEFu);
    }
    EXPECT_EQ(emit_overlay_c(0x08000300, false, img.bytes.data(), img.bytes.size(), img.base, &untouched),
              arm);
    EXPECT_EQ(overlay_source_searches(), first + 3);

    // Another base address: the same bytes mean other addresses.
    EXPECT_TRUE(
        emit_overlay_c(0x08000300, true, img.bytes.data(), img.bytes.size(), img.base + 0x100, nullptr)
            .find("func_08000300") != std::string::npos);
    EXPECT_EQ(overlay_source_searches(), first + 4);
}

}  // namespace
}  // namespace halvex
