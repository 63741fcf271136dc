/*
 * Drives GbaSave, the emulated cartridge backup memory, through its SRAM byte, Flash command and
 * EEPROM bit interfaces, and checks both what comes back and the public fields behind it. A device
 * has to be configured before it responds, and the three devices share one dirty flag, which the
 * tests clear by hand before checking that a call leaves it alone. Flash and EEPROM are state
 * machines fed one write at a time, so small helpers send whole command sequences, and some tests
 * stop halfway to inspect the state. The last tests put all three devices through serialize and
 * deserialize, including commands caught in the middle.
 */
#include "machine/save/gba_save.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/snapshot.h"

namespace {

using gba::GbaSave;

// --- SRAM ---

TEST(Sram, ConfigureSizesAndMirroring) {
    GbaSave s;
    EXPECT_EQ(s.sram_read(0), 0xFF);  // off
    s.sram_write(0, 1);
    EXPECT_FALSE(s.dirty);

    // Sizes in between are rounded to a supported one: 0x9000 becomes 32 KiB, while 0x10000 stays
    // 64 KiB.
    s.configure_sram(0x9000);
    EXPECT_EQ(s.sram_size, 0x8000u);
    s.configure_sram(0x10000);
    EXPECT_EQ(s.sram_size, 0x10000u);
    s.configure_sram(0x8000);
    ASSERT_EQ(s.sram_data.size(), 0x8000u);

    s.sram_write(0x8000, 0x5A);  // mirrors byte 0
    EXPECT_EQ(s.sram_data[0], 0x5A);
    EXPECT_TRUE(s.dirty);
    s.sram_write(0x7FFF, 0x77);
    // With 32 KiB the address wraps at 0x8000, so 0x1FFFFFF & 0x7FFF = 0x7FFF, the last byte.
    EXPECT_EQ(s.sram_read(0x1FFFFFF), 0x77);
    EXPECT_EQ(s.sram_read(0), 0x5A);

    // The flag is still set from the writes above. Address 0x10000 wraps to byte 0, which already
    // holds 0x5A.
    s.dirty = false;
    s.sram_write(0x10000, 0x5A);  // same value: not dirty
    EXPECT_FALSE(s.dirty);
}

// An import replaces the whole memory: a short image is padded with 0xFF, and a rejected one
// changes nothing.
TEST(Sram, ImageImportAndExport) {
    GbaSave s;
    const std::vector<std::uint8_t> image(100, 0x11);
    EXPECT_FALSE(s.load_sram_bytes(image.data(), image.size()));  // not configured
    s.configure_sram(0x8000);
    // Puts a value other than 0xFF past the end of the 100-byte image, so the check of out[200]
    // proves that the import overwrites old contents there too.
    s.sram_write(200, 0);
    ASSERT_TRUE(s.load_sram_bytes(image.data(), image.size()));
    EXPECT_FALSE(s.dirty);
    const auto out = s.sram_bytes();
    ASSERT_EQ(out.size(), 0x8000u);
    EXPECT_EQ(out[99], 0x11);
    EXPECT_EQ(out[100], 0xFF);
    EXPECT_EQ(out[200], 0xFF);

    // One byte more than the configured 0x8000.
    const std::vector<std::uint8_t> too_big(0x8001, 0x22);
    EXPECT_FALSE(s.load_sram_bytes(too_big.data(), too_big.size()));
    EXPECT_EQ(s.sram_bytes(), out);
    EXPECT_FALSE(s.load_sram_bytes(nullptr, 4));
    // A null pointer is accepted with length 0. This counts as an empty image, so byte 0 goes from
    // 0x11 to 0xFF.
    EXPECT_TRUE(s.load_sram_bytes(nullptr, 0));
    EXPECT_EQ(s.sram_read(0), 0xFF);
    EXPECT_TRUE(GbaSave{}.sram_bytes().empty());
}

// --- Flash ---

struct FlashOp {
    std::uint32_t addr;
    std::uint8_t value;
};

// Each write advances the command state machine, so the order of the list matters.
void run(GbaSave& s, std::initializer_list<FlashOp> ops) {
    for (const FlashOp& op : ops) s.flash_write(op.addr, op.value);
}

// Sends the two unlock writes and then the command, and expects the chip to be idle beforehand.
// After 0xA0 or 0xB0 the next write is taken as the data byte or the bank number; after 0x80 a
// second unlock pair must follow.
void unlock(GbaSave& s, std::uint8_t cmd) {
    run(s, {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, cmd}});
}

TEST(Flash, ConfigureGivesPartIds) {
    struct Case {
        std::uint64_t size;
        std::uint64_t got;
        std::uint8_t device;
        std::uint32_t banks;
    };
    // Only 0x10000 gives the single-bank part; 0 and the odd size 0x30000 both end up as 128 KiB
    // with two banks.
    for (const Case& c : {Case{0x10000, 0x10000, 0x1C, 1}, Case{0x20000, 0x20000, 0x09, 2},
                          Case{0, 0x20000, 0x09, 2}, Case{0x30000, 0x20000, 0x09, 2}}) {
        GbaSave s;
        s.configure_flash(c.size);
        EXPECT_EQ(s.flash_size, c.got);
        EXPECT_EQ(s.flash_banks, c.banks);
        // In ID mode reads return the maker at address 0 and the device at 1 instead of stored
        // data.
        unlock(s, 0x90);
        EXPECT_EQ(s.flash_read(0), 0xC2);
        EXPECT_EQ(s.flash_read(1), c.device);
        EXPECT_EQ(s.flash_read(2), 0xFF);
        EXPECT_EQ(s.flash_read(0x10001), c.device);  // only the low 16 bits count
        // 0xF0 leaves ID mode without an unlock and at an arbitrary address.
        s.flash_write(0x1234, 0xF0);
        EXPECT_FALSE(s.flash_id_mode);
        EXPECT_EQ(s.flash_read(0), 0xFF);
    }
}

TEST(Flash, ProgramEraseAndDirty) {
    GbaSave s;
    s.configure_flash(0x20000);
    EXPECT_EQ(s.flash_read(0x1234), 0xFF);

    // One 0xA0 command programs one byte and then returns to idle, so every programmed byte below
    // needs its own unlock.
    unlock(s, 0xA0);
    s.flash_write(0x1234, 0x3C);
    EXPECT_EQ(s.flash_read(0x1234), 0x3C);
    EXPECT_TRUE(s.dirty);
    EXPECT_EQ(s.flash_state, 0);

    // Programming replaces rather than ANDs; the same value leaves dirty alone.
    unlock(s, 0xA0);
    // ANDing would give 0x3C & 0xC3 = 0x00, so reading 0xC3 back shows that the old value is
    // replaced.
    s.flash_write(0x1234, 0xC3);
    EXPECT_EQ(s.flash_read(0x1234), 0xC3);
    s.dirty = false;
    unlock(s, 0xA0);
    s.flash_write(0x1234, 0xC3);
    EXPECT_FALSE(s.dirty);

    // In program state 0xF0 is data, not reset.
    unlock(s, 0xA0);
    s.flash_write(0x0010, 0xF0);
    EXPECT_EQ(s.flash_read(0x0010), 0xF0);

    // Sector erase at A = 0x5555 erases the sector at 0x5000.
    unlock(s, 0xA0);
    // Marks two neighbouring 4 KiB sectors, to show that the erase stops at the sector boundary.
    s.flash_write(0x5000, 0x01);
    unlock(s, 0xA0);
    s.flash_write(0x6000, 0x02);
    unlock(s, 0x80);
    // The last write picks the sector by its upper address bits: 0x5555 & 0xF000 = 0x5000.
    run(s, {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x30}});
    EXPECT_EQ(s.flash_read(0x5000), 0xFF);
    EXPECT_EQ(s.flash_read(0x6000), 0x02);
    EXPECT_EQ(s.flash_read(0x1234), 0xC3);

    // An erase of an already erased sector still marks the save dirty.
    s.dirty = false;
    unlock(s, 0x80);
    run(s, {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x3000, 0x30}});
    EXPECT_TRUE(s.dirty);

    // Chip erase.
    unlock(s, 0x80);
    // Same address as the sector erase above; the value 0x10 instead of 0x30 makes it clear the
    // whole chip.
    run(s, {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x10}});
    EXPECT_EQ(s.flash_read(0x1234), 0xFF);
    EXPECT_EQ(s.flash_read(0x6000), 0xFF);
}

TEST(Flash, BrokenSequencesReturnToIdle) {
    GbaSave s;
    s.configure_flash(0x10000);
    struct Case {
        std::vector<FlashOp> ops;
        // Value expected in flash_state once all the writes in ops have been made.
        std::uint8_t state;
    };
    // The states seen here are 0 idle, 1 and 2 after the first and second unlock write, 3 after
    // 0x80, 5 after the second unlock pair, and 7 waiting for a bank number.
    const Case cases[] = {
        {{{0x5555, 0xAA}}, 1},
        {{{0x5554, 0xAA}}, 0},
        {{{0x5555, 0xAA}, {0x2AAA, 0x54}}, 0},
        {{{0x5555, 0xAA}, {0x2AAA, 0x55}}, 2},
        {{{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5554, 0xA0}}, 0},  // command at the wrong address
        {{{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x42}}, 0},  // unknown command
        {{{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}}, 3},
        {{{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}}, 5},
        {{{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x11}}, 0},
        {{{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xB0}}, 7},
        {{{0x5555, 0xAA}, {0x1234, 0xF0}}, 0},  // reset from any state
    };
    for (const Case& c : cases) {
        // Many rows stop in the middle of a command. Without this reset the row after 0xB0, for
        // example, would have its 0xAA taken as a bank number.
        s.flash_state = 0;
        for (const FlashOp& op : c.ops) s.flash_write(op.addr, op.value);
        EXPECT_EQ(s.flash_state, c.state) << c.ops.size() << " writes, last " << int{c.ops.back().value};
    }
}

TEST(Flash, BankSelect) {
    GbaSave s;
    s.configure_flash(0x20000);
    unlock(s, 0xB0);
    s.flash_write(0, 3);  // 3 & (2 - 1) = bank 1
    EXPECT_EQ(s.flash_bank, 1);
    unlock(s, 0xA0);
    // Bank 1 starts at 0x10000 in flash_data, so address 0x0100 lands at 0x10100.
    s.flash_write(0x0100, 0x42);
    EXPECT_EQ(s.flash_data[0x10100], 0x42);
    EXPECT_EQ(s.flash_read(0x0100), 0x42);
    EXPECT_EQ(s.flash_read(0x10100), 0x42);  // each bank repeats every 64 KiB

    GbaSave small;
    small.configure_flash(0x10000);
    unlock(small, 0xB0);
    // With one bank the mask is 1 - 1 = 0, so any number selects bank 0.
    small.flash_write(0, 1);
    EXPECT_EQ(small.flash_bank, 0);
}

TEST(Flash, ImportResetsCommandState) {
    GbaSave s;
    s.configure_flash(0x20000);
    unlock(s, 0xB0);
    s.flash_write(0, 1);
    unlock(s, 0x90);
    const std::vector<std::uint8_t> image = {1, 2, 3};
    ASSERT_TRUE(s.load_flash_bytes(image.data(), image.size()));
    EXPECT_FALSE(s.flash_id_mode);
    EXPECT_EQ(s.flash_bank, 0);
    // Would read 0xFF if either ID mode or bank 1 had survived the import, as the image lies at
    // the start of bank 0.
    EXPECT_EQ(s.flash_read(2), 3);
    EXPECT_EQ(s.flash_read(3), 0xFF);
    EXPECT_EQ(s.flash_bytes().size(), 0x20000u);
    EXPECT_FALSE(s.load_flash_bytes(nullptr, 1));
}

// --- EEPROM ---

// Clocks a command in: bits most significant first.
void send_bits(GbaSave& s, std::uint64_t value, int count) {
    // The device takes one bit per write, in bit 0 of the halfword.
    for (int i = count - 1; i >= 0; --i) s.eeprom_write_bit(static_cast<std::uint16_t>((value >> i) & 1));
}

// Start bits 1,1, the block number and a stop bit: 9 bits in all with 6 address bits, 17 with 14.
void send_read(GbaSave& s, std::uint32_t block, std::uint32_t addr_bits) {
    send_bits(s, 3, 2);
    send_bits(s, block, static_cast<int>(addr_bits));
    send_bits(s, 0, 1);
}

// Start bits 1,0, the block number, 64 data bits and a stop bit: 73 bits with 6 address bits, 81
// with 14.
void send_write(GbaSave& s, std::uint32_t block, std::uint32_t addr_bits, std::uint64_t data) {
    send_bits(s, 2, 2);
    send_bits(s, block, static_cast<int>(addr_bits));
    send_bits(s, data, 64);
    send_bits(s, 0, 1);
}

// 4 dummy bits, then 64 data bits.
std::uint64_t receive_block(GbaSave& s) {
    // Needs a completed read command first; the 68 reads made here use it up, and the device goes
    // back to idle.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.eeprom_read_bit(), 0) << "dummy bit " << i;
    std::uint64_t v = 0;
    for (int i = 0; i < 64; ++i) v = (v << 1) | s.eeprom_read_bit();
    return v;
}

TEST(Eeprom, ConfigureSizesAndWidths) {
    struct Case {
        std::uint64_t size;
        std::uint64_t got;
        std::uint32_t bits;
        std::uint32_t mask;
    };
    // The mask is size / 8 - 1. 513 bytes already switch to 14 address bits but still hold 64
    // whole blocks, hence mask 63. Size 0 and sizes above 8192 become 8192.
    for (const Case& c : {Case{512, 512, 6, 63}, Case{513, 513, 14, 63}, Case{0, 8192, 14, 0x3FF},
                          Case{9000, 8192, 14, 0x3FF}, Case{8192, 8192, 14, 0x3FF}}) {
        GbaSave s;
        s.configure_eeprom(c.size);
        EXPECT_EQ(s.eeprom_size, c.got);
        EXPECT_EQ(s.eeprom_addr_bits, c.bits);
        EXPECT_EQ(s.eeprom_block_mask, c.mask);
        EXPECT_TRUE(s.eeprom_enabled);
    }
}

TEST(Eeprom, WriteThenReadBlock) {
    for (std::uint64_t size : {512u, 8192u}) {
        GbaSave s;
        s.configure_eeprom(size);
        const std::uint32_t bits = s.eeprom_addr_bits;
        const std::uint64_t data = 0x0123456789ABCDEFull;
        send_write(s, 5, bits, data);
        EXPECT_TRUE(s.eeprom_bits.empty());
        EXPECT_TRUE(s.dirty);
        // Block 5 starts at byte 5 * 8 = 40, and the bits sent first go to the lowest address.
        EXPECT_EQ(s.eeprom_data[40], 0x01);
        EXPECT_EQ(s.eeprom_data[47], 0xEF);
        EXPECT_EQ(s.eeprom_read_bit(), 1);  // no busy period after a write

        send_read(s, 5, bits);
        EXPECT_TRUE(s.eeprom_reading);
        EXPECT_EQ(s.eeprom_read_addr, 40u);
        EXPECT_EQ(receive_block(s), data);
        EXPECT_FALSE(s.eeprom_reading);
        EXPECT_EQ(s.eeprom_read_bit(), 1);
        EXPECT_EQ(s.eeprom_bytes().size(), size);
    }
}

TEST(Eeprom, BlockAddressIsMasked) {
    GbaSave s;
    s.configure_eeprom(512);  // 64 blocks, 6 address bits
    send_write(s, 0x3F, 6, 0xAAAAAAAAAAAAAAAAull);
    EXPECT_EQ(s.eeprom_data[0x3F * 8], 0xAA);
    GbaSave big;
    big.configure_eeprom(8192);
    send_read(big, 0x3FFF, 14);  // upper bits beyond the 1024 blocks are dropped
    EXPECT_EQ(big.eeprom_read_addr, 0x3FFu * 8);
}

TEST(Eeprom, InvalidCommandInTheMiddleOfARead) {
    GbaSave s;
    s.configure_eeprom(512);
    send_write(s, 1, 6, 0xFFFFFFFFFFFFFFFFull);
    send_read(s, 1, 6);
    // Takes the 4 dummy bits and 6 data bits, so the read position is well away from 0 when the
    // bad command arrives.
    for (int i = 0; i < 10; ++i) s.eeprom_read_bit();
    EXPECT_TRUE(s.eeprom_reading);
    // A first bit pair 0,1 is not a command: the bits and the read are dropped at the second bit.
    s.eeprom_write_bit(0);
    EXPECT_EQ(s.eeprom_bits.size(), 1u);
    s.eeprom_write_bit(1);
    EXPECT_TRUE(s.eeprom_bits.empty());
    EXPECT_FALSE(s.eeprom_reading);
    EXPECT_EQ(s.eeprom_read_pos, 0u);
    EXPECT_EQ(s.eeprom_read_addr, 8u);  // kept
    EXPECT_EQ(s.eeprom_read_bit(), 1);
}

TEST(Eeprom, ReadContinuesWhileCommandBitsArrive) {
    GbaSave s;
    s.configure_eeprom(512);
    // Only the outermost data bits are set, so a bit lost or repeated while the new command
    // arrives would change the result.
    send_write(s, 2, 6, 0x8000000000000001ull);
    send_read(s, 2, 6);
    s.eeprom_write_bit(1);  // start of another command
    s.eeprom_write_bit(1);
    EXPECT_TRUE(s.eeprom_reading);
    EXPECT_EQ(receive_block(s), 0x8000000000000001ull);
}

TEST(Eeprom, WriteCutBeforeItsLastBitStoresNothing) {
    GbaSave s;
    s.configure_eeprom(512);
    send_bits(s, 2, 2);
    send_bits(s, 3, 6);
    send_bits(s, 0x1122334455667788ull, 64);  // stop bit missing: 72 of 73 bits
    EXPECT_EQ(s.eeprom_bits.size(), 72u);
    EXPECT_EQ(s.eeprom_data[24], 0xFF);
    EXPECT_FALSE(s.dirty);
    s.eeprom_write_bit(0);  // the stop bit completes it
    EXPECT_EQ(s.eeprom_data[24], 0x11);
    EXPECT_TRUE(s.eeprom_bits.empty());
}

TEST(Eeprom, BytesBeyondSizeAreSkippedAndReadAsZero) {
    // Below 8 bytes the block mask keeps every address bit, so blocks reach past the device.
    GbaSave s;
    s.configure_eeprom(4);
    // 4 / 8 - 1 is 0 - 1, which wraps to all ones.
    EXPECT_EQ(s.eeprom_block_mask, 0xFFFFFFFFu);
    send_write(s, 0, 6, 0x0102030405060708ull);
    EXPECT_EQ(s.eeprom_data[3], 0x04);
    EXPECT_EQ(s.eeprom_data[4], 0xFF);  // storage beyond the device untouched
    send_read(s, 0, 6);
    EXPECT_EQ(receive_block(s), 0x0102030400000000ull);
    s.dirty = false;
    // Block 63 covers bytes 504 to 511, all beyond the 4-byte device, so nothing is stored and
    // dirty stays clear.
    send_write(s, 63, 6, 0);
    EXPECT_FALSE(s.dirty);
    EXPECT_EQ(s.eeprom_data[63 * 8], 0xFF);
}

TEST(Eeprom, OffAndImport) {
    GbaSave s;
    s.eeprom_write_bit(1);
    EXPECT_TRUE(s.eeprom_bits.empty());
    EXPECT_EQ(s.eeprom_read_bit(), 1);
    EXPECT_TRUE(s.eeprom_bytes().empty());
    s.configure_eeprom(512);
    // Leaves half a command pending, which the import has to discard.
    send_bits(s, 3, 2);
    const std::vector<std::uint8_t> image = {0xDE, 0xAD};
    ASSERT_TRUE(s.load_eeprom_bytes(image.data(), image.size()));
    EXPECT_TRUE(s.eeprom_bits.empty());
    const auto out = s.eeprom_bytes();
    ASSERT_EQ(out.size(), 512u);
    EXPECT_EQ(out[0], 0xDE);
    EXPECT_EQ(out[2], 0xFF);
    const std::vector<std::uint8_t> too_big(513, 0);
    EXPECT_FALSE(s.load_eeprom_bytes(too_big.data(), too_big.size()));
    EXPECT_EQ(s.eeprom_bytes(), out);
}

// --- SAV0 payload ---

std::vector<std::uint8_t> save_payload(const GbaSave& s) {
    halvex::debug::SnapshotWriter w;
    s.serialize(w);
    return w.take();
}

TEST(SaveSnapshot, LayoutAndRoundTrip) {
    GbaSave s;
    s.configure_sram(0x8000);
    // 8258 bytes of fixed fields plus the 0x8000 bytes of SRAM; Flash that is off adds no
    // contents.
    EXPECT_EQ(save_payload(s).size(), 41026u);

    GbaSave all;
    all.configure_eeprom(512);
    all.configure_flash(0x20000);
    all.configure_sram(0x10000);
    send_write(all, 3, 6, 0x1122334455667788ull);
    send_read(all, 3, 6);
    all.eeprom_read_bit();
    // 1,0 is a valid start of a write, so the read begun above stays active and both states are
    // saved together.
    send_bits(all, 2, 2);  // a command half received
    unlock(all, 0xB0);
    all.flash_write(0, 1);
    unlock(all, 0xA0);
    all.flash_write(7, 0x77);
    all.flash_write(0x5555, 0xAA);  // state 1
    all.sram_write(9, 0x99);
    const auto bytes = save_payload(all);
    // The 2 stands for the pending EEPROM bits, stored as one byte each.
    EXPECT_EQ(bytes.size(), 8258u + 2 + 0x20000 + 0x10000);

    GbaSave back;
    halvex::debug::SnapshotReader r(bytes);
    back.deserialize(r);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.at_end());
    // Comparing a second serialization also covers the saved fields that have no check of their
    // own below.
    EXPECT_EQ(save_payload(back), bytes);
    EXPECT_EQ(back.flash_read(7), 0x77);
    EXPECT_EQ(back.flash_state, 1);
    EXPECT_EQ(back.eeprom_read_pos, 1u);
    EXPECT_EQ(back.sram_read(9), 0x99);
}

TEST(SaveSnapshot, TrailingPartsAreOptional) {
    GbaSave saved;
    saved.configure_eeprom(8192);
    auto bytes = save_payload(saved);
    bytes.resize(8223);  // the EEPROM part only

    GbaSave s;
    // Gives the target its own Flash and SRAM contents, which must survive a payload that ends
    // before them.
    s.configure_flash(0x10000);
    s.configure_sram(0x8000);
    s.sram_write(1, 0x42);
    s.flash_data[2] = 0x24;
    halvex::debug::SnapshotReader r(bytes);
    s.deserialize(r);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(s.eeprom_enabled);
    EXPECT_EQ(s.sram_read(1), 0x42);
    EXPECT_TRUE(s.flash_enabled);
    EXPECT_EQ(s.flash_data[2], 0x24);

    // EEPROM and Flash, no SRAM part.
    GbaSave with_flash;
    with_flash.configure_flash(0x20000);
    auto two = save_payload(with_flash);
    // With SRAM off its part is 13 bytes long, so this cuts exactly that part away.
    two.resize(two.size() - 13);
    halvex::debug::SnapshotReader r2(two);
    s.deserialize(r2);
    EXPECT_TRUE(r2.ok());
    EXPECT_EQ(s.flash_size, 0x20000u);
    // The EEPROM part is present and says off, so it disables the EEPROM loaded before, while SRAM
    // again keeps its contents.
    EXPECT_FALSE(s.eeprom_enabled);
    EXPECT_EQ(s.sram_read(1), 0x42);
}

TEST(SaveSnapshot, Flash64KDeviceIdIsRepaired) {
    for (std::uint64_t size : {0x10000u, 0x20000u}) {
        GbaSave saved;
        saved.configure_flash(size);
        // Forces the 128 KiB device ID into both saves. Loading corrects it to 0x1C for the 64 KiB
        // size and leaves it for the other.
        saved.flash_device = 0x09;
        const auto bytes = save_payload(saved);
        GbaSave s;
        halvex::debug::SnapshotReader r(bytes);
        s.deserialize(r);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(s.flash_device, size == 0x10000 ? 0x1C : 0x09);
    }
}

}  // namespace
