/*
 * Turns one guest function into C text in two walks over the same instructions. The first finds
 * the addresses that need labels, the backward branches of candidate idle loops and the BX
 * instructions that may return; the second passes each instruction to the code generator along
 * with those findings. The analysis must be complete before any text is written, because a loop's
 * label comes before the branch that calls for it. Both walks fetch through one reader and stop at
 * the first address it cannot read.
 */
#include "translator/function_body_emitter.h"

#include <array>
#include <cstdarg>
#include <optional>
#include <vector>

#include "armv4t/arm_codegen/arm_codegen.h"
#include "armv4t/arm_decoder.h"
#include "armv4t/idle_loop.h"
#include "armv4t/instr_class.h"
#include "armv4t/instr_text.h"
#include "armv4t/thumb_decoder.h"

namespace halvex {

namespace {

using armv4t::Cond;
using armv4t::Instr;
using armv4t::IrOp;
using armv4t::is_compare;
using armv4t::is_data_processing;
using armv4t::is_load;
using armv4t::is_long_multiply;

// printf-style formatting appended to `out`: short texts through a stack
// buffer, longer ones formatted again at their exact length.
__attribute__((format(printf, 2, 3))) void appendf(std::string& out, const char* fmt, ...) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The first vsnprintf uses up args, so formatting a second time needs a copy taken before it.
    va_copy(again, args);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    // n leaves out the terminator: 511 characters still fit the buffer, 512 take the second path,
    // and a negative n appends nothing.
    if (n >= 0 && n < static_cast<int>(sizeof buf)) {
        out.append(buf, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        std::vector<char> big(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), fmt, again);
        out.append(big.data(), static_cast<std::size_t>(n));
    }
    va_end(again);
}

// Reads the function's instructions through its source mapping.
class FunctionReader {
public:
    FunctionReader(const Function& fn, const std::uint8_t* image, std::uint64_t size, std::uint32_t base)
        : fn_(fn), image_(image), size_(size), base_(base), thumb_(fn.mode == CpuMode::Thumb) {}

    std::uint32_t width() const { return thumb_ ? 2u : 4u; }

    // The decoded instruction at guest address pc, when its bytes lie whole
    // inside the image.
    std::optional<Instr> at(std::uint32_t pc) const {
        // A source of 0 means the code is read at its own address. Otherwise pc is moved by the
        // distance between the two: start 0x03000000, source 0x08001000 and pc 0x03000010 read
        // from 0x08001010. Signed 64-bit arithmetic keeps an address below the base from wrapping.
        const std::uint32_t source = fn_.source != 0 ? fn_.source : fn_.start;
        const std::int64_t addr = std::int64_t{pc} - fn_.start + source;
        if (image_ == nullptr || addr < std::int64_t{base_}) return std::nullopt;
        const std::uint64_t offset = static_cast<std::uint64_t>(addr - base_);
        // Compares the bytes left, as offset + width() could overflow: with size 10 and offset 8,
        // two remain, enough for Thumb but not for ARM.
        if (offset > size_ || size_ - offset < width()) return std::nullopt;
        const std::uint8_t* p = image_ + offset;
        if (thumb_) return armv4t::ThumbDecoder::decode(static_cast<std::uint16_t>(p[0] | p[1] << 8), pc);
        const std::uint32_t word = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                   std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
        return armv4t::ArmDecoder::decode(word, pc);
    }

private:
    const Function& fn_;
    const std::uint8_t* image_;
    std::uint64_t size_;
    std::uint32_t base_;
    bool thumb_;
};

// A MOV Rd, Rm whose register operand is not shifted.
bool is_plain_register_move(const Instr& in) {
    return in.op == IrOp::MOV && in.op2.is_reg && !in.op2.shift_by_reg &&
           in.op2.shift_type == armv4t::kShiftLsl && in.op2.shift_amount == 0;
}

// The analysis pass: labels, idle-loop back edges and possible returns.
struct BodyAnalysis {
    std::unordered_set<std::uint32_t> labels;
    std::unordered_set<std::uint32_t> back_edges;
    std::unordered_set<std::uint32_t> return_bx;
};

BodyAnalysis analyse(const Function& fn, const FunctionReader& reader) {
    BodyAnalysis a;
    // Registers that still hold the return address r14 held on entry.
    std::array<bool, 16> holds_return{};
    holds_return[14] = true;
    // Address of the latest barrier; -1 lies below every guest address, so even a loop starting at
    // address 0 can qualify.
    std::int64_t barrier = -1;
    std::optional<Instr> previous;
    // Looks one instruction ahead of the start, so that a function beginning with BX can be
    // matched with a pop just before it; the test keeps the subtraction from wrapping.
    if (fn.start >= reader.width()) previous = reader.at(fn.start - reader.width());

    for (std::uint32_t pc = fn.start; pc < fn.end; pc += reader.width()) {
        const std::optional<Instr> decoded = reader.at(pc);
        if (!decoded) break;
        const Instr& in = *decoded;

        if (in.op == IrOp::B && !in.is_undefined) {
            const std::uint32_t t = in.target;
            const std::uint32_t loop_end = fn.end < pc ? fn.end : pc;
            if (fn.start <= t && t < loop_end) {
                a.labels.insert(t);
                // With a store at 0x104, a loop back to 0x100 fails, as its target is not above
                // the barrier; a store at 0xFC does not matter. The branch is tested before it can
                // become the barrier itself.
                if (std::int64_t{t} > barrier) a.back_edges.insert(pc);
            }
        }
        if (in.op == IrOp::BX && !in.is_undefined) {
            const bool after_pop = previous && armv4t::is_pop_then_bx(*previous, in);
            if (after_pop || (in.rm < 16 && holds_return[in.rm])) a.return_bx.insert(pc);
        }

        if (!in.is_undefined) {
            const IrOp op = in.op;
            if (is_plain_register_move(in)) {
                // A conditional move may not take place, so what rd holds afterwards is uncertain
                // and it stops counting.
                const bool keep = in.cond == Cond::AL && in.op2.rm < 16;
                if (in.rd < 16) holds_return[in.rd] = keep && holds_return[in.op2.rm];
            } else if ((is_data_processing(op) && !is_compare(op)) || is_load(op) || op == IrOp::SWP ||
                       op == IrOp::SWPB || op == IrOp::MUL || op == IrOp::MLA || op == IrOp::MRS) {
                if (in.rd < 16) holds_return[in.rd] = false;
            } else if (is_long_multiply(op)) {
                if (in.rd < 16) holds_return[in.rd] = false;
                // Long multiplies write their 64-bit result to two registers, so rn is lost as
                // well as rd.
                if (in.rn < 16) holds_return[in.rn] = false;
            } else if (op == IrOp::BL || op == IrOp::BL_HI || op == IrOp::BL_LO) {
                // A call overwrites r14 but leaves copies counted: after MOV r4, r14 and a BL, BX
                // r4 is still a possible return.
                holds_return[14] = false;
            } else if (op == IrOp::LDM && in.blk_load) {
                for (unsigned r = 0; r < 16; ++r) {
                    if ((in.blk_list >> r) & 1u) holds_return[r] = false;
                }
            }
        }

        // Anything but a change of registers ends a candidate idle loop.
        if (!armv4t::changes_only_registers(in)) barrier = pc;
        previous = in;
    }
    return a;
}

}  // namespace

std::string emit_function_body_str(const Function& fn, const std::uint8_t* image, std::uint64_t image_size,
                                   std::uint32_t image_base,
                                   const std::unordered_map<std::uint64_t, std::string>& names,
                                   const std::unordered_set<std::uint32_t>* extra_set,
                                   const std::unordered_set<std::uint64_t>* mod_hook_keys) {
    const FunctionReader reader(fn, image, image_size, image_base);
    const bool thumb = fn.mode == CpuMode::Thumb;
    const BodyAnalysis a = analyse(fn, reader);
    const std::unordered_set<std::uint32_t> resume(fn.extra_entries.begin(), fn.extra_entries.end());
    // With a resume switch, each instruction's text gets its own scope, so a goto to a later label
    // does not jump past declarations in the same scope.
    const bool braces = !fn.extra_entries.empty();

    std::string out;
    if (braces) {
        out += "    if (g_runtime_resume_pc) {\n";
        // The request is cleared before the jump so that it is used once. A resumed routine skips
        // the mod test and the entry hook below; an address without a case starts the function
        // from the top.
        out += "        uint32_t _resume = g_runtime_resume_pc; g_runtime_resume_pc = 0u;\n";
        out += "        switch (_resume) {\n";
        for (const std::uint32_t entry : fn.extra_entries)
            appendf(out, "        case 0x%08Xu: goto L_%08X;\n", entry, entry);
        out += "        default: break;\n";
        out += "        }\n    }\n";
    }
    // A nonzero result from the mod's function returns at once, before the entry hook and the
    // first guest instruction.
    if (mod_hook_keys != nullptr && mod_hook_keys->count(seed_key(fn.start, fn.mode)) != 0)
        appendf(out, "    if (gba_mod_function_entry(0x%08Xu, %du, &g_cpu)) return;\n", fn.start,
                thumb ? 1 : 0);
    appendf(out, "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x%08Xu);\n", fn.start);

    armv4t::CodegenCtx ctx;
    ctx.func_names = &names;
    ctx.func_start = fn.start;
    ctx.func_end = fn.end;
    ctx.thumb = thumb;
    ctx.idle_backedges = &a.back_edges;
    ctx.alu_imm_override_pcs = extra_set;
    for (std::uint32_t pc = fn.start; pc < fn.end; pc += reader.width()) {
        const std::optional<Instr> in = reader.at(pc);
        if (!in) break;
        if (a.labels.count(pc) != 0 || resume.count(pc) != 0) appendf(out, "L_%08X:\n", pc);
        appendf(out, "    /* %08X  %s */\n", pc, armv4t::format_ir(*in).c_str());
        // The context is shared by the whole walk, so this flag must be set afresh for each
        // instruction.
        ctx.bx_may_return = a.return_bx.count(pc) != 0;
        bool unimplemented = false;
        if (braces) out += "    {\n";
        out += armv4t::ArmCodegen::emit_instr(*in, ctx, &unimplemented);
        if (braces) out += "    }\n";
    }
    // Reached when the code above runs on past its last instruction. R[15] is set before the
    // dispatch so that the guest state agrees with the address passed.
    appendf(out,
            "    /* fall-through to 0x%08X */\n    g_cpu.R[15] = 0x%08Xu;\n    runtime_dispatch(0x%08Xu);\n  "
            "  return;\n",
            fn.end, fn.end, fn.end);
    return out;
}

void emit_function_body(std::FILE* out, const Function& fn, const std::uint8_t* image,
                        std::uint64_t image_size, std::uint32_t image_base,
                        const std::unordered_map<std::uint64_t, std::string>& names,
                        const std::unordered_set<std::uint32_t>* extra_set,
                        const std::unordered_set<std::uint64_t>* mod_hook_keys) {
    const std::string text =
        emit_function_body_str(fn, image, image_size, image_base, names, extra_set, mod_hook_keys);
    std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace halvex
