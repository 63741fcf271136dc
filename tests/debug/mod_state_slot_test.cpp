// Mod-state slot files: key canonicalisation, the file image and its CRC,
// the ".tmp"/".bak" rotation and the fallback to the backup.

#include "debug/state/mod_state_slot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "support/scratch_folder.h"

namespace {

using namespace halvex::debug;
using halvex::test::ScratchDir;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector and no error, because its stream yields no
// characters.
std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content, so that shorter data leave no tail of the old file. The stream
// closes on return, and a read that follows sees the bytes.
void write_file(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ModStateSlotKey, Canonicalisation) {
    struct Case {
        std::string raw;
        std::string key;      // when accepted
        std::string message;  // when refused
    };
    // Keys have 1 to 48 bytes, and capitals are folded to lower case, so "Slot_1" and "slot_1" are
    // one slot. Neither a dot nor a slash is accepted, so a key cannot lead out of its folder.
    // "../x" also starts with the wrong character, yet is refused for unsafe characters: that
    // message has precedence over the one about the start.
    const std::vector<Case> cases = {
        {"Slot_1", "slot_1", ""},
        {"slot_1", "slot_1", ""},
        {"9-A", "9-a", ""},
        {std::string(48, 'K'), std::string(48, 'k'), ""},
        {"_x", "", "mod state: slot key must start alphanumeric"},
        {"-1", "", "mod state: slot key must start alphanumeric"},
        {"a.b", "", "mod state: slot key contains unsafe characters"},
        {"a b", "", "mod state: slot key contains unsafe characters"},
        {"../x", "", "mod state: slot key contains unsafe characters"},
        {"a\xc3\xa9", "", "mod state: slot key contains unsafe characters"},
        {std::string(49, 'a'), "", "mod state: invalid slot key"},
        {"", "", "mod state: invalid slot key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        // A marker in the output: a refused key has to leave it as it was.
        std::string key = "before", err;
        const bool ok = canonical_mod_slot_key(c.raw, &key, &err);
        EXPECT_EQ(ok, c.message.empty());
        EXPECT_EQ(ok ? key : err, ok ? c.key : c.message);
        if (!ok) {
            EXPECT_EQ(key, "before");
        }
    }
    std::string err;
    // A missing output is reported with the same message as a key of the wrong length.
    EXPECT_FALSE(canonical_mod_slot_key("a", nullptr, &err));
    EXPECT_EQ(err, "mod state: invalid slot key");
}

TEST(ModStateSlotFile, ImageLayoutAndCrc) {
    ScratchDir dir;
    std::string err;
    ASSERT_TRUE(write_mod_state_slot(dir.path(), "Slot_1", "abc", {}, &err)) << err;
    const std::vector<std::uint8_t> image = read_file(dir.path() / "slot_1.mods");
    // 8 bytes of magic, three 32-bit fields, the CRC and the three bytes of the identity; the
    // payload is empty. The three fields are the number 1, the identity length and the payload
    // length.
    ASSERT_EQ(image.size(), 27u);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 8), "GBAMODS1");
    const std::vector<std::uint8_t> fields(image.begin() + 8, image.begin() + 20);
    EXPECT_EQ(fields, (std::vector<std::uint8_t>{1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::string(image.begin() + 24, image.end()), "abc");
    std::vector<std::uint8_t> zeroed = image;
    // The CRC covers the whole image with its own four bytes, 20 to 23, taken as zero. They have
    // to be cleared before the sum can be computed again.
    std::fill(zeroed.begin() + 20, zeroed.begin() + 24, 0);
    const std::uint32_t crc = halvex::common::crc32(zeroed.data(), zeroed.size());
    // The field is little-endian. Its top byte is widened before the shift, because as an int a
    // value of 0x80 or more would reach the sign bit.
    EXPECT_EQ(image[20] | image[21] << 8 | image[22] << 16 | static_cast<std::uint32_t>(image[23]) << 24,
              crc);
    // A finished write leaves no temporary file, and a first write has no older version to keep as
    // a backup.
    EXPECT_FALSE(fs::exists(dir.path() / "slot_1.tmp"));
    EXPECT_FALSE(fs::exists(dir.path() / "slot_1.bak"));

    // The same slot under another spelling of its key.
    std::vector<std::uint8_t> payload{42};
    // The payload starts with one byte in it, so the empty payload of the slot has to replace it.
    ASSERT_TRUE(read_mod_state_slot(dir.path(), "SLOT_1", "abc", &payload, &err)) << err;
    EXPECT_TRUE(payload.empty());
}

TEST(ModStateSlotFile, RotationAndBackupFallback) {
    ScratchDir dir;
    const std::vector<std::uint8_t> first = {1, 2, 3, 4}, second = {5, 6};
    std::string err;
    ASSERT_TRUE(write_mod_state_slot(dir.path(), "s", "id", first, &err)) << err;
    // This write turns the first version into the backup, which the fallbacks below return.
    ASSERT_TRUE(write_mod_state_slot(dir.path(), "s", "id", second, &err)) << err;
    const fs::path current = dir.path() / "s.mods", backup = dir.path() / "s.bak";
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(read_mod_state_slot(dir.path(), "s", "id", &out, &err)) << err;
    EXPECT_EQ(out, second);

    // Any flipped byte of the current file makes it invalid, and the read
    // falls back to the backup, which holds the version before.
    const std::vector<std::uint8_t> good = read_file(current);
    // 28 rounds: 24 bytes of header, two of identity and two of payload. Each starts again from
    // the good image, so one byte is wrong at a time. A flip within the identity leads to the
    // backup as well and is not reported as a foreign identity.
    for (std::size_t i = 0; i < good.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<std::uint8_t> bad = good;
        bad[i] ^= 0x01;
        write_file(current, bad);
        // Cleared so that the result of the round before cannot pass for this one.
        out.clear();
        ASSERT_TRUE(read_mod_state_slot(dir.path(), "s", "id", &out, &err)) << err;
        EXPECT_EQ(out, first);
    }
    // Cut short or one byte more: invalid as well.
    for (std::size_t size : {good.size() - 1, good.size() + 1, std::size_t{23}, std::size_t{0}}) {
        std::vector<std::uint8_t> bad = good;
        // Cuts the image or pads it with zeros. 23 is one byte short of the fixed header, and 0 is
        // an empty file.
        bad.resize(size, 0);
        write_file(current, bad);
        out.clear();
        ASSERT_TRUE(read_mod_state_slot(dir.path(), "s", "id", &out, &err)) << err;
        EXPECT_EQ(out, first);
    }
    // Without the current file, the backup.
    fs::remove(current);
    ASSERT_TRUE(read_mod_state_slot(dir.path(), "s", "id", &out, &err)) << err;
    EXPECT_EQ(out, first);
    // Both damaged or missing: nothing, and the output is left alone.
    write_file(backup, {1, 2, 3});
    // A marker that both failed reads below have to leave in place.
    out = {9};
    EXPECT_FALSE(read_mod_state_slot(dir.path(), "s", "id", &out, &err));
    EXPECT_EQ(err, "mod state: no valid sidecar slot");
    fs::remove(backup);
    EXPECT_FALSE(read_mod_state_slot(dir.path(), "s", "id", &out, &err));
    EXPECT_EQ(err, "mod state: no valid sidecar slot");
    EXPECT_EQ(out, std::vector<std::uint8_t>{9});
}

TEST(ModStateSlotFile, IdentityMismatchesDoNotFallBack) {
    ScratchDir dir;
    std::string err;
    ASSERT_TRUE(write_mod_state_slot(dir.path(), "s", "mine", {1}, &err));
    // The rotation does not look at identities: after this write the current file belongs to
    // "other" and the backup to "mine".
    ASSERT_TRUE(write_mod_state_slot(dir.path(), "s", "other", {2}, &err));
    std::vector<std::uint8_t> out{7};
    // The current file is valid but another identity's, though the backup
    // would match.
    EXPECT_FALSE(read_mod_state_slot(dir.path(), "s", "mine", &out, &err));
    EXPECT_EQ(err, "mod state: sidecar identity mismatch");
    EXPECT_EQ(out, std::vector<std::uint8_t>{7});
    // A prefix of the identity is not the identity.
    EXPECT_FALSE(read_mod_state_slot(dir.path(), "s", "othe", &out, &err));
    EXPECT_EQ(err, "mod state: sidecar identity mismatch");
    // With the current file gone, a backup of another identity.
    fs::remove(dir.path() / "s.mods");
    // This time only the backup is left, and the message says so, unlike the one for a foreign
    // current file.
    EXPECT_FALSE(read_mod_state_slot(dir.path(), "s", "other", &out, &err));
    EXPECT_EQ(err, "mod state: backup identity mismatch");
    ASSERT_TRUE(read_mod_state_slot(dir.path(), "s", "mine", &out, &err)) << err;
    EXPECT_EQ(out, std::vector<std::uint8_t>{1});
}

TEST(ModStateSlotFile, SizeLimits) {
    ScratchDir dir;
    std::string err;
    // Both parts are at their largest here, 256 bytes of identity and 16 MiB of payload, and one
    // byte more of either is refused further down.
    const std::string identity(256, 'i');
    std::vector<std::uint8_t> payload(16 * 1024 * 1024, 0x33);
    // Differs from the filler, so that the end of the payload is checked by value too.
    payload.back() = 0x44;
    ASSERT_TRUE(write_mod_state_slot(dir.path(), "big", identity, payload, &err)) << err;
    EXPECT_EQ(fs::file_size(dir.path() / "big.mods"), 24u + 256u + payload.size());
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(read_mod_state_slot(dir.path(), "big", identity, &out, &err)) << err;
    EXPECT_TRUE(out == payload);

    // The payload is empty, so the identity alone is too long; the next refusal has it the other
    // way round.
    EXPECT_FALSE(write_mod_state_slot(dir.path(), "big", identity + "i", {}, &err));
    EXPECT_EQ(err, "mod state: sidecar identity or payload too large");
    payload.push_back(0);
    EXPECT_FALSE(write_mod_state_slot(dir.path(), "big", "", payload, &err));
    EXPECT_EQ(err, "mod state: sidecar identity or payload too large");
    // Nothing was touched by the refused writes.
    EXPECT_FALSE(fs::exists(dir.path() / "big.bak"));
}

TEST(ModStateSlotFile, FailedWritesKeepTheLastGoodVersion) {
    ScratchDir dir;
    std::string err;
    ASSERT_TRUE(write_mod_state_slot(dir.path(), "s", "id", {1}, &err));
    // The temporary name is taken by a directory: the write fails before
    // the current file is touched.
    fs::create_directory(dir.path() / "s.tmp");
    EXPECT_FALSE(write_mod_state_slot(dir.path(), "s", "id", {2}, &err));
    EXPECT_EQ(err, "mod state: temporary sidecar write failed");
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(read_mod_state_slot(dir.path(), "s", "id", &out, &err));
    EXPECT_EQ(out, std::vector<std::uint8_t>{1});
    // The directory to hold the slot is a file.
    write_file(dir.path() / "plain", {0});
    // The parent of "sub" is a plain file, so the directory cannot be made and no slot is written.
    EXPECT_FALSE(write_mod_state_slot(dir.path() / "plain" / "sub", "s", "id", {}, &err));
    EXPECT_EQ(err, "mod state: cannot create sidecar directory");
    // Missing parents are created.
    ASSERT_TRUE(write_mod_state_slot(dir.path() / "a" / "b", "s", "id", {3}, &err)) << err;
    ASSERT_TRUE(read_mod_state_slot(dir.path() / "a" / "b", "s", "id", &out, &err));
    EXPECT_EQ(out, std::vector<std::uint8_t>{3});
}

TEST(ModStateSlotFile, DriveRelativeDirectoriesAndOtherRefusals) {
    ScratchDir dir;
    // The directories below are relative, so the test works from inside the scratch folder and
    // what it creates lands there. The working directory belongs to the whole process and has to
    // be put back; the checks in between are EXPECTs, which do not leave the test early.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    std::string err;
    std::vector<std::uint8_t> out;
    // A letter and a colon without a separator behind them are refused for writing and for reading
    // alike.
    for (const char* d : {"C:mods", "C:", "z:x"}) {
        SCOPED_TRACE(d);
        EXPECT_FALSE(write_mod_state_slot(d, "s", "id", {}, &err));
        EXPECT_EQ(err, "mod state: drive-relative sidecar directory rejected");
        EXPECT_FALSE(read_mod_state_slot(d, "s", "id", &out, &err));
        EXPECT_EQ(err, "mod state: drive-relative sidecar directory rejected");
    }
    // A drive path with a separator is an ordinary directory name here.
    EXPECT_TRUE(write_mod_state_slot("C:\\mods", "s", "id", {5}, &err)) << err;
    EXPECT_TRUE(read_mod_state_slot("C:\\mods", "s", "id", &out, &err)) << err;
    EXPECT_TRUE(write_mod_state_slot("C:/mods", "s", "id", {5}, &err)) << err;
    fs::current_path(previous);

    // The output pointer is checked as well: a read with nowhere to put the payload fails even
    // though the key is good.
    EXPECT_FALSE(read_mod_state_slot(dir.path(), "s", "id", nullptr, &err));
    EXPECT_EQ(err, "mod state: null payload output");
    EXPECT_FALSE(write_mod_state_slot(dir.path(), "a b", "id", {}, &err));
    EXPECT_EQ(err, "mod state: slot key contains unsafe characters");
    EXPECT_FALSE(read_mod_state_slot(dir.path(), "", "id", &out, &err));
    EXPECT_EQ(err, "mod state: invalid slot key");
}

}  // namespace
