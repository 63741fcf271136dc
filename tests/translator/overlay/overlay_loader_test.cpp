// The overlay loader through its public entry points: the start-up switches
// and their status lines, compile requests (synchronous and through the
// worker, work RAM included), dispatch into installed overlays, the warm
// load of a second start-up, and the faults: a missing, failing or hanging
// compiler, a compile still running at exit, a cache folder other users may
// write to, changed ROM or work-RAM bytes, libraries built against another
// layout and corrupt libraries in the cache.

#include <signal.h>

#include <chrono>
#include <thread>

#include "common/crc32.h"
#include "platform/process.h"
#include "platform/shared_library.h"
#include "runtime/abi/timing.h"
#include "translator/overlay/heal_backend.h"
#include "translator/overlay/overlay_build.h"
#include "translator/overlay/overlay_fixture.h"
#include "translator/overlay/overlay_layout.h"
#include "translator/overlay_source.h"

namespace halvex::overlay_test {
namespace {

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(OverlayTest, NeverStartedMeansNothingInstalled) {
    EXPECT_EQ(overlay_try_dispatch(kArmFn, 0), 0);
    EXPECT_FALSE(overlay_query(kArmFn, false, nullptr));
    EXPECT_FALSE(overlay_request_compile(kArmFn, false));
    EXPECT_FALSE(overlay_was_enabled());
    for (int c : {kHealed, kNativeCalls, kInFlight, kFailed}) EXPECT_EQ(counter(c), 0u);
}

TEST_F(OverlayTest, StatusLinesOfTheSwitches) {
    struct Case {
        const char* strict;     // HALVEX_STRICT_STATIC
        const char* recompile;  // HALVEX_SELFHEAL_RECOMPILE
        const char* backend;    // HALVEX_HEAL_BACKEND
        const char* line;       // the start of the status line
    };
    const Case cases[] = {
        {"1", "1", "tcc",
         "strict_static=ENABLED self_heal_recompile=DISABLED cache_load=DISABLED "
         "interpreter_bridge=ABORT\n"},
        {"yes", nullptr, "tcc", "strict_static=ENABLED"},
        {"", "1", "tcc", "self_heal_recompile=ENABLED backend=tcc "},
        {"0", "1", "tcc", "self_heal_recompile=ENABLED backend=tcc "},
        {nullptr, nullptr, "tcc",
         "self_heal_recompile=DISABLED (build default - pure Stage-1 interpreter bridge "
         "this session)\n"},
        {nullptr, "", "tcc", "self_heal_recompile=DISABLED (build default - "},
        {nullptr, "0", "tcc",
         "self_heal_recompile=DISABLED (HALVEX_SELFHEAL_RECOMPILE=0 - pure Stage-1 "
         "interpreter bridge this session)\n"},
        {nullptr, "false", "tcc", "self_heal_recompile=DISABLED (HALVEX_SELFHEAL_RECOMPILE=0 - "},
        {nullptr, "off", "tcc", "self_heal_recompile=DISABLED (HALVEX_SELFHEAL_RECOMPILE=0 - "},
        {nullptr, "False", "tcc", "self_heal_recompile=ENABLED backend=tcc "},
        {nullptr, "OFF", "tcc", "self_heal_recompile=ENABLED backend=tcc "},
        {nullptr, "00", "tcc", "self_heal_recompile=ENABLED backend=tcc "},
        {nullptr, "no", "tcc", "self_heal_recompile=ENABLED backend=tcc "},
        {nullptr, "1", "gcc", "self_heal_recompile=ENABLED backend=gcc "},
        {nullptr, "1", "auto-no-gcc", "self_heal_recompile=ENABLED backend=tcc "},
    };
    attach_machine(fixture_cartridge().bytes);
    for (const Case& c : cases) {
        ScopedEnv strict("HALVEX_STRICT_STATIC", c.strict);
        ScopedEnv recompile("HALVEX_SELFHEAL_RECOMPILE", c.recompile);
        ScopedEnv backend("HALVEX_HEAL_BACKEND", c.backend);
        overlay_loader_reset();
        const std::string line = init_loader();
        const std::string what = std::string("strict=") + (c.strict ? c.strict : "(unset)") +
                                 " recompile=" + (c.recompile ? c.recompile : "(unset)") +
                                 " backend=" + c.backend;
        EXPECT_EQ(line.substr(0, std::string(c.line).size()), c.line) << what << "\n" << line;
        const bool enabled = has(line, "=ENABLED backend");
        EXPECT_EQ(overlay_enabled(), enabled) << what;
        EXPECT_EQ(overlay_was_enabled(), enabled) << what;
        if (enabled) {
            EXPECT_TRUE(has(line, "cache=\"" + overlay_active_cache_dir() + "\" warm_loaded=0\n")) << line;
            EXPECT_TRUE(fs::is_directory(overlay_active_cache_dir())) << what;
        }
        overlay_loader_shutdown();
        EXPECT_FALSE(overlay_enabled());
        EXPECT_EQ(overlay_was_enabled(), enabled) << "stays set after shutdown";
    }
}

TEST_F(OverlayTest, CacheLayoutAndBackendChoice) {
    // The folder names the interface version and the runtime layout.
    char layout[9];
    std::snprintf(layout, sizeof layout, "%08x", overlay_layout_digest());
    EXPECT_EQ(cache_dir_for("base/sha", HealBackend::kGcc),
              std::string("base/sha/gcc/") + overlay_platform_tag() + "/abi5-ram3-" + layout);
    EXPECT_EQ(cache_dir_for("base/sha", HealBackend::kTcc),
              std::string("base/sha/tcc/") + overlay_platform_tag() + "/abi5-ram3-" + layout);
    EXPECT_STREQ(heal_backend_name(HealBackend::kTcc), "tcc");
    EXPECT_STREQ(heal_backend_name(static_cast<HealBackend>(7)), "gcc");
    EXPECT_EQ(overlay_file_stem(0x0800A1C4, 0x1234ABCD, true), "0800A1C4_1234ABCD_t");

    // The automatic rule: gcc when a driver is on PATH (folders of 480
    // characters or more are not probed), else tcc.
    const std::string tools = scratch_.file("tools");
    fs::create_directories(tools);
    write_text(tools + "/cc", "#!/bin/sh\nexit 0\n", true);
    // One PATH element of 481 characters (two folders of 240).
    const std::string long_dir = scratch_.file(std::string(240, 'd')) + "/" + std::string(240, 'e');
    fs::create_directories(long_dir);
    write_text(long_dir + "/gcc", "#!/bin/sh\nexit 0\n", true);
    struct Case {
        const char* backend;
        std::string path;
        HealBackend expected;
    };
    const Case cases[] = {
        {"gcc", "", HealBackend::kGcc},
        {"tcc", tools, HealBackend::kTcc},
        {"auto-no-gcc", tools, HealBackend::kTcc},
        {"clang", tools, HealBackend::kGcc},
        {"GCC", "", HealBackend::kTcc},
        {nullptr, tools, HealBackend::kGcc},
        {nullptr, scratch_.path(), HealBackend::kTcc},
        {nullptr, long_dir, HealBackend::kTcc},
        {nullptr, long_dir + ":" + tools, HealBackend::kGcc},
    };
    for (const Case& c : cases) {
        ScopedEnv backend("HALVEX_HEAL_BACKEND", c.backend);
        ScopedEnv path("PATH", c.path.c_str());
        reset_gcc_toolchain_probe();
        EXPECT_EQ(choose_heal_backend(), c.expected)
            << (c.backend ? c.backend : "(unset)") << " PATH=" << c.path;
    }
    reset_gcc_toolchain_probe();
}

TEST_F(OverlayTest, SynchronousHealInstallsAndDispatchRunsIt) {
    ScopedEnv sync("HALVEX_SYNC_OVERLAY_HEAL", "1");
    ScopedEnv verbose("HALVEX_SELFHEAL_VERBOSE", "1");
    attach_machine(fixture_cartridge().bytes);
    ASSERT_TRUE(has(init_loader(), "=ENABLED"));

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(overlay_request_compile(kArmFn, false));
    EXPECT_TRUE(overlay_request_compile(kThumbFn | 1u, true)) << "bit 0 is dropped";
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(err, "self_heal: HEALED 0x08000000 (arm) -> native via tcc (crc="));
    EXPECT_TRUE(has(err, ", [0x08000000,0x08000008)); dispatching immediately.\n")) << err;
    EXPECT_FALSE(has(err, "HEALED RAM")) << "the prefix is for work-RAM functions";
    EXPECT_TRUE(overlay_query(kArmFn, false, nullptr));
    EXPECT_FALSE(overlay_query(kArmFn, true, nullptr)) << "ARM and Thumb are separate overlays";
    EXPECT_GT(overlay_game_thread_compile_ns(), 0u);

    const std::uint64_t cycles = g_runtime_cycles;
    EXPECT_EQ(run_overlay(kArmFn, false), 1);
    EXPECT_EQ(g_cpu.R[0], 5u);
    EXPECT_EQ(g_cpu.R[15], kReturnPc);
    EXPECT_GT(g_runtime_cycles, cycles) << "the overlay ticks the guest clock";
    EXPECT_EQ(run_overlay(kThumbFn, true), 1);
    EXPECT_EQ(g_cpu.R[0], 7u);
    EXPECT_EQ(overlay_try_dispatch(kThumbFn, 0), 0) << "no ARM overlay there";

    std::uint64_t calls = 0;
    EXPECT_TRUE(overlay_query(kArmFn, false, &calls));
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(counter(kHealed), 2u);
    EXPECT_EQ(counter(kNativeCalls), 2u);
    EXPECT_EQ(counter(kFailed), 0u);

    // The cache holds source, log and library of each function, and the
    // record of the libraries' digests.
    const std::vector<std::string> files = files_in(overlay_active_cache_dir());
    ASSERT_EQ(files.size(), 7u);
    EXPECT_EQ(files[0].substr(0, 9), "08000000_");
    EXPECT_EQ(files[0].substr(17), "_a.c");
    EXPECT_EQ(files[6], kLibraryDigestsName);
    const std::string record = read_text(overlay_active_cache_dir() + "/" + kLibraryDigestsName);
    for (const std::string& name : files) {
        if (name.size() == 23 && name.substr(19) == ".dll") {
            const std::string bytes = read_text(overlay_active_cache_dir() + "/" + name);
            EXPECT_NE(record.find(common::sha256(bytes.data(), bytes.size()).hex() + "  " + name + "\n"),
                      std::string::npos)
                << name << " is not recorded:\n"
                << record;
        }
    }

    overlay_loader_shutdown();
    EXPECT_EQ(overlay_try_dispatch(kArmFn, 0), 0) << "off after shutdown";
    EXPECT_TRUE(overlay_query(kArmFn, false, &calls)) << "the table stays readable";
}

TEST_F(OverlayTest, RequestsWithoutACodeImageFailSilently) {
    attach_machine(fixture_cartridge().bytes);
    ASSERT_TRUE(has(init_loader(), "=ENABLED"));
    ::testing::internal::CaptureStderr();
    // A BIOS address without a BIOS image, a ROM mirror, the work-RAM mirror,
    // work RAM without HALVEX_RAM_OVERLAY_HEAL, another region.
    for (std::uint32_t pc : {0x00000100u, 0x0A000000u, 0x02040000u, 0x02000100u, 0x03000000u, 0x06000000u})
        EXPECT_FALSE(overlay_request_compile(pc, false)) << std::hex << pc;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(counter(kFailed), 6u);
    EXPECT_EQ(counter(kInFlight), 0u);
    EXPECT_EQ(files_in(overlay_active_cache_dir()).size(), 0u);
}

TEST_F(OverlayTest, WorkerCompilesInTheBackground) {
    attach_machine(fixture_cartridge().bytes);
    ASSERT_TRUE(has(init_loader(), "=ENABLED"));
    EXPECT_FALSE(overlay_request_compile(kArmFn, false)) << "queued";
    EXPECT_FALSE(overlay_request_compile(kThumbFn, true)) << "queued";
    EXPECT_FALSE(overlay_request_compile(kArmFn, false)) << "already queued";
    EXPECT_EQ(counter(kInFlight), 2u);
    // The worker compiles both; the drain installs them.
    overlay_finish_queue();
    EXPECT_EQ(counter(kInFlight), 0u);
    EXPECT_EQ(counter(kHealed), 2u);
    EXPECT_TRUE(overlay_query(kThumbFn, true, nullptr));
    EXPECT_EQ(overlay_game_thread_compile_ns(), 0u) << "nothing compiled on the game thread";
    overlay_loader_shutdown();
    EXPECT_FALSE(overlay_request_compile(kArmFn, false)) << "off after shutdown";
}

// A function that runs on into the next one (here a call's target placed
// right behind it) asks for that one when it is installed; finishing the
// queue builds the whole chain, not just what was queued when it began.
TEST_F(OverlayTest, FinishingTheQueueBuildsWhatAFunctionFallsThroughTo) {
    constexpr std::uint32_t kFirst = kRom + 0x200;
    constexpr std::uint32_t kNext = kFirst + 12;
    test::TestImage img = fixture_cartridge();
    img.arm(kFirst, {0xE3A00005 /* mov r0, #5 */, 0xEB000000 /* bl kNext */, 0xE3A01001 /* mov r1, #1 */,
                     test::kArmBxLr});
    attach_machine(img.bytes);
    ASSERT_TRUE(has(init_loader(), "=ENABLED"));
    EXPECT_FALSE(overlay_request_compile(kFirst, false)) << "queued";
    overlay_finish_queue();
    EXPECT_EQ(counter(kInFlight), 0u);
    EXPECT_TRUE(overlay_query(kFirst, false, nullptr));
    EXPECT_TRUE(overlay_query(kNext, false, nullptr)) << "the function it falls through to";
    EXPECT_EQ(counter(kHealed), 2u);
    overlay_loader_shutdown();
}

// Work-RAM code goes to the worker as the copy taken at the miss; the
// overlay is installed only while the memory still holds those bytes.
TEST_F(OverlayTest, WorkRamCompilesOnTheWorkerAndIsInstalledOnlyOverTheSameBytes) {
    ScopedEnv ram("HALVEX_RAM_OVERLAY_HEAL", "1");
    ScopedEnv verbose("HALVEX_SELFHEAL_VERBOSE", "1");
    attach_machine(fixture_cartridge().bytes);
    ASSERT_TRUE(has(init_loader(), "=ENABLED"));
    std::uint8_t* iwram = machine_->bus().iwram;
    auto put = [&](std::uint32_t addr, std::uint32_t word) {
        for (int i = 0; i < 4; ++i) iwram[(addr & 0x7FFF) + i] = static_cast<std::uint8_t>(word >> (8 * i));
    };
    constexpr std::uint32_t kSteady = 0x03000100;
    constexpr std::uint32_t kChanging = 0x03000200;
    put(kSteady, 0xE3A00005);  // mov r0, #5
    put(kSteady + 4, test::kArmBxLr);
    put(kChanging, 0xE3A00006);  // mov r0, #6
    put(kChanging + 4, test::kArmBxLr);

    EXPECT_FALSE(overlay_request_compile(kSteady, false)) << "queued, not compiled on the game thread";
    EXPECT_FALSE(overlay_request_compile(kChanging, false));
    EXPECT_EQ(counter(kInFlight), 2u);
    put(kChanging, 0xE3A00007);  // the game rewrites the code meanwhile: mov r0, #7
    ::testing::internal::CaptureStderr();
    overlay_finish_queue();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(overlay_game_thread_compile_ns(), 0u);
    EXPECT_TRUE(has(err, "self_heal: HEALED RAM 0x03000100 (arm) -> native via tcc")) << err;
    EXPECT_TRUE(has(err, "self_heal: RAM 0x03000200 (arm) changed while it compiled")) << err;
    EXPECT_EQ(counter(kInFlight), 0u);
    EXPECT_EQ(counter(kFailed), 0u);
    EXPECT_TRUE(overlay_query(kSteady, false, nullptr));
    EXPECT_FALSE(overlay_query(kChanging, false, nullptr)) << "built from bytes no longer there";
    EXPECT_EQ(run_overlay(kSteady, false), 1);
    EXPECT_EQ(g_cpu.R[0], 5u);

    // The next miss asks again, with the bytes the memory now holds.
    EXPECT_FALSE(overlay_request_compile(kChanging, false));
    overlay_finish_queue();
    EXPECT_EQ(run_overlay(kChanging, false), 1);
    EXPECT_EQ(g_cpu.R[0], 7u);
}

TEST_F(OverlayTest, WarmLoadInALaterStartUp) {
    ScopedEnv sync("HALVEX_SYNC_OVERLAY_HEAL", "1");
    test::TestImage rom = fixture_cartridge();
    attach_machine(rom.bytes);
    init_loader();
    ASSERT_TRUE(overlay_request_compile(kArmFn, false));
    ASSERT_TRUE(overlay_request_compile(kThumbFn, true));
    const std::string dir = overlay_active_cache_dir();
    const std::vector<std::string> before = files_in(dir);
    overlay_loader_reset();

    attach_machine(rom.bytes);
    const std::uint64_t searches = overlay_source_searches();
    EXPECT_TRUE(has(init_loader(), "warm_loaded=2\n"));
    EXPECT_EQ(overlay_source_searches(), searches) << "the warm load searches for no function";
    EXPECT_TRUE(overlay_query(kArmFn, false, nullptr));
    EXPECT_EQ(run_overlay(kArmFn, false), 1);
    EXPECT_EQ(g_cpu.R[0], 5u);
    EXPECT_EQ(files_in(dir), before) << "nothing is compiled again";
    overlay_loader_reset();

    // A changed byte inside the Thumb function: its file name no longer
    // matches, so only the ARM overlay loads.
    rom.thumb(kThumbFn, {0x2009 /* movs r0, #9 */});
    attach_machine(rom.bytes);
    EXPECT_TRUE(has(init_loader(), "warm_loaded=1\n"));
    EXPECT_FALSE(overlay_query(kThumbFn, true, nullptr));
    EXPECT_TRUE(overlay_request_compile(kThumbFn, true));
    EXPECT_EQ(run_overlay(kThumbFn, true), 1);
    EXPECT_EQ(g_cpu.R[0], 9u);
}

TEST_F(OverlayTest, WarmLoadTakesTheGccFolderFirstAndSkipsWhatHasNoImage) {
    ScopedEnv sync("HALVEX_SYNC_OVERLAY_HEAL", "1");
    std::vector<std::uint8_t> bios(0x4000, 0xEE);
    for (auto [at, word] :
         {std::pair{0x100u, 0xE3A00003u /* mov r0, #3 */}, std::pair{0x104u, test::kArmBxLr}})
        for (int i = 0; i < 4; ++i) bios[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
    attach_machine(fixture_cartridge().bytes, bios);
    init_loader("0123456789abcdef0123456789abcdef01234567", true);
    ASSERT_TRUE(overlay_request_compile(kArmFn, false));
    ASSERT_TRUE(overlay_request_compile(0x100, false)) << "BIOS code heals from the BIOS copy";
    const std::string tcc = overlay_active_cache_dir();
    overlay_loader_reset();

    // Without a BIOS the BIOS overlay is not loaded.
    attach_machine(fixture_cartridge().bytes);
    EXPECT_TRUE(has(init_loader(), "warm_loaded=1\n"));
    overlay_loader_reset();

    // A broken library of the same key in the gcc folder: it is tried first,
    // fails (and is deleted), and the tcc folder's good one is skipped all
    // the same.
    const std::string gcc =
        cache_dir_for(fs::path(tcc).parent_path().parent_path().parent_path().string(), HealBackend::kGcc);
    fs::create_directories(gcc);
    std::string arm_dll;
    for (const std::string& name : files_in(tcc)) {
        if (name.size() == 23 && name.substr(0, 9) == "08000000_" && name.substr(19) == ".dll")
            arm_dll = name;
    }
    ASSERT_FALSE(arm_dll.empty());
    write_text(gcc + "/" + arm_dll, "not a library");
    attach_machine(fixture_cartridge().bytes, bios);
    const std::string line = init_loader("0123456789abcdef0123456789abcdef01234567", true);
    EXPECT_TRUE(has(line, "warm_loaded=1\n")) << line;
    EXPECT_FALSE(overlay_query(kArmFn, false, nullptr));
    EXPECT_TRUE(overlay_query(0x100, false, nullptr));
    EXPECT_FALSE(fs::exists(gcc + "/" + arm_dll));
}

TEST_F(OverlayTest, MissingCompilerFailsTheKeyAndTheGameGoesOn) {
    ScopedEnv sync("HALVEX_SYNC_OVERLAY_HEAL", "1");
    ScopedEnv tcc("HALVEX_HEAL_TCC", scratch_.file("no-such-tcc").c_str());
    attach_machine(fixture_cartridge().bytes);
    init_loader();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(overlay_request_compile(kArmFn, false));
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string stem = files_in(overlay_active_cache_dir()).at(0).substr(0, 19);
    const std::string c = overlay_active_cache_dir() + "/" + stem + ".c";
    const std::string log = overlay_active_cache_dir() + "/" + stem + ".log";
    EXPECT_EQ(err, "self_heal: sync compile FAILED for 0x08000000 (arm): tcc exit -1 compiling " + c +
                       " \xE2\x80\x94 see " + log + " - staying on the interpreter bridge this session.\n");
    EXPECT_EQ(counter(kFailed), 1u);
    // A failed key is not tried again, also not once the compiler is back.
    EXPECT_FALSE(overlay_request_compile(kArmFn, false));
    EXPECT_EQ(counter(kFailed), 1u);
    EXPECT_EQ(overlay_try_dispatch(kArmFn, 0), 0);
    // Only the source and the log stay.
    EXPECT_EQ(files_in(overlay_active_cache_dir()), (std::vector<std::string>{stem + ".c", stem + ".log"}));
}

TEST_F(OverlayTest, FailedBuildLeavesSourceAndLogOnly) {
    const std::string fake = scratch_.file("failing-tcc");
    write_text(fake, "#!/bin/sh\necho 'fake compiler: error in the source' >&2\nexit 3\n", true);
    ScopedEnv tcc("HALVEX_HEAL_TCC", fake.c_str());
    attach_machine(fixture_cartridge().bytes);
    init_loader();
    ::testing::internal::CaptureStderr();
    overlay_request_compile(kArmFn, false);
    overlay_finish_queue();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(err, "self_heal: compile FAILED for 0x08000000 (arm): tcc exit 3 compiling ")) << err;
    EXPECT_EQ(counter(kFailed), 1u);
    const std::vector<std::string> files = files_in(overlay_active_cache_dir());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].substr(19), ".c");
    EXPECT_EQ(files[1].substr(19), ".log");
    std::ifstream log(overlay_active_cache_dir() + "/" + files[1]);
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "fake compiler: error in the source\n");
}

// A compiler that hangs is killed at the time limit. That function is asked
// for again after twice the limit, and fails for the session only at its
// third time-out; healing goes on for every other function meanwhile.
TEST_F(OverlayTest, TimedOutCompileIsTriedAgainLater) {
    ScopedEnv sync("HALVEX_SYNC_OVERLAY_HEAL", "1");
    ScopedEnv limit("HALVEX_HEAL_TIMEOUT_MS", "300");
    // Hangs for the ARM function until the marker file exists, compiles
    // everything else with the real compiler.
    const std::string marker = scratch_.file("compiler-recovered");
    const std::string fake = scratch_.file("flaky-tcc");
    write_text(fake,
               "#!/bin/sh\ncase \"$*\" in *08000000_*) [ -e " + marker +
                   " ] || exec sleep 60 ;; esac\nexec tcc \"$@\"\n",
               true);
    ScopedEnv tcc("HALVEX_HEAL_TCC", fake.c_str());
    attach_machine(fixture_cartridge().bytes);
    init_loader();

    ::testing::internal::CaptureStderr();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(overlay_request_compile(kArmFn, false));
    const auto first = std::chrono::steady_clock::now() - t0;
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_LT(first, std::chrono::seconds(5)) << "killed at the limit";
    EXPECT_TRUE(has(err, "sync compile FAILED for 0x08000000 (arm): tcc timed out after 300 ms compiling "))
        << err;
    EXPECT_TRUE(has(err, " - trying again in 600 ms.\n")) << err;
    EXPECT_EQ(counter(kFailed), 0u);

    // Healing goes on: another function compiles at once.
    EXPECT_TRUE(overlay_request_compile(kThumbFn, true));
    // Before the wait is over the function is not asked for.
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_FALSE(overlay_request_compile(kArmFn, false));
    EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(200)) << "no compile started";

    // Later, with the compiler working again, it heals.
    write_text(marker, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(650));
    EXPECT_TRUE(overlay_request_compile(kArmFn, false));
    EXPECT_EQ(run_overlay(kArmFn, false), 1);
    EXPECT_EQ(g_cpu.R[0], 5u);

    // A compiler that keeps hanging fails the function at its third time-out.
    overlay_loader_reset();
    std::filesystem::remove(marker);
    ScopedEnv limit_short("HALVEX_HEAL_TIMEOUT_MS", "150");
    ScopedEnv empty_cache("HALVEX_HEAL_CACHE", scratch_.file("cache2").c_str());
    attach_machine(fixture_cartridge().bytes);
    init_loader();
    ::testing::internal::CaptureStderr();
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_FALSE(overlay_request_compile(kArmFn, false));
        EXPECT_EQ(counter(kFailed), attempt < 2 ? 0u : 1u) << attempt;
        std::this_thread::sleep_for(std::chrono::milliseconds(320));
    }
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(err, "timed out after 150 ms compiling ")) << err;
    EXPECT_TRUE(has(err, " - staying on the interpreter bridge this session.\n")) << err;
    EXPECT_FALSE(overlay_request_compile(kArmFn, false));
    EXPECT_EQ(counter(kFailed), 1u);
}

// The end of a game does not wait for compiles: the compiler still running
// is killed (with everything it started) and queued requests are dropped,
// without a FAILED line and without marking anything failed.
TEST_F(OverlayTest, PendingCompilesAreKilledAtExit) {
    const std::string pid_file = scratch_.file("compiler.pid");
    const std::string fake = scratch_.file("hanging-tcc");
    write_text(fake, "#!/bin/sh\necho $$ > " + pid_file + "\nexec sleep 60\n", true);
    ScopedEnv tcc("HALVEX_HEAL_TCC", fake.c_str());
    attach_machine(fixture_cartridge().bytes);
    init_loader();  // the default time limit of 30 s
    EXPECT_FALSE(overlay_request_compile(kArmFn, false));
    EXPECT_FALSE(overlay_request_compile(kThumbFn, true));
    // Wait until the compiler runs.
    for (int i = 0; i < 500 && !fs::exists(pid_file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(pid_file));
    const pid_t compiler = static_cast<pid_t>(std::stol(read_text(pid_file)));

    ::testing::internal::CaptureStderr();
    const auto t0 = std::chrono::steady_clock::now();
    overlay_loader_shutdown();
    const auto waited = std::chrono::steady_clock::now() - t0;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_LT(waited, std::chrono::seconds(2));
    EXPECT_EQ(::kill(compiler, 0), -1) << "the compiler is gone";
    EXPECT_EQ(err, "");
    EXPECT_EQ(counter(kInFlight), 0u);
    EXPECT_EQ(counter(kFailed), 0u);
    EXPECT_EQ(counter(kHealed), 0u);
    for (const std::string& name : files_in(overlay_active_cache_dir()))
        EXPECT_EQ(name.find(".dll"), std::string::npos) << name;
}

// A library built against another runtime layout (here: a field added at
// the front of the fast-path block, as an update may do) reports another
// digest: the loader refuses it with its ABI message, deletes it and builds
// the function again.
TEST_F(OverlayTest, LibraryOfAnotherLayoutIsRefusedAndRebuilt) {
    if (platform::find_executable("g++").empty()) GTEST_SKIP() << "g++ is not on PATH";
    ScopedEnv sync("HALVEX_SYNC_OVERLAY_HEAL", "1");
    ScopedEnv backend("HALVEX_HEAL_BACKEND", "gcc");
    ScopedEnv cxx("HALVEX_HEAL_CXX", nullptr);
    const test::TestImage rom = fixture_cartridge();
    attach_machine(rom.bytes);
    init_loader();

    // The contract as an older build had it.
    const std::string old_include = scratch_.file("old-include");
    fs::copy(overlay_include_dir(), old_include);
    const std::string callbacks_h = old_include + "/overlay_callbacks.h";
    std::string header = read_text(callbacks_h);
    const std::string fast = "typedef struct GbaOverlayFastPaths {\n";
    ASSERT_NE(header.find(fast), std::string::npos);
    header.replace(header.find(fast), fast.size(), fast + "    uint64_t moved_by_an_update;\n");
    write_text(callbacks_h, header);

    // The function's library, built the old way, where the cache keeps it.
    std::uint32_t end = 0;
    const std::string source = emit_overlay_c(kArmFn, false, rom.bytes.data(), rom.bytes.size(), kRom, &end);
    ASSERT_FALSE(source.empty());
    const std::string dir = overlay_active_cache_dir();
    const std::string stem =
        dir + "/" +
        overlay_file_stem(kArmFn, common::crc32(rom.bytes.data() + (kArmFn - kRom), end - kArmFn), false);
    write_text(stem + ".c", source);
    std::vector<std::string> argv = overlay_compiler_argv(HealBackend::kGcc, stem + ".dll", stem + ".c", end);
    for (std::string& a : argv) {
        if (a.rfind("-I", 0) == 0) a = "-I" + old_include;
    }
    const platform::ProcessResult built =
        platform::run_process(argv, {stem + ".log", std::chrono::seconds(120)});
    ASSERT_TRUE(built.succeeded()) << built.error << "\n" << read_text(stem + ".log");
    record_built(stem + ".dll");

    // The change of the layout changed what the library reports.
    std::uint32_t old_layout = 0;
    {
        platform::SharedLibrary library;
        ASSERT_TRUE(library.open(stem + ".dll", nullptr));
        auto layout = reinterpret_cast<std::uint32_t (*)()>(library.symbol("overlay_layout", nullptr));
        ASSERT_NE(layout, nullptr);
        old_layout = layout();
    }
    EXPECT_NE(old_layout, overlay_layout_digest());

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(overlay_request_compile(kArmFn, false));
    const std::string err = ::testing::internal::GetCapturedStderr();
    char versions[96];
    std::snprintf(versions, sizeof versions, " (dll=5 layout=%08x runtime=5 layout=%08x)", old_layout,
                  overlay_layout_digest());
    EXPECT_EQ(err, "self_heal: ABI mismatch in " + stem + ".dll" + versions +
                       " \xE2\x80\x94 rejecting + deleting stale cache entry; building it again\n");
    EXPECT_EQ(run_overlay(kArmFn, false), 1);
    EXPECT_EQ(g_cpu.R[0], 5u);
    platform::SharedLibrary rebuilt;
    ASSERT_TRUE(rebuilt.open(stem + ".dll", nullptr));
    auto layout = reinterpret_cast<std::uint32_t (*)()>(rebuilt.symbol("overlay_layout", nullptr));
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout(), overlay_layout_digest());
}

// A cached library that is damaged (cut short, overwritten, missing its
// routine) is deleted by the warm load and built again at the next request,
// instead of failing in every later session.
TEST_F(OverlayTest, CorruptCachedLibraryIsDeletedAndRebuilt) {
    ScopedEnv sync("HALVEX_SYNC_OVERLAY_HEAL", "1");
    const test::TestImage rom = fixture_cartridge();
    attach_machine(rom.bytes);
    init_loader();
    ASSERT_TRUE(overlay_request_compile(kArmFn, false));
    std::string name;
    for (const std::string& n : files_in(overlay_active_cache_dir())) {
        if (n.size() == 23 && n.substr(19) == ".dll") name = n;
    }
    ASSERT_FALSE(name.empty());
    const std::string good = read_text(overlay_active_cache_dir() + "/" + name);
    overlay_loader_reset();

    // Each case in a cache of its own (another ROM digest): the dynamic
    // loader would hand this process the library it loaded from a path
    // before instead of reading the file again.
    struct Damage {
        const char* sha1;
        const char* what;
        std::string bytes;
    };
    const Damage damages[] = {
        {"1111111111111111111111111111111111111111", "cut short", good.substr(0, good.size() / 3)},
        {"2222222222222222222222222222222222222222", "overwritten", "not a library"},
        {"3333333333333333333333333333333333333333", "empty", ""},
    };
    for (const Damage& d : damages) {
        attach_machine(rom.bytes);
        init_loader(d.sha1);
        const std::string dll = overlay_active_cache_dir() + "/" + name;
        overlay_loader_reset();
        write_text(dll, d.bytes);
        ::chmod(dll.c_str(), 0644);

        attach_machine(rom.bytes);
        EXPECT_TRUE(has(init_loader(d.sha1), "warm_loaded=0\n")) << d.what;
        EXPECT_FALSE(fs::exists(dll)) << d.what << ": deleted at the warm load";
        EXPECT_TRUE(overlay_request_compile(kArmFn, false)) << d.what << ": built again";
        EXPECT_EQ(run_overlay(kArmFn, false), 1) << d.what;
        EXPECT_EQ(g_cpu.R[0], 5u) << d.what;
        overlay_loader_reset();
        // The next session loads the rebuilt library.
        attach_machine(rom.bytes);
        EXPECT_TRUE(has(init_loader(d.sha1), "warm_loaded=1\n")) << d.what;
        overlay_loader_reset();
    }

    // A damaged library the request meets (here one that appeared after the
    // warm load, in a cache that recorded none): refused, deleted and built
    // anew at once.
    attach_machine(rom.bytes);
    init_loader("4444444444444444444444444444444444444444");
    const std::string dll = overlay_active_cache_dir() + "/" + name;
    write_text(dll, "not a library");
    ::chmod(dll.c_str(), 0644);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(overlay_request_compile(kArmFn, false));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(
        has(err, "self_heal: refusing " + dll +
                     ": not a library this game built (no record of its digest); building it again\n"))
        << err;
    EXPECT_EQ(run_overlay(kArmFn, false), 1);
}

TEST_F(OverlayTest, CacheFolderWritableByOthersIsRefused) {
    const std::string shared = scratch_.file("shared");
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 0777);
    ScopedEnv cache("HALVEX_HEAL_CACHE", shared.c_str());
    ScopedEnv sync("HALVEX_SYNC_OVERLAY_HEAL", "1");
    attach_machine(fixture_cartridge().bytes);
    ::testing::internal::CaptureStderr();
    const std::string line = init_loader();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(line,
              "self_heal_recompile=DISABLED (cache folder not private - pure Stage-1 interpreter bridge this "
              "session)\n");
    EXPECT_TRUE(
        has(err, "self_heal: refusing the overlay cache: \"" + shared + "\" is writable by other users"))
        << err;
    EXPECT_FALSE(overlay_enabled());
    EXPECT_FALSE(overlay_request_compile(kArmFn, false));

    // A library that other users may write to is not loaded either: it goes,
    // and the request builds it again.
    ::chmod(shared.c_str(), 0700);
    ScopedEnv sync_off("HALVEX_SYNC_OVERLAY_HEAL", "1");
    overlay_loader_reset();
    init_loader();
    ASSERT_TRUE(overlay_request_compile(kArmFn, false));
    std::string dll;
    for (const std::string& name : files_in(overlay_active_cache_dir())) {
        if (name.size() == 23 && name.substr(19) == ".dll") dll = overlay_active_cache_dir() + "/" + name;
    }
    ASSERT_FALSE(dll.empty());
    ::chmod(dll.c_str(), 0666);
    overlay_loader_reset();
    attach_machine(fixture_cartridge().bytes);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(has(init_loader(), "warm_loaded=0\n"));
    EXPECT_TRUE(has(::testing::internal::GetCapturedStderr(),
                    "self_heal: refusing " + dll + ": writable by other users\n"));
    EXPECT_FALSE(fs::exists(dll));
    EXPECT_TRUE(overlay_request_compile(kArmFn, false));
    EXPECT_EQ(run_overlay(kArmFn, false), 1);
}

}  // namespace
}  // namespace halvex::overlay_test
