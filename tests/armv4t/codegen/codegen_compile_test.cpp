// Every Thumb halfword and a large sample of random ARM words, emitted as
// translator-shaped functions, compile without a single diagnostic with
// gcc -std=c99 -Wall -Werror and with tcc -Wall -Werror.

#include <gtest/gtest.h>

#include "armv4t/arm_decoder.h"
#include "armv4t/codegen/support/guest_function.h"
#include "armv4t/thumb_decoder.h"
#include "support/random.h"

namespace armv4t::codegen_test {
namespace {

// 200,000 random ARM words in shards of 50,000, each its own test.
#if defined(__SANITIZE_ADDRESS__)
constexpr u32 kArmWordsPerShard = 5'000;
#else
constexpr u32 kArmWordsPerShard = 50'000;
#endif
constexpr u32 kArmShards = 4;
constexpr std::size_t kInstrsPerFunction = 64;
// Small files: gcc's misleading-indentation check grows with the square of
// a file's length.
constexpr std::size_t kFunctionsPerFile = 4;

using ArgsFor = std::vector<std::string> (*)(const std::string& tool, const std::string& src, const std::string& out);

std::vector<Instr> every_thumb_halfword() {
    std::vector<Instr> instrs;
    instrs.reserve(0x10000);
    // Consecutive addresses, so bit 1 of the address takes both values for
    // every PC-relative form.
    for (u32 h = 0; h < 0x10000; ++h) instrs.push_back(ThumbDecoder::decode(static_cast<u16>(h), 0x08000000u + 2 * h));
    return instrs;
}

std::vector<Instr> random_arm_words(u32 shard) {
    testing::Rng rng(0xA11C0DE + shard);
    std::vector<Instr> instrs;
    instrs.reserve(kArmWordsPerShard);
    const u32 base = 0x08000000u + shard * kArmWordsPerShard * 4;
    for (u32 i = 0; i < kArmWordsPerShard; ++i) instrs.push_back(ArmDecoder::decode(rng.next(), base + 4 * i));
    return instrs;
}

// Emits the instructions as functions of kInstrsPerFunction consecutive
// instructions, writes kFunctionsPerFile functions to a file and compiles
// all files side by side. Any output at all counts as a failure.
void expect_compiles(const std::vector<Instr>& instrs, const char* compiler, ArgsFor args) {
    const std::string tool = find_program(compiler);
    if (tool.empty()) GTEST_SKIP() << compiler << " is not on PATH";
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());

    std::vector<std::string> bodies;
    std::vector<std::set<std::string>> callees;
    for (std::size_t first = 0; first < instrs.size(); first += kInstrsPerFunction) {
        const auto begin = instrs.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = instrs.begin() + static_cast<std::ptrdiff_t>(std::min(first + kInstrsPerFunction, instrs.size()));
        GuestFunction fn = emit_guest_function({begin, end});
        EXPECT_FALSE(fn.has_unimplemented) << "function of instructions " << first << "..";
        bodies.push_back(std::move(fn.body));
        callees.push_back(std::move(fn.callees));
    }

    const std::size_t files = (bodies.size() + kFunctionsPerFile - 1) / kFunctionsPerFile;
    std::vector<ToolRun> runs(files);
    for_each_parallel(files, [&](std::size_t f) {
        const std::size_t first = f * kFunctionsPerFile;
        const std::size_t count = std::min(kFunctionsPerFile, bodies.size() - first);
        std::string prototypes;
        std::set<std::string> names;
        for (std::size_t i = first; i < first + count; ++i) names.insert(callees[i].begin(), callees[i].end());
        for (const std::string& n : names) prototypes += "void " + n + "(void);\n";
        const std::string stem = dir.file("f" + std::to_string(f));
        if (!write_file(stem + ".c", module_text(bodies, first, count, ModuleKind::CompileOnly, prototypes + "\n"))) {
            runs[f].output = "cannot write " + stem + ".c";
            return;
        }
        runs[f] = run_tool(args(tool, stem + ".c", stem + ".out"), stem + ".log");
    });
    for (std::size_t f = 0; f < files; ++f) {
        if (runs[f].exit_code == 0 && runs[f].output.empty()) continue;
        FAIL() << compiler << " on file " << f << " (exit " << runs[f].exit_code << "):\n"
               << runs[f].output.substr(0, 6000);
    }
}

TEST(CodegenCompile, EveryThumbHalfwordWithGcc) { expect_compiles(every_thumb_halfword(), "gcc", gcc_check_args); }
TEST(CodegenCompile, EveryThumbHalfwordWithTcc) { expect_compiles(every_thumb_halfword(), "tcc", tcc_check_args); }
class CodegenCompileArm : public ::testing::TestWithParam<u32> {};

TEST_P(CodegenCompileArm, RandomWordsWithGcc) { expect_compiles(random_arm_words(GetParam()), "gcc", gcc_check_args); }
TEST_P(CodegenCompileArm, RandomWordsWithTcc) { expect_compiles(random_arm_words(GetParam()), "tcc", tcc_check_args); }

INSTANTIATE_TEST_SUITE_P(Shards, CodegenCompileArm, ::testing::Range(0u, kArmShards));

}  // namespace
}  // namespace armv4t::codegen_test
