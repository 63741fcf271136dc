// The function body emitter: the routine's frame (resume switch, mod entry
// test, entry hook, labels, fall-through) and what it tells the code
// generator per instruction (idle-loop back edges, possible returns).

#include "translator/function_body_emitter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "translator/support/test_image.h"

namespace halvex {
namespace {

using test::TestImage;

const std::unordered_map<std::uint64_t, std::string> kNoNames;

Function function(std::uint32_t start, std::uint32_t end, CpuMode mode,
                  std::vector<std::uint32_t> extra = {}) {
    Function f;
    f.start = start;
    f.end = end;
    f.mode = mode;
    f.extra_entries = std::move(extra);
    return f;
}

std::string body(const Function& f, const TestImage& image,
                 const std::unordered_set<std::uint64_t>* mods = nullptr) {
    return emit_function_body_str(f, image.bytes.data(), image.bytes.size(), image.base, kNoNames, nullptr,
                                  mods);
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

constexpr std::uint32_t kBase = 0x08000000;

TEST(FunctionBody, FrameWithoutResumeEntries) {
    TestImage img;
    img.arm(kBase, {0xE3A00005 /* mov r0, #5 */, test::kArmBxLr});
    const std::string text = body(function(kBase, kBase + 8, CpuMode::Arm), img);
    const std::string head =
        "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000000u);\n"
        "    /* 08000000  ";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_FALSE(has(text, "g_runtime_resume_pc"));
    EXPECT_FALSE(has(text, "    {\n")) << "no braces without resume entries";
    EXPECT_FALSE(has(text, "gba_mod_function_entry"));
    // The fall-through closes the text even after an unconditional return.
    const std::string tail =
        "    /* fall-through to 0x08000008 */\n    g_cpu.R[15] = 0x08000008u;\n"
        "    runtime_dispatch(0x08000008u);\n    return;\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(FunctionBody, ResumeEntriesGetTheSwitchLabelsAndBraces) {
    TestImage img;
    // 0: mov r0, #0   4: add r0, r0, #1   8: cmp r0, #10   C: bne 4   10: bx lr
    img.arm(kBase, {0xE3A00000, 0xE2800001, 0xE350000A, test::arm_b(kBase + 0xC, kBase + 4, false, test::kNe),
                    test::kArmBxLr});
    const std::string text = body(function(kBase, kBase + 0x14, CpuMode::Arm, {kBase + 4, kBase + 8}), img);
    const std::string head =
        "    if (g_runtime_resume_pc) {\n"
        "        uint32_t _resume = g_runtime_resume_pc; g_runtime_resume_pc = 0u;\n"
        "        switch (_resume) {\n"
        "        case 0x08000004u: goto L_08000004;\n"
        "        case 0x08000008u: goto L_08000008;\n"
        "        default: break;\n"
        "        }\n    }\n"
        "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000000u);\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // A resume entry that no branch reaches still gets its label; a branch
    // target that is also a resume entry gets one label.
    EXPECT_EQ(count(text, "L_08000008:\n"), 1u);
    EXPECT_EQ(count(text, "L_08000004:\n"), 1u);
    EXPECT_EQ(count(text, "L_08000000:\n"), 0u);
    EXPECT_EQ(count(text, "    {\n"), 5u) << "every instruction in braces";
    EXPECT_EQ(count(text, " */\n    {\n"), 5u) << "each right after the instruction's comment";
}

TEST(FunctionBody, LabelsOnlyForBackwardTargets) {
    TestImage img;
    // 0: beq 8 (forward)   4: mov r0, #1   8: subs r1, r1, #1   C: bne 8   10: bx lr
    img.arm(kBase, {test::arm_b(kBase, kBase + 8, false, test::kEq), 0xE3A00001, 0xE2511001,
                    test::arm_b(kBase + 0xC, kBase + 8, false, test::kNe), test::kArmBxLr});
    const std::string text = body(function(kBase, kBase + 0x14, CpuMode::Arm), img);
    EXPECT_EQ(count(text, "L_08000008:\n"), 1u);
    EXPECT_EQ(count(text, ":\n"), 1u) << "the forward target gets no label:\n" << text;
    EXPECT_TRUE(has(text, "goto L_08000008;"));
}

TEST(FunctionBody, IdleLoopBackEdges) {
    struct Case {
        const char* what;
        std::uint32_t body_word;  // the instruction inside the loop
        bool back_edge;
    };
    const Case cases[] = {
        {"load", 0xE5921000 /* ldr r1, [r2] */, true},
        {"data processing", 0xE2811001 /* add r1, r1, #1 */, true},
        {"multiply", 0xE0010392 /* mul r1, r2, r3 */, true},
        {"store", 0xE5821000 /* str r1, [r2] */, false},
        {"call", test::arm_b(kBase + 4, kBase + 0x40, true), false},
        {"write of r15", 0xE1A0F001 /* mov pc, r1 */, false},
    };
    for (const Case& c : cases) {
        TestImage img;
        // 0: nop   4: <body>   8: cmp r1, #0   C: beq 4   10: bx lr
        img.arm(kBase, {test::kArmNop, c.body_word, 0xE3510000,
                        test::arm_b(kBase + 0xC, kBase + 4, false, test::kEq), test::kArmBxLr});
        const std::string text = body(function(kBase, kBase + 0x14, CpuMode::Arm), img);
        EXPECT_EQ(has(text, "runtime_idle_backedge(0x08000004u);"), c.back_edge) << c.what;
        EXPECT_TRUE(has(text, "goto L_08000004;")) << c.what;
    }
}

TEST(FunctionBody, PossibleReturnsThroughBx) {
    const std::string kReturnTest = "if (runtime_call_should_return(g_cpu.R[15])) return;";
    struct Case {
        const char* what;
        std::vector<std::uint16_t> code;  // Thumb, ending in the BX under test
        bool marked;
    };
    const std::vector<Case> cases = {
        {"pop then bx of a popped register", {0xBC30 /* pop {r4, r5} */, 0x4728 /* bx r5 */}, true},
        {"pop of other registers", {0xBC30 /* pop {r4, r5} */, 0x4730 /* bx r6 */}, false},
        {"copy of lr", {0x4673 /* mov r3, lr */, 0x4718 /* bx r3 */}, true},
        {"copy of lr after a call",
         {test::thumb_bl_hi(kBase, kBase + 0x100), test::thumb_bl_lo(kBase, kBase + 0x100), 0x4673, 0x4718},
         false},
        {"copy overwritten", {0x4673 /* mov r3, lr */, 0x2301 /* movs r3, #1 */, 0x4718}, false},
    };
    for (const Case& c : cases) {
        TestImage img;
        std::uint32_t pc = kBase;
        for (std::uint16_t h : c.code) {
            img.half(pc, h);
            pc += 2;
        }
        const std::string text = body(function(kBase, pc, CpuMode::Thumb), img);
        EXPECT_EQ(has(text, kReturnTest), c.marked) << c.what << "\n" << text;
    }
}

TEST(FunctionBody, ModEntryTestOnlyForListedFunctions) {
    TestImage img;
    img.thumb(kBase, {test::kThumbBxLr});
    const Function f = function(kBase, kBase + 2, CpuMode::Thumb);
    const std::unordered_set<std::uint64_t> listed{seed_key(kBase, CpuMode::Thumb)};
    const std::unordered_set<std::uint64_t> other{seed_key(kBase, CpuMode::Arm)};
    EXPECT_FALSE(has(body(f, img), "gba_mod_function_entry"));
    EXPECT_FALSE(has(body(f, img, &other), "gba_mod_function_entry"));
    const std::string text = body(f, img, &listed);
    EXPECT_EQ(text.rfind("    if (gba_mod_function_entry(0x08000000u, 1u, &g_cpu)) return;\n    if "
                         "(g_runtime_fn_entry_hook)",
                         0),
              0u)
        << text;
}

TEST(FunctionBody, ImageEndStopsTheLoopButTheFallThroughNamesTheEnd) {
    TestImage img(kBase, 8);
    img.arm(kBase, {test::kArmNop, test::kArmNop});
    const std::string text = body(function(kBase, kBase + 0x10, CpuMode::Arm), img);
    EXPECT_EQ(count(text, "    /* 0800"), 2u);
    EXPECT_TRUE(has(text, "    /* fall-through to 0x08000010 */\n    g_cpu.R[15] = 0x08000010u;\n"));
}

TEST(FunctionBody, SourceMappingAndTheStreamForm) {
    // A function that runs at 0x03000000 from bytes at 0x08000100.
    TestImage img;
    img.arm(kBase + 0x100, {0xE3A00007 /* mov r0, #7 */, test::kArmBxLr});
    Function f = function(0x03000000, 0x03000008, CpuMode::Arm);
    f.source = kBase + 0x100;
    const std::string text = body(f, img);
    EXPECT_TRUE(has(text, "    /* 03000000  03000000 A mov r0,#0x7 */\n")) << text;
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* out = open_memstream(&buf, &len);
    ASSERT_NE(out, nullptr);
    emit_function_body(out, f, img.bytes.data(), img.bytes.size(), img.base, kNoNames, nullptr, nullptr);
    std::fclose(out);
    EXPECT_EQ(std::string(buf, len), text);
    std::free(buf);
}

}  // namespace
}  // namespace halvex
