// ROM patches applied at PLAY into the digest-named cache, the MSU-1 patch,
// and the password record.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/crc32.h"
#include "common/sha1.h"
#include "support/model_fixture.h"
#include "support/patch_builder.h"

namespace halvex::launcher::test {
namespace {

// Computes the digests independently of the model, so that the expected cache names and stored
// digests are not taken from the code under test.
std::string sha1_hex(const Bytes& b) {
    return common::sha1(b.data(), b.size()).hex();
}

// Looks for temporary files left behind at any depth. The directory must exist, because the
// iterator throws on a missing one.
bool any_tmp_file(const std::string& dir) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.path().extension() == ".tmp") return true;
    return false;
}

class PatchTest : public ModelTest {
protected:
    // Builds one verified ROM, one small IPS patch and the exact image that patching must give.
    // Tests change d_ and then call init() again, so each starts from this common state.
    void SetUp() override {
        ModelTest::SetUp();
        rom_ = pattern(4096, 9);
        write_bytes(file("game.gba"), rom_);
        rom_sha1_ = sha1_hex(rom_);
        // The list holds a pointer into rom_sha1_, so that string must not be changed or replaced
        // while the descriptor is in use.
        sha1_list_[0] = rom_sha1_.c_str();
        d_ = gba_descriptor(sha1_list_, 1);
        d_.rom_patch_flag = 1;
        d_.patch_cache_dir = "cache";  // created on first use
        // The expected image is made by hand, with bytes 0x10 and 0x11 replaced, and the IPS
        // record below describes the same two bytes. Both must change together.
        patched_ = rom_;
        patched_[0x10] = 0xEE;
        patched_[0x11] = 0xFF;
        ips_ = IpsBuilder().record(0x10, {0xEE, 0xFF}).finish();
        write_bytes(file("fix.ips"), ips_);
    }
    // A null argument selects the verified game.gba. The temporary string behind c_str() lives
    // until the call ends, which is long enough for the model to be set up.
    void init(const char* rom = nullptr) {
        launcher_model_init(mp(), nullptr, &d_, rom != nullptr ? rom : file("game.gba").c_str());
    }

    Bytes rom_, patched_, ips_;
    std::string rom_sha1_;
    const char* sha1_list_[1] = {};
    LauncherDescriptor d_{};
};

TEST_F(PatchTest, PatchOffLaunchesThePlainRom) {
    init();
    // With no patch enabled, prepare succeeds without producing an image: the path to launch is
    // the plain ROM, and the patched digest stays empty.
    EXPECT_EQ(launcher_model_prepare_rom_patch(mp()), 1);
    EXPECT_STREQ(launcher_model_effective_rom_path(mp()), file("game.gba").c_str());
    EXPECT_STREQ(m().settings.patch_source_rom, file("game.gba").c_str());
    EXPECT_STREQ(m().settings.patched_sha1, "");
}

TEST_F(PatchTest, CacheFileNamedByDigests) {
    init();
    launcher_model_set_rom_patch(mp(), file("fix.ips").c_str());
    // Choosing a patch file also enables it; no separate toggle is needed before prepare.
    ASSERT_EQ(m().settings.rom_patch_enabled, 1);
    ASSERT_EQ(launcher_model_prepare_rom_patch(mp()), 1) << m().patch_status;

    // The name joins the digest of the source ROM and that of the patch, then the ROM's extension,
    // so changing either input gives another cache file. The model holds this relative path, while
    // file() finds the same file under the test directory.
    const std::string expected = "cache/" + rom_sha1_ + "-" + sha1_hex(ips_) + ".gba";
    EXPECT_EQ(std::string(m().patched_rom), expected);
    EXPECT_EQ(read_bytes(file(expected)), patched_);
    EXPECT_EQ(std::string(m().patched_rom_sha1), sha1_hex(patched_));
    EXPECT_EQ(std::string(m().settings.patched_sha1), sha1_hex(patched_));
    // Eight hex digits and the terminator. The zero padding matters, because the stored text has a
    // fixed width.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", common::crc32(patched_.data(), patched_.size()));
    EXPECT_STREQ(m().settings.patched_crc32, crc);
    EXPECT_STREQ(m().settings.patch_source_rom, file("game.gba").c_str());
    EXPECT_STREQ(m().patch_status, "Patch prepared and checksum-verified.");
    EXPECT_STREQ(launcher_model_effective_rom_path(mp()), expected.c_str());
    // The cache may hold only finished images once prepare has returned.
    EXPECT_FALSE(any_tmp_file(file("cache")));

    // A second PLAY gives the same name and replaces the file.
    write_bytes(file(expected), {0});
    // The cached file was just overwritten with a single zero byte. Matching contents afterwards
    // prove that prepare builds the image again and does not trust a file because its name fits.
    ASSERT_EQ(launcher_model_prepare_rom_patch(mp()), 1);
    EXPECT_EQ(std::string(m().patched_rom), expected);
    EXPECT_EQ(read_bytes(file(expected)), patched_);

    // Choosing the ROM again forgets the prepared image.
    launcher_model_set_rom(mp(), file("game.gba").c_str());
    EXPECT_STREQ(launcher_model_effective_rom_path(mp()), file("game.gba").c_str());
}

TEST_F(PatchTest, RomWithoutExtensionGivesRom) {
    write_bytes(file("plain"), rom_);
    write_bytes(file("long.extension-here"), rom_);
    // Room for twelve characters and the terminator. The 15 characters of ".extension-here" do not
    // fit, so ".rom" is used and the extension is not cut short.
    char ext[13];
    patched_rom_extension(file("plain").c_str(), ext);
    EXPECT_STREQ(ext, ".rom");
    patched_rom_extension(file("long.extension-here").c_str(), ext);
    EXPECT_STREQ(ext, ".rom");
    // The dot in the directory name must not be taken for the start of the extension, and the
    // letter case is kept.
    patched_rom_extension("dir.v2/game.AGB", ext);
    EXPECT_STREQ(ext, ".AGB");

    // The file "plain" has the same bytes as game.gba, so it passes verification and the digest
    // part of the cache name is unchanged.
    init(file("plain").c_str());
    launcher_model_set_rom_patch(mp(), file("fix.ips").c_str());
    ASSERT_EQ(launcher_model_prepare_rom_patch(mp()), 1) << m().patch_status;
    EXPECT_EQ(std::string(m().patched_rom), "cache/" + rom_sha1_ + "-" + sha1_hex(ips_) + ".rom");
}

TEST_F(PatchTest, Refusals) {
    // A BPS patch made for another source ROM.
    Bytes other = rom_;
    // One flipped bit keeps the size but changes the checksum. A BPS patch records the checksum of
    // its source, so this one cannot fit the ROM in use.
    other[0] ^= 1;
    const Bytes target(rom_.size(), 0x42);
    const Bytes bps = BpsBuilder(other.size(), target.size()).target_read(target).finish(other, target);
    write_bytes(file("wrong.bps"), bps);
    // An IPS file begins with the text PATCH, so these bytes must be rejected as invalid data.
    write_bytes(file("junk.ips"), {'J', 'U', 'N', 'K', '!'});

    struct Case {
        const char* rom;           // null: the verified game.gba
        const char* patch;         // null: no patch path
        const char* expected_sha;  // the descriptor's patched digest
        const char* cache_dir;
        const char* status;
    };
    // Named strings, because the table below keeps pointers from c_str() that have to stay valid
    // through the loop.
    const std::string good_digest = sha1_hex(patched_);
    const std::string long_dir(600, 'c');
    // Each row breaks one condition and expects the status for it. In the third row the patch
    // itself applies, but its result has a digest other than the one the descriptor demands. The
    // fourth gives the right digest and lacks only the cache directory.
    const Case cases[] = {
        {nullptr, "wrong.bps", nullptr, "cache",
         "Patch rejected: wrong source, invalid data, or checksum failure."},
        {nullptr, "junk.ips", nullptr, "cache",
         "Patch rejected: wrong source, invalid data, or checksum failure."},
        {nullptr, "fix.ips", "0123456789012345678901234567890123456789", "cache",
         "This executable was built for a different patch release."},
        {nullptr, "fix.ips", good_digest.c_str(), nullptr, "Patch file or cache directory is unavailable."},
        {nullptr, "missing.ips", nullptr, "cache", "Could not read the source ROM or patch file."},
        {"other.gba", "fix.ips", nullptr, "cache", "The source ROM must verify before applying a patch."},
        {nullptr, "fix.ips", nullptr, long_dir.c_str(), "The patched-ROM cache path is too long."},
    };
    // The altered ROM is not in the descriptor's digest list, so prepare must stop before it
    // applies a patch that would otherwise work.
    write_bytes(file("other.gba"), other);
    for (const Case& c : cases) {
        d_.patched_expected_sha1 = c.expected_sha;
        d_.patch_cache_dir = c.cache_dir;
        init(c.rom != nullptr ? file(c.rom).c_str() : nullptr);
        launcher_model_set_rom_patch(mp(), file(c.patch).c_str());
        // A marker placed after the patch is chosen. A failed prepare must leave this field alone
        // and may not clear it or store a partial path.
        std::snprintf(m().patched_rom, sizeof m().patched_rom, "%s", "before");
        EXPECT_EQ(launcher_model_prepare_rom_patch(mp()), 0) << c.status;
        EXPECT_STREQ(m().patch_status, c.status);
        EXPECT_STREQ(m().patched_rom, "before") << c.status;
    }
    // The existence check guards the search, which throws if no row got as far as creating the
    // directory.
    EXPECT_FALSE(std::filesystem::exists(file("cache")) && any_tmp_file(file("cache")));

    // The digest the descriptor expects is accepted.
    d_.patched_expected_sha1 = good_digest.c_str();
    d_.patch_cache_dir = "cache";
    init();
    launcher_model_set_rom_patch(mp(), file("fix.ips").c_str());
    EXPECT_EQ(launcher_model_prepare_rom_patch(mp()), 1) << m().patch_status;
}

TEST_F(PatchTest, ToggleAndClear) {
    init();
    // Enabling needs a path: without one the toggle sets a status text and leaves the flag at 0.
    launcher_model_toggle_rom_patch(mp());
    EXPECT_STREQ(m().patch_status, "Select a patch file first.");
    EXPECT_EQ(m().settings.rom_patch_enabled, 0);
    launcher_model_set_rom_patch(mp(), file("fix.ips").c_str());
    // Turns the patch off again, since choosing the file had already enabled it. The path is kept,
    // so the next toggle can enable it without a new choice.
    launcher_model_toggle_rom_patch(mp());
    EXPECT_EQ(m().settings.rom_patch_enabled, 0);
    EXPECT_EQ(launcher_model_can_launch(mp()), 0);  // no BIOS in this model
    launcher_model_toggle_rom_patch(mp());
    EXPECT_EQ(m().settings.rom_patch_enabled, 1);
    launcher_model_clear_rom_patch(mp());
    EXPECT_EQ(m().settings.rom_patch_enabled, 0);
    EXPECT_STREQ(m().settings.rom_patch_path, "");

    // Without the offer the setters do nothing and init drops a stored patch.
    d_.rom_patch_flag = 0;
    LauncherSettings s{};
    s.rom_patch_enabled = 1;
    std::snprintf(s.rom_patch_path, sizeof s.rom_patch_path, "%s", "fix.ips");
    // The stored settings ask for a patch while the descriptor no longer offers one, so init must
    // clear both the flag and the path.
    launcher_model_init(mp(), &s, &d_, file("game.gba").c_str());
    EXPECT_EQ(m().settings.rom_patch_enabled, 0);
    EXPECT_STREQ(m().settings.rom_patch_path, "");
    launcher_model_set_rom_patch(mp(), "fix.ips");
    EXPECT_STREQ(m().settings.rom_patch_path, "");
}

TEST_F(ModelTest, Msu1PatchWritesBesideTheRom) {
    const Bytes rom = pattern(2048, 6);
    write_bytes(file("game.sfc"), rom);
    write_bytes(file("msu1.ips"), IpsBuilder().record(0, {'M', 'S', 'U'}).finish());
    LauncherDescriptor d{};
    d.console_name = "SUPER NINTENDO";
    d.msu1_flag = 1;
    d.msu1_patch_path = "msu1.ips";
    // The offer depends on the ROM matching this checksum, which the test computes from the very
    // bytes it wrote.
    d.rom_crc32_check = 1;
    d.rom_expected_crc32 = common::crc32(rom.data(), rom.size());
    launcher_model_init(mp(), nullptr, &d, file("game.sfc").c_str());
    ASSERT_EQ(m().msu1_patch_offered, 1);

    launcher_model_apply_msu1_patch(mp());
    // The patched copy gets ".msu1" before its extension and becomes the current ROM, which leaves
    // game.sfc in place for the second half of the test.
    EXPECT_EQ(std::string(m().rom_path), file("game.msu1.sfc"));
    const Bytes written = read_bytes(file("game.msu1.sfc"));
    // A record inside the ROM must not change its length. The assertion also guards the access to
    // the first byte below.
    ASSERT_EQ(written.size(), rom.size());
    EXPECT_EQ(written[0], 'M');
    EXPECT_EQ(m().msu1_patch_done, 1);
    EXPECT_EQ(m().msu1_patch_offered, 0);  // the patched ROM no longer matches, and the offer was taken

    // Skipping hides the offer for good.
    launcher_model_init(mp(), nullptr, &d, file("game.sfc").c_str());
    launcher_model_skip_msu1_patch(mp());
    EXPECT_EQ(m().msu1_patch_offered, 0);
    EXPECT_EQ(launcher_model_set_rom(mp(), file("game.sfc").c_str()), 0);
}

TEST(PasswordRecord, ParseAndCheckByte) {
    struct Case {
        const char* text;
        bool ok;
    };
    // A password is twelve digits, with 1 to 8 accepted and 9 refused. Spaces, dashes and line
    // ends are skipped wherever they stand, but another character such as "x" refuses the whole
    // text, as does a digit too few or too many.
    const Case cases[] = {
        {"1234-5678-1234", true},   {" 1234 - 5678 - 8765\r\n", true}, {"123456781234", true},
        {"1234-5678-1239", false},  // a 9
        {"1234-5678-123", false},   // eleven digits
        {"1234-5678-12345", false}, {"1234x5678-1234", false},         {"", false},
    };
    uint8_t digits[kPasswordDigits];
    for (const Case& c : cases) EXPECT_EQ(password_parse(c.text, digits), c.ok) << c.text;

    const uint8_t d[kPasswordDigits] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4};
    // Recomputes the check byte by hand. The start is 0x9A ^ 1 = 0x9B; for the second digit, 0x9B
    // * 33 leaves 0xFB in eight bits, and ^ 2 gives 0xF9. The cast drops the higher bits at each
    // step.
    uint8_t h = 0x9A ^ 1;
    for (int i = 1; i < kPasswordDigits; ++i) h = static_cast<uint8_t>((h * 33) ^ d[i]);
    EXPECT_EQ(password_check_byte(d), h);
    uint8_t record[kPasswordRecordBytes];
    password_record_encode(d, record);
    // Compared with memcmp because the header contains a zero byte, at which a string comparison
    // would stop.
    EXPECT_EQ(std::memcmp(record, "XJQPASS\0\x01", 9), 0);
    uint8_t back[kPasswordDigits];
    EXPECT_TRUE(password_record_decode(record, back));
    EXPECT_EQ(std::memcmp(back, d, sizeof d), 0);
    // Changes one bit in the last byte of the 22-byte record. Decoding must refuse it even though
    // the header and the digits are intact.
    record[21] ^= 1;
    EXPECT_FALSE(password_record_decode(record, back));
}

TEST_F(ModelTest, PasswordRecordCommitAndReload) {
    struct Case {
        int32_t size;
        int32_t offset;
        std::size_t file_size;
    };
    // Size 0 means 2048 bytes, extended when the record would not fit: 2040 + 22 gives 2062. An
    // explicit 64 is kept, since 10 + 22 fits. A negative offset puts the record at 0.
    const Case cases[] = {{0, 100, 2048}, {0, 2040, 2062}, {64, 10, 64}, {0, -5, 2048}};
    for (const Case& c : cases) {
        // Removes the file of the previous row, so that each commit has to create it at the
        // expected size.
        std::filesystem::remove(file("save.dat"));
        LauncherDescriptor d{};
        d.password_file = "save.dat";
        d.password_file_size = c.size;
        d.password_offset = c.offset;
        launcher_model_init(mp(), nullptr, &d, nullptr);
        EXPECT_STREQ(m().password_text, "");

        // The text is stored in its normal form, so the spaces go and the three groups are joined
        // by single dashes.
        launcher_model_password_commit(mp(), "1234 - 5678 - 8765");
        EXPECT_STREQ(m().password_text, "1234-5678-8765") << c.offset;
        const Bytes bytes = read_bytes(file("save.dat"));
        ASSERT_EQ(bytes.size(), c.file_size) << c.offset;
        const std::size_t at = c.offset > 0 ? static_cast<std::size_t>(c.offset) : 0;
        EXPECT_EQ(std::memcmp(bytes.data() + at, "XJQPASS", 7), 0);
        // The bytes before the record must be zero in a newly created file.
        for (std::size_t i = 0; i < at; ++i) ASSERT_EQ(bytes[i], 0) << i;
        EXPECT_FALSE(halvex::testing::exists(file("save.dat.tmp")));

        // Refused texts change nothing.
        launcher_model_password_commit(mp(), "1234-5678-8769");
        // The first refused text contains a 9 and the second has eleven digits. Both the shown
        // password and the file must stay as they were.
        launcher_model_password_commit(mp(), "1234-5678-876");
        EXPECT_STREQ(m().password_text, "1234-5678-8765");
        EXPECT_EQ(read_bytes(file("save.dat")), bytes);
    }

    // The rest of an existing file survives.
    Bytes save = pattern(3000, 8);
    write_bytes(file("save.dat"), save);
    LauncherDescriptor d{};
    d.password_file = "save.dat";
    // The record covers bytes 16 to 37, so the comparisons below check the 16 bytes before it and
    // everything from 38 on. The file is longer than 2048 bytes and must not be shortened.
    d.password_offset = 16;
    launcher_model_init(mp(), nullptr, &d, nullptr);
    EXPECT_STREQ(m().password_text, "");  // no valid record yet
    launcher_model_password_commit(mp(), "888888888888");
    const Bytes after = read_bytes(file("save.dat"));
    ASSERT_EQ(after.size(), save.size());
    EXPECT_EQ(std::memcmp(after.data(), save.data(), 16), 0);
    EXPECT_EQ(std::memcmp(after.data() + 38, save.data() + 38, save.size() - 38), 0);
    EXPECT_STREQ(m().password_text, "8888-8888-8888");
}

TEST_F(ModelTest, PasswordTextFile) {
    LauncherDescriptor d{};
    d.password_text_file = "password.txt";
    // Only the first line is loaded, without its carriage return and line feed.
    halvex::testing::write_text(file("password.txt"), "ABCD-1234\r\nsecond line\n");
    launcher_model_init(mp(), nullptr, &d, nullptr);
    EXPECT_STREQ(m().password_text, "ABCD-1234");
    // A text file takes free text, with no check for digits. The commit replaces the whole file,
    // so the old second line is gone and one newline ends the new text.
    launcher_model_password_commit(mp(), "any text at all");
    EXPECT_EQ(halvex::testing::read_text(file("password.txt")), "any text at all\n");
    EXPECT_STREQ(m().password_text, "any text at all");
}

}  // namespace
}  // namespace halvex::launcher::test
