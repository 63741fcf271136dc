// The hang watchdog (its rule on a fake clock, its report, and a real
// work-RAM spin tripping it once) and the program-counter sampler.

#include "runtime/active/hang_watchdog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "runtime/abi/overlay_runtime_arm.h"
#include "runtime/abi/symbols.h"
#include "runtime/active/active_machine.h"
#include "runtime/diag/pc_sampler.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/support/guest_code.h"
#include "runtime/support/runtime_fixture.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using halvex::runtime::guest_step;
using halvex::runtime::HangWatchdog;
using halvex::runtime::HangWatchdogSettings;
using halvex::runtime::testing::load_thumb;
using halvex::runtime::testing::MachineTest;
using halvex::runtime::testing::RuntimeTest;
using halvex::runtime::testing::support;

// Tests the watchdog from the inside out: its settings and rule with a clock moved by hand, its
// report from a prepared guest state, and the complete path with guest code running in a child
// process. The rule tests count their checks exactly, because the clock is read only once in this
// many checks and a hang can be noticed only there. The report goes to files in the current
// directory, so those tests first move into a directory of their own. Behaviour that happens once
// per process, or at exit, is tested in death-test children, which report through their exit code
// and stderr.
constexpr uint64_t kChecksPerClockRead = 1u << 20;
constexpr int64_t kSecond = 1000000000;

// Time stands still until a test writes ns; the watchdog sees the new value at its next clock
// read.
class FakeClock : public halvex::platform::HostClock {
public:
    halvex::platform::LocalDateTime local_now() const override { return {}; }
    std::int64_t monotonic_ns() const override { return ns; }
    std::int64_t ns = 0;
};

// A file that does not exist reads as an empty string, so a missing report fails the comparison
// instead of throwing.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the test body inside a fresh temporary directory (the report's files
// go to the current directory) and returns to the old one afterwards.
class InTempDir {
public:
    // The old directory is remembered before the change. Test name and process id keep a
    // death-test child apart from its parent, and leftovers of an earlier run are deleted so that
    // checks for an empty directory hold.
    InTempDir() : old_(fs::current_path()) {
        dir_ = fs::path(::testing::TempDir()) /
               ("hang_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    ~InTempDir() {
        // The process leaves the directory before it is removed, and later tests get their working
        // directory back.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path old_;
    fs::path dir_;
};

TEST(HangWatchdogSettings, ReadFromTheEnvironment) {
    struct Case {
        const char* watchdog;
        const char* seconds;
        bool on;
        int64_t secs;
    };
    // A null entry leaves the variable unset. An unset, empty or "0" switch is off, while "yes" is
    // on; a time that is unset, zero or negative becomes 4 seconds, and a valid time is read even
    // when the switch is off.
    const Case cases[] = {{nullptr, nullptr, false, 4}, {"0", "10", false, 10}, {"1", nullptr, true, 4},
                          {"yes", "0", true, 4},        {"1", "-3", true, 4},   {"", "10", false, 10}};
    for (const Case& c : cases) {
        ScopedEnv w("HALVEX_HANG_WATCHDOG", c.watchdog);
        ScopedEnv s("HALVEX_HANG_SECONDS", c.seconds);
        const HangWatchdogSettings got = HangWatchdogSettings::from_env();
        EXPECT_EQ(got.on, c.on) << (c.watchdog ? c.watchdog : "(unset)");
        EXPECT_EQ(got.seconds, c.secs) << (c.seconds ? c.seconds : "(unset)");
    }
}

// `checks` yield tests without progress; true when one of them tripped.
bool spin(HangWatchdog& wd, uint64_t checks, uint64_t vblanks = 0, uint64_t progress = 0) {
    bool tripped = false;
    // The |= form has no short circuit, so exactly this many checks are made even after one has
    // tripped.
    for (uint64_t i = 0; i < checks; ++i) tripped |= wd.check(false, vblanks, progress);
    return tripped;
}

TEST(HangWatchdogRule, TripsOnceAfterTheHangTimeAtAClockRead) {
    FakeClock clock;
    HangWatchdog wd({true, 2}, clock);
    EXPECT_FALSE(wd.check(false, 0, 0)) << "the first check starts the clock";
    clock.ns = 3 * kSecond;
    // With the first check this makes 1,048,575, one short of the next clock read; the single
    // check below is the one that reads 3 s against a limit of 2 s.
    EXPECT_FALSE(spin(wd, kChecksPerClockRead - 2)) << "the clock is read every 1,048,576 checks";
    EXPECT_TRUE(wd.check(false, 0, 0));
    clock.ns = 100 * kSecond;
    // Two more clock reads fall in this spin with the time far past the limit, so silence here
    // shows that the watchdog does not trip again.
    EXPECT_FALSE(spin(wd, 2 * kChecksPerClockRead)) << "once per process";

    HangWatchdog off({false, 2}, clock);
    EXPECT_FALSE(spin(off, 2 * kChecksPerClockRead));
}

TEST(HangWatchdogRule, HaltsAndVcountSpinFrameProgressCountAsProgress) {
    FakeClock clock;
    HangWatchdog wd({true, 2}, clock);
    wd.check(false, 0, 0);
    clock.ns = 5 * kSecond;
    EXPECT_FALSE(wd.check(true, 0, 0)) << "a halt";
    // These checks include a clock read at 5 s. Had the halt not counted as progress, 5 s without
    // any would exceed the limit of 2 s and trip.
    EXPECT_FALSE(spin(wd, kChecksPerClockRead - 1));
    clock.ns = 8 * kSecond;
    EXPECT_FALSE(wd.check(false, 1, 1)) << "an elided VCOUNT spin that finished a frame";
    // Progress was last seen at 8 s, so the read here finds no time gone; measured from the halt
    // at 5 s it would have been 3 s.
    EXPECT_FALSE(spin(wd, kChecksPerClockRead, 1, 1));
    clock.ns = 11 * kSecond;
    EXPECT_FALSE(wd.check(false, 2, 1)) << "a new frame without spin progress is no progress";
    // The frame count alone did not restart the time, so 11 s is compared with 8 s and the 3 s
    // trip it.
    EXPECT_TRUE(spin(wd, kChecksPerClockRead, 2, 1));
}

class HangReport : public RuntimeTest {};

// Without a bus there is no guest memory to report on, and the dump must return before it creates
// a file.
TEST_F(HangReport, NeedsAnActiveBus) {
    InTempDir here;
    halvex::set_active_bus(nullptr);
    halvex::dump_hang_state("test");
    EXPECT_TRUE(fs::is_empty(here.dir()));
}

TEST_F(HangReport, WritesRegistersTheObjectAtR0FootprintsAndEvents) {
    InTempDir here;
    // Each register gets a value that names its index, so a swapped column would show. R0 and R15
    // are then replaced: R0 must point at readable memory for the object dump.
    for (uint32_t i = 0; i < 16; ++i) g_cpu.R[i] = 0x1000 + i;
    g_cpu.R[0] = 0x02000100;
    g_cpu.R[15] = 0x02000000;
    g_cpu.cpsr = 0x1F;
    // The 24 words fill offsets 0x00 to 0x5C; the last one, 0xA0000000 + 23, is the 0xA0000017
    // expected at r0+0x5c.
    for (uint32_t i = 0; i < 24; ++i) bus.write32(0x02000100 + 4 * i, 0xA0000000 + i);
    // The tick comes before the events, so the header and both event rows carry cycle count 1234.
    runtime_tick(1234);
    g_runtime_vblank_starts = 7;
    g_runtime_trace_enabled = 1;
    runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x02000000, 0x03000000, 5, 4);
    runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x02000002, 0x02000000, 0, 0);
    for (int i = 0; i < 3; ++i) runtime_insn_fp();

    ::testing::internal::CaptureStderr();
    halvex::dump_hang_state("stuck");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find("\n[hang-watchdog] stuck\n  pc=0x02000000 cpsr=0x0000001F cycles=1234 vblank_starts=7\n"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("[hang-watchdog] wrote hang_fp_tail.csv (3 records); arm HALVEX_INSN_TRACE=1 if 0.\n"),
              std::string::npos);
    EXPECT_NE(err.find("[hang-watchdog] wrote hang_trace.csv (2 mem-write/branch records"),
              std::string::npos);

    const std::string log = read_file("hang_dump.log");
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(log.rfind("reason=stuck\npc=0x02000000\ncpsr=0x0000001F\ncycles=1234\nvblank_starts=7\n"
                        "regs=r0=0x02000100 r1=0x00001001 ",
                        0),
              0u)
        << log;
    // The object line: 256 bytes at most, so the last words do not fit.
    const std::string obj = "obj@r0=0x02000100  *(r0+0x5c)=0xA0000017  obj[0x00..0x60]: A0000000 A0000001";
    const size_t at = log.find(obj);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    // The text before the words takes 58 characters and each word 9, so all 24 would need 274. At
    // 255 the line holds 21 whole words and cuts the 22nd.
    EXPECT_EQ(line.size(), 255u);
    EXPECT_NE(log.find("\nm4a={\"ok\":true,"), std::string::npos);
    const std::string footprints = read_file("hang_fp_tail.csv");
    EXPECT_EQ(std::count(footprints.begin(), footprints.end(), '\n'), 4) << "the header and three rows";
    // The rows are compared whole, with the registers as they stood when the events were recorded;
    // r6 to r11 have no column.
    EXPECT_EQ(read_file("hang_trace.csv"),
              "seq,cycles,kind,pc,addr,value,aux,r0,r1,r2,r3,r4,r5,r12,sp,lr\n"
              "1,1234,4,0x02000000,0x03000000,0x00000005,0x4,0x02000100,0x00001001,0x00001002,0x00001003,"
              "0x00001004,0x00001005,0x0000100C,0x0000100D,0x0000100E\n"
              "2,1234,5,0x02000002,0x02000000,0x00000000,0x0,0x02000100,0x00001001,0x00001002,0x00001003,"
              "0x00001004,0x00001005,0x0000100C,0x0000100D,0x0000100E\n");
}

TEST_F(HangReport, WithoutTracingTheEventFileHoldsOnlyItsHeader) {
    InTempDir here;
    ::testing::internal::CaptureStderr();
    halvex::dump_hang_state("stuck");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("wrote hang_fp_tail.csv (0 records)"), std::string::npos);
    EXPECT_NE(err.find("wrote hang_trace.csv (0 mem-write/branch records"), std::string::npos);
    // With no footprints the message still names the file, but it is not created, whereas the
    // event file is written with its header.
    EXPECT_FALSE(fs::exists("hang_fp_tail.csv"));
    EXPECT_EQ(read_file("hang_trace.csv"), "seq,cycles,kind,pc,addr,value,aux,r0,r1,r2,r3,r4,r5,r12,sp,lr\n");
}

// The watchdog as the process has it, over the real machine: guest code in
// work RAM run through the interpreter bridge, whose yield test before every
// instruction is the translated code's.
class HangWatchdogOnMachine : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // In this style the child starts the test binary afresh and runs up to the death test,
        // instead of continuing from a fork of a process that may have threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        support().claim_misses = false;  // misses reach the miss handler and the bridge
        g_cpu.cpsr = CPSR_T_BIT | ARM_MODE_SYS;
    }
};

// A guest spinning in work RAM without halting trips the watchdog once.
TEST_F(HangWatchdogOnMachine, WorkRamSpinTripsTheWatchdogOnce) {
    ScopedEnv on("HALVEX_HANG_WATCHDOG", "1");
    ScopedEnv secs("HALVEX_HANG_SECONDS", "1");
    const auto run = [this] {
        bool all_three = false;
        bool once = false;
        {
            InTempDir here;
            load_thumb(bus, 0x02000000, {0xE7FE});  // b .
            g_runtime_trace_enabled = 1;
            // Footprints must be recorded, or hang_fp_tail.csv is not written and the first phase
            // fails.
            g_runtime_insn_trace = 1;
            const auto spin_for = [](std::chrono::milliseconds span, bool until_report) {
                const auto end = std::chrono::steady_clock::now() + span;
                // The report file is looked for only between calls into the interpreter. With
                // until_report false the loop runs for the full span, whatever files appear.
                while (std::chrono::steady_clock::now() < end &&
                       !(until_report && fs::exists("hang_dump.log"))) {
                    runtime_bridge_interpret(0x02000000, 1, 0, 100000);
                }
            };
            spin_for(std::chrono::seconds(30), true);
            all_three = fs::exists("hang_dump.log") && fs::exists("hang_fp_tail.csv") &&
                        fs::exists("hang_trace.csv") &&
                        read_file("hang_dump.log").find("pc=0x02000000") != std::string::npos;
            // The first report is deleted, so any file found after the second phase must come from
            // a second one.
            for (const char* f : {"hang_dump.log", "hang_fp_tail.csv", "hang_trace.csv"}) fs::remove(f);
            // This is more than twice the hang time of 1 s, long enough for a second trip to show.
            spin_for(std::chrono::milliseconds(2500), false);
            once = fs::is_empty(here.dir());
        }
        // std::exit does not destroy local objects, so the block above must have ended for the
        // temporary directory to be left and removed.
        std::exit(all_three && once ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0),
                "\\[hang-watchdog\\] guest has not HALTed for several seconds — likely a busy-spin freeze "
                "\\(MC-HP-002 class\\)\n  pc=0x02000000");
}

// A guest that spins through thousands of yield tests each frame and then
// halts by writing HALTCNT, woken at the VBlank (IME clear: no interrupt is
// taken) and acknowledging it, makes progress however long it runs. (Left
// pending, the request would end every later halt at once: a busy spin.)
TEST_F(HangWatchdogOnMachine, GuestThatHaltsEveryFrameNeverTripsIt) {
    ScopedEnv on("HALVEX_HANG_WATCHDOG", "1");
    ScopedEnv secs("HALVEX_HANG_SECONDS", "1");
    const auto run = [this] {
        uint64_t frames = 0;
        bool quiet = false;
        {
            InTempDir here;
            // ldr r1, =HALTCNT; ldr r3, =IF; movs r2, #1
            // loop: movs r4, #255; lsls r4, r4, #5; spin: subs r4, #1; bne spin
            //       strb r0, [r1]; strh r2, [r3]; b loop
            load_thumb(bus, 0x02000000,
                       {0x4904, 0x4B05, 0x2201, 0x24FF, 0x0164, 0x3C01, 0xD1FD, 0x7008, 0x801A, 0xE7F8});
            // The ten halfwords end at 0x14, where the literals begin. The first load has pc
            // 0x02000004 and offset 16, giving 0x02000014; the second uses the same aligned pc
            // with offset 20, giving 0x02000018.
            bus.write32(0x02000014, 0x04000301);
            bus.write32(0x02000018, 0x04000202);
            bus.io.store16(0x200, 0x0001);  // IE: VBlank
            bus.io.store16(0x004, 0x0008);  // DISPSTAT: VBlank request
            // guest_step takes the start address from R15, unlike the bridge call in the test
            // above, which is given it.
            g_cpu.R[15] = 0x02000000;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
            while (std::chrono::steady_clock::now() < end) guest_step();
            frames = g_runtime_vblank_starts;
            quiet = fs::is_empty(here.dir());
        }
        // An empty directory alone would also result from a guest that never got going, so more
        // than ten frames must have started too.
        std::exit(quiet && frames > 10 ? 0 : 1);
    };
    // The empty pattern accepts any stderr text; the exit code carries the result.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// --- Sampler.

TEST(SampleHistogram, HottestThirtyWithSymbolsAndShares) {
    static const GbaSymbolEntry kCode[] = {{0x08000000, "rom_start"}};
    gba_symbol_register_cart(kCode, 1);
    std::unordered_map<uint32_t, uint64_t> hist;
    // The counts run from 1 to 1000 and add up to 500500. The hottest address is the last, offset
    // 2 x 999 = 0x7CE, with 1000 / 500500 = 0.20%; the thirtieth has count 971 at offset 2 x 970 =
    // 0x794.
    for (uint32_t i = 0; i < 1000; ++i) hist[0x08000000 + 2 * i] = i + 1;
    halvex::runtime::SampleGlance g;
    g.pc = 0x08000010;
    g.cpsr = 0x3F;
    g.cycles = 99;
    const std::string text = halvex::runtime::format_sample_hist("live", hist, g);
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[0], "[sample] live samples=500500 current_pc=0x08000010 cpsr=0x0000003F cycles=99");
    EXPECT_EQ(lines[1], "  0x080007CE <rom_start+0x7CE>   0.20%  (1000)");
    EXPECT_EQ(lines[30], "  0x08000794 <rom_start+0x794>   0.19%  (971)");
    // The symbol table is shared by the process, so the entry is withdrawn before other tests
    // format addresses.
    gba_symbol_register_cart(nullptr, 0);

    g.has_ppu = true;
    g.ppu_frames = 12;
    g.vcount = 160;
    const std::string three =
        halvex::runtime::format_sample_hist("exit", {{0x100, 1}, {0x200, 2}, {0x300, 1}}, g);
    EXPECT_EQ(
        three.substr(0, three.find('\n')),
        "[sample] exit samples=4 current_pc=0x08000010 cpsr=0x0000003F cycles=99 ppu_frame=12 vcount=160");
    // The 26 characters are exactly one line: the address with 2 of the 4 samples comes first,
    // ahead of the lower address 0x100.
    EXPECT_EQ(three.substr(three.find('\n') + 1, 26), "  0x00000200  50.00%  (2)\n");
    EXPECT_EQ(std::count(three.begin(), three.end(), '\n'), 4);
    EXPECT_EQ(halvex::runtime::format_sample_hist("exit", {}, g), "");
    // An entry with a zero count gives a total of zero, which must produce no text rather than a
    // share of nothing.
    EXPECT_EQ(halvex::runtime::format_sample_hist("exit", {{0x100, 0}}, g), "") << "no samples";
}

TEST(Sampler, StartsOncePerProcessWhenItsVariableExists) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [] {
        g_cpu.R[15] = 0x0800ABCD;
        g_cpu.cpsr = 0x1F;
        halvex::sampler_start_from_env();
        // The second start must have no effect; the pattern below is anchored at both ends and
        // admits a single report.
        halvex::sampler_start_from_env();
        // The pause leaves time for at least one sample, since a histogram without samples prints
        // nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "^$") << "no sampler without HALVEX_SAMPLE";
    // The variable's presence is what counts, so even "0" starts the sampler.
    ScopedEnv sample("HALVEX_SAMPLE", "0");
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0),
                "^\\[sample\\] exit samples=[0-9]+ current_pc=0x0800ABCD cpsr=0x0000001F cycles=0\n"
                "  0x0800ABCD  100\\.00%  \\([0-9]+\\)\n$");
}

// The session starts it by setting the active bus; its report shows the
// active picture processor's position through the machine view.
TEST(Sampler, SettingTheActiveBusStartsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedEnv sample("HALVEX_SAMPLE", "1");
    EXPECT_EXIT(
        {
            static gba::GbaBus bus;  // outlive the report at exit
            static gba::GbaPpu ppu;
            ppu.frame_count = 12;
            ppu.line = ppu.vcount = 100;
            g_cpu.R[15] = 0x08001234;
            halvex::set_active_ppu(&ppu);
            halvex::set_active_bus(&bus);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^\\[sample\\] exit samples=[0-9]+ current_pc=0x08001234 cpsr=0x[0-9A-F]{8} cycles=[0-9]+ "
        "ppu_frame=12 vcount=100\n  0x08001234  100\\.00%");
}

TEST(Sampler, LiveReportsAtTheChosenInterval) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedEnv sample("HALVEX_SAMPLE", "");
    // The child sleeps 1.3 s, so one live report falls due before the one at exit. R15 was not
    // set, hence the samples at address 0.
    ScopedEnv live("HALVEX_SAMPLE_LIVE_SECONDS", "1");
    EXPECT_EXIT(
        {
            halvex::sampler_start_from_env();
            std::this_thread::sleep_for(std::chrono::milliseconds(1300));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^\\[sample\\] live samples=[0-9]+ [^\n]*\n  0x00000000  100\\.00%[^\n]*\n"
        "\\[sample\\] exit samples=");
}

}  // namespace
