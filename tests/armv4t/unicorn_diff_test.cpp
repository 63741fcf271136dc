// Differential test against the Unicorn CPU emulator's ARMv4T core (TI925T):
// random instructions drawn from the encoding table, on random register
// files in User, System, IRQ, Supervisor and FIQ mode, must leave the same
// registers (every bank), status registers and memory writes.
//
// Forms where ARMv4T leaves the result unpredictable, or where Unicorn's
// model legitimately differs from the ARMv4T core this interpreter models,
// are not drawn; each is listed with its reason in kExclusions below.

#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "armv4t/arm_decoder.h"
#include "armv4t/encoding_table.h"
#include "armv4t/instr_text.h"
#include "armv4t/interpreter/interpreter.h"
#include "armv4t/thumb_decoder.h"
#include "support/random.h"

#if defined(__SANITIZE_ADDRESS__)
// Unicorn keeps a few translation-cache blocks past uc_close; they are the
// library's, not this program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libunicorn\n"; }
#endif

namespace armv4t {
namespace {

using testing::Rng;

#if defined(__SANITIZE_ADDRESS__)
// With AddressSanitizer the 16 shards compare 32,000 instructions in total.
constexpr u32 kCasesPerShard = 2000;
#else
constexpr u32 kCasesPerShard = 62500;  // 16 shards: 1,000,000 instructions
#endif

constexpr u32 kCodeBase = 0x00010000;  // code slots live in 0x11000..0x117FF
// The room around the slots keeps pc-relative transfers mapped. The lowest ARM slot reaches down
// to 0x11000 + 8 - 0xFFF = 0x10009, the highest up to 0x117FC + 8 + 0xFFF = 0x12803, and the
// region ends at 0x13000.
constexpr u32 kCodeSize = 0x3000;
constexpr u32 kDataBase = 0x00100000;
constexpr u32 kDataSize = 0x10000;

// SPSRs are compared in their defined bits: the interpreter keeps every bit
// an MSR writes, Unicorn drops the reserved ones (27..8).
constexpr u32 kDefinedPsrBits = 0xF00000FFu;

// Modes a case can start in. Abort and Undefined are reached only as banks and as modes named by
// an MSR or an SPSR.
constexpr u32 kModes[5] = {kModeUser, kModeSystem, kModeIrq, kModeSupervisor, kModeFiq};
// The banks compared after every instruction.
constexpr u32 kBankModes[6] = {kModeUser, kModeFiq, kModeIrq, kModeSupervisor, kModeAbort, kModeUndefined};

// One store as both sides log it. The value is zero-extended to 32 bits on either side, so plain
// member equality is enough.
struct Write {
    u32 addr;
    u32 size;
    u32 value;
    bool operator==(const Write&) const = default;
};

// What is compared: the visible registers, every bank's R8..R14 and SPSR,
// and the memory writes in order.
struct Observation {
    u32 r[16];
    u32 cpsr;
    u32 banked[6][7];
    u32 spsr[6];
    std::vector<Write> writes;
};

// Memory shared by both sides: code and data regions, identical contents.
class DiffBus : public Bus {
public:
    DiffBus() : code_(kCodeSize), data_(kDataSize) {}

    // A miss sets unmapped and yields null instead of failing, so the interpreter can finish the
    // instruction and the test can discard the case afterwards.
    u8* at(u32 addr, u32 size) {
        if (addr >= kCodeBase && addr + size <= kCodeBase + kCodeSize) return &code_[addr - kCodeBase];
        if (addr >= kDataBase && addr + size <= kDataBase + kDataSize) return &data_[addr - kDataBase];
        unmapped = true;
        return nullptr;
    }
    template <class T>
    T load(u32 addr) {
        // Stays 0 when there is no memory behind the address. The case is discarded then, so the
        // value only has to be defined.
        T v = 0;
        if (u8* p = at(addr, sizeof(T))) std::memcpy(&v, p, sizeof(T));
        return v;
    }
    template <class T>
    void store(u32 addr, T v) {
        // Logged before the lookup, so the list keeps program order and also holds stores that hit
        // no region.
        writes.push_back({addr, static_cast<u32>(sizeof(T)), static_cast<u32>(v)});
        if (u8* p = at(addr, sizeof(T))) std::memcpy(p, &v, sizeof(T));
    }
    u8 read8(u32 a) override { return load<u8>(a); }
    u16 read16(u32 a) override { return load<u16>(a); }
    u32 read32(u32 a) override { return load<u32>(a); }
    void write8(u32 a, u8 v) override { store(a, v); }
    void write16(u32 a, u16 v) override { store(a, v); }
    void write32(u32 a, u32 v) override { store(a, v); }
    // Records the unaligned address of every single transfer.
    u32 access_cycles(u32 addr, u8 width, bool) const override {
        if ((width == 4 && (addr & 3)) || (width == 2 && (addr & 1))) misaligned = true;
        return 1;
    }

    std::vector<u8> code_;
    std::vector<u8> data_;
    std::vector<Write> writes;
    bool unmapped = false;
    // Mutable because access_cycles is a const query. Like unmapped it stays set once raised, so
    // the test clears both before each case.
    mutable bool misaligned = false;
};

// The register view a mode sees, from our register file.
std::array<u32, 7> view_of(const CPUState& s, u32 mode) {
    // The bank switch is done on a copy, so s keeps its mode and registers, and R8..R14 come out
    // in the same order whether the mode's registers are live or banked.
    CPUState copy = s;
    switch_register_bank(copy, s.cpsr.mode, mode);
    return {copy.r[8], copy.r[9], copy.r[10], copy.r[11], copy.r[12], copy.r[13], copy.r[14]};
}

Observation observe(const CPUState& s, const DiffBus& bus) {
    Observation o{};
    std::memcpy(o.r, s.r, sizeof o.r);
    o.cpsr = psr_to_arm(s.cpsr);
    for (u32 m = 0; m < 6; ++m) {
        const auto v = view_of(s, kBankModes[m]);
        std::copy(v.begin(), v.end(), o.banked[m]);
        // User mode has no SPSR, so both sides report 0 in slot 0 and the arrays can be compared
        // whole.
        o.spsr[m] = m == 0 ? 0 : s.spsr_bank[bank_index(kBankModes[m])] & kDefinedPsrBits;
    }
    o.writes = bus.writes;
    return o;
}

// Holds one engine for a whole shard. For each case the code bytes are written first, then
// load_state, step and observe follow in that order; observe describes the latest step only.
class Unicorn {
public:
    Unicorn() {
        // Any failed set-up call returns with ok_ still false. The engine may be open by then, and
        // the destructor closes it.
        if (uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc_) != UC_ERR_OK) return;
        if (uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_TI925T) != UC_ERR_OK) return;
        if (uc_mem_map(uc_, kCodeBase, kCodeSize, UC_PROT_ALL) != UC_ERR_OK) return;
        if (uc_mem_map(uc_, kDataBase, kDataSize, UC_PROT_ALL) != UC_ERR_OK) return;
        uc_hook hook;
        // A begin address above the end address (1, 0) makes a hook cover all addresses. The hooks
        // keep the this pointer, so the object must stay where it was built.
        uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Unicorn::on_write), this, 1, 0);
        uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Unicorn::on_code), this, 1, 0);
        ok_ = true;
    }
    ~Unicorn() {
        if (uc_) uc_close(uc_);
    }
    bool ok() const { return ok_; }

    void load_memory(const DiffBus& bus) {
        uc_mem_write(uc_, kCodeBase, bus.code_.data(), kCodeSize);
        uc_mem_write(uc_, kDataBase, bus.data_.data(), kDataSize);
        // Unicorn runs cached translations of code; without this it could execute the old
        // instructions instead of the bytes just written.
        uc_ctl_remove_cache(uc_, kCodeBase, kCodeBase + kCodeSize);
    }
    void write_memory(u32 addr, const void* p, u32 size) {
        uc_mem_write(uc_, addr, p, size);
        // Starting at the aligned word, 8 bytes cover a Thumb slot in the middle of a word: 4
        // bytes written at 0x11002 end at 0x11005, inside 0x11000..0x11007.
        uc_ctl_remove_cache(uc_, addr & ~3u, (addr & ~3u) + 8);
    }

    // Fills each bank by entering its mode through the CPSR and writing the registers visible
    // there. The case's own mode has to come last, as it decides which bank the final register
    // writes reach.
    void load_state(const CPUState& s) {
        const u32 flags = psr_to_arm(s.cpsr) & 0xF00000C0u;
        for (u32 mode : kBankModes) {
            set(UC_ARM_REG_CPSR, flags | mode);
            const auto v = view_of(s, mode);
            // Every mode but FIQ shares one set of R8..R12. view_of gives the same values for all
            // of those modes, so writing them repeatedly does no harm.
            for (u32 i = 0; i < 5; ++i) set(UC_ARM_REG_R8 + i, v[i]);
            set(UC_ARM_REG_SP, v[5]);
            set(UC_ARM_REG_LR, v[6]);
            if (mode != kModeUser) set(UC_ARM_REG_SPSR, s.spsr_bank[bank_index(mode)]);
        }
        set(UC_ARM_REG_CPSR, psr_to_arm(s.cpsr) & ~0x20u);
        // T was left clear in the CPSR just written, and R15 is not set here at all: step passes
        // both through the start address.
        for (u32 i = 0; i < 8; ++i) set(UC_ARM_REG_R0 + i, s.r[i]);
        for (u32 i = 8; i < 13; ++i) set(UC_ARM_REG_R8 + (i - 8), s.r[i]);
        set(UC_ARM_REG_SP, s.r[13]);
        set(UC_ARM_REG_LR, s.r[14]);
    }

    // One instruction. Unicorn's own instruction count is not exact after
    // some instructions, so a code hook stops it when a second one begins.
    // The status of the first instruction: a fault raised once a second
    // instruction has begun is that instruction's.
    uc_err step(u32 pc, bool thumb) {
        // The hooks add to these three fields during the run, so leftovers from the previous case
        // would be mistaken for results of this one.
        writes_.clear();
        started_ = 0;
        late_write_ = false;
        // Bit 0 of the start address selects Thumb. Time and instruction limits of 0 mean no
        // limit, and the end address lies far outside the mapped regions, so a normal run ends
        // through on_code.
        const uc_err err = uc_emu_start(uc_, pc | (thumb ? 1 : 0), 0xFFFFFFFFull, 0, 0);
        return started_ > 1 ? UC_ERR_OK : err;
    }

    // True when an instruction after the first wrote memory; the caller then
    // copies its own memory back.
    bool late_write() const { return late_write_; }

    // Once a second instruction has begun, the live registers may already have moved on, so the
    // snapshot is used. If the run ended within the first one, the engine still holds its result.
    Observation observe() { return started_ > 1 ? snapshot_ : read_state(); }

private:
    // Visits every bank by rewriting the CPSR mode, then puts the saved CPSR back. The restore
    // matters because on_code calls this in the middle of a run.
    Observation read_state() {
        Observation o{};
        for (u32 i = 0; i < 8; ++i) o.r[i] = get(UC_ARM_REG_R0 + i);
        for (u32 i = 8; i < 13; ++i) o.r[i] = get(UC_ARM_REG_R8 + (i - 8));
        o.r[13] = get(UC_ARM_REG_SP);
        o.r[14] = get(UC_ARM_REG_LR);
        o.r[15] = get(UC_ARM_REG_PC);
        const u32 cpsr = get(UC_ARM_REG_CPSR);
        // The flags, I, F, T and the mode are kept; the reserved bits between them are dropped.
        o.cpsr = cpsr & 0xF00000FFu;
        for (u32 m = 0; m < 6; ++m) {
            set(UC_ARM_REG_CPSR, (cpsr & 0xF00000C0u) | kBankModes[m]);
            for (u32 i = 0; i < 5; ++i) o.banked[m][i] = get(UC_ARM_REG_R8 + i);
            o.banked[m][5] = get(UC_ARM_REG_SP);
            o.banked[m][6] = get(UC_ARM_REG_LR);
            o.spsr[m] = m == 0 ? 0 : get(UC_ARM_REG_SPSR) & kDefinedPsrBits;
        }
        set(UC_ARM_REG_CPSR, cpsr);
        o.writes = writes_;
        return o;
    }

    static void on_write(uc_engine*, uc_mem_type, uint64_t addr, int size, int64_t value, void* self) {
        // The hook delivers a 64-bit value, so bits beyond the access are cut off: size 1 gives (1
        // << 8) - 1 = 0xFF. Size 4 is handled apart because shifting a 32-bit value by 32 is
        // undefined in C++.
        const u32 mask = size >= 4 ? 0xFFFFFFFFu : ((1u << (8 * size)) - 1);
        if (static_cast<Unicorn*>(self)->started_ > 1) {  // a write of the second instruction
            // The write stays out of the log, which describes the first instruction only, but it
            // has already changed Unicorn's memory. The flag tells the test to reload it.
            static_cast<Unicorn*>(self)->late_write_ = true;
            return;
        }
        static_cast<Unicorn*>(self)->writes_.push_back(
            {static_cast<u32>(addr), static_cast<u32>(size), static_cast<u32>(value) & mask});
    }
    // Called before every instruction. When a second one begins, the state
    // is exactly what the first left: take it then, as a stop request does
    // not always take effect before the second instruction runs.
    static void on_code(uc_engine* uc, uint64_t, uint32_t, void* self) {
        Unicorn* u = static_cast<Unicorn*>(self);
        // Testing for exactly 2 keeps the snapshot from being overwritten by a third instruction
        // if the stop takes effect late.
        if (++u->started_ == 2) {
            u->snapshot_ = u->read_state();
            uc_emu_stop(uc);
        }
    }
    void set(int reg, u32 v) { uc_reg_write(uc_, reg, &v); }
    u32 get(int reg) {
        u32 v = 0;
        uc_reg_read(uc_, reg, &v);
        return v;
    }

    uc_engine* uc_ = nullptr;
    bool ok_ = false;
    std::vector<Write> writes_;
    // Instructions begun in the current step. A value above 1 means that snapshot_ is valid for
    // this step.
    u32 started_ = 0;
    bool late_write_ = false;
    Observation snapshot_{};
};

// Forms not drawn, with the reason. ARMv4T leaves most of them unpredictable;
// the rest are where Unicorn's model differs from the ARMv4T core.
constexpr const char* kExclusions[] = {
    "undefined encodings, SWI and condition 15: not executed by either side in a comparable way "
    "(covered by the interpreter's own tests)",
    "PSR transfers other than the canonical MRS/MSR encodings, swaps and register-offset halfword "
    "transfers with non-zero should-be-zero bits 11..8, multiplies with bit 22 set or MUL with a "
    "non-zero Rn field, MOV/MVN with a non-zero Rn field, TST/TEQ/CMP/CMN with a non-zero Rd field, "
    "Thumb BX with bits 2..0 set",
    "Thumb conditional branch with condition 14: the decoder makes it an always-taken branch (as "
    "specified for this system), ARMv4T and Unicorn treat it as undefined: Unicorn treats them as invalid, the decoder "
    "follows the ARMv4T recognition rule",
    "MSR writing the control field with an invalid mode or a changed T bit, MSR from R15; MRS/MSR of "
    "the SPSR in User/System mode: unpredictable",
    "data processing with Rd = 15 and S other than MOVS/SUBS: Unicorn restores the CPSR from the SPSR "
    "only for MOVS PC and SUBS PC (ARMv4T does it for every operation; the interpreter's own tests "
    "cover the others)",
    "MSR with an empty field mask: Unicorn rejects it",
    "data processing with Rd = 15 and S in User/System mode; TST/TEQ/CMP/CMN with Rd = 15; R15 as "
    "an operand of a register-specified shift: unpredictable",
    "word/halfword transfers at unaligned addresses and unaligned SWP: Unicorn does unaligned "
    "accesses or faults, ARMv4T rotates and aligns (covered by the interpreter's tests and the test ROMs)",
    "single transfers with write-back and Rn = Rd or Rn = 15, register offset Rm = 15, STR of R15 "
    "and STM with R15 in the list (store pc + 12 here, pc + 8 in Unicorn): unpredictable or "
    "implementation defined",
    "LDM/STM with an empty list, base R15, S bit with write-back or in User/System mode, LDM with "
    "write-back and the base in the list, STM with write-back and the base not the lowest register: "
    "unpredictable",
    "SWP with Rn = Rd, Rn = Rm or any R15; multiplies with Rd = Rm, long multiplies with RdHi = RdLo "
    "or either = Rm, any multiply register R15: unpredictable",
    "(not an exclusion) the first half of the Thumb long branch runs together with a second half, "
    "as Unicorn executes the pair as one instruction; "
    "Thumb BX with H1 set or Rm = R15; Thumb hi-register operations with both registers low: "
    "unpredictable on ARMv4T",
};

bool is_test_op(IrOp op) { return op == IrOp::TST || op == IrOp::TEQ || op == IrOp::CMP || op == IrOp::CMN; }

// True when the record is one of the excluded forms in `mode`.
bool excluded(const Instr& in, u32 mode) {
    const bool user_sys = is_user_or_system(mode);
    if (in.is_undefined || in.op == IrOp::SWI || in.cond == Cond::NV) return true;
    const u32 w = in.raw;
    switch (in.op) {
        case IrOp::MRS:
            // The mask leaves the condition, bit 22 (CPSR or SPSR) and Rd free; every other bit
            // must match the canonical MRS.
            return (w & 0x0FBF0FFF) != 0x010F0000 || (in.psr_spsr && user_sys);
        case IrOp::MSR:
            if ((in.psr_spsr && user_sys) || in.psr_mask == 0) return true;
            // Free bits here are the condition, the PSR choice, the field mask and Rm. The
            // immediate form on the next line frees the rotation and the 8-bit value instead of
            // Rm.
            if (in.op2.is_reg) return (w & 0x0FB0FFF0) != 0x0120F000 || in.op2.rm == 15;
            return (w & 0x0FB0F000) != 0x0320F000;
        case IrOp::MUL: case IrOp::MLA:
            // rn is the accumulator and has a meaning for MLA only, so MUL is not tested for it.
            return in.rd == in.rm || in.rd == 15 || in.rm == 15 || in.rs == 15 ||
                   (in.op == IrOp::MLA && in.rn == 15);
        case IrOp::UMULL: case IrOp::UMLAL: case IrOp::SMULL: case IrOp::SMLAL:
            // rd and rn receive the two halves of the 64-bit result, so they and rm have to be
            // three different registers. rs may repeat any of them, but may not be R15.
            return in.rd == in.rn || in.rd == in.rm || in.rn == in.rm || in.rd == 15 || in.rn == 15 ||
                   in.rm == 15 || in.rs == 15;
        case IrOp::SWP: case IrOp::SWPB:
            return in.rn == in.rd || in.rn == in.rm || in.rd == 15 || in.rn == 15 || in.rm == 15;
        case IrOp::LDR: case IrOp::LDRB: case IrOp::STR: case IrOp::STRB: case IrOp::LDRH:
        case IrOp::STRH: case IrOp::LDRSB: case IrOp::LDRSH: {
            const bool store = in.op == IrOp::STR || in.op == IrOp::STRB || in.op == IrOp::STRH;
            if (in.mem_writeback && (in.mem_rn == in.rd || in.mem_rn == 15)) return true;
            if (in.mem_offset_is_reg && in.mem_rm == 15) return true;
            if (store && in.rd == 15) return true;
            if (!in.thumb && (in.op == IrOp::LDRH || in.op == IrOp::STRH || in.op == IrOp::LDRSB ||
                              in.op == IrOp::LDRSH) && in.rd == 15) {
                return true;  // halfword loads into R15: unpredictable
            }
            // An ARM word or byte load into R15 gets this far and is drawn.
            return false;
        }
        case IrOp::LDM: case IrOp::STM: {
            const bool base_in_list = in.blk_list & (1u << in.blk_rn);
            if (in.blk_list == 0 || in.blk_rn == 15) return true;
            if (!in.blk_load && (in.blk_list & 0x8000)) return true;
            if (in.blk_psr_user && (in.blk_writeback || user_sys)) return true;
            if (in.blk_load && in.blk_writeback && base_in_list) return true;
            // The mask selects the registers below the base: for base R3 it is 0b111, R0..R2. If
            // one of them is listed, the base is not the first register stored.
            if (!in.blk_load && in.blk_writeback && base_in_list && (in.blk_list & ((1u << in.blk_rn) - 1))) return true;
            return false;
        }
        case IrOp::BX:
            return in.thumb && ((w & 0x80) || in.rm == 15);
        default:
            break;
    }
    // The range test relies on IrOp listing the data-processing operations in one run, from AND to
    // MVN.
    if (in.op >= IrOp::AND && in.op <= IrOp::MVN) {
        if (in.thumb && (w & 0xFC00) == 0x4400 && (w & 0xC0) == 0) return true;  // hi-register op, both low
        if (!in.thumb && is_test_op(in.op) && in.rd == 15) return true;
        if (!in.thumb && in.rd == 15 && in.set_flags && user_sys) return true;
        if (!in.thumb && in.rd == 15 && in.set_flags && in.op != IrOp::MOV && in.op != IrOp::SUB) return true;
        // shift_amount is the number of the shift register here, so comparing it with 15 tests for
        // R15 and not for a shift of 15.
        if (in.op2.is_reg && in.op2.shift_by_reg && (in.op2.rm == 15 || in.op2.shift_amount == 15 || in.rn == 15)) {
            return true;
        }
    }
    return false;
}

// A random value with a bias towards the edges of the arithmetic.
u32 random_value(Rng& rng) {
    // 31, 32 and 33 surround the point where a register shift uses up the whole word; 0x7FFFFFFF
    // and 0x80000000 sit on either side of signed overflow.
    static constexpr u32 kEdges[] = {0, 1, 2, 31, 32, 33, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0x100};
    // A quarter of the draws are edges, a quarter are small values from 0 to 63, and the remaining
    // half use all 32 bits.
    switch (rng.below(4)) {
        case 0: return kEdges[rng.below(std::size(kEdges))];
        case 1: return rng.below(64);
        default: return rng.next();
    }
}

u32 random_psr(Rng& rng) {
    static constexpr u32 kAll[] = {kModeUser, kModeFiq, kModeIrq, kModeSupervisor, kModeAbort,
                                   kModeUndefined, kModeSystem};
    // The flags, I, F and T are random, but the mode is always a defined one, so an exception
    // return through this SPSR lands in a real mode.
    return (rng.next() & 0xF00000E0u) | kAll[rng.below(7)];
}

// The decoded instruction and the state before it runs. The test executes on a copy of the state,
// so a mismatch report can still print the original.
struct Case {
    Instr in;
    CPUState state;
};

// Draws all choices for one instruction set from a single seeded generator, so a shard repeats the
// same cases on every run. Adding or removing a draw anywhere shifts all the cases after it.
class Generator {
public:
    Generator(u64 seed, bool thumb) : rng_(seed), thumb_(thumb) {
        if (thumb) {
            for (std::size_t r = 0; r < kThumbEncodingCount; ++r) {
                if (kThumbEncodings[r].kind != ThumbKind::Undefined && kThumbEncodings[r].kind != ThumbKind::Swi) {
                    rows_.push_back(r);
                }
            }
        } else {
            for (std::size_t r = 0; r < kArmEncodingCount; ++r) {
                const ArmKind k = kArmEncodings[r].kind;
                if (k == ArmKind::Undefined || k == ArmKind::SoftwareInterrupt) continue;
                rows_.push_back(r);
                if (k == ArmKind::DataProcessing) {  // all shifts of all sixteen operations
                    // Together with the push above, a data-processing row is listed six times and
                    // is six times as likely as a plain row. PSR rows are listed twice.
                    for (int i = 0; i < 5; ++i) rows_.push_back(r);
                }
                if (k == ArmKind::PsrTransfer) rows_.push_back(r);
            }
        }
    }

    // Draws a word of a random row; PSR words are drawn in their canonical
    // shapes, everything else from the row's free bits.
    Instr draw(u32 pc, u32 mode) {
        // Rejection sampling: a word that breaks a rule is dropped and a new row is picked, so the
        // loop ends only with a usable instruction.
        for (;;) {
            const std::size_t r = rows_[rng_.below(static_cast<u32>(rows_.size()))];
            Instr in;
            if (thumb_) {
                const ThumbEncoding& e = kThumbEncodings[r];
                // The row's fixed bits come from match and all the bits outside mask are random.
                u16 w = static_cast<u16>(e.match | (rng_.next() & ~e.mask));
                if ((w & 0xFF00) == 0x4700) w &= 0xFFF8;  // BX: bits 2..0 should be zero
                if ((w & 0xFF00) == 0xDE00) continue;     // condition 14: undefined on ARMv4T
                // A word can fit this row's pattern and still belong to another row of the table;
                // only words that the lookup assigns to the drawn row are kept.
                if (thumb_encoding_row(w) != r) continue;
                in = ThumbDecoder::decode(w, pc);
            } else {
                const ArmEncoding& e = kArmEncodings[r];
                u32 w = e.match | (rng_.next() & ~e.mask);
                if (e.kind == ArmKind::PsrTransfer) w = canonical_psr_word(w);
                // Bits 11..8 of swaps and register-offset halfword transfers should be zero.
                if (e.kind == ArmKind::Swap || (e.kind == ArmKind::HalfwordTransfer && !(w & (1u << 22)))) {
                    w &= ~0xF00u;
                }
                if (e.kind == ArmKind::DataProcessing) {
                    const u32 opcode = (w >> 21) & 0xF;
                    if (opcode == 13 || opcode == 15) w &= ~0x000F0000u;  // MOV/MVN: Rn should be zero
                    if (opcode >= 8 && opcode <= 11) w &= ~0x0000F000u;   // tests: Rd should be zero
                }
                if (e.kind == ArmKind::Multiply) {
                    w &= ~(1u << 22);                          // bit 22 should be zero
                    if (!(w & (1u << 21))) w &= ~0xF000u;      // MUL: Rn should be zero
                }
                // Tested after the edits above, since clearing bits can move a word into another
                // row.
                if (arm_encoding_row(w) != r) continue;
                in = ArmDecoder::decode(w, pc);
            }
            if (in.cond == Cond::NV) continue;
            if (excluded(in, mode)) continue;
            return in;
        }
    }

    // The mode and pc are chosen first because draw needs them. The registers are then randomised,
    // and steer comes after that, since it replaces the ones the instruction uses for addressing.
    Case make_case(DiffBus& bus) {
        Case c{};
        CPUState& s = c.state;
        const u32 mode = kModes[rng_.below(5)];
        // Slots are aligned to the instruction size: Thumb slots run from 0x11000 to 0x117FE, ARM
        // slots from 0x11000 to 0x117FC.
        const u32 pc = thumb_ ? 0x11000 + (rng_.below(0x400) << 1) : 0x11000 + (rng_.below(0x200) << 2);
        c.in = draw(pc, mode);
        for (u32& r : s.r) r = random_value(rng_);
        for (u32& r : s.r13_bank) r = random_value(rng_);
        for (u32& r : s.r14_bank) r = random_value(rng_);
        for (u32& r : s.user_r8_r12) r = random_value(rng_);
        for (u32& r : s.fiq_r8_r12) r = random_value(rng_);
        for (u32& r : s.spsr_bank) r = random_psr(rng_);
        psr_from_arm(s, (rng_.next() & 0xF00000C0u) | mode | (thumb_ ? 0x20u : 0u));
        s.r[15] = pc;
        if (mode == kModeFiq) {  // keep the banking invariant: live R8..R12 are FIQ's
            std::memcpy(s.fiq_r8_r12, &s.r[8], sizeof s.fiq_r8_r12);
        } else {
            std::memcpy(s.user_r8_r12, &s.r[8], sizeof s.user_r8_r12);
        }
        steer(c.in, s);
        if (thumb_) {
            const u16 half = static_cast<u16>(c.in.raw);
            std::memcpy(bus.at(pc, 2), &half, 2);
            // The second half gets the prefix 11111 and a random 11-bit offset. Without it the
            // first half would be followed by whatever bytes the slot held before.
            if (c.in.op == IrOp::BL_HI) {
                // Unicorn runs the two halves of the long branch as one instruction.
                const u16 lo = static_cast<u16>(0xF800 | (rng_.next() & 0x7FF));
                std::memcpy(bus.at(pc + 2, 2), &lo, 2);
            }
        } else {
            std::memcpy(bus.at(pc, 4), &c.in.raw, 4);
        }
        return c;
    }

private:
    u32 canonical_psr_word(u32 w) {
        // The condition and the CPSR/SPSR choice survive from the random word. The three shapes
        // below are equally likely and take their register, field mask and immediate bits from it
        // too.
        const u32 cond_and_spsr = w & 0xF0400000u;
        switch (rng_.below(3)) {
            case 0: return cond_and_spsr | 0x010F0000u | (w & 0x0000F000u);  // MRS Rd, PSR
            case 1: return cond_and_spsr | 0x0120F000u | (w & 0x000F000Fu);  // MSR PSR_fields, Rm
            default: return cond_and_spsr | 0x0320F000u | (w & 0x000F0FFFu); // MSR PSR_fields, #imm
        }
    }

    // Results lie in 0x101000..0x10EFFF, 4 KB inside either end of the data region, so an
    // immediate offset of up to 4095 in either direction stays mapped.
    u32 data_address(u32 align) { return (kDataBase + 0x1000 + rng_.below(kDataSize - 0x2000)) & ~(align - 1); }

    // Points the addressing registers into mapped memory and keeps MSR
    // values within the defined modes.
    void steer(const Instr& in, CPUState& s) {
        switch (in.op) {
            case IrOp::LDR: case IrOp::STR: case IrOp::LDRH: case IrOp::STRH: case IrOp::LDRSH:
            case IrOp::LDRB: case IrOp::STRB: case IrOp::LDRSB: {
                const u32 align = (in.op == IrOp::LDR || in.op == IrOp::STR) ? 4
                                  : (in.op == IrOp::LDRH || in.op == IrOp::STRH || in.op == IrOp::LDRSH) ? 2 : 1;
                // A base of R15 is left alone because it has to stay the address of the slot; such
                // transfers reach the code region instead.
                if (in.mem_rn != 15) s.r[in.mem_rn] = data_address(align);
                if (in.mem_offset_is_reg && in.mem_rm != in.mem_rn) {
                    // A small multiple of the access size, at most 63 * 4 = 252, keeps base plus
                    // offset aligned. A shift applied to it can still carry the address out of the
                    // region, and the test then redraws the case.
                    s.r[in.mem_rm] = rng_.below(0x40) * align;
                }
                break;
            }
            case IrOp::LDM: case IrOp::STM:
                // A word-aligned base in 0x104000..0x10BFFC leaves ample room for 16 registers, 64
                // bytes, in either direction.
                s.r[in.blk_rn] = kDataBase + 0x4000 + (rng_.below(0x2000) << 2);
                break;
            case IrOp::SWP: s.r[in.rn] = data_address(4); break;
            case IrOp::SWPB: s.r[in.rn] = data_address(1); break;
            case IrOp::MSR:
                // Only the register form can be steered through its operand. Immediate forms carry
                // their value in the word and are filtered by msr_immediate_unpredictable.
                if (in.op2.is_reg) {
                    // A defined mode and the current T bit, so the write is predictable.
                    static constexpr u32 kMsrModes[] = {kModeUser, kModeFiq, kModeIrq, kModeSupervisor,
                                                        kModeAbort, kModeUndefined, kModeSystem};
                    u32& v = s.r[in.op2.rm];
                    const u32 t_bit = in.psr_spsr ? (v & 0x20u) : 0u;  // ARM code: T stays clear
                    v = (v & 0xFFFFFFC0u) | kMsrModes[rng_.below(7)] | t_bit;
                }
                break;
            default:
                break;
        }
    }

    Rng rng_;
    bool thumb_;
    std::vector<std::size_t> rows_;
};

// An immediate MSR of the control field may name an invalid mode or set T.
bool msr_immediate_unpredictable(const Instr& in, u32 mode) {
    // The other forms are harmless: an SPSR just stores the bits, field mask bit 0 is what selects
    // the control byte, and a User mode write to that byte has no effect.
    if (in.op != IrOp::MSR || in.op2.is_reg || in.psr_spsr || !(in.psr_mask & 1) || mode == kModeUser) return false;
    const u32 m = in.op2.imm & 0x1F;
    const bool valid = m == kModeUser || m == kModeFiq || m == kModeIrq || m == kModeSupervisor || m == kModeAbort ||
                       m == kModeUndefined || m == kModeSystem;
    return !valid || (in.op2.imm & 0x20);
}

std::string hex(u32 v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

// The order of the arguments gives the labels: a is the interpreter and b is Unicorn. Every value
// is printed, equal or not, and the differing ones are marked.
std::string describe(const Observation& a, const Observation& b) {
    std::string out;
    auto diff = [&](const std::string& name, u32 x, u32 y) {
        out += "  " + name + ": interpreter " + hex(x) + "  unicorn " + hex(y) + (x != y ? "   <-- differs" : "") + "\n";
    };
    for (u32 i = 0; i < 16; ++i) diff("r" + std::to_string(i), a.r[i], b.r[i]);
    diff("cpsr", a.cpsr, b.cpsr);
    static const char* kNames[6] = {"usr", "fiq", "irq", "svc", "abt", "und"};
    for (u32 m = 0; m < 6; ++m) {
        // Slots 0..6 hold R8..R14, so slot 5 is printed as r13.
        for (u32 i = 0; i < 7; ++i) diff(std::string(kNames[m]) + ".r" + std::to_string(8 + i), a.banked[m][i], b.banked[m][i]);
        if (m) diff(std::string("spsr_") + kNames[m], a.spsr[m], b.spsr[m]);
    }
    auto writes = [&](const char* who, const std::vector<Write>& w) {
        out += std::string("  writes (") + who + "):";
        for (const Write& x : w) out += " [" + hex(x.addr) + "/" + std::to_string(x.size) + "=" + hex(x.value) + "]";
        out += "\n";
    };
    writes("interpreter", a.writes);
    writes("unicorn", b.writes);
    return out;
}

// The arrays hold plain 32-bit words without padding, so memcmp compares values exactly. The write
// lists must agree in order as well as in content.
bool same(const Observation& a, const Observation& b) {
    return std::memcmp(a.r, b.r, sizeof a.r) == 0 && a.cpsr == b.cpsr &&
           std::memcmp(a.banked, b.banked, sizeof a.banked) == 0 && std::memcmp(a.spsr, b.spsr, sizeof a.spsr) == 0 &&
           a.writes == b.writes;
}

struct Shard {
    bool thumb;
    u32 index;
};

void PrintTo(const Shard& s, std::ostream* os) { *os << (s.thumb ? "thumb shard " : "arm shard ") << s.index; }

class UnicornDiff : public ::testing::TestWithParam<Shard> {};

// Each round draws a case, gives both sides the same code and state, runs both and compares.
// Memory carries over from case to case, so the two copies have to be equal again whenever a round
// ends.
TEST_P(UnicornDiff, RandomInstructionsAgree) {
    const Shard shard = GetParam();
    Unicorn uc;
    ASSERT_TRUE(uc.ok()) << "Unicorn's TI925T model is not available";
    DiffBus bus;
    // The memory contents depend on the index alone, so an ARM and a Thumb shard with the same
    // index start from the same bytes but draw different cases.
    Rng fill(0xC0DE + shard.index);
    for (u8& b : bus.code_) b = static_cast<u8>(fill.next());
    for (u8& b : bus.data_) b = static_cast<u8>(fill.next());
    uc.load_memory(bus);
    // The Thumb offset is larger than any index * 7919 used here, so all the shards get different
    // seeds.
    Generator gen(0x5EED0000ull + shard.index * 7919 + (shard.thumb ? 1000003 : 0), shard.thumb);

    u32 compared = 0, skipped = 0;
    while (compared < kCasesPerShard) {
        bus.writes.clear();
        bus.unmapped = false;
        bus.misaligned = false;
        Case c = gen.make_case(bus);
        if (msr_immediate_unpredictable(c.in, c.state.cpsr.mode)) continue;
        const u32 pc = c.in.pc;
        // Four bytes cover an ARM word as well as both halves of a Thumb long branch.
        uc.write_memory(pc, bus.at(pc, 4), 4);
        uc.load_state(c.state);

        CPUState s = c.state;
        // The interpreter may write to memory before the case turns out to be unusable, so both
        // regions are saved for the undo below.
        const std::vector<u8> data_before = bus.data_;
        const std::vector<u8> code_before = bus.code_;
        u32 cycles = 0;
        StepResult result = Interpreter::step(s, bus, c.in, &cycles);
        // Kept for the long branch, where Unicorn may stop between the halves and the state after
        // the first half is then the one to compare.
        const CPUState after_first = s;
        if (c.in.op == IrOp::BL_HI) {
            const Instr lo = ThumbDecoder::decode(bus.load<u16>(pc + 2), pc + 2);
            result = Interpreter::step(s, bus, lo, &cycles);
        }
        const uc_err err = uc.step(pc, c.in.thumb);
        // A branch or a load into R15 that leaves the mapped regions also ends here: its fetch
        // fails before a second instruction begins, so step still returns the error.
        if (bus.unmapped || bus.misaligned || err == UC_ERR_READ_UNMAPPED || err == UC_ERR_WRITE_UNMAPPED ||
            err == UC_ERR_FETCH_UNMAPPED) {
            // An address outside the mapped regions, or an unaligned transfer
            // (excluded): undo this case on both sides and draw another.
            ++skipped;
            bus.data_ = data_before;
            bus.code_ = code_before;
            uc.load_memory(bus);
            continue;
        }
        const Observation theirs = uc.observe();
        // Unicorn sometimes runs the first half of a long branch alone.
        const bool first_half_only = c.in.op == IrOp::BL_HI && theirs.r[15] == pc + 2;
        // Neither half of a long branch writes memory, so the bus's write list fits whichever
        // state is chosen.
        const Observation mine = observe(first_half_only ? after_first : s, bus);
        if (err != UC_ERR_OK || !same(mine, theirs)) {
            std::string report = "first mismatch after " + std::to_string(compared) + " instructions\n";
            report += "  instruction " + hex(c.in.raw) + "  " + format_ir(c.in) + "\n";
            report += "  unicorn status " + std::to_string(err) + " (" + uc_strerror(err) + "), interpreter result " +
                      std::to_string(static_cast<int>(result)) + "\n";
            report += "  before: mode " + hex(c.state.cpsr.mode) + " cpsr " + hex(psr_to_arm(c.state.cpsr)) + " regs";
            for (u32 i = 0; i < 16; ++i) report += " " + hex(c.state.r[i]);
            report += "\n" + describe(mine, theirs);
            // FAIL returns from the test, so a shard reports its first mismatch only.
            FAIL() << report;
        }
        // bus holds only the first instruction's writes at this point, so copying it over removes
        // what the second one changed in Unicorn's memory.
        if (uc.late_write()) uc.load_memory(bus);
        ++compared;
    }
    // Guards against a generator that mostly draws unusable cases: with 62500 compared, fewer than
    // 15625 may be redrawn.
    EXPECT_LT(skipped, compared / 4) << "too many cases fell outside the mapped memory";
    std::printf("[diff] %s shard %u: %u instructions compared, %u redrawn\n", shard.thumb ? "thumb" : "arm",
                shard.index, compared, skipped);
}

// Ten ARM and six Thumb shards, each with its own engine, memory and seed, so they can run
// independently.
std::vector<Shard> shards() {
    std::vector<Shard> v;
    for (u32 i = 0; i < 10; ++i) v.push_back({false, i});
    for (u32 i = 0; i < 6; ++i) v.push_back({true, i});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Shards, UnicornDiff, ::testing::ValuesIn(shards()),
                         [](const ::testing::TestParamInfo<Shard>& info) {
                             // The prefix keeps the names unique, since both sets count from 0:
                             // Arm0 and Thumb0.
                             return std::string(info.param.thumb ? "Thumb" : "Arm") + std::to_string(info.param.index);
                         });

}  // namespace
}  // namespace armv4t
