#pragma once
// The overlay loader's tests: a scratch folder for the cache and for fake
// compilers, a machine with a small cartridge (and optionally a BIOS)
// attached to a fresh runtime, and every loader and runtime global reset
// before and after.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/sha256.h"
#include "machine/system/gba_machine.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/dispatch.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/lifecycle/process_state.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "translator/overlay/library_digests.h"
#include "translator/overlay/overlay_loader.h"
#include "translator/support/test_image.h"

namespace halvex::overlay_test {

namespace fs = std::filesystem;

struct Scratch : test::TempFolder {
    Scratch() : TempFolder("halvex-overlay") {}
};

inline void write_text(const std::string& path, const std::string& text, bool executable = false) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    if (executable) ::chmod(path.c_str(), 0755);
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Records the digest of the library at `path` in its folder, as the game's
// build step does for a library it built: only recorded libraries load.
inline void record_built(const std::string& path) {
    const std::string bytes = read_text(path);
    const fs::path p(path);
    std::string why;
    EXPECT_TRUE(record_library_digest(p.parent_path().string(), p.filename().string(),
                                      common::sha256(bytes.data(), bytes.size()), &why))
        << why;
}

// The names of the files in a folder, sorted; empty when it does not exist.
inline std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline constexpr std::uint32_t kRom = 0x08000000;
// The fixture's cartridge: an ARM function at 0x08000000 (r0 = 5) and a
// Thumb function at 0x08000100 (r0 = 7), both returning through lr.
inline constexpr std::uint32_t kArmFn = kRom;
inline constexpr std::uint32_t kThumbFn = kRom + 0x100;
inline constexpr std::uint32_t kReturnPc = kRom + 0xF00;

inline test::TestImage fixture_cartridge() {
    test::TestImage img(kRom, 0x1000);
    img.arm(kArmFn, {0xE3A00005 /* mov r0, #5 */, test::kArmBxLr});
    img.thumb(kThumbFn, {0x2007 /* movs r0, #7 */, test::kThumbBxLr});
    return img;
}

class OverlayTest : public ::testing::Test {
protected:
    OverlayTest()
        : recompile_("HALVEX_SELFHEAL_RECOMPILE", "1"),
          backend_("HALVEX_HEAL_BACKEND", "tcc"),
          cache_("HALVEX_HEAL_CACHE", scratch_.file("cache").c_str()),
          sync_("HALVEX_SYNC_OVERLAY_HEAL", nullptr),
          strict_("HALVEX_STRICT_STATIC", nullptr),
          ram_("HALVEX_RAM_OVERLAY_HEAL", nullptr),
          tcc_("HALVEX_HEAL_TCC", nullptr),
          timeout_("HALVEX_HEAL_TIMEOUT_MS", nullptr),
          verbose_("HALVEX_SELFHEAL_VERBOSE", nullptr) {
        overlay_loader_reset();
        runtime::reset_process_state();
    }
    ~OverlayTest() override {
        overlay_loader_reset();
        runtime::reset_process_state();
    }

    // A machine with `rom` (and `bios` when not empty) attached to the runtime.
    void attach_machine(const std::vector<std::uint8_t>& rom, const std::vector<std::uint8_t>& bios = {}) {
        runtime::reset_process_state();
        machine_ = std::make_unique<gba::GbaMachine>();
        std::string error;
        if (!bios.empty()) {
            ASSERT_TRUE(machine_->load_bios(bios, &error)) << error;
        }
        ASSERT_TRUE(machine_->load_rom(rom, &error)) << error;
        runtime::AttachOptions options;
        options.start = runtime::CpuStart::kUnchanged;
        runtime::attach(*machine_, options);
    }

    // Starts the loader on the attached machine; its status line is returned.
    std::string init_loader(const std::string& sha1 = "0123456789abcdef0123456789abcdef01234567",
                            bool with_bios = false) {
        ::testing::internal::CaptureStdout();
        overlay_loader_init("vantry_cache", sha1, with_bios && machine_ ? &machine_->bios() : nullptr);
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    // Runs the installed overlay of (pc, thumb) as dispatch would, as a call
    // that returns to kReturnPc; the result of overlay_try_dispatch.
    int run_overlay(std::uint32_t pc, bool thumb) {
        g_cpu.R[0] = 0;
        g_cpu.R[14] = kReturnPc | (thumb ? 1u : 0u);
        g_cpu.R[15] = pc;
        g_cpu.cpsr = ARM_MODE_SYS | (thumb ? CPSR_T_BIT : 0u);
        runtime_call_push_return(kReturnPc);
        return overlay_try_dispatch(pc, thumb ? 1u : 0u);
    }

    std::uint64_t counter(int which) {
        std::uint64_t v[4] = {};
        overlay_counters(&v[0], &v[1], &v[2], &v[3]);
        return v[which];
    }

    Scratch scratch_;
    ScopedEnv recompile_, backend_, cache_, sync_, strict_, ram_, tcc_, timeout_, verbose_;
    std::unique_ptr<gba::GbaMachine> machine_;
};

enum Counter { kHealed = 0, kNativeCalls = 1, kInFlight = 2, kFailed = 3 };

}  // namespace halvex::overlay_test
