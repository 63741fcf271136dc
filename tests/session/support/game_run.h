#pragma once
// Runs of the game executable (and of the session driver alone) as
// processes, for the process tests: the test cartridge and the test BIOS
// copied into a scratch folder (so slots, saves and sidecars land there),
// the arguments, a few environment changes, and what came back.

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/crc32.h"
#include "common/sha1.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace halvex::test {

using Env = std::vector<std::pair<std::string, const char*>>;

struct GameRun {
    ChildExit exit;
    std::string out;
    std::string err;

    bool exited_with(int code) const { return exit.exited && exit.code == code; }
    // Every line of stdout that starts with `prefix`.
    std::vector<std::string> lines(const std::string& prefix) const {
        std::vector<std::string> found;
        std::size_t pos = 0;
        while (pos < out.size()) {
            std::size_t end = out.find('\n', pos);
            if (end == std::string::npos) end = out.size();
            if (out.compare(pos, prefix.size(), prefix) == 0) found.push_back(out.substr(pos, end - pos));
            pos = end + 1;
        }
        return found;
    }
    std::string describe() const {
        return "exit " + std::to_string(exit.code) + " signal " + std::to_string(exit.signal) +
               "\nstdout:\n" + out + "\nstderr:\n" + err;
    }
};

// The title's two images in the test's own folder.
struct TitleCopy {
    std::string rom;
    std::string bios;
    explicit TitleCopy(const ScratchDir& dir) {
        namespace fs = std::filesystem;
        fs::create_directories(dir.path() / "title");
        rom = dir.file("title/testcart.gba");
        bios = dir.file("title/testbios.bin");
        fs::copy_file(HALVEX_TESTCART_ROM, rom, fs::copy_options::overwrite_existing);
        fs::copy_file(HALVEX_TESTBIOS_IMAGE, bios, fs::copy_options::overwrite_existing);
    }
};

// The environment of a game started as a user starts it, launcher first, on
// the test's X server `display`: SDL on X11 with the dummy sound driver, the
// launcher's scripted driver running `script` (null: none) and timing its
// start, the cartridge clock at a fixed time, the leak checker's
// suppressions in `lsan_options`. The strings must outlive the run.
inline Env launcher_run_env(const std::string& display, const std::string& lsan_options, const char* script) {
    return {{"DISPLAY", display.c_str()},
            {"WAYLAND_DISPLAY", nullptr},
            {"SDL_VIDEODRIVER", "x11"},
            {"SDL_AUDIODRIVER", "dummy"},
            {"LNG_SCRIPT", script},
            {"LNG_BOOT_TIMING", "1"},
            {"HALVEX_NO_LAUNCHER", nullptr},
            {"VANTRY_RTC_EPOCH", "1000000000"},
            {"LSAN_OPTIONS", lsan_options.c_str()},
            // The launcher's window loads the system's OpenGL driver and
            // unloads it when it closes, before the game starts; the few
            // blocks the driver keeps then belong to no module a suppression
            // can name. The game's own leaks are checked by the session tests
            // that run without the launcher.
            {"ASAN_OPTIONS", "detect_leaks=0"}};
}

// A program of the build (the game, the session probe) as a link in the
// test's folder, "program/<name>": what the program keeps beside itself (the
// "rom.cfg" and "bios.cfg" sidecars, the "saves" folder) lands in the test's
// folder, never beside the build's own executable.
inline std::string program_link(const ScratchDir& dir, const std::string& target) {
    namespace fs = std::filesystem;
    const fs::path link = dir.path() / "program" / fs::path(target).filename();
    fs::create_directories(link.parent_path());
    std::error_code ec;
    if (!fs::is_symlink(link, ec)) fs::create_symlink(target, link);
    return link.string();
}

// Runs `argv` to its end (killed after `limit`) in `dir`; stdout and stderr
// go to files in `dir` named after `tag`.
inline GameRun run_program(const ScratchDir& dir, const std::string& tag,
                           const std::vector<std::string>& argv, const Env& env = {},
                           std::chrono::milliseconds limit = std::chrono::seconds(120),
                           bool as_nobody = false) {
    GameRun r;
    ChildProcess child(argv, env, dir.file(tag + ".out"), dir.file(tag + ".err"), as_nobody,
                       dir.path().string());
    r.exit = child.wait_for(limit);
    r.out = dir.read(tag + ".out");
    r.err = dir.read(tag + ".err");
    return r;
}

inline std::string file_sha1(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "";
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return common::sha1(bytes.data(), bytes.size()).hex();
}

// CRC-32 of a PNG's RGB pixels; 0 when it cannot be read. *width and
// *height receive its size.
inline std::uint32_t png_pixels_crc(const std::string& path, int* width = nullptr, int* height = nullptr) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* px = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (px == nullptr) return 0;
    const std::uint32_t crc = common::crc32(px, static_cast<std::size_t>(w) * h * 3);
    stbi_image_free(px);
    if (width) *width = w;
    if (height) *height = h;
    return crc;
}

}  // namespace halvex::test
