// The encoding table and its indexes against the recognition rules written
// out step by step, and the table's cycle classes against the decoded
// operations.

#include <gtest/gtest.h>

#include <cstring>

#include "armv4t/arm_decoder.h"
#include "armv4t/cycles.h"
#include "armv4t/encoding_table.h"
#include "armv4t/thumb_decoder.h"
#include "support/random.h"

namespace armv4t {
namespace {

using testing::Rng;

// ARM class recognition as an ordered list of tests; the first match wins.
ArmKind reference_arm_kind(u32 w) {
    // Extracts bits hi..lo inclusive, moved down to bit 0: b(7, 4) of 0xE0000291 is 9. A field
    // must be narrower than 32 bits, or the shift that builds the mask is undefined.
    auto b = [w](u32 hi, u32 lo) { return (w >> lo) & ((1u << (hi - lo + 1)) - 1); };
    // Has to come first: 0x012FFF10 has bits 27..26 clear, bits 24..21 equal to 9 and bit 20
    // clear, so the tests below would call it a PSR transfer.
    if ((w & 0x0FFFFFF0) == 0x012FFF10) return ArmKind::BranchExchange;
    if (b(27, 25) == 0b101) return ArmKind::Branch;
    if (b(27, 24) == 0b1111) return ArmKind::SoftwareInterrupt;
    if (b(27, 25) == 0b100) return ArmKind::BlockTransfer;
    // Bit 4 counts only with a register offset (bit 25 set). In the immediate form it belongs to
    // the offset, so 0xE5910010 stays a single transfer.
    if (b(27, 26) == 0b01) return (b(25, 25) && b(4, 4)) ? ArmKind::Undefined : ArmKind::SingleTransfer;
    if (b(27, 26) == 0b00) {
        const bool i = b(25, 25);
        // 1001 also has bits 7 and 4 set, so multiplies and swaps must be picked out before the
        // halfword test below claims them.
        if (!i && b(7, 4) == 0b1001) {
            switch (b(27, 23)) {
                case 0b00000: return ArmKind::Multiply;
                case 0b00001: return ArmKind::MultiplyLong;
                case 0b00010:
                    // Bit 22 is not tested because it only selects the byte form: 0xE1010092 (SWP)
                    // and 0xE1410090 (SWPB) are both swaps.
                    if (b(21, 20) == 0) return ArmKind::Swap;
                    [[fallthrough]];
                default: return ArmKind::Undefined;  // a halfword transfer with SH = 00
            }
        }
        if (!i && b(7, 7) && b(4, 4)) return ArmKind::HalfwordTransfer;
        // Operations 8 to 11 only set flags, so without the S bit their encodings are free for MRS
        // and MSR. CMP 0xE1510002 has bit 20 set and goes on to data processing.
        if (b(20, 20) == 0 && b(24, 21) >= 8 && b(24, 21) <= 11) return ArmKind::PsrTransfer;
        return ArmKind::DataProcessing;
    }
    return ArmKind::Undefined;
}

ThumbKind reference_thumb_kind(u32 w) {
    auto b = [w](u32 hi, u32 lo) { return (w >> lo) & ((1u << (hi - lo + 1)) - 1); };
    switch (b(15, 13)) {
        case 0b000: return b(12, 11) == 3 ? ThumbKind::AddSub : ThumbKind::ShiftImm;
        case 0b001: return ThumbKind::AluImm;
        case 0b010:
            if (b(12, 10) == 0) return ThumbKind::AluReg;
            if (b(12, 10) == 1) return ThumbKind::HiReg;
            if (b(12, 11) == 1) return ThumbKind::PcRelLoad;
            return b(9, 9) ? ThumbKind::LdstSextReg : ThumbKind::LdstReg;
        case 0b011: return ThumbKind::LdstImm;
        case 0b100: return b(12, 12) ? ThumbKind::SpRel : ThumbKind::LdstHalfwordImm;
        case 0b101:
            if (!b(12, 12)) return ThumbKind::LoadAddress;
            // The mask leaves out bit 11 (push or pop) and bit 8 (LR or PC in the list), so 0xB510
            // and 0xBD00 both match.
            if ((w & 0x1600) == 0x1400) return ThumbKind::PushPop;
            if ((w & 0x1F00) == 0x1000) return ThumbKind::AddSubSp;
            return ThumbKind::Undefined;
        case 0b110:
            if (b(15, 12) == 0b1100) return ThumbKind::MultiLdst;
            if (b(11, 8) == 0b1111) return ThumbKind::Swi;
            return ThumbKind::CondBranch;
        default:
            if (b(12, 11) == 0) return ThumbKind::UncondBranch;
            if (b(12, 11) == 1) return ThumbKind::Undefined;
            return ThumbKind::LongBranch;
    }
}

TEST(EncodingTable, ThumbIndexMatchesTheRulesForEveryHalfword) {
    for (u32 w = 0; w < 0x10000; ++w) {
        const ThumbEncoding& e = thumb_encoding_for(w);
        ASSERT_EQ(e.kind, reference_thumb_kind(w)) << std::hex << w << " row " << e.name;
        // The kind alone could agree by way of a wrong row of the same kind; the word must also
        // fit the fixed bits of the row found.
        ASSERT_EQ(w & e.mask, e.match) << std::hex << w;
    }
}

TEST(EncodingTable, ArmIndexMatchesTheRules) {
    Rng rng(1);
    // Every key with random other bits, plus the BX pattern around every key.
    for (u32 key = 0; key < 4096; ++key) {
        for (int k = 0; k < 64; ++k) {
            u32 w = arm_index_word(key) | (rng.next() & ~kArmIndexBits);
            if (k == 0) w = (w & 0xF00000FF) | 0x000FFF00;  // bits 19..8 all ones
            const ArmEncoding& e = arm_encoding_for(w);
            ASSERT_EQ(e.kind, reference_arm_kind(w)) << std::hex << w << " row " << e.name;
            ASSERT_EQ(w & e.mask, e.match) << std::hex << w;
        }
    }
}

// Words drawn from each row decode to records whose operation has the row's
// cycle class, and decoding is repeatable byte for byte.
TEST(EncodingTable, RowsAgreeWithDecodedOperations) {
    Rng rng(2);
    for (std::size_t r = 0; r < kArmEncodingCount; ++r) {
        const ArmEncoding& e = kArmEncodings[r];
        int drawn = 0;
        for (int tries = 0; tries < 200000 && drawn < 2000; ++tries) {
            const u32 w = e.match | (rng.next() & ~e.mask);
            // Rows can overlap, so a word built from this row's pattern may belong to another row;
            // such draws are thrown away. The cap on tries ends the loop for a row that seldom
            // wins.
            if (arm_encoding_row(w) != r) continue;
            ++drawn;
            const Instr in = ArmDecoder::decode(w, 0x1000);
            const Instr again = ArmDecoder::decode(w, 0x1000);
            // Compares whole records, padding included, so the decoder has to give every byte a
            // defined value and not just the fields it uses.
            ASSERT_EQ(std::memcmp(&in, &again, sizeof in), 0);
            ASSERT_EQ(in.cond, static_cast<Cond>(w >> 28));
            ASSERT_FALSE(in.thumb);
            if (e.kind == ArmKind::Undefined) {
                ASSERT_TRUE(in.is_undefined) << std::hex << w;
            }
            if (in.is_undefined) {
                // An undefined word must leave no half-decoded operands behind: its record may
                // differ from a blank one only in the flag. This also covers undefined words
                // inside otherwise valid rows.
                Instr blank = blank_instr(w, 0x1000, false, in.cond);
                blank.is_undefined = true;
                ASSERT_EQ(std::memcmp(&in, &blank, sizeof in), 0) << std::hex << w;
                continue;
            }
            ASSERT_EQ(instr_cycle_base(in.op), cycle_class_base(e.cycles)) << e.name << " " << std::hex << w;
        }
        // Guards against a row passing because hardly any of its words were accepted above.
        EXPECT_GT(drawn, 100) << e.name;
    }
    for (u32 w = 0; w < 0x10000; ++w) {
        const ThumbEncoding& e = thumb_encoding_for(w);
        const Instr in = ThumbDecoder::decode(static_cast<u16>(w), 0x2000);
        ASSERT_TRUE(in.thumb);
        // Only B can carry a condition in Thumb. The check stands before the undefined halfwords
        // are skipped, so they must read as "always" too.
        if (in.op != IrOp::B) {
            ASSERT_EQ(in.cond, Cond::AL);
        }
        if (e.kind == ThumbKind::Undefined) {
            ASSERT_TRUE(in.is_undefined);
        }
        if (in.is_undefined) continue;
        ASSERT_EQ(instr_cycle_base(in.op), cycle_class_base(e.cycles)) << e.name << " " << std::hex << w;
    }
}

}  // namespace
}  // namespace armv4t
