// The test cartridge translated from its image (as halvex-translate does a
// user's game), in forced interpretation and with empty dispatch tables
// (every instruction through the interpreter bridge): each
// program, alone and all together, with the test BIOS and with the
// high-level BIOS, leaves the same mailbox, registers, save memory, picture
// and guest clock in all three, and with instruction footprints on
// (HALVEX_INSN_TRACE=1) the same footprint sequence; a difference names the
// first diverging instruction. Without footprints (the interpreter's batched
// loop) every mode ends in the same state as well. The translated run's
// misses are reported; only code running from work RAM may miss.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "testcart_files.h"

#if HALVEX_TESTCART_AVAILABLE

#include "armv4t/codegen/support/c_toolchain.h"
#include "footprint_compare.h"
#include "harness/testcart_compare.h"
#include "harness/testcart_mailbox.h"
#include "harness/testcart_session.h"
#include "testcart_symbols.h"
#include "translator/image/image_translation.h"

namespace {

using namespace halvex::runtime::testing;

struct Case {
    const char* name;
    std::uint32_t request;  // 0: every program
    bool hle;
};

// Every program with the test BIOS; those that call the services the
// high-level BIOS implements also with it; and all programs in one run.
std::vector<Case> cases() {
    std::vector<Case> c;
    for (std::uint32_t p = 0; p < TC_PROGRAM_COUNT; ++p)
        c.push_back({testcart_program_name(p), 1u << p, false});
    c.push_back({"swi_hle", 1u << TC_PROG_SWI, true});
    c.push_back({"video_hle", 1u << TC_PROG_VIDEO, true});
    c.push_back({"all", 0, false});
    c.push_back({"all_hle", 0, true});
    return c;
}

// The extents of the routines the build translated from the two images,
// planned again here from the same bytes.
class TranslatedExtents {
public:
    TranslatedExtents() {
        for (const auto& [kind, path] : {std::pair{halvex::ImageKind::Cartridge, HALVEX_TESTCART_ROM},
                                         std::pair{halvex::ImageKind::Bios, HALVEX_TESTBIOS_IMAGE}}) {
            halvex::ImageTranslation t;
            std::string error;
            if (!halvex::translate_image(kind, read_binary(path), {}, &t, &error)) {
                ADD_FAILURE() << path << ": " << error;
                continue;
            }
            for (const halvex::PlannedRoutine& r : t.plan.routines)
                extents_.push_back({r.entry, r.end, r.thumb});
        }
    }
    bool covers(std::uint32_t pc, bool thumb) const {
        return std::any_of(extents_.begin(), extents_.end(),
                           [&](const Extent& e) { return e.thumb == thumb && e.start <= pc && pc < e.end; });
    }

private:
    struct Extent {
        std::uint32_t start, end;
        bool thumb;
    };
    std::vector<Extent> extents_;
};

class TestcartEndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(TestcartEndToEnd, TranslatedInterpretedAndBridgedRunsAgree) {
    TESTCART_REQUIRE_PROGRAMS();
    const Case& c = GetParam();
    armv4t::codegen_test::ScratchDir dir;
    const ExecMode modes[3] = {ExecMode::ForcedInterpretation, ExecMode::Translated, ExecMode::AllBridge};
    RunRecord runs[3];
    std::vector<FootprintEntry> footprints[3];
    for (int m = 0; m < 3; ++m) {
        TestcartSession session;
        SessionConfig config;
        config.mode = modes[m];
        config.hle = c.hle;
        config.request = c.request;
        config.footprints = true;
        std::string error;
        ASSERT_TRUE(session.start(config, &error)) << error;
        runs[m] = session.run();
        const std::string path = dir.file(std::to_string(m) + ".gfp");
        ASSERT_GT(runtime_fp_save_file(path.c_str()), 0u) << exec_mode_name(modes[m]);
        ASSERT_TRUE(read_footprint_file(path, &footprints[m], &error)) << error;
    }

    // The interpreted run is the reference: it finishes and passes.
    const RunRecord& ref = runs[0];
    ASSERT_TRUE(ref.finished) << "program " << testcart_program_name(ref.mailbox.current)
                              << " did not finish";
    for (std::uint32_t p = 0; p < TC_PROGRAM_COUNT; ++p) {
        if (c.request == 0 || (c.request & (1u << p))) {
            EXPECT_EQ(program_failure(ref.mailbox, p), "");
        }
    }
    if (c.request == 0 || (c.request & (1u << TC_PROG_WORKLOAD))) {
        EXPECT_EQ(ref.mailbox.workload_digest, expected_workload_digest(TC_WORKLOAD_DEFAULT_ROUNDS));
    }

    static const TestcartSymbols symbols(HALVEX_TESTCART_ELF, HALVEX_TESTBIOS_ELF);
    const InstructionNamer namer = [](std::uint32_t pc, bool thumb) { return symbols.describe(pc, thumb); };
    // Each mode ran the way it says: the interpreted run bridged nothing (its
    // software interrupts run the translated BIOS), the translated run only
    // what has no routine (code copied to RAM, resumes after a HALTCNT write
    // or a yield), the run without tables everything.
    const std::uint64_t executed = footprints[0].size();
    EXPECT_EQ(runs[0].interpreted, 0u);
    EXPECT_LT(runs[1].interpreted * 2, executed);
    EXPECT_EQ(runs[2].interpreted, executed);
    // The routines were translated from the images alone: what they miss
    // runs in the interpreter. Code that runs from work RAM (copied there
    // from the cartridge, which an image does not tell) misses; in the
    // images' code a miss may only be a resume inside a routine (after a
    // yield or a halt the processor goes on at whatever instruction is
    // next), never code the translation lacks.
    static const TranslatedExtents extents;
    std::size_t in_ram = 0, resumes = 0;
    std::string missed;
    for (const halvex::SelfHealMiss& miss : runs[1].misses) {
        char line[64];
        std::snprintf(line, sizeof line, " 0x%08X%s x%llu", miss.pc, miss.thumb ? "T" : "A",
                      static_cast<unsigned long long>(miss.count));
        missed += line;
        if (miss.pc >= 0x02000000u && miss.pc < 0x04000000u) {
            ++in_ram;
        } else if (extents.covers(miss.pc, miss.thumb)) {
            ++resumes;
        } else {
            ADD_FAILURE() << "a miss in image code that no routine holds: "
                          << symbols.describe(miss.pc, miss.thumb);
        }
    }
    std::printf(
        "[ misses   ] %s: %zu addresses (%zu in work RAM, %zu resumes inside routines); %llu of %llu "
        "instructions interpreted;%s\n",
        c.name, runs[1].misses.size(), in_ram, resumes, static_cast<unsigned long long>(runs[1].interpreted),
        static_cast<unsigned long long>(executed), missed.c_str());
    for (int m = 1; m < 3; ++m) {
        EXPECT_EQ(compare_runs(runs[m], exec_mode_name(modes[m]), ref, exec_mode_name(modes[0])), "");
        EXPECT_EQ(first_footprint_difference(footprints[m], exec_mode_name(modes[m]), footprints[0],
                                             exec_mode_name(modes[0]), namer),
                  "");
    }

    // Without footprints the interpreter runs batches on a copy of the
    // register file: every mode still ends where the footprinted runs end.
    for (int m = 0; m < 3; ++m) {
        TestcartSession session;
        SessionConfig config;
        config.mode = modes[m];
        config.hle = c.hle;
        config.request = c.request;
        std::string error;
        ASSERT_TRUE(session.start(config, &error)) << error;
        const RunRecord fast = session.run();
        const std::string name = std::string(exec_mode_name(modes[m])) + " without footprints";
        EXPECT_EQ(compare_runs(fast, name.c_str(), ref, exec_mode_name(modes[0])), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, TestcartEndToEnd, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

#else

TEST(TestcartEndToEnd, TranslatedInterpretedAndBridgedRunsAgree) {
    TESTCART_REQUIRE_PROGRAMS();
}

#endif
