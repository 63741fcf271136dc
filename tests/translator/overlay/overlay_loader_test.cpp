// The overlay loader through its public entry points: the start-up switches
// and their status lines, compile requests (synchronous and through the
// worker), dispatch into installed overlays, the warm load of a second
// start-up, and the faults: a missing or hanging compiler, a failed build,
// a cache folder other users may write to, changed ROM bytes.

#include <chrono>
#include <thread>

#include "platform/process.h"
#include "runtime/abi/timing.h"
#include "translator/overlay/heal_backend.h"
#include "translator/overlay/overlay_build.h"
#include "translator/overlay/overlay_fixture.h"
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
    EXPECT_EQ(cache_dir_for("base/sha", HealBackend::kGcc),
              std::string("base/sha/gcc/") + overlay_platform_tag() + "/abi5-ram3");
    EXPECT_EQ(cache_dir_for("base/sha", HealBackend::kTcc),
              std::string("base/sha/tcc/") + overlay_platform_tag() + "/abi5-ram3");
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

    // The cache holds source, log and library of each function.
    const std::vector<std::string> files = files_in(overlay_active_cache_dir());
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(files[0].substr(0, 9), "08000000_");
    EXPECT_EQ(files[0].substr(17), "_a.c");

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

TEST_F(OverlayTest, WorkerCompilesInTheBackgroundAndShutdownWaitsForTheQueue) {
    attach_machine(fixture_cartridge().bytes);
    ASSERT_TRUE(has(init_loader(), "=ENABLED"));
    EXPECT_FALSE(overlay_request_compile(kArmFn, false)) << "queued";
    EXPECT_FALSE(overlay_request_compile(kThumbFn, true)) << "queued";
    EXPECT_FALSE(overlay_request_compile(kArmFn, false)) << "already queued";
    EXPECT_EQ(counter(kInFlight), 2u);
    // Shutdown returns after the worker compiled both; the drain installs them.
    overlay_loader_shutdown();
    EXPECT_EQ(counter(kInFlight), 0u);
    EXPECT_EQ(counter(kHealed), 2u);
    EXPECT_TRUE(overlay_query(kThumbFn, true, nullptr));
    EXPECT_FALSE(overlay_request_compile(kArmFn, false)) << "off after shutdown";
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
    EXPECT_TRUE(has(init_loader(), "warm_loaded=2\n"));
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
    // fails, and the tcc folder's good one is skipped all the same.
    const std::string gcc =
        cache_dir_for(fs::path(tcc).parent_path().parent_path().parent_path().string(), HealBackend::kGcc);
    fs::create_directories(gcc);
    std::string arm_dll;
    for (const std::string& name : files_in(tcc)) {
        if (name.substr(0, 9) == "08000000_" && name.substr(19) == ".dll") arm_dll = name;
    }
    ASSERT_FALSE(arm_dll.empty());
    write_text(gcc + "/" + arm_dll, "not a library");
    attach_machine(fixture_cartridge().bytes, bios);
    const std::string line = init_loader("0123456789abcdef0123456789abcdef01234567", true);
    EXPECT_TRUE(has(line, "warm_loaded=1\n")) << line;
    EXPECT_FALSE(overlay_query(kArmFn, false, nullptr));
    EXPECT_TRUE(overlay_query(0x100, false, nullptr));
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
    overlay_loader_shutdown();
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

TEST_F(OverlayTest, HangingCompilerIsKilledAtItsTimeLimit) {
    const std::string fake = scratch_.file("hanging-tcc");
    write_text(fake, "#!/bin/sh\nexec sleep 60\n", true);
    ScopedEnv tcc("HALVEX_HEAL_TCC", fake.c_str());
    ScopedEnv limit("HALVEX_HEAL_TIMEOUT_MS", "300");
    attach_machine(fixture_cartridge().bytes);
    init_loader();
    ::testing::internal::CaptureStderr();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(overlay_request_compile(kArmFn, false));
    EXPECT_FALSE(overlay_request_compile(kThumbFn, true));
    // The game goes on while the worker waits for the compiler.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
    overlay_loader_shutdown();
    const auto waited = std::chrono::steady_clock::now() - t0;
    const std::string err = ::testing::internal::GetCapturedStderr();
    // One time limit for the hang; the second request does not start the
    // compiler again.
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_TRUE(has(err, "compile FAILED for 0x08000000 (arm): tcc timed out after 300 ms compiling "))
        << err;
    EXPECT_TRUE(has(err,
                    "compile FAILED for 0x08000100 (thumb): tcc timed out earlier in this session; not "
                    "started again"))
        << err;
    EXPECT_EQ(counter(kFailed), 2u);
    EXPECT_EQ(counter(kHealed), 0u);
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

    // A library that other users may write to is not loaded either.
    ::chmod(shared.c_str(), 0700);
    ScopedEnv sync_off("HALVEX_SYNC_OVERLAY_HEAL", "1");
    overlay_loader_reset();
    init_loader();
    ASSERT_TRUE(overlay_request_compile(kArmFn, false));
    std::string dll;
    for (const std::string& name : files_in(overlay_active_cache_dir())) {
        if (name.substr(19) == ".dll") dll = overlay_active_cache_dir() + "/" + name;
    }
    ASSERT_FALSE(dll.empty());
    ::chmod(dll.c_str(), 0666);
    overlay_loader_reset();
    attach_machine(fixture_cartridge().bytes);
    EXPECT_TRUE(has(init_loader(), "warm_loaded=0\n"));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(overlay_request_compile(kArmFn, false));
    EXPECT_TRUE(has(::testing::internal::GetCapturedStderr(), "is writable by other users"));
}

}  // namespace
}  // namespace halvex::overlay_test
