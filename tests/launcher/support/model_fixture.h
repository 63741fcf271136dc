#pragma once
// A launcher model on the heap in a scratch working folder, with the program
// folder (where sidecars are also kept) pointed into it and every piece of
// process-wide model state at its start: the worker job, its thread starter,
// the Game Boy Advance BIOS loader and the bindings' remembered paths.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "launcher/facade/binds_facade.h"
#include "launcher/model/gba_bios_verify.h"
#include "launcher/model/model_api.h"
#include "support/bind_files.h"

namespace halvex::launcher::test {

using Bytes = std::vector<std::uint8_t>;

inline void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// n bytes of a pattern that differs per seed.
inline Bytes pattern(std::size_t n, unsigned seed = 1) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + seed * 7 + (i >> 8));
    return b;
}

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        scratch_ = std::make_unique<halvex::testing::ScratchDir>("model_" + name);
        previous_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_->dir());
        std::filesystem::create_directories(program_dir());
        set_program_folder(program_dir().c_str());
        halvex_seam::set_gba_bios_loader(nullptr);
        set_prep_thread_starter(nullptr);
        std::memset(&g_prep_job, 0, sizeof g_prep_job);
        g_launcher_config_path[0] = '\0';
        g_launcher_keybinds_path[0] = '\0';
        model_ = std::make_unique<LauncherModel>();
        std::memset(model_.get(), 0, sizeof *model_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_cwd_);
        set_program_folder(nullptr);
    }

    LauncherModel& m() { return *model_; }
    LauncherModel* mp() { return model_.get(); }
    // Absolute path of a file in the scratch (working) folder.
    std::string file(const std::string& name) const { return scratch_->file(name); }
    std::string program_dir() const { return scratch_->file("program"); }

    std::unique_ptr<halvex::testing::ScratchDir> scratch_;
    std::filesystem::path previous_cwd_;
    std::unique_ptr<LauncherModel> model_;
};

// The descriptor the Game Boy Advance entry fills: identity, one expected ROM
// SHA-1, the screen-kind and BIOS flags and the retail BIOS check.
inline LauncherDescriptor gba_descriptor(const char* const* sha1_list, uint64_t sha1_count) {
    LauncherDescriptor d{};
    d.title = "Tidewake";
    d.console_name = "GAME BOY ADVANCE";
    d.platform_id = "gba";
    d.media_noun = "ROM";
    d.player_count = 1;
    d.screen_kind_flag = 1;
    d.bios_required_flag = 1;
    d.rom_expected_sha1 = sha1_list;
    d.rom_expected_sha1_count = sha1_count;
    d.bios_verify_cb = halvex_seam::verify_retail_gba_bios;
    return d;
}

}  // namespace halvex::launcher::test
