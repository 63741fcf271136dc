// The SNES titles' keys of "config.ini": read and written only for the
// "SUPER NINTENDO" console, each value by its row's vocabulary and range.

#include "launcher/entry/snes_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/scratch_dir.h"

namespace {

using halvex::testing::read_text;
using halvex::testing::ScratchDir;
using halvex::testing::write_text;

// Holds a descriptor for the one console that is supported and settings whose starting values,
// scale 2 and vsync 1, show whether a load changed them.
class SnesSettings : public ::testing::Test {
protected:
    ScratchDir dir{"snes_settings"};
    std::string path = dir.file("config.ini");
    LauncherDescriptor desc{};
    LauncherSettings s{};

    void SetUp() override {
        desc.console_name = "super nintendo";  // any case
        desc.config_path = path.c_str();
        // Only these two options are switched on. The others stay zero from the initialiser, which
        // is why the aspect line in the file is passed over.
        desc.vsync_flag = 1;
        desc.shader_flag = 1;
        s.window_scale = 2;
        s.vsync = 1;
    }
};

TEST_F(SnesSettings, LoadParsesEachVocabularyAndSkipsBadValues) {
    // Section names match in any case and CRLF endings are accepted. A '#' inside the shader path
    // is kept, while " ; comment" is cut off the output method. The scale 9 is out of range and
    // "3x" is not a number, so the old 2 stays.
    write_text(path,
               "WindowScale = 6\n"  // before any section: ignored
               "[graphics]\r\n"
               "VSync = adaptive\r\n"
               "OutputMethod = sdl-software ; comment\n"
               "Shader = shaders/crt#1.glsl\n"
               "WindowScale = 9\n"
               "WindowScale = 3x\n"
               "DisplayAspect = 8:7\n"  // gated off
               "[Sound]\n"
               "AudioFreq = 44100\n"
               "EnableAudio = TRUE\n"
               "[Controller]\n"
               "SourceP2 = 2\n"
               "GuidP1 = 030000005e040000\n");
    launcher_settings_load(&s, &desc);
    EXPECT_EQ(s.window_scale, 2);
    EXPECT_EQ(s.vsync, 3);
    EXPECT_EQ(s.output_method, 1);
    EXPECT_STREQ(s.shader_path, "shaders/crt#1.glsl");
    EXPECT_EQ(s.aspect, 0);
    EXPECT_EQ(s.audio_freq, 44100);
    EXPECT_EQ(s.audio_enabled, 1);
    // Keys count players from 1 and the arrays from 0, so SourceP2 lands in index 1 and GuidP1 in
    // index 0.
    EXPECT_EQ(s.player_source[1], 2);
    EXPECT_STREQ(s.pad_guid[0], "030000005e040000");

    // s still holds 3 from the first load, so the 2 must come from "false".
    write_text(path, "[Graphics]\nVSync = false\n");
    launcher_settings_load(&s, &desc);
    EXPECT_EQ(s.vsync, 2);

    // Any other console reads nothing.
    desc.console_name = "GAME BOY ADVANCE";
    write_text(path, "[Graphics]\nWindowScale = 5\n");
    launcher_settings_load(&s, &desc);
    EXPECT_EQ(s.window_scale, 2);
    EXPECT_FALSE(launcher_settings_supported(&desc));
    EXPECT_FALSE(launcher_settings_supported(nullptr));
}

TEST_F(SnesSettings, SaveWritesOnlyChangedValuesByName) {
    write_text(path, "[Graphics]\nVSync = 1\n");
    // A copy of the baseline s, so the only differences are the four fields set below, and a save
    // writes differences only.
    LauncherSettings live = s;
    live.vsync = 3;
    live.window_scale = 9;  // out of range: not written
    live.player_source[0] = 2;
    std::strcpy(live.shader_path, "a\nb");  // a line break: not written
    launcher_settings_save(&live, &s, &desc);
    const std::string text = read_text(path);
    // The old line has to be gone, not merely followed by a new one.
    EXPECT_EQ(text.find("VSync = 1"), std::string::npos) << text;
    EXPECT_NE(text.find("VSync = adaptive\n"), std::string::npos) << text;
    // A player source of 2 is saved as a gamepad switch in a section of its own, with the player
    // counted from 1.
    EXPECT_NE(text.find("[GamepadMap]\nEnableGamepad1 = true\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("WindowScale"), std::string::npos) << text;
    EXPECT_EQ(text.find("Shader"), std::string::npos) << text;

    LauncherSettings off = live;
    off.vsync = 2;
    // The baseline is now live, so vsync alone differs. Its value 2 is written as 0, whereas 3 is
    // written by name as "adaptive".
    launcher_settings_save(&off, &live, &desc);
    EXPECT_NE(read_text(path).find("VSync = 0\n"), std::string::npos) << read_text(path);

    desc.console_name = "GAME BOY ADVANCE";
    // Gives the save a real difference to write, so the unchanged file shows that the console name
    // stopped it.
    off.volume = 5;
    const std::string before = read_text(path);
    launcher_settings_save(&off, &s, &desc);
    EXPECT_EQ(read_text(path), before);
}

}  // namespace
