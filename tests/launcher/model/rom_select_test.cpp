// ROM and disc selection: header skips, digest matching, size text, the
// subchannel-file refusal, disc slots and the ROM sidecar.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/sha1.h"
#include "common/sha256.h"
#include "common/title_check.h"
#include "launcher/model/model_text.h"
#include "launcher/model/rom_digest.h"
#include "support/model_fixture.h"

namespace halvex::launcher::test {
namespace {

// Works on its own copy, so the caller's lower-case digest is left alone. The cast to unsigned
// char matters because toupper is undefined for negative values other than EOF, and plain char may
// be signed.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(RomHeaderSkip, CopierAndInesHeaders) {
    struct Case {
        std::size_t size;
        bool ines_magic;
        std::size_t skip;
    };
    // The file of 2048 + 512 = 2560 bytes leaves 512 modulo 1024, so by size alone it would lose
    // 512 bytes; with the magic present only 16 are skipped. 4096 leaves 0 and has no magic, so
    // nothing is skipped.
    const Case cases[] = {
        {17, true, 16},      // an iNES header before at least one byte
        {16, true, 0},       // a 16-byte file with the magic is all data
        {1536, false, 512},  // 512 modulo 1024: a copier header
        {512, false, 512},  {1024, false, 0}, {2048 + 512, true, 16},  // the iNES test comes first
        {4096, false, 0},
    };
    for (const Case& c : cases) {
        // Only the first 64 bytes at most are handed over, with the full file size as a separate
        // argument, so the remainder test must use that size and not the length of the head. The
        // smallest case has 16 bytes, which leaves room for the four magic bytes.
        Bytes head = pattern(c.size < 64 ? c.size : 64);
        if (c.ines_magic) {
            head[0] = 'N';
            head[1] = 'E';
            head[2] = 'S';
            head[3] = 0x1A;
        }
        EXPECT_EQ(rom_header_skip(head.data(), head.size(), c.size), c.skip) << c.size;
    }
}

// Each file's expected digest is taken over the bytes after its header and then listed as the
// title's only digest. A wrong skip in the launcher therefore shows up in the digest text, in the
// match flag and in the verdict.
TEST_F(ModelTest, HashedDataLeavesTheHeaderOut) {
    // A copier-headed ROM and a 16-byte iNES file: the digest is that of the
    // data the launcher hashes.
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t skip;
    };
    Bytes ines = pattern(16);
    ines[0] = 'N', ines[1] = 'E', ines[2] = 'S', ines[3] = 0x1A;
    // At 40016 bytes the size leaves 80 modulo 1024, so the magic alone can account for the 16
    // bytes skipped here.
    Bytes ines_long = pattern(16 + 40000, 3);
    ines_long[0] = 'N', ines_long[1] = 'E', ines_long[2] = 'S', ines_long[3] = 0x1A;
    const Case cases[] = {
        {"copier.sfc", pattern(1536), 512},
        {"tiny.nes", ines, 0},
        {"game.nes", ines_long, 16},
        {"large.gba", pattern(3 * 65536 + 100, 2), 0},  // spans several read blocks
    };
    for (const Case& c : cases) {
        write_bytes(file(c.name), c.bytes);
        const std::string want = common::sha1(c.bytes.data() + c.skip, c.bytes.size() - c.skip).hex();
        // The list points into want, which lives until the end of the loop body and so stays valid
        // through init and the checks after it.
        const char* list[] = {want.c_str()};
        LauncherDescriptor d = gba_descriptor(list, 1);
        launcher_model_init(mp(), nullptr, &d, file(c.name).c_str());
        EXPECT_EQ(std::string(m().rom_sha1_hex), want) << c.name;
        EXPECT_EQ(m().rom_sha1_match, 1) << c.name;
        EXPECT_EQ(launcher_model_rom_verified(mp()), 1) << c.name;
    }
}

// One ROM is checked against differently written forms of its own digest. The match flag and the
// verified verdict have to agree in each case.
TEST_F(ModelTest, ListedSha1MatchesOnlyAsFortyDigitsInAnyCase) {
    const Bytes rom = pattern(4096);
    write_bytes(file("game.gba"), rom);
    const std::string digest = common::sha1(rom.data(), rom.size()).hex();
    struct Case {
        std::string listed;
        bool match;
    };
    // The 39-character entry is a prefix of the real digest and the 41-character one begins with
    // it, so comparing only the shorter length would wrongly accept both. The last entry has the
    // right length but is another digest.
    const Case cases[] = {
        {digest, true},
        {upper(digest), true},
        {digest.substr(0, 39), false},  // 39 characters
        {digest + "0", false},          // 41 characters
        {std::string(40, '0'), false},
    };
    for (const Case& c : cases) {
        // The entry under test comes second, after an empty one, so a match also shows that an
        // empty entry does not end the search.
        const char* list[] = {"", c.listed.c_str()};
        LauncherDescriptor d = gba_descriptor(list, 2);
        launcher_model_init(mp(), nullptr, &d, file("game.gba").c_str());
        EXPECT_EQ(m().rom_sha1_match, c.match ? 1 : 0) << c.listed;
        EXPECT_EQ(launcher_model_rom_verified(mp()), c.match ? 1 : 0) << c.listed;
        // The computed digest is stored whether or not the list matches, and in the lower case of
        // hex() even when the listed text is in upper case.
        EXPECT_EQ(std::string(m().rom_sha1_hex), digest);
    }
}

TEST_F(ModelTest, Crc32AndSha256Checks) {
    const Bytes rom = pattern(8192, 5);
    write_bytes(file("game.sfc"), rom);
    const common::Sha256Digest sha = common::sha256(rom.data(), rom.size());
    uint8_t listed[2][32] = {};
    // The digest goes into the second row of the table, so a match requires the search to go on
    // past the first row.
    std::memcpy(listed[1], sha.bytes.data(), 32);

    LauncherDescriptor d{};
    d.console_name = "SUPER NINTENDO";
    d.rom_crc32_check = 1;
    d.rom_expected_crc32 = common::crc32(rom.data(), rom.size());
    d.rom_expected_sha256 = listed;
    d.rom_expected_sha256_count = 2;
    // With no SHA-1 list in the descriptor, verification rests on the CRC-32 and the SHA-256 list
    // alone.
    launcher_model_init(mp(), nullptr, &d, file("game.sfc").c_str());
    EXPECT_EQ(m().rom_crc32_match, 1);
    EXPECT_EQ(m().rom_sha256_match, 1);
    EXPECT_EQ(m().rom_sha1_hex[0], '\0');  // no SHA-1 list: no SHA-1 text
    EXPECT_EQ(launcher_model_rom_verified(mp()), 1);

    // Flipping the lowest bit guarantees a different CRC, while the SHA-256 list still holds the
    // right digest. One failed check is thus enough to withdraw both the verified state and PLAY.
    d.rom_expected_crc32 ^= 1;
    launcher_model_init(mp(), nullptr, &d, file("game.sfc").c_str());
    EXPECT_EQ(m().rom_crc32_match, 0);
    EXPECT_EQ(launcher_model_rom_verified(mp()), 0);
    EXPECT_EQ(launcher_model_can_launch(mp()), 0);
}

// Checks what the panel shows for a chosen path. rom_loaded says that a path was chosen, not that
// the file could be read: a missing file counts as loaded but has "--" for its size.
TEST_F(ModelTest, NameAndSizeText) {
    write_bytes(file("big.gba"), Bytes(3145728, 0xAB));
    write_bytes(file("empty.gba"), {});
    struct Case {
        std::string path;
        const char* name;
        const char* size;
        uint8_t loaded;
    };
    // 3145728 bytes are 3 * 1024 * 1024, hence 3.00 MB, and 3 * 8 = 24 Mbit. The Windows path
    // shows that a backslash ends the folder part on every host.
    const Case cases[] = {
        {file("big.gba"), "big.gba", "3.00 MB (24 Mbit)", 1},
        {"", "(none)", "--", 0},
        {file("empty.gba"), "empty.gba", "--", 1},
        {file("missing.gba"), "missing.gba", "--", 1},
        {"C:\\roms\\win.gba", "win.gba", "--", 1},
    };
    // Init accepts null for the settings, the descriptor and the path. The model is set up once
    // and then reused, so each set_rom call must replace the name, size and flags left by the case
    // before it.
    launcher_model_init(mp(), nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
        launcher_model_set_rom(mp(), c.path.c_str());
        EXPECT_STREQ(m().rom_name, c.name) << c.path;
        EXPECT_STREQ(m().rom_size_text, c.size) << c.path;
        EXPECT_EQ(m().rom_loaded, c.loaded) << c.path;
        // A chosen path is not enough for PLAY; the file must also have given a size. Without a
        // descriptor there are no digest checks that could hold it back.
        EXPECT_EQ(launcher_model_can_launch(mp()), c.loaded && std::string(c.size) != "--" ? 1 : 0) << c.path;
    }
}

// The subchannel file is never created and its extension is in upper case, so the refusal has to
// come from the name, whatever its case. The ROM chosen at init must survive the refused choice.
TEST_F(ModelTest, SubchannelFileWithoutDiscKeepsTheRom) {
    write_bytes(file("game.gba"), pattern(1024));
    launcher_model_init(mp(), nullptr, nullptr, file("game.gba").c_str());
    launcher_model_set_rom(mp(), file("track.SBI").c_str());
    EXPECT_STREQ(m().setup_error, "Select a supported disc first, then select its matching SBI file.");
    EXPECT_EQ(std::string(m().rom_path), file("game.gba"));
}

// Plays the part of the title's callback. It joins both inputs into the output, so a test can read
// from the resulting disc path that the slot's disc and the chosen file both arrived; the result 1
// makes the model take that output as the new path.
int combine_sbi(const char* disc, const char* sbi, char* out, int out_size, char*, int) {
    std::snprintf(out, static_cast<size_t>(out_size), "%s+%s", disc, file_name_part(sbi));
    return 1;
}

// Two discs of a PlayStation title; the defaults point at files that need
// not exist.
struct DiscSet {
    // Slot 0 has a number but no label, and slot 1 a label but no number. The slot test expects
    // the gaps to be filled: "Disc 1" from the number 1, and number 2 from index 1 plus one.
    LauncherDisc discs[2] = {{1, nullptr, "Game (Disc 1).cue"}, {0, "Second", "Game (Disc 2).cue"}};
    // The descriptor points into this object's own array, so the DiscSet must outlive the
    // descriptor and must not be a temporary.
    LauncherDescriptor descriptor() {
        LauncherDescriptor d{};
        d.console_name = "PLAYSTATION";
        d.discs = discs;
        d.disc_count = 2;
        d.sbi_cb = combine_sbi;
        return d;
    }
};

// Follows a two-disc title from its defaults through selection by name, an unrelated path and a
// subchannel file. The steps build on each other: which slot a path goes to depends on the slot
// selected before.
TEST_F(ModelTest, DiscSlotsLabelsAndSelection) {
    DiscSet set;
    LauncherDescriptor d = set.descriptor();
    LauncherSettings s{};
    // Starting on disc 2 makes the later switch to slot 0 visible in both the selected index and
    // the saved number.
    s.disc_number = 2;
    launcher_model_init(mp(), &s, &d, nullptr);
    EXPECT_EQ(launcher_model_disc_count(mp()), 2);
    EXPECT_STREQ(launcher_model_disc_label(mp(), 0), "Disc 1");
    EXPECT_STREQ(launcher_model_disc_label(mp(), 1), "Second");
    // An index past the last slot gives an empty string and not null, so the label can be used
    // without a check.
    EXPECT_STREQ(launcher_model_disc_label(mp(), 2), "");
    EXPECT_EQ(launcher_model_disc_number(mp(), 1), 2);
    EXPECT_STREQ(launcher_model_disc_suggested_name(mp(), 1), "Game (Disc 2).cue");
    // Both slots already have a default path, but a slot counts as ready only when its file
    // exists.
    EXPECT_EQ(launcher_model_discs_ready_count(mp()), 0);

    // A path whose stem is that of slot 1 selects it; another path goes into
    // the selected slot.
    write_bytes(file("game (disc 1).bin"), pattern(100));
    // The comparison ignores letter case and extension: "game (disc 1).bin" and the default "Game
    // (Disc 1).cue" share the stem "game (disc 1)".
    launcher_model_set_rom(mp(), file("game (disc 1).bin").c_str());
    EXPECT_EQ(launcher_model_disc_selected(mp()), 0);
    EXPECT_EQ(m().settings.disc_number, 1);
    // The stem "other" belongs to no slot, so the path replaces that of slot 0, which the previous
    // call selected. The file need not exist for this.
    launcher_model_set_rom(mp(), file("other.cue").c_str());
    EXPECT_EQ(std::string(launcher_model_disc_path(mp(), 0)), file("other.cue"));

    // A subchannel file is combined with the slot's disc by the title.
    launcher_model_set_disc_path(mp(), 1, "extra.sbi");
    // Slot 1 still holds its default path, which is why that name stands before the plus sign.
    EXPECT_STREQ(launcher_model_disc_path(mp(), 1), "Game (Disc 2).cue+extra.sbi");
}

// The listed digest is the correct one for the file, so a match flag of 0 and an empty digest text
// can only mean that the image was not hashed. The size is still measured, and the unmatched list
// does not hold back PLAY.
TEST_F(ModelTest, DiscImagesAreMeasuredNotHashed) {
    const Bytes disc = pattern(3145728);
    write_bytes(file("game.cue"), disc);
    const std::string digest = common::sha1(disc.data(), disc.size()).hex();
    const char* list[] = {digest.c_str()};
    LauncherDescriptor d{};
    d.console_name = "PLAYSTATION";
    d.subtitle = "PAL-EUROPE";
    d.rom_expected_sha1 = list;
    d.rom_expected_sha1_count = 1;
    launcher_model_init(mp(), nullptr, &d, file("game.cue").c_str());
    EXPECT_STREQ(m().rom_size_text, "3.00 MB (24 Mbit)");
    EXPECT_STREQ(m().rom_sha1_hex, "");
    EXPECT_EQ(m().rom_sha1_match, 0);
    // Without an inspector the disc gets the default verdict, which plays.
    EXPECT_STREQ(m().disc_info.serial, "ZQRS-60813");
    // The expected region is the first seven characters of the subtitle "PAL-EUROPE".
    EXPECT_STREQ(m().disc_info.region, "PAL-EUR");
    EXPECT_EQ(m().disc_info.accepted, 1);
    EXPECT_EQ(launcher_model_can_launch(mp()), 1);
}

// Puts one disc into slot 0 and expects slot 1 to be found in the same folder by changing the disc
// number in the name. "Game (Disc 1).cue" leads to "Game (Disc 2).cue" with the rest of the name
// kept.
TEST_F(ModelTest, AutofillFindsSiblingDiscs) {
    struct Case {
        const char* anchor;
        const char* sibling;  // created beside the anchor
        bool filled;
    };
    // In the third name the "Disc 12" of the title must stay while the bracketed 1 becomes 2. In
    // the fourth, changing just the first digit of 12 would give 22 and wrongly accept the file
    // beside it. In the last, the set has no slot for disc 3.
    const Case cases[] = {
        {"Game (Disc 1).cue", "Game (Disc 2).cue", true},
        {"game_cd1.cue", "game_cd2.cue", true},
        {"Best Disc 12 Hits (Disc 1).cue", "Best Disc 12 Hits (Disc 2).cue", true},
        {"Game (Disc 12).cue", "Game (Disc 22).cue", false},  // "Disc 12" is not disc 1
        {"Game (Disc 1).cue", "Game (Disc 3).cue", false},
    };
    for (const Case& c : cases) {
        // The folder is emptied for each case. Otherwise the "Game (Disc 2).cue" of the first case
        // would still be there for the last one and fill the slot.
        std::filesystem::remove_all(file("discs"));
        std::filesystem::create_directories(file("discs"));
        const std::string anchor = file("discs/") + c.anchor;
        write_bytes(anchor, pattern(10));
        write_bytes(file("discs/") + c.sibling, pattern(10));
        // The default names point at files that do not exist, so slot 1 can get an existing file
        // only through the autofill.
        LauncherDisc discs[2] = {{1, nullptr, "missing1.cue"}, {2, nullptr, "missing2.cue"}};
        LauncherDescriptor d{};
        d.console_name = "PLAYSTATION";
        d.discs = discs;
        d.disc_count = 2;
        launcher_model_init(mp(), nullptr, &d, nullptr);
        launcher_model_set_disc_path(mp(), 0, anchor.c_str());
        // The search starts from a filled slot, so set_disc_path has to come first. With two
        // slots, one sibling at most can be filled, hence 1 or 0.
        EXPECT_EQ(launcher_model_autofill_sibling_discs(mp()), c.filled ? 1 : 0) << c.anchor;
        if (c.filled) {
            EXPECT_EQ(std::string(launcher_model_disc_path(mp(), 1)), file("discs/") + c.sibling);
        }
    }
}

// With no digests there is nothing to verify against, yet the ROM may be played and its path is
// saved on commit. That sets it apart from a ROM that fails a listed digest, which is not saved.
TEST_F(ModelTest, TitleWithoutDigestsIsNeverVerifiedButIsRemembered) {
    write_bytes(file("game.sfc"), pattern(2048));
    LauncherDescriptor d{};
    d.console_name = "SUPER NINTENDO";
    launcher_model_init(mp(), nullptr, &d, "game.sfc");
    EXPECT_EQ(launcher_model_rom_verified(mp()), 0);
    EXPECT_EQ(launcher_model_can_launch(mp()), 1);  // no checks: nothing to fail

    LauncherSettings out{};
    launcher_model_commit(mp(), &out);
    // Init was given the bare name "game.sfc", but the sidecar holds the full path, so a later
    // start from another working folder can still find the ROM.
    EXPECT_EQ(halvex::testing::read_text(program_dir() + "/rom.cfg"), file("game.sfc") + "\n");
    EXPECT_FALSE(halvex::testing::exists(file("rom.cfg"))) << "nothing in the working folder";

    // The next start finds it through the sidecar.
    launcher_model_init(mp(), nullptr, &d, "missing.sfc");
    // The path given to init names no existing file, so the model falls back on the sidecar
    // written by the commit above.
    EXPECT_EQ(std::string(m().rom_path), file("game.sfc"));
}

// The title's own rule (size, header game code, complement) on top of the
// digest: a ROM whose digest the title lists is still not verified, and PLAY
// stays off, when the game's validation would refuse it; the panel's error
// line says why. The digest is the file's own, as after a translation of the
// wrong dump.
TEST_F(ModelTest, TitleRuleDecidesBesideTheDigest) {
    // Builds a cartridge image with a consistent header. The code must be written before the
    // complement is computed, because the GBA header check covers the bytes from 0xA0 to 0xBC and
    // the code at 0xAC lies among them.
    const auto cart = [](std::size_t size, const char* code) {
        Bytes b = pattern(size, 5);
        std::memcpy(b.data() + 0xAC, code, 4);
        b[0xBD] = common::cart_header_complement(b.data());
        return b;
    };
    Bytes altered = cart(1u << 20, "BKZP");
    // Flips one bit of the stored complement and leaves the rest of the image valid, so no other
    // rule can be the reason for the refusal.
    altered[0xBD] ^= 0x40;
    const struct {
        const char* name;
        Bytes bytes;
        const char* error;  // the start of the error line; empty: verified
    } cases[] = {
        {"right.gba", cart(1u << 20, "BKZP"), ""},
        {"small.gba", cart(512u << 10, "BKZP"),
         "Expected the 1 MiB USA/Europe BKZP ROM (found header code BKZP, 512 KiB)"},
        {"other.gba", cart(1u << 20, "HATW"), "Game code mismatch at 0xAC; expected 'BKZP', found 'HATW'."},
        {"altered.gba", altered, "Header complement mismatch at 0xBD;"},
    };
    for (const auto& c : cases) {
        write_bytes(file(c.name), c.bytes);
        // Both image sizes are multiples of 1024, so no copier header is skipped and the digest of
        // the whole file is the one the model computes.
        const std::string digest = common::sha1(c.bytes.data(), c.bytes.size()).hex();
        const char* list[] = {digest.c_str()};
        LauncherDescriptor d = gba_descriptor(list, 1);
        d.bios_required_flag = 0;  // the ROM alone decides PLAY here
        d.subtitle = "USA/Europe";
        d.rom_game_code = "BKZP";
        // 1u << 20 is 1048576 bytes, the 1 MiB named in the error text. The small image has 512u
        // << 10 = 524288 bytes and the right code, so it fails by size alone.
        d.rom_exact_size = 1u << 20;
        launcher_model_init(mp(), nullptr, &d, file(c.name).c_str());
        const bool right = c.error[0] == '\0';
        EXPECT_EQ(m().rom_sha1_match, 1) << c.name;
        EXPECT_EQ(launcher_model_rom_verified(mp()), right ? 1 : 0) << c.name;
        EXPECT_EQ(launcher_model_can_launch(mp()), right ? 1 : 0) << c.name;
        // rfind with position 0 can only match at the very start, so this is a starts-with test,
        // and the message may go on after the expected part.
        EXPECT_EQ(std::string(m().setup_error).rfind(c.error, 0), 0u) << c.name << ": " << m().setup_error;
    }

    // A path that gives no bytes is named with what is wrong with it.
    std::filesystem::create_directories(file("folder.gba"));
    LauncherDescriptor d = gba_descriptor(nullptr, 0);
    d.rom_game_code = "BKZP";
    d.rom_exact_size = 1u << 20;
    launcher_model_init(mp(), nullptr, &d, file("folder.gba").c_str());
    EXPECT_EQ(launcher_model_can_launch(mp()), 0);
    // The text is looked for anywhere in the line, since the message may have words before the
    // path.
    EXPECT_NE(std::string(m().setup_error).find(file("folder.gba") + ": not a regular file (a folder)"),
              std::string::npos)
        << m().setup_error;
}

// The title lists a digest that the file does not have, so a check exists and fails, and commit
// then writes no sidecar. Commit also accepts null when the caller does not want the settings
// back.
TEST_F(ModelTest, UnverifiedRomIsNotRemembered) {
    write_bytes(file("game.gba"), pattern(2048));
    const char* list[] = {"0000000000000000000000000000000000000000"};
    LauncherDescriptor d = gba_descriptor(list, 1);
    launcher_model_init(mp(), nullptr, &d, file("game.gba").c_str());
    launcher_model_commit(mp(), nullptr);
    EXPECT_FALSE(halvex::testing::exists(program_dir() + "/rom.cfg"));
}

// The sidecars go where the program reads them (its folder, and the folder
// of a rebuilt executable), with absolute paths, never into the working
// folder the launcher happens to run in.
TEST_F(ModelTest, SidecarsAreWrittenInTheProgramFoldersAndRemovedWhenEmpty) {
    write_bytes(file("game.sfc"), pattern(2048));
    // The ROM is given as a bare name, and the BIOS below as a relative path, so the sidecars show
    // that both are made absolute before they are written.
    launcher_model_init(mp(), nullptr, nullptr, "game.sfc");
    // The fields are set directly in the model, after init, because init would fill them itself.
    // The BIOS file is never created; its path is written all the same.
    m().bios_required = 1;
    std::snprintf(m().settings.bios_path, sizeof m().settings.bios_path, "%s", "bios/scph.bin");
    std::filesystem::create_directories(file("build"));
    // Only the folder part of this path matters: "build" becomes the second place for the
    // sidecars, though no executable exists there.
    std::snprintf(m().relaunch_exe, sizeof m().relaunch_exe, "%s", file("build/game").c_str());
    EXPECT_EQ(lm_persist_setup_sidecars(mp()), 0);
    for (const std::string& dir : {program_dir(), file("build")}) {
        EXPECT_EQ(halvex::testing::read_text(dir + "/rom.cfg"), file("game.sfc") + "\n") << dir;
        EXPECT_EQ(halvex::testing::read_text(dir + "/disc.cfg"), file("game.sfc") + "\n") << dir;
        EXPECT_EQ(halvex::testing::read_text(dir + "/bios.cfg"), file("bios/scph.bin") + "\n") << dir;
        EXPECT_FALSE(halvex::testing::exists(dir + "/rom.cfg.tmp"));
    }
    for (const char* name : {"rom.cfg", "disc.cfg", "bios.cfg"})
        EXPECT_FALSE(halvex::testing::exists(file(name))) << name << " in the working folder";
    // Clearing the setting and saving again must delete the old bios.cfg, or the next start would
    // bring the cleared path back.
    m().settings.bios_path[0] = '\0';
    lm_persist_setup_sidecars(mp());
    EXPECT_FALSE(halvex::testing::exists(program_dir() + "/bios.cfg"));

    // A sidecar naming a missing file or a line too long for a path is ignored.
    char out[512];
    halvex::testing::write_text(program_dir() + "/stale.cfg", "/no/such/file\r\n");
    EXPECT_EQ(lm_try_cached_rom_name("stale.cfg", out), 0);
    halvex::testing::write_text(program_dir() + "/long.cfg", std::string(600, 'a') + "\n");
    EXPECT_EQ(lm_try_cached_rom_name("long.cfg", out), 0);
    // All carriage returns before the line feed are stripped, not just one; a single one left over
    // would make the path name a missing file.
    halvex::testing::write_text(program_dir() + "/crlf.cfg", file("game.sfc") + "\r\r\n");
    EXPECT_EQ(lm_try_cached_rom_name("crlf.cfg", out), 1);
    EXPECT_EQ(std::string(out), file("game.sfc"));
}

// Holds what the callbacks last received, copied into strings so that it can be checked after the
// call has returned.
struct Persisted {
    int calls = 0;
    std::vector<std::string> paths;
    std::string bios;
};
// Reaches the callbacks through the descriptor's user_data. Being global, it outlives each test
// and has to be reset before use.
Persisted s_persisted;

// Returns 7 where persist_rom returns 5, so the result of lm_persist_setup_sidecars tells which
// callback ran and that its value is passed on.
int persist_discs(void* user, const char* const* paths, int count, const char* bios) {
    auto* p = static_cast<Persisted*>(user);
    ++p->calls;
    p->paths.assign(paths, paths + count);
    p->bios = bios;
    return 7;
}

int persist_rom(void* user, const char* rom, const char* bios) {
    auto* p = static_cast<Persisted*>(user);
    ++p->calls;
    p->paths = {rom};
    p->bios = bios;
    return 5;
}

// Both callbacks are set, and the result 7 shows that a title with discs gets the disc callback.
// The sidecar lists the discs one to a line with absolute paths, while the callback receives the
// paths as the slots hold them.
TEST_F(ModelTest, DiscSetSidecarAndTitleNotified) {
    write_bytes(file("Game (Disc 1).cue"), pattern(10));
    DiscSet set;
    LauncherDescriptor d = set.descriptor();
    d.persist_discs_cb = persist_discs;
    d.persist_rom_cb = persist_rom;
    d.user_data = &s_persisted;
    s_persisted = {};
    launcher_model_init(mp(), nullptr, &d, nullptr);
    EXPECT_EQ(lm_persist_setup_sidecars(mp()), 7);
    EXPECT_EQ(halvex::testing::read_text(program_dir() + "/disc.cfg"),
              file("Game (Disc 1).cue") + "\n" + file("Game (Disc 2).cue") + "\n");
    // An ASSERT and not an EXPECT, because the next line indexes the second path.
    ASSERT_EQ(s_persisted.paths.size(), 2u);
    EXPECT_EQ(s_persisted.paths[1], "Game (Disc 2).cue");
    EXPECT_EQ(s_persisted.bios, "");

    // A cartridge title hears of its ROM and BIOS (none here: the remembered
    // disc is forgotten first, or the start would take it).
    std::filesystem::remove(program_dir() + "/disc.cfg");
    LauncherDescriptor cart{};
    cart.persist_rom_cb = persist_rom;
    cart.user_data = &s_persisted;
    launcher_model_init(mp(), nullptr, &cart, nullptr);
    // The result 5 is that of the ROM callback. It is called even with no ROM chosen and then gets
    // an empty path, while no rom.cfg is written.
    EXPECT_EQ(lm_persist_setup_sidecars(mp()), 5);
    EXPECT_EQ(s_persisted.paths[0], "");
    EXPECT_FALSE(halvex::testing::exists(program_dir() + "/rom.cfg"));
}

// The folder is put in front only when the name has none of its own; a slash or a drive colon in
// the name leaves it as it is.
TEST(ModelHelpers, CandidatePathsStemsAndNames) {
    char out[64];
    EXPECT_EQ(lm_cache_candidate_path("dir", "rom.cfg", out, sizeof out), 1);
    EXPECT_STREQ(out, "dir/rom.cfg");
    EXPECT_EQ(lm_cache_candidate_path("dir", "sub/rom.cfg", out, sizeof out), 1);
    EXPECT_STREQ(out, "sub/rom.cfg");
    EXPECT_EQ(lm_cache_candidate_path("dir", "C:rom.cfg", out, sizeof out), 1);
    EXPECT_STREQ(out, "C:rom.cfg");
    EXPECT_EQ(lm_cache_candidate_path("", "rom.cfg", out, sizeof out), 1);
    EXPECT_STREQ(out, "rom.cfg");
    EXPECT_EQ(lm_cache_candidate_path("dir", "", out, sizeof out), 0);
    // The result would need 70 + 1 + 7 characters and a terminator, 79 bytes for a buffer of 64.
    // The call fails instead of giving a shortened path.
    EXPECT_EQ(lm_cache_candidate_path(std::string(70, 'd').c_str(), "rom.cfg", out, sizeof out), 0);

    char stem[128];
    // The stem comes back in lower case with folder and extension removed, and the return value is
    // its length: "game (disc 1)" has 13 characters.
    EXPECT_EQ(lm_path_stem("C:\\Games\\Game (Disc 1).CUE", stem), 13u);
    EXPECT_STREQ(stem, "game (disc 1)");
    // A dot at the start of the name does not begin an extension, and of several dots only the
    // last one does.
    lm_path_stem("/x/.hidden", stem);
    EXPECT_STREQ(stem, ".hidden");
    lm_path_stem("/x/archive.tar.gz", stem);
    EXPECT_STREQ(stem, "archive.tar");

    // Compares only the file names, ignoring folder and letter case. Two paths that end in a slash
    // have no name to compare and do not count as equal.
    EXPECT_EQ(lm_same_cache_name("/a/ROM.gba", "c:\\b\\rom.GBA"), 1);
    EXPECT_EQ(lm_same_cache_name("/a/", "/b/"), 0);
    EXPECT_EQ(lps_streq_ci("Abc", "aBC"), 1);
    EXPECT_EQ(lps_streq_ci("Abc", "aBCd"), 0);
}

}  // namespace
}  // namespace halvex::launcher::test
