/*
 * Tests a function that sets one key in one section of an INI file and leaves the other entries
 * alone. Each case writes a starting file, makes a single call and compares the whole result, so
 * an unwanted change elsewhere shows up as well. The function keeps no state the tests need to
 * reset; each case has its own scratch directory object.
 */
#include "launcher/ini_kv_write.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bind_files.h"

using halvex::testing::exists;
using halvex::testing::read_text;
using halvex::testing::ScratchDir;
using halvex::testing::write_text;

namespace {

// One call and the exact file text expected after it.
struct KvCase {
    const char* what;
    const char* before;  // nullptr: no file
    const char* section;
    const char* key;
    // Null is allowed here and gives an empty value, "Turbo = ", unlike a null path, section or
    // key, which stops the write.
    const char* value;
    // A std::string, because the expected text of the over-long value is built at run time; the
    // other texts are literals.
    std::string after;
};

}  // namespace

TEST(IniKvWrite, Cases) {
    // Declared before the table because the last case keeps a pointer to its characters.
    const std::string long_value(800, 'v');
    const std::string long_line = "note = " + std::string(1000, 'n');
    // The cases fix where the line goes. An active entry in the first matching section is
    // replaced; failing that, a commented-out one; failing that, the line goes after the section's
    // last non-blank line, so blank lines before the next header stay there. Names match in any
    // case, but "[ KeyMap ]" with inner blanks is another section. A missing section is added at
    // the end, after one empty line unless the file already ends with one. In the cut case "Turbo
    // = " takes 8 of the 767 characters, leaving 759 for the value.
    const KvCase cases[] = {
        {"missing file", nullptr, "KeyMap", "Turbo", "Tab", "[KeyMap]\nTurbo = Tab\n"},
        {"empty file", "", "KeyMap", "Turbo", "Tab", "[KeyMap]\nTurbo = Tab\n"},
        {"header in another case", "[keymap]\nA = 1\n", "KeyMap", "B", "2", "[keymap]\nA = 1\nB = 2\n"},
        {"blanks inside the brackets", "[ KeyMap ]\nTurbo = F\n", "KeyMap", "Turbo", "Tab",
         "[ KeyMap ]\nTurbo = F\n\n[KeyMap]\nTurbo = Tab\n"},
        {"text after the bracket", "[KeyMap] ; hotkeys\nA = 1\n", "KeyMap", "Turbo", "Tab",
         "[KeyMap] ; hotkeys\nA = 1\nTurbo = Tab\n"},
        {"entry in lower case without blanks", "[KeyMap]\nA = 1\n  turbo=F\nB = 2\n", "KeyMap", "Turbo",
         "Tab", "[KeyMap]\nA = 1\nTurbo = Tab\nB = 2\n"},
        {"longer key is another key", "[KeyMap]\nTurboX = F9\nTurboToggle=F8\n", "KeyMap", "Turbo", "Tab",
         "[KeyMap]\nTurboX = F9\nTurboToggle=F8\nTurbo = Tab\n"},
        {"blanks before the equals sign", "[KeyMap]\n\tTURBO \t= F\n", "KeyMap", "Turbo", "Tab",
         "[KeyMap]\nTurbo = Tab\n"},
        {"comment body outside the section stays", "# Turbo = F\n[KeyMap]\nA = 1\n", "KeyMap", "Turbo", "Tab",
         "# Turbo = F\n[KeyMap]\nA = 1\nTurbo = Tab\n"},
        {"active entry beats a comment", "[KeyMap]\n# Turbo = F\nTurbo = G\n", "KeyMap", "Turbo", "Tab",
         "[KeyMap]\n# Turbo = F\nTurbo = Tab\n"},
        {"a lone comment becomes the entry", "[KeyMap]\n#  Turbo = F\nA = 1\n", "KeyMap", "Turbo", "Tab",
         "[KeyMap]\nTurbo = Tab\nA = 1\n"},
        {"before trailing blank lines", "[KeyMap]\nA = 1\n\n  \n[Other]\nx=1\n", "KeyMap", "Turbo", "Tab",
         "[KeyMap]\nA = 1\nTurbo = Tab\n\n  \n[Other]\nx=1\n"},
        {"body of comments only", "[KeyMap]\n# hotkeys\n\n[Other]\n", "KeyMap", "Turbo", "Tab",
         "[KeyMap]\n# hotkeys\nTurbo = Tab\n\n[Other]\n"},
        {"blank body", "[KeyMap]\n \t\n[Other]\n", "KeyMap", "Turbo", "Tab",
         "[KeyMap]\nTurbo = Tab\n \t\n[Other]\n"},
        {"header right after header", "[KeyMap]\n[Other]\n", "KeyMap", "Turbo", "Tab",
         "[KeyMap]\nTurbo = Tab\n[Other]\n"},
        {"new section after an entry", "[Launcher]\nscale=2\n", "KeyMap", "Turbo", "Tab",
         "[Launcher]\nscale=2\n\n[KeyMap]\nTurbo = Tab\n"},
        {"a line of blanks is not an empty last line", "[Launcher]\nscale=2\n  \n", "KeyMap", "Turbo", "Tab",
         "[Launcher]\nscale=2\n  \n\n[KeyMap]\nTurbo = Tab\n"},
        {"new section after an empty line", "[Launcher]\nscale=2\n\n", "KeyMap", "Turbo", "Tab",
         "[Launcher]\nscale=2\n\n[KeyMap]\nTurbo = Tab\n"},
        {"CR LF endings become LF", "[KeyMap]\r\nA = 1\r\nB = x\ry\r\n", "KeyMap", "Turbo", "Tab",
         "[KeyMap]\nA = 1\nB = x\ry\nTurbo = Tab\n"},
        {"no final line feed", "[KeyMap]\nA = 1", "KeyMap", "Turbo", "Tab", "[KeyMap]\nA = 1\nTurbo = Tab\n"},
        {"only the first section of the name", "[KeyMap]\nA=1\n[Other]\n[KeyMap]\nTurbo = F\n", "KeyMap",
         "Turbo", "Tab", "[KeyMap]\nA=1\nTurbo = Tab\n[Other]\n[KeyMap]\nTurbo = F\n"},
        {"null value", "[KeyMap]\n", "KeyMap", "Turbo", nullptr, "[KeyMap]\nTurbo = \n"},
        {"line cut to 767 characters", nullptr, "KeyMap", "Turbo", long_value.c_str(),
         "[KeyMap]\nTurbo = " + std::string(767 - 8, 'v') + "\n"},
    };
    for (const KvCase& c : cases) {
        ScratchDir dir("kv");
        const std::string path = dir.file("config.ini");
        // An empty string still creates a file, so the missing-file and empty-file cases really
        // differ.
        if (c.before != nullptr) write_text(path, c.before);
        launcher_ini_kv_write(path.c_str(), c.section, c.key, c.value);
        EXPECT_EQ(read_text(path), c.after) << c.what;
        // A leftover ".tmp" file beside the target would mean the write had not cleaned up after
        // itself.
        EXPECT_FALSE(exists(path + ".tmp")) << c.what;
    }
}

// A foreign line far longer than any line buffer stays one line.
TEST(IniKvWrite, KeepsOverLongForeignLines) {
    ScratchDir dir("kv_long");
    const std::string path = dir.file("config.ini");
    // The note line has 7 + 1000 characters, well over the 767 allowed for a written entry. It
    // stands before the target section, so the text has to pass through whole before the entry is
    // reached.
    const std::string before = "[Other]\nnote = " + std::string(1000, 'n') + "\n[KeyMap]\nTurbo = F\n";
    write_text(path, before);
    launcher_ini_kv_write(path.c_str(), "KeyMap", "Turbo", "Tab");
    // The limit applies to the new entry only; cutting or splitting the foreign line would damage
    // a setting that the call was not asked to change.
    EXPECT_EQ(read_text(path), "[Other]\nnote = " + std::string(1000, 'n') + "\n[KeyMap]\nTurbo = Tab\n");
}

// The file doesn't exist beforehand, so its absence at the end shows that the calls with a null
// section or key returned before creating anything. The call with a null path only has to return
// without crashing.
TEST(IniKvWrite, NullArgumentsWriteNothing) {
    ScratchDir dir("kv_null");
    const std::string path = dir.file("config.ini");
    launcher_ini_kv_write(nullptr, "KeyMap", "Turbo", "Tab");
    launcher_ini_kv_write(path.c_str(), nullptr, "Turbo", "Tab");
    launcher_ini_kv_write(path.c_str(), "KeyMap", nullptr, "Tab");
    EXPECT_FALSE(exists(path));
}
