// The routine and table emitters: the frame around the code generator's
// text, the transfers at a routine's end, the alias routines, the tables,
// and C that compiles whatever the guest's symbol names hold.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process.h"
#include "translator/c_text.h"
#include "translator/routine_emitter.h"
#include "translator/support/fake_code_source.h"
#include "translator/table_emitter.h"
#include "translator/translation_units.h"

namespace {

using halvex::RoutineFamily;
using halvex::RoutinePlan;
using halvex::testing::small_program;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const halvex::PlannedRoutine& routine_at(const RoutinePlan& plan, std::uint32_t entry) {
    for (const halvex::PlannedRoutine& r : plan.routines) {
        if (r.entry == entry) return r;
    }
    throw std::runtime_error("no routine");
}

TEST(RoutineEmitter, WritesTheFrameAndLabelsOnlyWhereEntered) {
    const RoutinePlan plan = plan_routines(small_program(), RoutineFamily::Bios);
    std::string out;
    halvex::EmitCounts counts;
    halvex::emit_routine(out, routine_at(plan, 0x08000000), plan.names, &counts);
    EXPECT_EQ(counts.instructions, 4u);
    EXPECT_EQ(counts.unimplemented, 0u);
    const char* kHead =
        "\n/* main, ARM */\nvoid main(void) {\n"
        "    if (g_runtime_resume_pc != 0u) {\n"
        "        const uint32_t resume_pc = g_runtime_resume_pc;\n"
        "        g_runtime_resume_pc = 0u;\n"
        "        switch (resume_pc) {\n"
        "            case 0x08000008u: goto L_08000008;\n"
        "            default: break;\n        }\n    }\n"
        "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000000u);\n";
    EXPECT_EQ(out.substr(0, std::string(kHead).size()), kHead);
    // The resume point has its label; no goto enters the others.
    EXPECT_TRUE(contains(out, "L_08000008:;\n")) << out;
    for (const char* label : {"L_08000000:;\n", "L_08000004:;\n", "L_0800000C:;\n"})
        EXPECT_FALSE(contains(out, label)) << label;
    // bx lr leaves: no transfer to the end address follows it.
    EXPECT_FALSE(contains(out, "    g_cpu.R[15] = 0x08000010u;\n    HALVEX_TAIL")) << out;
    EXPECT_EQ(out.substr(out.size() - 2), "}\n");

    std::string alias;
    halvex::emit_alias(alias, plan.aliases[0]);
    EXPECT_EQ(alias,
              "\nvoid main__alias_08000008(void) {\n"
              "    g_runtime_resume_pc = 0x08000008u;\n"
              "    main();\n}\n");
}

TEST(RoutineEmitter, ARoutineThatRunsOnEntersTheNextByNameElseThroughDispatch) {
    const RoutinePlan plan = plan_routines(small_program(), RoutineFamily::Game);
    const halvex::PlannedRoutine& first = routine_at(plan, 0x08000000);
    ASSERT_TRUE(first.falls_through);
    std::string out;
    halvex::emit_routine(out, first, plan.names, nullptr);
    const std::string next = plan.names.at(halvex::routine_key(0x08000008, false));
    EXPECT_TRUE(contains(out, "    g_cpu.R[15] = 0x08000008u;\n    HALVEX_TAIL_CALL(" + next + ");\n}\n"))
        << out;
    EXPECT_FALSE(contains(out, "g_runtime_resume_pc"));

    out.clear();
    halvex::emit_routine(out, first, {}, nullptr);
    EXPECT_TRUE(contains(out, "    g_cpu.R[15] = 0x08000008u;\n    HALVEX_TAIL_DISPATCH(0x08000008u);\n}\n"))
        << out;
}

TEST(TableEmitter, WritesSortedRowsAndAnUnusedRecordForAnEmptyTable) {
    std::string out;
    halvex::emit_dispatch_table(out, {{0x100, false, "a"}, {0x100, true, "b"}}, "kT");
    EXPECT_EQ(out,
              "\nconst StaticDispatchEntry kT[2] = {\n"
              "    {0x00000100u, 0u, a},\n"
              "    {0x00000100u, 1u, b},\n"
              "};\nconst uint32_t kTLen = 2u;\n");
    out.clear();
    halvex::emit_dispatch_table(out, {}, "kE");
    EXPECT_TRUE(contains(out, "kE[1] = {{0u, 0u, 0}};\nconst uint32_t kELen = 0u;\n")) << out;
    out.clear();
    halvex::emit_symbol_table(out, {}, "kS", "kSCount");
    EXPECT_EQ(out, "\nconst GbaSymbolEntry kS[1] = {\n    {0u, \"\"},\n};\nconst int kSCount = 0;\n");
}

TEST(CText, EscapesWhatTheGuestNamesHold) {
    EXPECT_EQ(halvex::c_string_literal("plain_name"), "\"plain_name\"");
    EXPECT_EQ(halvex::c_string_literal("a\"b\\c\nd\x7F"), "\"a\\\"b\\\\c\\012d\\177\"");
    EXPECT_EQ(halvex::c_string_literal("what?\?/"), "\"what?\\?/\"");
    EXPECT_EQ(halvex::c_comment_text("a*/b/*c\td"), "a* /b/ *c?d");
    EXPECT_EQ(halvex::c_hex(0x0800ABCD), "0x0800ABCDu");
    EXPECT_EQ(halvex::c_label(0x0800ABCD), "L_0800ABCD");
}

// A new scratch folder under the system's temporary folder.
std::filesystem::path scratch_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvex-translator-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// Checks that each file of `dir` compiles as C against the runtime's headers.
void expect_compiles(const std::string& cc, const std::filesystem::path& dir,
                     const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        const std::string path = (dir / file).string();
        const std::string log = path + ".log";
        const halvex::platform::ProcessResult r = halvex::platform::run_process(
            {cc, "-std=c99", "-fsyntax-only", "-I", std::string(HALVEX_SOURCE_DIR) + "/src", path},
            {log, {}});
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_TRUE(r.succeeded()) << file << ": " << r.error << "\n" << text.str();
    }
}

// Checks that the plan's routines, written as one routine file, compile as
// C (nothing is checked without a C compiler on PATH).
void expect_plan_compiles(const RoutinePlan& plan) {
    const std::string cc = halvex::platform::find_executable("cc");
    if (cc.empty()) return;
    halvex::TranslationOptions options;
    options.shards = 1;
    const halvex::TranslationUnits units = halvex::write_translation_units(plan, {}, options);
    const std::filesystem::path dir = scratch_dir();
    ASSERT_FALSE(dir.empty());
    std::string error;
    ASSERT_TRUE(halvex::write_translation_files(dir.string(), units, &error)) << error;
    expect_compiles(cc, dir, {"routines_0.c"});
    std::filesystem::remove_all(dir);
}

// A counting loop with a load, in ARM code: mov r0, #0; loop: add r0, r0,
// #1; ldr r2, [r1]; cmp r0, #16; bne loop; bx lr.
halvex::testing::FakeCodeSource counting_loop(std::uint32_t base) {
    halvex::testing::FakeCodeSource s(base);
    s.add_arm(base, {0xE3A00000, 0xE2800001, 0xE5912000, 0xE3500010, 0x1AFFFFFB, 0xE12FFF1E});
    s.add_function("loop", base, 0x18, false);
    return s;
}

// A stretch of instructions that stay in the routine is charged as one run:
// its yield test and budget at the start, a step after each instruction, R15
// stored before a guest access, flags in the run's copy, and the loop closed
// inside the run back to its body; the branch out of the routine keeps the
// whole frame. The BIOS's code forms no runs. The text compiles.
TEST(RoutineEmitter, ChargesRunsOfInlineInstructionsTogether) {
    const RoutinePlan plan = plan_routines(counting_loop(0x08000000), RoutineFamily::Game);
    std::string out;
    halvex::EmitCounts counts;
    halvex::emit_routine(out, routine_at(plan, 0x08000000), plan.names, &counts);
    EXPECT_EQ(counts.instructions, 6u);
    for (const char* part : {
             // The lone mov before the loop head keeps the frame.
             "    g_cpu.R[15] = 0x08000000u;\n    if (runtime_should_yield()) return;\n",
             "L_08000004:;\n    HALVEX_RUN_BEGIN(0x08000004u);\nL_08000004_run:;\n",
             "    HALVEX_RUN_STEP(_cyc_08000004, 0x08000008u);\n    g_cpu.R[15] = 0x08000008u;\n",
             "HALVEX_RUN_READ32(",
             "HALVEX_F_SUB(",
             "    if (HALVEX_F_COND(0x1u)) {\n        _cyc_08000010 = 3u;\n"
             "        HALVEX_RUN_LOOP(_cyc_08000010, 0x08000010u, 0x08000004u, L_08000004, L_08000004_run);\n"
             "    }\n    HALVEX_RUN_END(_cyc_08000010, 0x08000014u);\n"
             "    g_cpu.R[15] = 0x08000014u;\n    if (runtime_should_yield()) return;\n",
         }) {
        EXPECT_TRUE(contains(out, part)) << part << "\n--- in ---\n" << out;
    }

    const RoutinePlan bios = plan_routines(counting_loop(0x00000100), RoutineFamily::Bios);
    out.clear();
    halvex::emit_routine(out, routine_at(bios, 0x00000100), bios.names, nullptr);
    EXPECT_FALSE(contains(out, "HALVEX_RUN")) << out;

    expect_plan_compiles(plan);
}

// A polling loop (armv4t/idle_loop.h) keeps its branch out of the run: the
// branch ends the loop with its tick and the idle-loop probe, then goes back
// to the head's own yield test; the counting loop above has no probe.
TEST(RoutineEmitter, PollingLoopsEndWithTheIdleLoopProbe) {
    // mov r1, #0x04000000; loop: ldrh r0, [r1, #6]; cmp r0, #160; bne loop; bx lr.
    halvex::testing::FakeCodeSource s(0x08000000);
    s.add_arm(0x08000000, {0xE3A01301, 0xE1D100B6, 0xE35000A0, 0x1AFFFFFC, 0xE12FFF1E});
    s.add_function("wait", 0x08000000, 0x14, false);
    const RoutinePlan plan = plan_routines(s, RoutineFamily::Game);
    std::string out;
    halvex::emit_routine(out, routine_at(plan, 0x08000000), plan.names, nullptr);
    for (const char* part : {
             "L_08000004:;\n    HALVEX_RUN_BEGIN(0x08000004u);\n",
             "    HALVEX_RUN_END(_cyc_08000008, 0x0800000Cu);\n",
             "        runtime_tick(_cyc_0800000C);\n        runtime_idle_backedge(0x08000004u);\n"
             "        goto L_08000004;\n",
         }) {
        EXPECT_TRUE(contains(out, part)) << part << "\n--- in ---\n" << out;
    }
    EXPECT_FALSE(contains(out, "HALVEX_RUN_LOOP")) << out;

    out.clear();
    const RoutinePlan counting = plan_routines(counting_loop(0x08000000), RoutineFamily::Game);
    halvex::emit_routine(out, routine_at(counting, 0x08000000), counting.names, nullptr);
    EXPECT_FALSE(contains(out, "runtime_idle_backedge")) << out;
}

// A BX is a possible return, which goes back through the host call when its
// target is the pending return address, where it returns like BX LR: through
// LR, or through a register just popped (pop {r1}; bx r1, the return of
// interworking ARMv4T code). A BX through another register is a jump.
TEST(RoutineEmitter, PopThenBxReturnsLikeBxLr) {
    const std::string kReturnTest = "if (runtime_call_should_return(g_cpu.R[15])) return;";
    struct Case {
        const char* what;
        std::vector<std::uint16_t> code;  // Thumb, ending in the BX under test
        bool marked;
    };
    const std::vector<Case> cases = {
        {"bx lr", {0x2001 /* movs r0, #1 */, 0x4770 /* bx lr */}, true},
        {"pop then bx of the popped register", {0xBC10 /* pop {r4} */, 0xBC02 /* pop {r1} */, 0x4708}, true},
        {"pop of other registers", {0xBC30 /* pop {r4, r5} */, 0x4730 /* bx r6 */}, false},
        {"pop, then another instruction", {0xBC02 /* pop {r1} */, 0x2001 /* movs r0, #1 */, 0x4708}, false},
        {"jump through a register", {0x4B00 /* ldr r3, [pc] */, 0x4718 /* bx r3 */}, false},
    };
    for (const Case& c : cases) {
        halvex::testing::FakeCodeSource s(0x08000000);
        s.add_thumb(0x08000000, c.code);
        s.add_function("f", 0x08000000, static_cast<std::uint32_t>(2 * c.code.size()), true);
        const RoutinePlan plan = plan_routines(s, RoutineFamily::Game);
        std::string out;
        halvex::emit_routine(out, routine_at(plan, 0x08000000), plan.names, nullptr);
        EXPECT_EQ(contains(out, kReturnTest), c.marked) << c.what << "\n" << out;
    }
}

// A routine of work-RAM code compares the bytes it was translated from with
// work RAM before anything else: sixteen bytes at a time, the rest in
// words; on a difference it hands over to the next version's routine, or
// with none to the runtime, which bridges the code there. Cartridge code
// has no guard. The text compiles.
TEST(RoutineEmitter, WorkRamRoutinesGuardTheirBytes) {
    // 0x03000000: the counting loop (24 bytes), as a program copies it.
    RoutinePlan plan = plan_routines(counting_loop(0x03000000), RoutineFamily::Game);
    std::string out;
    const halvex::PlannedRoutine& head = routine_at(plan, 0x03000000);
    halvex::emit_routine(out, head, plan.names, nullptr);
    for (const char* part : {
             "        const uint8_t* const _code = runtime_work_ram_inline(0x03000000u, 1u);\n",
             "runtime_code_x16(_code + 0u, 0xE2800001E3A00000ull, 0xE3500010E5912000ull)",
             "(runtime_code_u64(_code + 16u) ^ 0xE12FFF1E1AFFFFFBull)",
             "            runtime_code_changed(0x03000000u, 0u);\n            return;\n",
         }) {
        EXPECT_TRUE(contains(out, part)) << part << "\n--- in ---\n" << out;
    }
    EXPECT_LT(out.find("runtime_code_changed"), out.find("g_runtime_fn_entry_hook"))
        << "the guard comes first";
    halvex::PlannedRoutine versioned = head;
    versioned.guard_fallback = "v1_loop";
    out.clear();
    halvex::emit_routine(out, versioned, plan.names, nullptr);
    EXPECT_TRUE(contains(out, "            HALVEX_TAIL_CALL(v1_loop);\n")) << out;
    EXPECT_FALSE(contains(out, "runtime_code_changed")) << out;

    const RoutinePlan rom = plan_routines(counting_loop(0x08000000), RoutineFamily::Game);
    out.clear();
    halvex::emit_routine(out, routine_at(rom, 0x08000000), rom.names, nullptr);
    EXPECT_FALSE(contains(out, "_code")) << out;

    expect_plan_compiles(plan);
}

// The routines spread over the shards by size, so no shard holds much more
// than another; with a size per shard the writer makes more shards.
TEST(TranslationUnits, ShardsHoldAboutTheSameAmountOfC) {
    halvex::testing::FakeCodeSource s(0x08000000);
    std::vector<std::uint32_t> words;
    // One long function and eight short ones.
    for (int i = 0; i < 64; ++i) words.push_back(0xE2800001);  // add r0, r0, #1
    words.push_back(0xE12FFF1E);
    for (int f = 0; f < 8; ++f) {
        words.push_back(0xE2800001);
        words.push_back(0xE12FFF1E);
    }
    s.add_arm(0x08000000, words);
    s.add_function("long", 0x08000000, 65 * 4, false);
    for (std::uint32_t f = 0; f < 8; ++f)
        s.add_function("short" + std::to_string(f), 0x08000104 + 8 * f, 8, false);
    const RoutinePlan plan = plan_routines(s, RoutineFamily::Bios);
    halvex::TranslationOptions options;
    options.shards = 3;
    halvex::TranslationUnits units = halvex::write_translation_units(plan, {}, options);
    ASSERT_EQ(units.routines.size(), 3u);
    std::size_t largest = 0, smallest = SIZE_MAX, total = 0;
    for (const std::string& shard : units.routines) {
        largest = std::max(largest, shard.size());
        smallest = std::min(smallest, shard.size());
        total += shard.size();
    }
    // The long routine alone fills one shard; the short ones share the rest.
    EXPECT_GT(largest, total / 2);
    std::vector<std::size_t> rest;
    for (const std::string& shard : units.routines)
        if (shard.size() != largest) rest.push_back(shard.size());
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_LT(std::max(rest[0], rest[1]) - std::min(rest[0], rest[1]), largest / 8);

    options.shard_bytes = total / 6;
    units = halvex::write_translation_units(plan, {}, options);
    EXPECT_GE(units.routines.size(), 6u);
    EXPECT_LE(units.routines.size(), 8u);
}

// Compiles the translation units of a program whose symbol names (and
// cartridge title) hold quotes, comment marks and control characters,
// against the runtime's headers, as the shared writer puts them in a folder.
TEST(TranslationUnits, CompileWhateverTheSymbolNamesHold) {
    const std::string cc = halvex::platform::find_executable("cc");
    if (cc.empty()) GTEST_SKIP() << "no C compiler (cc) on PATH";
    halvex::testing::FakeCodeSource s(0x08000000);
    s.add_arm(0x08000000, {0xE3A00001, 0xEB000001, 0xE2800001, 0xE12FFF1E, 0xE3A01002, 0xE12FFF1E});
    s.add_function("we\"ird*/\n/*name?\?/\\", 0x08000000, 0x10, false);
    s.add_function("callee", 0x08000010, 0x8, false);
    RoutinePlan cart = plan_routines(s, RoutineFamily::Game);
    RoutinePlan bios = plan_routines(s, RoutineFamily::Bios);
    // Both plans hold the same routines: the prefix keeps them apart.
    halvex::prefix_routine_names(bios, "b_");
    halvex::TitleIdentity identity;
    identity.title = "T\"*/\x01";
    identity.game_code = "BKZP";
    identity.rom_sha1 = std::string(40, 'a');
    identity.rom_crc32 = 0x12345678;
    identity.rom_size = 0x1000;
    halvex::TranslationOptions options;
    options.shards = 2;
    options.table_prefix = "kX";
    options.identity = &identity;
    const halvex::TranslationUnits units = halvex::write_translation_units(cart, bios, options);
    ASSERT_EQ(units.routines.size(), 2u);
    EXPECT_EQ(units.counts.instructions, 12u);
    EXPECT_TRUE(contains(units.header, "#ifndef HALVEX_ROUTINES_KX_H\n")) << units.header;
    EXPECT_TRUE(contains(units.header, "extern const char kXRomSha1[41];\n")) << units.header;
    EXPECT_TRUE(contains(units.tables, "const uint32_t kXRomCrc32 = 0x12345678u;\n")) << units.tables;
    EXPECT_TRUE(contains(units.tables, "const char kXRomGameCode[] = \"BKZP\";\n")) << units.tables;
    EXPECT_TRUE(contains(units.tables, "const char kXBiosSha1[41] = \"\";\n")) << units.tables;

    const std::filesystem::path dir = scratch_dir();
    ASSERT_FALSE(dir.empty());
    std::string error;
    ASSERT_TRUE(halvex::write_translation_files(dir.string(), units, &error)) << error;
    expect_compiles(cc, dir, {"routines_0.c", "routines_1.c", "dispatch_tables.c"});
    std::filesystem::remove_all(dir);
}

// The writer leaves a file whose text would not change alone (a build does
// not recompile it), removes the routine files of an earlier translation
// into more shards, and names the file it cannot write.
TEST(TranslationFiles, RewriteOnlyWhatChangesAndDropStaleShards) {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvex-translator-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    halvex::TranslationUnits units;
    units.header = "h";
    units.routines = {"r0", "r1", "r2"};
    units.tables = "t";
    std::string error;
    ASSERT_TRUE(halvex::write_translation_files(dir.string(), units, &error)) << error;
    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(dir / "routines_0.c", old_time);
    units.routines = {"r0", "r1 changed"};
    ASSERT_TRUE(halvex::write_translation_files(dir.string(), units, &error)) << error;
    EXPECT_EQ(std::filesystem::last_write_time(dir / "routines_0.c"), old_time);
    EXPECT_FALSE(std::filesystem::exists(dir / "routines_2.c"));
    std::ifstream changed(dir / "routines_1.c");
    std::stringstream text;
    text << changed.rdbuf();
    EXPECT_EQ(text.str(), "r1 changed");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 4u);  // no temporary is left behind

    // A new output folder is made; one that cannot be (a file stands in its
    // way) is refused with its name.
    ASSERT_TRUE(halvex::write_translation_files((dir / "new" / "out").string(), units, &error)) << error;
    EXPECT_TRUE(std::filesystem::exists(dir / "new" / "out" / "routines.h"));
    const std::filesystem::path blocked = dir / "routines_0.c" / "out";
    EXPECT_FALSE(halvex::write_translation_files(blocked.string(), units, &error));
    EXPECT_EQ(error.rfind("cannot make the folder " + blocked.string() + ": ", 0), 0u) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
