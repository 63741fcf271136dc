/*
 * Runs asset resolution on files in a scratch folder, with scripted dialogs standing in for the
 * user's picks. The fixture builds a 16384-byte pattern, gives its own digest to the BIOS spec and
 * puts the program path in the scratch folder, so the bios.cfg and rom.cfg sidecars land there and
 * can be read back. A test queues its picks first, then resolves, then checks the result, the
 * messages shown and the sidecar. The AssetChecks tests do without the fixture and call the
 * loading, path and sidecar functions directly.
 */
#include "session/asset_resolution.h"

#include <gtest/gtest.h>

#include <chrono>

#include "common/crc32.h"
#include "common/sha1.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/scripted_dialogs.h"

using halvex::AssetResult;
using halvex::AssetSpec;
using halvex::platform::MessageKind;
using halvex::test::ScratchDir;
using halvex::test::ScriptedDialogs;
namespace fs = std::filesystem;

namespace {

// Byte i is i * 7 + seed cut to 8 bits, so seed 1 gives 1, 8, 15 and so on. Size and seed fix the
// content, and a shorter pattern is a prefix of a longer one with the same seed.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return b;
}

std::string sha1_of(const std::vector<std::uint8_t>& b) {
    return halvex::common::sha1(b.data(), b.size()).hex();
}

// The session's BIOS spec against a BIOS image built here.
class AssetResolution : public ::testing::Test {
protected:
    ScratchDir dir;
    ScriptedDialogs dialogs;
    std::vector<std::uint8_t> bios = pattern(16384, 1);
    // Members are initialised in declaration order, so bios has to stay above this line; the
    // digest is taken from its finished bytes.
    std::string bios_sha1 = sha1_of(bios);
    halvex::Args args;
    std::string program;

    void SetUp() override {
        // No file is created at this path; its folder is what counts, because the sidecars are
        // looked for there.
        program = dir.file("halvex");
        args.short_name = "Tidewake";
    }
    // The digest text belongs to the fixture, so it outlives a spec used within the test.
    AssetSpec bios_spec() const { return halvex::bios_asset_spec(args, bios_sha1.c_str()); }
    AssetResult resolve(const std::string& configured, const AssetSpec& spec) {
        return halvex::resolve_asset(configured, spec, program, dialogs);
    }
};

}  // namespace

TEST_F(AssetResolution, WrongConfiguredBiosIsSkippedSilentlyWrongPickAsksAgain) {
    // One byte short of 16384, so the size check refuses it whatever its digest.
    const std::string short_bios = dir.write("short.bin", pattern(16383, 1));
    const std::string good = dir.write("good.bin", bios);
    // The same bad file is both the configured path and the first pick, so the different treatment
    // comes from how the path arrived and not from the file.
    dialogs.pick(short_bios);
    dialogs.pick(good);

    const AssetResult r = resolve(short_bios, bios_spec());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, good);
    EXPECT_EQ(r.sha1_hex, bios_sha1);
    EXPECT_EQ(r.data, bios);
    // One title for each dialog opened: the refused pick, then the accepted one.
    EXPECT_EQ(dialogs.titles, (std::vector<std::string>{"Select your GBA BIOS dump (gba_bios.bin)",
                                                        "Select your GBA BIOS dump (gba_bios.bin)"}));
    ASSERT_EQ(dialogs.last_filters.size(), 2u);
    EXPECT_EQ(dialogs.last_filters[0].patterns, (std::vector<std::string>{"*.bin", "*.BIN"}));
    // Only the pick's rejection is shown; the configured file's was silent.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, MessageKind::error);
    EXPECT_EQ(dialogs.messages[0].caption, "GBA BIOS");
    EXPECT_EQ(
        dialogs.messages[0].text,
        "GBA BIOS size mismatch: got 16383 bytes, expected 16384 bytes.\n\nPlease pick a different file.");
    // The accepted pick is remembered, written whole through a temporary.
    EXPECT_EQ(dir.read("bios.cfg"), good + "\n");
    EXPECT_FALSE(fs::exists(dir.file("bios.cfg.tmp")));
}

TEST_F(AssetResolution, CancelGivesItsMessage) {
    dialogs.cancel();
    const AssetResult r = resolve("", bios_spec());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.path, "");
    EXPECT_EQ(r.error, "GBA BIOS: no file selected (dialog cancelled).");
    // A cancel is reported in the result alone; no message box follows it.
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(fs::exists(dir.file("bios.cfg")));
}

// A path typed relative to one working folder is remembered absolute, so the
// next start finds the file from any other; a relative line written by hand
// names a file beside the sidecar.
TEST_F(AssetResolution, AcceptedConfiguredPathIsRememberedForEveryWorkingFolder) {
    const std::string dump = dir.write("dumps/gba.bin", bios);
    fs::create_directories(dir.path() / "elsewhere");
    // The working folder belongs to the whole process, so the guard is set up before the first
    // change to it.
    halvex::test::CwdGuard cwd;
    fs::current_path(dir.path());
    AssetResult r = resolve("dumps/gba.bin", bios_spec());
    ASSERT_TRUE(r.ok);
    // The result keeps the spelling that was typed, while the sidecar gets the absolute form.
    EXPECT_EQ(r.path, "dumps/gba.bin");
    EXPECT_EQ(dir.read("bios.cfg"), dump + "\n");

    fs::current_path(dir.path() / "elsewhere");
    // With nothing configured and no pick queued, only the absolute path in the sidecar can lead
    // to the dump from this folder.
    r = resolve("", bios_spec());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.path, dump);

    // The working folder is still "elsewhere", so this line resolves only against the sidecar's
    // own folder. The result also has the "./" folded away.
    dir.write("bios.cfg", "dumps/./gba.bin\n");
    r = resolve("", bios_spec());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.path, dump);
    EXPECT_TRUE(dialogs.titles.empty());
}

TEST_F(AssetResolution, SidecarLineEndsAreDroppedOtherSpaceStays) {
    const std::string good = dir.write("good.bin", bios);
    dir.write("bios.cfg", good + "\r\n");
    AssetResult r = resolve("", bios_spec());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.path, good);
    EXPECT_TRUE(dialogs.titles.empty());
    // A rewrite would end in a bare "\n", so the surviving "\r\n" shows that the sidecar was left
    // alone.
    EXPECT_EQ(dir.read("bios.cfg"), good + "\r\n");  // not rewritten

    dir.write("bios.cfg", good + " \n");
    r = resolve("", bios_spec());
    EXPECT_FALSE(r.ok);  // the trailing space names no file: the dialog came, and was cancelled
    EXPECT_EQ(dialogs.titles.size(), 1u);
}

TEST_F(AssetResolution, DigestMismatchWarnsOnlyForAPickedFile) {
    std::vector<std::uint8_t> rom = pattern(4096, 9);
    const std::string rom_path = dir.write("game.gba", rom);
    // A digest the pattern does not have, set before the spec is built from args.
    args.rom_sha1 = std::string(40, '0');
    const AssetSpec spec = halvex::rom_asset_spec(args);

    AssetResult r = resolve(rom_path, spec);  // configured: accepted without a word
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_NE(r.warning, "");

    // The first resolve stored the path in rom.cfg. Left there, it would answer the empty
    // configured path and no dialog would open.
    fs::remove(dir.file("rom.cfg"));
    dialogs.pick(rom_path);
    r = resolve("", spec);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, MessageKind::warning);
    EXPECT_EQ(dialogs.messages[0].caption, "Tidewake");
    // Eight hex digits and the terminating null; %08X keeps leading zeros.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", halvex::common::crc32(rom.data(), rom.size()));
    // No CRC-32 was set in args, so the message gives the computed one without an "expected" line.
    EXPECT_EQ(dialogs.messages[0].text,
              "Tidewake hash mismatch:\n  SHA-1 got " + sha1_of(rom) + "\n        expected " + args.rom_sha1 +
                  "\n  CRC32 got " + crc +
                  "\n\nThis is not the recompiled-against image. Behavior is undefined; proceeding anyway.");
    // A pick accepted with a warning is remembered like a matching one.
    EXPECT_EQ(dir.read("rom.cfg"), rom_path + "\n");
}

TEST(AssetChecks, DigestsSizesAndReadFailures) {
    ScratchDir dir;
    const std::vector<std::uint8_t> data = pattern(100, 3);
    const std::string path = dir.write("a.bin", data);
    const std::string sha = sha1_of(data);
    const std::uint32_t crc = halvex::common::crc32(data.data(), data.size());
    std::string upper = sha;
    // std::toupper is undefined for negative values other than EOF, hence the step through
    // unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    AssetSpec spec;
    spec.display_name = "Thing";
    spec.expected_sha1 = upper.c_str();  // any letter case matches
    // With strict set, a hash mismatch fails the load and fills error; without it the file is
    // accepted and warning is filled.
    spec.strict = true;
    AssetResult r = halvex::load_and_validate(path, spec);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.crc32, crc);

    // SHA-1 right, CRC wrong: a mismatch showing both lines of each.
    spec.expected_crc32 = crc ^ 1;
    r = halvex::load_and_validate(path, spec);
    EXPECT_FALSE(r.ok);
    char got[9], want[9];
    std::snprintf(got, sizeof got, "%08X", crc);
    std::snprintf(want, sizeof want, "%08X", crc ^ 1);
    // The expected digest is printed in the spec's own spelling, here upper case, although the
    // comparison ignores case.
    EXPECT_EQ(r.error, "Thing hash mismatch:\n  SHA-1 got " + sha + "\n        expected " + upper +
                           "\n  CRC32 got " + got + "\n        expected " + want);
    EXPECT_EQ(r.warning, "");

    // An exact size that differs, and a file above the limit, are refused
    // before any byte is read.
    spec = AssetSpec{};
    spec.display_name = "Thing";
    spec.expected_size = 64;
    r = halvex::load_and_validate(path, spec);
    EXPECT_EQ(r.error, "Thing size mismatch: got 100 bytes, expected 64 bytes.");
    // Empty data and an empty digest show that the refusal came before the read.
    EXPECT_TRUE(r.data.empty());
    EXPECT_EQ(r.sha1_hex, "");
    // Zero switches the exact-size check off, which leaves the limit of 99 to refuse the 100-byte
    // file.
    spec.expected_size = 0;
    spec.max_size = 99;
    r = halvex::load_and_validate(path, spec);
    EXPECT_EQ(r.error, "Thing size mismatch: got 100 bytes, expected at most 99 bytes.");
    EXPECT_TRUE(r.data.empty());

    // Zero bytes are within the limit, so the size check passes and the load fails at the read: an
    // empty file is not valid empty data.
    const std::string empty = dir.write("empty.bin", std::string());
    EXPECT_EQ(halvex::load_and_validate(empty, spec).error, "read failed: " + empty);
    EXPECT_EQ(halvex::load_and_validate(dir.file("none"), spec).error, "open failed: " + dir.file("none"));
    EXPECT_EQ(halvex::load_and_validate(dir.path().string(), spec).error,
              "open failed: " + dir.path().string() + ": not a regular file (a folder)");

    EXPECT_EQ(halvex::validate_asset_path("", spec).error, "Thing: no file selected.");
    r = halvex::validate_asset_path(dir.path().string(), spec);
    EXPECT_EQ(r.error, "Thing: file is missing or is not a regular file.");
    EXPECT_EQ(r.path, dir.path().string());
    // Lifts the limit of 99 left from above, so neither size field restricts the 100-byte file.
    spec.max_size = 0;
    EXPECT_TRUE(halvex::validate_asset_path(path, spec).ok);
}

TEST(AssetChecks, SidecarBesideTheProgram) {
    EXPECT_EQ(halvex::sidecar_path("/opt/game/halvex", "rom.cfg"), "/opt/game/rom.cfg");
    EXPECT_EQ(halvex::sidecar_path("", "rom.cfg"), "./rom.cfg");
    // A bare program name has no folder part, so the current folder is used and the result is
    // absolute.
    EXPECT_EQ(halvex::sidecar_path("halvex", "bios.cfg"), (fs::current_path() / "bios.cfg").string());
}

TEST(AssetChecks, NothingBlocksWithoutADisplay) {
    EnvGuard env({"DISPLAY", "WAYLAND_DISPLAY"});
    env.unset("DISPLAY");
    env.unset("WAYLAND_DISPLAY");
    ScratchDir dir;
    halvex::Args args;
    const AssetSpec spec = halvex::bios_asset_spec(args, "00");
    const auto t0 = std::chrono::steady_clock::now();
    const AssetResult r = halvex::resolve_asset("", spec, dir.file("halvex"));  // the system's dialogs
    // A dialog that waited for a user would overrun this bound; the steady clock keeps clock
    // adjustments out of the measure.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_FALSE(r.ok);
    // The text differs from that of a cancelled dialog, so the two cases can be told apart.
    EXPECT_EQ(r.error, "GBA BIOS: no file selected (no open-file dialog available).");
}
