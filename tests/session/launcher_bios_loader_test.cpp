// The launcher's Game Boy Advance BIOS check through the machine's own BIOS
// loader: a wrong 16 KiB dump and a file of the wrong size are refused with
// the loader's reason, the previous choice and its sidecar staying as they
// were; the expected dump is stored with its absolute path.

#include "session/launcher_bios_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/sha1.h"
#include "launcher/model/gba_bios_verify.h"
#include "launcher/model/model_api.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as "<missing>", so a comparison fails with a visible reason
// and an absent file can't pass for an empty one.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each byte is i * 31 + seed, cut to 8 bits: seed 1 gives 1, 32, 63 and seed 2 gives 2, 33, 64.
// Images with these two seeds therefore differ at every offset, while two sizes with the same seed
// share their common prefix.
std::vector<std::uint8_t> image(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return b;
}

// The stream is a temporary, closed at the end of the statement, so the file is complete before a
// caller hands its name to the model.
void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The working folder, the launcher's program folder and the BIOS loader hook belong to the whole
// process, so the fixture sets or clears them around the test body.
class LauncherBiosLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        dir_ = fs::path(HALVEX_BINARY_DIR) / ("tmp_session_bios_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "program");
        previous_ = fs::current_path();
        fs::current_path(dir_);
        halvex::launcher::set_program_folder((dir_ / "program").c_str());
    }
    void TearDown() override {
        // Leave the scratch folder before it is deleted, or the process would be left in a working
        // folder that no longer exists.
        fs::current_path(previous_);
        halvex::launcher::set_program_folder(nullptr);
        halvex_seam::set_gba_bios_loader(nullptr);
        fs::remove_all(dir_);
    }

    fs::path dir_;
    fs::path previous_;
};

TEST_F(LauncherBiosLoaderTest, RetailDumpOnlyThroughTheMachineLoader) {
    const auto retail = image(16384, 1);
    const std::string digest = halvex::common::sha1(retail.data(), retail.size()).hex();
    write(dir_ / "retail.bin", retail);
    write(dir_ / "other.bin", image(16384, 2));
    write(dir_ / "long.bin", image(16385, 1));
    write(dir_ / "game.gba", image(1024, 3));
    // The expected digest is that of the generated image, so no real BIOS is needed. other.bin has
    // the right size and fails on its hash alone.
    halvex::install_launcher_bios_loader(digest);

    LauncherDescriptor d{};
    d.console_name = "GAME BOY ADVANCE";
    d.bios_required_flag = 1;
    d.bios_verify_cb = halvex_seam::verify_retail_gba_bios;
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), nullptr, &d, "game.gba");
    EXPECT_EQ(model->bios_valid, 0);
    EXPECT_STREQ(model->bios_message, "Retail Game Boy Advance BIOS required (16 KB).");

    launcher_model_request_bios_path(model.get(), "retail.bin");
    EXPECT_EQ(std::string(model->settings.bios_path), (dir_ / "retail.bin").string());
    EXPECT_EQ(model->bios_valid, 1);
    EXPECT_STREQ(model->bios_message, "Retail Game Boy Advance BIOS verified (16 KB).");
    // Remembered in the program's folder only, never in the working folder.
    EXPECT_EQ(read_text(dir_ / "program" / "bios.cfg"), (dir_ / "retail.bin").string() + "\n");
    EXPECT_EQ(read_text(dir_ / "program" / "rom.cfg"), (dir_ / "game.gba").string() + "\n");
    EXPECT_EQ(read_text(dir_ / "program" / "disc.cfg"), (dir_ / "game.gba").string() + "\n");
    for (const char* name : {"bios.cfg", "rom.cfg", "disc.cfg"})
        EXPECT_FALSE(fs::exists(dir_ / name)) << name;

    // The temporary image lives until the end of the full expression, so the pointer stays valid
    // while it is hashed.
    const std::string other_digest = halvex::common::sha1(image(16384, 2).data(), 16384).hex();
    struct Case {
        const char* file;
        std::string reason;
    };
    // long.bin would fail the hash too; its expected message shows that the size is checked first.
    const Case cases[] = {
        {"other.bin", "BIOS SHA-1 mismatch: got " + other_digest + " expected " + digest},
        {"long.bin", "BIOS size mismatch: expected 16384 bytes, got 16385"},
        {"missing.bin", "open failed: " + (dir_ / "missing.bin").string()},
    };
    // These requests reuse the model that already accepted retail.bin. The message describes the
    // refused file, while bios_valid stays 1 for the choice that is kept.
    for (const Case& c : cases) {
        launcher_model_request_bios_path(model.get(), c.file);
        EXPECT_STREQ(model->bios_message, c.reason.c_str()) << c.file;
        EXPECT_EQ(std::string(model->settings.bios_path), (dir_ / "retail.bin").string()) << c.file;
        EXPECT_EQ(model->bios_valid, 1) << c.file;
        EXPECT_EQ(read_text(dir_ / "program" / "bios.cfg"), (dir_ / "retail.bin").string() + "\n") << c.file;
        EXPECT_EQ(model->bios_confirm_open, 0);
    }
}

}  // namespace
