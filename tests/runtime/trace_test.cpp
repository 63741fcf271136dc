// The runtime event ring with its dump and abort switches, the instruction
// footprint ring with its "GFP1" and CSV files, and the interrupt and
// software-interrupt logs.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "runtime/abi/overlay_runtime_arm.h"
#include "runtime/abi/symbols.h"
#include "runtime/support/runtime_fixture.h"
#include "support/scoped_env.h"

namespace {

using halvex::runtime::testing::RuntimeTest;

// A file that cannot be opened reads as an empty string, with no error. The footprint file test
// relies on this to show that nothing was written.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The newline that ends the text adds no empty last line, so the counts the tests expect are the
// header plus the rows.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class Trace : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Set by hand and not through the environment. runtime_trace_reset reads the switches
        // again, so a test that calls it has to set this once more before it can record or copy
        // events.
        g_runtime_trace_enabled = 1;
        path_ =
            ::testing::TempDir() + "trace_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A file left by an earlier run would pass for this run's output, above all where a test
        // expects no file at all.
        std::remove(path_.c_str());
    }
    void TearDown() override {
        std::remove(path_.c_str());
        // Tables of no entries replace the ones a test registered, so its names do not turn up in
        // the dumps of later tests in the same process.
        gba_symbol_register_cart(nullptr, 0);
        gba_data_symbol_register_cart(nullptr, 0);
        RuntimeTest::TearDown();
    }
    std::string path_;
};

// --- Event ring.

TEST_F(Trace, RingKeepsTheNewest4096AndCopiesOldestFirst) {
    // The pc repeats the sequence number, so a slot that holds the wrong event shows up in either
    // field. Numbers start at 1: after 5000 events the ring holds 5000 - 4096 + 1 = 905 up to
    // 5000, and the newest ten start at 4991.
    for (uint32_t i = 1; i <= 5000; ++i) runtime_trace_event(RUNTIME_TRACE_BRANCH, i, 0, 0, 0);
    RuntimeTraceEntry recent[10];
    ASSERT_EQ(runtime_trace_copy_recent(recent, 10), 10u);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(recent[i].seq, 4991 + i);
        EXPECT_EQ(recent[i].pc, 4991 + i);
    }
    // The buffer has room for more than the ring holds; the result is the number of entries
    // copied, not the number asked for.
    std::vector<RuntimeTraceEntry> all(5000);
    ASSERT_EQ(runtime_trace_copy_recent(all.data(), 5000), 4096u);
    EXPECT_EQ(all[0].seq, 905u);
    EXPECT_EQ(all[4095].seq, 5000u);

    EXPECT_EQ(runtime_trace_copy_recent(nullptr, 10), 0u);
    EXPECT_EQ(runtime_trace_copy_recent(recent, 0), 0u);
    g_runtime_trace_enabled = 0;
    EXPECT_EQ(runtime_trace_copy_recent(recent, 10), 0u) << "tracing off";
    // This event must leave no trace: with tracing on again the newest entry is still number 5000,
    // so it took neither a slot nor a sequence number.
    runtime_trace_event(RUNTIME_TRACE_BRANCH, 1, 0, 0, 0);
    g_runtime_trace_enabled = 1;
    ASSERT_EQ(runtime_trace_copy_recent(recent, 1), 1u);
    EXPECT_EQ(recent[0].seq, 5000u) << "nothing is recorded while tracing is off";
}

TEST_F(Trace, EventCarriesTheClockStatusAndRegisters) {
    // Each register holds its own index times 0x100, so a field filled from the wrong register is
    // seen at once: sp is R13, hence 0xD00, and lr is R14, hence 0xE00.
    for (uint32_t i = 0; i < 16; ++i) g_cpu.R[i] = 0x100 * i;
    g_cpu.cpsr = 0x6000001F;
    runtime_tick(77);
    runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000120, 0x03000010, 0xAB, 1);
    RuntimeTraceEntry e{};
    ASSERT_EQ(runtime_trace_copy_recent(&e, 1), 1u);
    EXPECT_EQ(e.seq, 1u);
    EXPECT_EQ(e.cycles, 77u);
    EXPECT_EQ(e.type, 4u);
    EXPECT_EQ(e.cpsr, 0x6000001Fu);
    EXPECT_EQ(e.addr, 0x03000010u);
    EXPECT_EQ(e.value, 0xABu);
    EXPECT_EQ(e.aux, 1u);
    EXPECT_EQ(e.r5, 0x500u);
    EXPECT_EQ(e.r12, 0xC00u);
    EXPECT_EQ(e.sp, 0xD00u);
    EXPECT_EQ(e.lr, 0xE00u);
    runtime_trace_reset();
    EXPECT_EQ(g_runtime_cycles, 0u) << "the reset zeroes the clock";
    // The copy also gives 0 while tracing is off, so it has to be on again for the 0 below to
    // prove that the ring is empty.
    g_runtime_trace_enabled = 1;
    EXPECT_EQ(runtime_trace_copy_recent(&e, 1), 0u);
}

TEST_F(Trace, DumpPrintsTheNewestEventsWithSymbols) {
    static const GbaSymbolEntry kCode[] = {{0x08000100, "main_loop"}};
    static const GbaDataSymbolEntry kData[] = {{0x03000000, 0x40, "g_state"}};
    gba_symbol_register_cart(kCode, 1);
    gba_data_symbol_register_cart(kData, 1);
    g_cpu.R[0] = 7;
    for (uint32_t i = 0; i < 12; ++i) runtime_trace_event(i % 9, 0x08000104, 0x03000008, i, i);
    ::testing::internal::CaptureStderr();
    runtime_trace_dump_recent(10);
    const std::vector<std::string> lines = lines_of(::testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "runtime_trace: last 10 event(s)");
    EXPECT_EQ(
        lines[1],
        "  #3 exchange pc=0x08000104 <main_loop+0x4> cpsr=0x00000000 addr=0x03000008 <g_state+0x8> "
        "value=0x00000002 aux=0x2 r0=0x00000007 r1=0x00000000 r2=0x00000000 r3=0x00000000 r4=0x00000000 "
        "r5=0x00000000 r12=0x00000000 sp=0x00000000 lr=0x00000000");
    EXPECT_EQ(lines[7].substr(0, 17), "  #9 mem_r    pc=");
    EXPECT_EQ(lines[8].substr(0, 18), "  #10 unknown  pc=") << "type 0";
    ::testing::internal::CaptureStderr();
    runtime_trace_dump_recent(96);
    EXPECT_EQ(lines_of(::testing::internal::GetCapturedStderr()).size(), 13u) << "all 12 held";
    g_runtime_trace_enabled = 0;
    ::testing::internal::CaptureStderr();
    // With tracing off the dump still prints its heading, with a count of 0, though the ring has
    // entries.
    runtime_trace_dump_recent(96);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "runtime_trace: last 0 event(s)\n");
}

TEST_F(Trace, SwitchesComeFromTheEnvironmentAtReset) {
    struct Case {
        const char* name;
        const char* value;
        int trace;
    };
    // HALVEX_RUNTIME_TRACE is read as a value: "0" and "00" leave tracing off, "yes" turns it on.
    // For HALVEX_ABORT_ON_BRANCH_PC a 0 is an address and so turns tracing on. The store value and
    // the dump depth only refine other switches and turn on nothing by themselves.
    const Case cases[] = {
        {"HALVEX_RUNTIME_TRACE", "1", 1},      {"HALVEX_RUNTIME_TRACE", "yes", 1},
        {"HALVEX_RUNTIME_TRACE", "0", 0},      {"HALVEX_RUNTIME_TRACE", "00", 0},
        {"HALVEX_RUNTIME_TRACE", "", 0},       {"HALVEX_TRACE_ON_DISPATCH_MISS", "", 1},
        {"HALVEX_ABORT_ON_BRANCH_PC", "0", 1}, {"HALVEX_ABORT_ON_MEM_WRITE_VALUE", "1", 0},
        {"HALVEX_TRACE_DUMP_DEPTH", "10", 0},
    };
    for (const Case& c : cases) {
        // The variable is set for one turn of the loop, and before the reset, which is where the
        // runtime picks it up.
        ScopedEnv env(c.name, c.value);
        runtime_trace_reset();
        EXPECT_EQ(g_runtime_trace_enabled, c.trace) << c.name << "=\"" << c.value << "\"";
    }
    for (const auto& [value, on] : {std::pair{"1", 1}, std::pair{"0", 0}, std::pair{"", 0}}) {
        ScopedEnv env("HALVEX_INSN_TRACE", value);
        runtime_trace_reset();
        EXPECT_EQ(g_runtime_insn_trace, on) << "HALVEX_INSN_TRACE=\"" << value << "\"";
    }
}

// --- Abort switches, each in a fresh process (read once per process).

struct AbortCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    // Replayed in order by the test body. An entry of type 0 is not recorded: it stands for a
    // frame that passes.
    std::vector<RuntimeTraceEntry> events;  // type, pc, addr, value, aux only
    // A regular expression matched against the process's stderr, hence the escaped parentheses in
    // the cases.
    const char* death;                      // null: the process goes on
};

// The default aux of 4 is the access width in bytes, which the abort messages print as "width=".
RuntimeTraceEntry ev(uint32_t type, uint32_t pc, uint32_t addr, uint32_t value = 0, uint32_t aux = 4) {
    RuntimeTraceEntry e{};
    e.type = type;
    e.pc = pc;
    e.addr = addr;
    e.value = value;
    e.aux = aux;
    return e;
}

class TraceAbort : public Trace, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(TraceAbort, StopsTheProcessAtTheChosenEvent) {
    // In this style the child starts the test program afresh and runs this test up to the death
    // statement, so it sets the case's variables itself and inherits no switches that earlier
    // tests caused to be read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const AbortCase& c = GetParam();
    std::vector<std::unique_ptr<ScopedEnv>> env;
    for (const auto& [name, value] : c.env) env.push_back(std::make_unique<ScopedEnv>(name, value));
    const auto run = [&] {
        // The reset overrides the tracing that SetUp turned on: from here the ring records only if
        // the case's own variables enable it.
        runtime_trace_reset();
        // Two hundred events are more than the deepest dump expected, 160, so the count in a
        // dump's heading is the chosen depth and not the number of events held. Their type is
        // neither branch, store nor read, so they set off no switch, although their addresses 0 to
        // 199 lie in the BIOS region.
        for (uint32_t i = 0; i < 200; ++i) runtime_trace_event(RUNTIME_TRACE_DISPATCH, 0x08000000, i, 0, 0);
        for (const RuntimeTraceEntry& e : c.events) {
            if (e.type == 0) {
                ++g_runtime_vblank_starts;  // a frame passes
            } else {
                runtime_trace_event(e.type, e.pc, e.addr, e.value, e.aux);
            }
        }
    };
    if (c.death) {
        EXPECT_DEATH(run(), c.death);
    } else {
        // A death test whose statement simply returns counts as failed, so a case that must
        // survive ends the child itself with code 0.
        EXPECT_EXIT(
            {
                run();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

const uint32_t kBranch = RUNTIME_TRACE_BRANCH;
const uint32_t kStore = RUNTIME_TRACE_MEM_WRITE;
const uint32_t kRead = RUNTIME_TRACE_MEM_READ;

// Most cases put a near miss before the event that must stop the process. BiosWrite stores to
// 0x4000, just past the BIOS, then to 0x3FFC. The minimum-frame case passes over matching stores
// at 0 and 1 vblanks and a store to 0x03000014 at 2, and stops at the fourth store. Numbers may be
// decimal (50331664 is 0x03000010), and a value keeps its low 32 bits, so 0x100001234 matches
// 0x1234. A depth of 0 gives the default: 96 for BIOS writes and the branch count, 160 for the
// others here.
INSTANTIATE_TEST_SUITE_P(
    Switches, TraceAbort,
    ::testing::Values(
        AbortCase{"NoSwitchNoAbort",
                  {{"HALVEX_RUNTIME_TRACE", "1"}},
                  {ev(kStore, 1, 0x0), ev(kRead, 1, 0x0E000000), ev(kBranch, 1, 2)},
                  nullptr},
        AbortCase{"BiosWrite",
                  {{"HALVEX_ABORT_ON_BIOS_WRITE", ""}},
                  {ev(kStore, 0x08000010, 0x4000, 5), ev(kStore, 0x08000012, 0x3FFC, 6, 2)},
                  "runtime_trace: generated BIOS-region write pc=0x08000012 addr=0x00003FFC value=0x00000006 "
                  "width=2\nruntime_trace: last 96 event\\(s\\)"},
        AbortCase{
            "StoreAddressAfterTheMinimumFrame",
            {{"HALVEX_ABORT_ON_MEM_WRITE_ADDR", "0x03000010"}, {"HALVEX_ABORT_ON_MEM_WRITE_MIN_FRAME", "2"}},
            {ev(kStore, 0x08000010, 0x03000010, 1), ev(0, 0, 0), ev(kStore, 0x08000014, 0x03000010, 2),
             ev(0, 0, 0), ev(kStore, 0x08000018, 0x03000014, 3), ev(kStore, 0x0800001C, 0x03000010, 4)},
            "mem-write-addr abort pc=0x0800001C addr=0x03000010 value=0x00000004 width=4 \\(vblanks=2\\)\n"
            "runtime_trace: last 160 event\\(s\\)"},
        AbortCase{"StoreAddressAndValue",
                  {{"HALVEX_ABORT_ON_MEM_WRITE_ADDR", "50331664"},
                   {"HALVEX_ABORT_ON_MEM_WRITE_VALUE", "0x100001234"},
                   {"HALVEX_TRACE_DUMP_DEPTH", "0"}},
                  {ev(kStore, 0x08000010, 0x03000010, 0x1233), ev(kStore, 0x08000014, 0x03000010, 0x1234)},
                  "value=0x00001234 width=4 \\(vblanks=0\\)\nruntime_trace: last 160 event\\(s\\)"},
        AbortCase{"StoreDumpDepth",
                  {{"HALVEX_ABORT_ON_MEM_WRITE_ADDR", "0x03000010"}, {"HALVEX_TRACE_DUMP_DEPTH", "0x20"}},
                  {ev(kStore, 0x08000014, 0x03000010, 1)},
                  "runtime_trace: last 32 event\\(s\\)"},
        AbortCase{"ValueAloneEnablesNothing",
                  {{"HALVEX_ABORT_ON_MEM_WRITE_VALUE", "5"}, {"HALVEX_RUNTIME_TRACE", "1"}},
                  {ev(kStore, 0x08000014, 0x03000010, 5)},
                  nullptr},
        AbortCase{
            "HighRead",
            {{"HALVEX_ABORT_ON_MEM_READ_HIGH", "0"}},
            {ev(kRead, 0x08000020, 0x0DFFFFFC, 1), ev(kRead, 0x08000024, 0x0E000000, 0xFF, 1)},
            "runtime_trace: high mem-read abort pc=0x08000024 addr=0x0E000000 value=0x000000FF width=1\n"
            "runtime_trace: last 160 event\\(s\\)"},
        AbortCase{"AfterTwoBranchesTheThird",
                  {{"HALVEX_ABORT_AFTER_BRANCHES", "2"}},
                  {ev(kBranch, 0x100, 0x80), ev(kBranch, 0x104, 0x80), ev(kBranch, 0x108, 0x80)},
                  "runtime_trace: branch abort at pc=0x00000108 target=0x00000080\n"
                  "runtime_trace: last 96 event\\(s\\)"},
        AbortCase{"NegativeBranchCountIsOff",
                  {{"HALVEX_ABORT_AFTER_BRANCHES", "-1"}},
                  {ev(kBranch, 0x100, 0x80), ev(kBranch, 0x104, 0x80)},
                  nullptr},
        AbortCase{
            "BranchAddress",
            {{"HALVEX_ABORT_ON_BRANCH_PC", "0x08000200"}},
            {ev(kBranch, 0x080001FC, 0x80), ev(kStore, 0x08000200, 0x80), ev(kBranch, 0x08000200, 0x180)},
            "runtime_trace: branch-pc abort at pc=0x08000200 target=0x00000180\n"
            "runtime_trace: last 160 event\\(s\\)"}),
    [](const ::testing::TestParamInfo<AbortCase>& info) { return info.param.name; });

// --- Footprints.

void record_footprints(uint32_t n) {
    // Row i is recognisable by its contents: register r holds i * 16 + r, the clock reads 2 * i,
    // and the pc walks through ten addresses, so it repeats every ten rows.
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t r = 0; r < 16; ++r) g_cpu.R[r] = i * 16 + r;
        // Comes after the loop, which also writes R15; the other way round the pc would be lost.
        g_cpu.R[15] = 0x08000000 + 4 * (i % 10);
        g_cpu.cpsr = 0x1F;
        runtime_tick(i == 0 ? 0 : 2);
        runtime_insn_fp();
    }
}

TEST_F(Trace, FootprintCsvHoldsTheNewestRowsNumberedFromZero) {
    EXPECT_EQ(runtime_fp_save_tail_csv(path_.c_str(), 0), 0u) << "nothing recorded yet";
    record_footprints(100);
    EXPECT_EQ(runtime_fp_count(), 100u);
    // The limit is far above the 100 rows held, so all of them are written. Row 99 has clock 2 *
    // 99 = 198 and pc 0x08000000 + 4 * 9 = 0x08000024.
    ASSERT_EQ(runtime_fp_save_tail_csv(path_.c_str(), 16384), 100u);
    std::vector<std::string> lines = lines_of(read_file(path_));
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines[0], "idx,cycles,pc,cpsr,r0,r1,r2,r3,r4,r5,r6,r7,r8,r9,r10,r11,r12,sp,lr,r15");
    EXPECT_EQ(lines[1].substr(0, 44), "0,0,0x08000000,0x0000001F,0x00000000,0x00000");
    EXPECT_EQ(lines[100].substr(0, 34), "99,198,0x08000024,0x0000001F,0x000");
    EXPECT_EQ(runtime_fp_save_tail_csv(path_.c_str(), 0), 100u) << "0 means all";
    ASSERT_EQ(runtime_fp_save_tail_csv(path_.c_str(), 10), 10u);
    lines = lines_of(read_file(path_));
    ASSERT_EQ(lines.size(), 11u);
    // The ten newest are rows 90 to 99. The first has clock 180, but its index column starts again
    // at 0, so an index does not identify a footprint across two files.
    EXPECT_EQ(lines[1].substr(0, 7), "0,180,0") << "the newest ten, renumbered";
    EXPECT_EQ(runtime_fp_save_tail_csv(nullptr, 10), 0u);
}

TEST_F(Trace, FootprintFileIsGfp1WithRecordsOldestFirst) {
    EXPECT_EQ(runtime_fp_save_file(path_.c_str()), 0u);
    EXPECT_TRUE(read_file(path_).empty()) << "no file without footprints";
    record_footprints(25);
    ASSERT_EQ(runtime_fp_save_file(path_.c_str()), 25u);
    const std::string bytes = read_file(path_);
    // A 16-byte header comes first: the magic at 0, the record size at 4 and a 64-bit record count
    // at 8. The records follow with no padding, so 25 of them make 2016 bytes.
    ASSERT_EQ(bytes.size(), 16u + 25u * 80u);
    EXPECT_EQ(bytes.substr(0, 4), "GFP1");
    uint32_t size = 0;
    uint64_t count = 0;
    std::memcpy(&size, &bytes[4], 4);
    std::memcpy(&count, &bytes[8], 8);
    EXPECT_EQ(size, 80u);
    EXPECT_EQ(count, 25u);
    FootprintEntry last{};
    // Record 24 is copied straight into the struct, so the file has the struct's own layout, and a
    // changed field in FootprintEntry changes the file format as well.
    std::memcpy(&last, &bytes[16 + 24 * 80], 80);
    EXPECT_EQ(last.cycles, 48u);
    EXPECT_EQ(last.pc, 0x08000010u);
    EXPECT_EQ(last.r[3], 24u * 16 + 3);

    uint64_t at[5] = {};
    // The pc 0x08000008 belongs to rows 2, 12 and 22, whose clocks are 4, 24 and 44. Asking for
    // five still gives 3, the number of matches.
    EXPECT_EQ(runtime_fp_query_pc(0x08000008, 3, at), 3u);
    EXPECT_EQ(at[0], 2u * 2);
    EXPECT_EQ(at[2], 22u * 2) << "the three oldest matches";
    EXPECT_EQ(runtime_fp_query_pc(0x08000008, 5, at), 3u);
    EXPECT_EQ(runtime_fp_query_pc(0x08000008, 0, at), 0u);
    EXPECT_EQ(runtime_fp_query_pc(0x08000008, 3, nullptr), 0u);
    runtime_fp_reset();
    EXPECT_EQ(runtime_fp_count(), 0u);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A ring that cannot be allocated turns footprints off for the run.
TEST_F(Trace, FailedFootprintAllocationTurnsFootprintsOff) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The address space limit applies to the whole process, so it is lowered in a child. The
    // second runtime_insn_fp call checks that recording after the failed allocation does no harm.
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = 512ull << 20;  // the ring needs 640 MiB
            setrlimit(RLIMIT_AS, &limit);
            g_runtime_insn_trace = 1;
            runtime_insn_fp();
            runtime_insn_fp();
            std::exit(runtime_fp_count() == 0 && g_runtime_insn_trace == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

// --- Interrupt and software-interrupt logs.

TEST_F(Trace, InterruptLogKeepsTheNewest131072) {
    g_runtime_irq_from_halt = 1;
    runtime_tick(5);
    // Three more than the log holds, so entries 0 to 2 are overwritten. The oldest one kept is i =
    // 3, with source bit 1 << 3 = 0x0008 and return address 0x08000003, and the newest is i =
    // RUNTIME_LOG_SIZE + 2.
    for (uint32_t i = 0; i < RUNTIME_LOG_SIZE + 3; ++i)
        runtime_irq_log_record(1u << (i % 14), 0x08000000 + i, 0x1F);
    EXPECT_EQ(runtime_irq_log_count(), RUNTIME_LOG_SIZE);
    RuntimeIrqLogEntry newest[2];
    ASSERT_EQ(runtime_irq_log_copy_recent(newest, 2), 2u);
    EXPECT_EQ(newest[1].return_pc, 0x08000000u + RUNTIME_LOG_SIZE + 2);
    EXPECT_EQ(newest[1].from_halt, 1u);
    EXPECT_EQ(newest[1].cycles, 5u);
    EXPECT_EQ(runtime_irq_log_copy_recent(nullptr, 2), 0u);
    ASSERT_EQ(runtime_irq_log_save_file(path_.c_str()), RUNTIME_LOG_SIZE);
    const std::string text = read_file(path_);
    // The heading's newline is at offset 33, so a search from 40 finds the end of the first row,
    // and the comparison covers the heading and that row only.
    EXPECT_EQ(text.substr(0, text.find('\n', 40) + 1),
              "seq,cycles,src,ret,cpsr,from_halt\n0,5,0x0008,0x08000003,0x0000001f,1\n")
        << "row numbers start at 0 with the oldest entry kept";
    EXPECT_EQ(runtime_irq_log_save_file(nullptr), 0u);
}

TEST_F(Trace, SoftwareInterruptLogIsOffWithoutItsVariable) {
    // The result is the number of entries held, so 0 means that the call was not logged.
    EXPECT_EQ(runtime_swi_log_record(1, 2, 3, 4, 5, 6, 7), 0u);
    EXPECT_EQ(runtime_swi_log_save_file(path_.c_str()), 0u);
}

TEST_F(Trace, SoftwareInterruptLogIsArmedByItsVariable) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedEnv armed("HALVEX_SWI_LOG", "");
    // The child reports through its exit code, since a failed EXPECT inside it would not reach the
    // parent. The number 0x060000 is logged as it was passed, in decimal: 393216. std::exit skips
    // TearDown, so the parent's TearDown removes the file.
    EXPECT_EXIT(
        {
            runtime_tick(9);
            runtime_swi_log_record(0x05, 0x08000102, 1, 2, 3, 0x08000201, 0x10);
            const uint32_t held = runtime_swi_log_record(0x060000, 0x08000200, 4, 5, 6, 7, 8);
            const bool saved = runtime_swi_log_save_file(path_.c_str()) == 2;
            std::exit(
                held == 2 && saved &&
                        read_file(path_) ==
                            "seq,cycles,imm,ret,r0,r1,r2,lr,iwflags\n"
                            "0,9,5,0x08000102,0x00000001,0x00000002,0x00000003,0x08000201,0x00000010\n"
                            "1,9,393216,0x08000200,0x00000004,0x00000005,0x00000006,0x00000007,0x00000008\n"
                    ? 0
                    : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Trace, CurrentPcIsR15) {
    // An odd value shows that bit 0 is handed back as it is, not masked off.
    g_cpu.R[15] = 0x0800ABCD;
    EXPECT_EQ(runtime_current_pc(), 0x0800ABCDu);
}

}  // namespace
