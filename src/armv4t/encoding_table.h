#pragma once
// The one encoding table of the instruction core. Each row names an encoding,
// gives its bit pattern, the record kind the decoder builds for it and its
// cycle class. The ARM and Thumb decoders look rows up through indexes built
// from these rows at compile time; the instruction text and the cycle table
// read the per-operation table below; the random-instruction tests draw words
// from the rows. Rows are in priority order: a word belongs to the first row
// whose pattern it matches.

#include <array>
#include <cstddef>

#include "armv4t/instr.h"
#include "armv4t/types.h"

namespace armv4t {

// Fixed part of an operation's cost; base cycles per class are in
// cycle_class_base().
enum class CycleClass : u8 {
    Alu,           // data processing, PSR transfer, bl.hi: 1
    Multiply,      // 1 plus the multiplier's internal cycles
    Load,          // single and halfword loads: 2
    Store,         // single and halfword stores: 1
    LoadMultiple,  // 2
    StoreMultiple, // 1
    Branch,        // b, bl, bx, blx, bl.lo: 3
    Swap,          // 3
    SoftwareInterrupt, // 3
    Undefined,     // 1
};

constexpr u32 cycle_class_base(CycleClass c) {
    switch (c) {
        case CycleClass::Load:
        case CycleClass::LoadMultiple: return 2;
        case CycleClass::Branch:
        case CycleClass::Swap:
        case CycleClass::SoftwareInterrupt: return 3;
        default: return 1;
    }
}

// Record kinds of ARM words: one decoder class function each.
enum class ArmKind : u8 {
    BranchExchange,
    Branch,
    SoftwareInterrupt,
    BlockTransfer,
    SingleTransfer,
    HalfwordTransfer,
    Multiply,
    MultiplyLong,
    Swap,
    PsrTransfer,
    DataProcessing,
    Undefined,
};

// Record kinds of Thumb halfwords: one format function each.
enum class ThumbKind : u8 {
    ShiftImm = 1, AddSub, AluImm, AluReg, HiReg, PcRelLoad, LdstReg, LdstSextReg, LdstImm,
    LdstHalfwordImm, SpRel, LoadAddress, AddSubSp, PushPop, MultiLdst, CondBranch, Swi,
    UncondBranch, LongBranch,
    Undefined,
};

struct ArmEncoding {
    const char* name;
    u32 mask;
    u32 match;
    ArmKind kind;
    CycleClass cycles;
};

struct ThumbEncoding {
    const char* name;
    u16 mask;
    u16 match;
    ThumbKind kind;
    CycleClass cycles;
};

inline constexpr ArmEncoding kArmEncodings[] = {
    {"bx", 0x0FFFFFF0, 0x012FFF10, ArmKind::BranchExchange, CycleClass::Branch},
    {"b", 0x0F000000, 0x0A000000, ArmKind::Branch, CycleClass::Branch},
    {"bl", 0x0F000000, 0x0B000000, ArmKind::Branch, CycleClass::Branch},
    {"swi", 0x0F000000, 0x0F000000, ArmKind::SoftwareInterrupt, CycleClass::SoftwareInterrupt},
    {"stm", 0x0E100000, 0x08000000, ArmKind::BlockTransfer, CycleClass::StoreMultiple},
    {"ldm", 0x0E100000, 0x08100000, ArmKind::BlockTransfer, CycleClass::LoadMultiple},
    // I = 1 with bit 4 set: the architecture's undefined-instruction space.
    {"undefined space", 0x0E000010, 0x06000010, ArmKind::Undefined, CycleClass::Undefined},
    {"str/strb", 0x0C100000, 0x04000000, ArmKind::SingleTransfer, CycleClass::Store},
    {"ldr/ldrb", 0x0C100000, 0x04100000, ArmKind::SingleTransfer, CycleClass::Load},
    {"mul/mla", 0x0F8000F0, 0x00000090, ArmKind::Multiply, CycleClass::Multiply},
    {"multiply long", 0x0F8000F0, 0x00800090, ArmKind::MultiplyLong, CycleClass::Multiply},
    {"swp/swpb", 0x0FB000F0, 0x01000090, ArmKind::Swap, CycleClass::Swap},
    // The rest of bits 7..4 = 1001 is a halfword transfer with SH = 00: undefined.
    {"undefined multiply space", 0x0E0000F0, 0x00000090, ArmKind::Undefined, CycleClass::Undefined},
    {"strh", 0x0E100090, 0x00000090, ArmKind::HalfwordTransfer, CycleClass::Store},
    {"ldrh/ldrsb/ldrsh", 0x0E100090, 0x00100090, ArmKind::HalfwordTransfer, CycleClass::Load},
    // Every S = 0 word with a test opcode, with or without I.
    {"mrs/msr", 0x0D900000, 0x01000000, ArmKind::PsrTransfer, CycleClass::Alu},
    {"data processing", 0x0C000000, 0x00000000, ArmKind::DataProcessing, CycleClass::Alu},
    // Coprocessor transfers, data operations and register transfers.
    {"coprocessor", 0x0C000000, 0x0C000000, ArmKind::Undefined, CycleClass::Undefined},
};

inline constexpr ThumbEncoding kThumbEncodings[] = {
    {"add/sub", 0xF800, 0x1800, ThumbKind::AddSub, CycleClass::Alu},
    {"shift imm", 0xE000, 0x0000, ThumbKind::ShiftImm, CycleClass::Alu},
    {"alu imm", 0xE000, 0x2000, ThumbKind::AluImm, CycleClass::Alu},
    {"alu reg (mul)", 0xFFC0, 0x4340, ThumbKind::AluReg, CycleClass::Multiply},
    {"alu reg", 0xFC00, 0x4000, ThumbKind::AluReg, CycleClass::Alu},
    {"bx", 0xFF00, 0x4700, ThumbKind::HiReg, CycleClass::Branch},
    {"hi add/cmp/mov", 0xFC00, 0x4400, ThumbKind::HiReg, CycleClass::Alu},
    {"pc-relative load", 0xF800, 0x4800, ThumbKind::PcRelLoad, CycleClass::Load},
    {"str/strb reg", 0xFA00, 0x5000, ThumbKind::LdstReg, CycleClass::Store},
    {"ldr/ldrb reg", 0xFA00, 0x5800, ThumbKind::LdstReg, CycleClass::Load},
    {"strh reg", 0xFE00, 0x5200, ThumbKind::LdstSextReg, CycleClass::Store},
    {"ldrh/ldsb/ldsh reg", 0xF200, 0x5200, ThumbKind::LdstSextReg, CycleClass::Load},
    {"str/strb imm", 0xE800, 0x6000, ThumbKind::LdstImm, CycleClass::Store},
    {"ldr/ldrb imm", 0xE800, 0x6800, ThumbKind::LdstImm, CycleClass::Load},
    {"strh imm", 0xF800, 0x8000, ThumbKind::LdstHalfwordImm, CycleClass::Store},
    {"ldrh imm", 0xF800, 0x8800, ThumbKind::LdstHalfwordImm, CycleClass::Load},
    {"str sp", 0xF800, 0x9000, ThumbKind::SpRel, CycleClass::Store},
    {"ldr sp", 0xF800, 0x9800, ThumbKind::SpRel, CycleClass::Load},
    {"load address", 0xF000, 0xA000, ThumbKind::LoadAddress, CycleClass::Alu},
    {"push", 0xFE00, 0xB400, ThumbKind::PushPop, CycleClass::StoreMultiple},
    {"pop", 0xFE00, 0xBC00, ThumbKind::PushPop, CycleClass::LoadMultiple},
    {"add sp", 0xFF00, 0xB000, ThumbKind::AddSubSp, CycleClass::Alu},
    {"undefined misc", 0xF000, 0xB000, ThumbKind::Undefined, CycleClass::Undefined},
    {"stmia", 0xF800, 0xC000, ThumbKind::MultiLdst, CycleClass::StoreMultiple},
    {"ldmia", 0xF800, 0xC800, ThumbKind::MultiLdst, CycleClass::LoadMultiple},
    {"swi", 0xFF00, 0xDF00, ThumbKind::Swi, CycleClass::SoftwareInterrupt},
    {"conditional branch", 0xF000, 0xD000, ThumbKind::CondBranch, CycleClass::Branch},
    {"branch", 0xF800, 0xE000, ThumbKind::UncondBranch, CycleClass::Branch},
    {"undefined e800", 0xF800, 0xE800, ThumbKind::Undefined, CycleClass::Undefined},
    {"bl.hi", 0xF800, 0xF000, ThumbKind::LongBranch, CycleClass::Alu},
    {"bl.lo", 0xF800, 0xF800, ThumbKind::LongBranch, CycleClass::Branch},
};

inline constexpr std::size_t kArmEncodingCount = std::size(kArmEncodings);
inline constexpr std::size_t kThumbEncodingCount = std::size(kThumbEncodings);

// The ARM index is keyed by bits 27..20 and 7..4 of the word.
inline constexpr u32 kArmIndexBits = 0x0FF000F0;
constexpr u32 arm_index_key(u32 insn) { return ((insn >> 16) & 0xFF0) | ((insn >> 4) & 0xF); }
constexpr u32 arm_index_word(u32 key) { return ((key & 0xFF0) << 16) | ((key & 0xF) << 4); }

// The Thumb index is keyed by bits 15..6 of the halfword.
constexpr u32 thumb_index_key(u32 insn) { return (insn >> 6) & 0x3FF; }

// An ARM index slot: the first row whose pattern the key bits allow and, when
// that row also tests bits outside the key (only BX does), the row that takes
// the words it rejects.
struct ArmIndexSlot {
    u8 primary;
    u8 fallback;
};

namespace detail {

constexpr std::array<ArmIndexSlot, 4096> build_arm_index() {
    std::array<ArmIndexSlot, 4096> index{};
    for (u32 key = 0; key < 4096; ++key) {
        const u32 word = arm_index_word(key);
        int found = 0;
        for (std::size_t r = 0; r < kArmEncodingCount && found < 2; ++r) {
            const ArmEncoding& e = kArmEncodings[r];
            if ((word & e.mask & kArmIndexBits) != (e.match & kArmIndexBits)) continue;
            if (found == 0) {
                index[key].primary = static_cast<u8>(r);
                index[key].fallback = static_cast<u8>(r);
                found = (e.mask & ~kArmIndexBits & 0x0FFFFFFF) ? 1 : 2;
            } else {
                // The fallback must be decided by the key bits alone.
                if (e.mask & ~kArmIndexBits & 0x0FFFFFFF) throw "ARM fallback row needs non-key bits";
                index[key].fallback = static_cast<u8>(r);
                found = 2;
            }
        }
        if (found != 2) throw "ARM index slot without a row";
    }
    return index;
}

constexpr std::array<u8, 1024> build_thumb_index() {
    std::array<u8, 1024> index{};
    for (u32 key = 0; key < 1024; ++key) {
        const u32 word = key << 6;
        bool found = false;
        for (std::size_t r = 0; r < kThumbEncodingCount; ++r) {
            const ThumbEncoding& e = kThumbEncodings[r];
            if (e.mask & 0x3F) throw "Thumb row tests bits below the key";
            if ((word & e.mask) == e.match) {
                index[key] = static_cast<u8>(r);
                found = true;
                break;
            }
        }
        if (!found) throw "Thumb index slot without a row";
    }
    return index;
}

}  // namespace detail

inline constexpr std::array<ArmIndexSlot, 4096> kArmIndex = detail::build_arm_index();
inline constexpr std::array<u8, 1024> kThumbIndex = detail::build_thumb_index();

// The row an ARM word belongs to.
constexpr const ArmEncoding& arm_encoding_for(u32 insn) {
    const ArmIndexSlot slot = kArmIndex[arm_index_key(insn)];
    const ArmEncoding& e = kArmEncodings[slot.primary];
    return (insn & e.mask) == e.match ? e : kArmEncodings[slot.fallback];
}

constexpr std::size_t arm_encoding_row(u32 insn) {
    return static_cast<std::size_t>(&arm_encoding_for(insn) - kArmEncodings);
}

// The row a Thumb halfword belongs to.
constexpr const ThumbEncoding& thumb_encoding_for(u32 insn) {
    return kThumbEncodings[kThumbIndex[thumb_index_key(insn)]];
}

constexpr std::size_t thumb_encoding_row(u32 insn) { return kThumbIndex[thumb_index_key(insn)]; }

// Per-operation facts: the operation's text and its cycle class.
struct OpInfo {
    const char* text;
    CycleClass cycles;
};

inline constexpr OpInfo kOpTable[kIrOpCount] = {
    {"UND", CycleClass::Undefined},
    {"and", CycleClass::Alu}, {"eor", CycleClass::Alu}, {"sub", CycleClass::Alu},
    {"rsb", CycleClass::Alu}, {"add", CycleClass::Alu}, {"adc", CycleClass::Alu},
    {"sbc", CycleClass::Alu}, {"rsc", CycleClass::Alu}, {"tst", CycleClass::Alu},
    {"teq", CycleClass::Alu}, {"cmp", CycleClass::Alu}, {"cmn", CycleClass::Alu},
    {"orr", CycleClass::Alu}, {"mov", CycleClass::Alu}, {"bic", CycleClass::Alu},
    {"mvn", CycleClass::Alu},
    {"b", CycleClass::Branch}, {"bl", CycleClass::Branch}, {"bx", CycleClass::Branch},
    {"blx", CycleClass::Branch}, {"bl.hi", CycleClass::Alu}, {"bl.lo", CycleClass::Branch},
    {"ldr", CycleClass::Load}, {"str", CycleClass::Store}, {"ldrb", CycleClass::Load},
    {"strb", CycleClass::Store}, {"ldrh", CycleClass::Load}, {"strh", CycleClass::Store},
    {"ldrsb", CycleClass::Load}, {"ldrsh", CycleClass::Load},
    {"ldm", CycleClass::LoadMultiple}, {"stm", CycleClass::StoreMultiple},
    {"swp", CycleClass::Swap}, {"swpb", CycleClass::Swap},
    {"mul", CycleClass::Multiply}, {"mla", CycleClass::Multiply}, {"umull", CycleClass::Multiply},
    {"umlal", CycleClass::Multiply}, {"smull", CycleClass::Multiply}, {"smlal", CycleClass::Multiply},
    {"swi", CycleClass::SoftwareInterrupt}, {"mrs", CycleClass::Alu}, {"msr", CycleClass::Alu},
};

}  // namespace armv4t
