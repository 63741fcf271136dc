/*
 * Turns a decoded instruction record into one line of text: address, instruction set, operation,
 * condition and operands. format_ir writes the common head, then picks an operand layout by
 * operation and hands the longer ones to the helpers above it. Those helpers share no state and
 * only add to the end of the caller's string, so the order of the calls is the order of the text.
 */
#include "armv4t/instr_text.h"

#include <cstdarg>
#include <cstdio>

#include "armv4t/encoding_table.h"

namespace armv4t {
namespace {

constexpr const char* kCondTexts[16] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc",
                                        "hi", "ls", "ge", "lt", "gt", "le", "",   "nv"};

// Formats one piece at a time through a fixed buffer, so the limit of 127 characters holds for
// each call, not for the whole line. The format attribute lets the compiler check the arguments
// against the format string.
[[gnu::format(printf, 2, 3)]] void append(std::string& out, const char* fmt, ...) {
    char buf[128];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so a result of 200 must be cut to
    // the 127 characters really in the buffer. A negative result adds nothing.
    if (n > 0) out.append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

void append_op2(std::string& out, const Op2& op2) {
    if (!op2.is_reg) {
        append(out, "#0x%x", op2.imm);
        return;
    }
    append(out, "r%u", op2.rm);
    // LSL by an immediate 0 is the plain register, so it prints as "r1" with no shift.
    if (op2.shift_type == kShiftLsl && !op2.shift_by_reg && op2.shift_amount == 0) return;
    static constexpr const char* kShiftNames[5] = {"lsl", "lsr", "asr", "ror", "rrx"};
    out += ',';
    out += op2.shift_type < 5 ? kShiftNames[op2.shift_type] : "?";
    if (op2.shift_type == kShiftRrx) return;
    append(out, op2.shift_by_reg ? " r%u" : " #%u", op2.shift_amount);
}

void append_raw(std::string& out, const Instr& in) { append(out, "raw=0x%08x", in.raw); }

void append_memory(std::string& out, const Instr& in) {
    append(out, "r%u,[r%u", in.rd, in.mem_rn);
    // The bracket shows when the offset applies: post-indexed gives "r0,[r1],#0x4", pre-indexed
    // with writeback gives "r0,[r1,#0x4]!".
    if (!in.mem_pre) out += ']';
    if (in.mem_offset_is_reg) {
        append(out, ",%sr%u", in.mem_up ? "+" : "-", in.mem_rm);
    } else if (in.mem_imm_offset != 0) {
        append(out, ",#%s0x%x", in.mem_up ? "" : "-", in.mem_imm_offset);
    }
    if (in.mem_pre) {
        out += ']';
        if (in.mem_writeback) out += '!';
    }
}

void append_block(std::string& out, const Instr& in) {
    append(out, "r%u%s%s,", in.blk_rn, in.blk_writeback ? "!" : "", in.blk_psr_user ? "^" : "");
    out += '{';
    bool first = true;
    // Bit n of the list stands for register n, so 0x4010 prints as {r4,r14}.
    for (u32 r = 0; r < 16; ++r) {
        if (!(in.blk_list & (1u << r))) continue;
        if (!first) out += ',';
        append(out, "r%u", r);
        first = false;
    }
    out += '}';
}

void append_msr(std::string& out, const Instr& in) {
    out += in.psr_spsr ? "spsr_" : "cpsr_";
    // Indexed by mask bit: a mask of 9 (bits 0 and 3) gives "cpsr_cf".
    static constexpr char kFields[4] = {'c', 'x', 's', 'f'};
    for (u32 b = 0; b < 4; ++b) {
        if (in.psr_mask & (1u << b)) out += kFields[b];
    }
    out += ',';
    if (in.op2.is_reg) {
        append(out, "r%u", in.op2.rm);
    } else {
        append(out, "#0x%x", in.op2.imm);
    }
}

}  // namespace

const char* cond_text(Cond cond) {
    const auto c = static_cast<u8>(cond);
    return c < 16 ? kCondTexts[c] : "??";
}

const char* ir_op_name(IrOp op) {
    const auto i = static_cast<u16>(op);
    return i < kIrOpCount ? kOpTable[i].text : "?";
}

std::string format_ir(const Instr& in) {
    std::string out;
    out.reserve(48);
    // For example "08000000 A addeqs r0,r1,#0x4": the condition comes before the s.
    append(out, "%08x %s %s%s%s ", in.pc, in.thumb ? "T" : "A", ir_op_name(in.op), cond_text(in.cond),
           in.set_flags ? "s" : "");
    if (in.is_undefined) {
        append_raw(out, in);
        return out;
    }
    switch (in.op) {
        case IrOp::AND: case IrOp::EOR: case IrOp::SUB: case IrOp::RSB: case IrOp::ADD:
        case IrOp::ADC: case IrOp::SBC: case IrOp::RSC: case IrOp::ORR: case IrOp::BIC:
            append(out, "r%u,r%u,", in.rd, in.rn);
            append_op2(out, in.op2);
            break;
        case IrOp::TST: case IrOp::TEQ: case IrOp::CMP: case IrOp::CMN:
            append(out, "r%u,", in.rn);
            append_op2(out, in.op2);
            break;
        case IrOp::MOV: case IrOp::MVN:
            append(out, "r%u,", in.rd);
            append_op2(out, in.op2);
            break;
        case IrOp::B: case IrOp::BL: case IrOp::BL_HI:
            append(out, "0x%08x", in.target);
            break;
        case IrOp::BL_LO:
            // Prints a constant zero and does not read the target: this half of a Thumb BL jumps
            // relative to LR, whose value is not in the instruction.
            append(out, "0x%08x", 0u);
            break;
        case IrOp::BX: case IrOp::BLX:
            append(out, "r%u", in.rm);
            break;
        case IrOp::LDR: case IrOp::STR: case IrOp::LDRB: case IrOp::STRB: case IrOp::LDRH:
        case IrOp::STRH: case IrOp::LDRSB: case IrOp::LDRSH:
            append_memory(out, in);
            break;
        case IrOp::LDM: case IrOp::STM:
            append_block(out, in);
            break;
        case IrOp::MUL:
            append(out, "r%u,r%u,r%u", in.rd, in.rm, in.rs);
            break;
        case IrOp::MLA:
            append(out, "r%u,r%u,r%u,r%u", in.rd, in.rm, in.rs, in.rn);
            break;
        case IrOp::SWI:
            append(out, "#0x%x", in.swi_comment);
            break;
        case IrOp::MRS:
            append(out, "r%u,%s", in.rd, in.psr_spsr ? "spsr" : "cpsr");
            break;
        case IrOp::MSR:
            append_msr(out, in);
            break;
        default:
            // Swaps and long multiplies land here and show their raw word instead of operands.
            append_raw(out, in);
            break;
    }
    return out;
}

}  // namespace armv4t
