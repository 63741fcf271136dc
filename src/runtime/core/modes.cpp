// Register banks of the processor modes, the user-register view of LDM/STM
// with the S bit, status-register transfers and exception returns.

#include <cstring>

#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/exceptions.h"
#include "runtime/abi/inline_state.h"
#include "runtime/core/bank_switch.h"

namespace halvex::runtime {

namespace {

constexpr std::uint32_t kMode = CPSR_MODE_MASK;

inline std::uint32_t mode_of(std::uint32_t psr) {
    return psr & kMode;
}
inline bool is_user_or_system(std::uint32_t mode) {
    return mode == ARM_MODE_USR || mode == ARM_MODE_SYS;
}

// An address aligned to the current instruction set.
inline std::uint32_t align_pc(std::uint32_t pc) {
    return pc & ((g_cpu.cpsr & CPSR_T_BIT) ? ~1u : ~3u);
}

// Field mask bits 1, 2, 4, 8 select status bytes 0, 1, 2, 3.
inline std::uint32_t field_byte_mask(std::uint32_t fields) {
    std::uint32_t m = 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (fields & (1u << i)) m |= 0xFFu << (8 * i);
    }
    return m;
}

// Steps shared by the exception return and the SPSR restore: the old mode's
// registers are saved, the SPSR becomes the cpsr, the new mode's registers
// are loaded. Returns the old mode.
std::uint32_t restore_spsr_and_banks() {
    const std::uint32_t old_mode = mode_of(g_cpu.cpsr);
    const std::uint32_t restored = g_cpu.spsr_bank[runtime_bank_index(old_mode)];
    bank_save(old_mode);
    g_cpu.cpsr = restored;
    bank_load(mode_of(restored));
    // The I bit may have cleared under a waiting interrupt.
    runtime_request_attention();
    return old_mode;
}

}  // namespace

void bank_save(std::uint32_t from_mode) {
    const std::uint32_t b = runtime_bank_index(from_mode);
    g_cpu.r13_bank[b] = g_cpu.R[13];
    g_cpu.r14_bank[b] = g_cpu.R[14];
    std::memcpy(mode_of(from_mode) == ARM_MODE_FIQ ? g_cpu.fiq_r8_r12 : g_cpu.user_r8_r12, &g_cpu.R[8],
                5 * sizeof(std::uint32_t));
}

void bank_load(std::uint32_t to_mode) {
    const std::uint32_t b = runtime_bank_index(to_mode);
    g_cpu.R[13] = g_cpu.r13_bank[b];
    g_cpu.R[14] = g_cpu.r14_bank[b];
    std::memcpy(&g_cpu.R[8], mode_of(to_mode) == ARM_MODE_FIQ ? g_cpu.fiq_r8_r12 : g_cpu.user_r8_r12,
                5 * sizeof(std::uint32_t));
}

void enter_exception_mode(std::uint32_t mode, std::uint32_t link) {
    const std::uint32_t old = g_cpu.cpsr;
    const std::uint32_t bank = runtime_bank_index(mode);
    if (runtime_bank_index(mode_of(old)) != bank) bank_switch(mode_of(old), mode);
    g_cpu.spsr_bank[bank] = old;
    g_cpu.cpsr = (old & ~0xFFu) | mode | CPSR_I_BIT | (old & CPSR_F_BIT);
    g_cpu.R[14] = link;
    runtime_request_attention();
}

}  // namespace halvex::runtime

using halvex::runtime::bank_switch;

extern "C" {

uint32_t runtime_read_user_reg(uint32_t reg) {
    reg &= 15u;
    const uint32_t mode = g_cpu.cpsr & CPSR_MODE_MASK;
    if (reg >= 8 && reg <= 12) return mode == ARM_MODE_FIQ ? g_cpu.user_r8_r12[reg - 8] : g_cpu.R[reg];
    if (reg == 13 || reg == 14) {
        if (mode == ARM_MODE_USR || mode == ARM_MODE_SYS) return g_cpu.R[reg];
        return reg == 13 ? g_cpu.r13_bank[0] : g_cpu.r14_bank[0];
    }
    return g_cpu.R[reg];
}

void runtime_write_user_reg(uint32_t reg, uint32_t value) {
    reg &= 15u;
    const uint32_t mode = g_cpu.cpsr & CPSR_MODE_MASK;
    if (reg >= 8 && reg <= 12 && mode == ARM_MODE_FIQ) {
        g_cpu.user_r8_r12[reg - 8] = value;
    } else if ((reg == 13 || reg == 14) && mode != ARM_MODE_USR && mode != ARM_MODE_SYS) {
        (reg == 13 ? g_cpu.r13_bank[0] : g_cpu.r14_bank[0]) = value;
    } else {
        g_cpu.R[reg] = value;
    }
}

uint32_t runtime_mrs_cpsr(void) {
    return g_cpu.cpsr;
}

uint32_t runtime_mrs_spsr(void) {
    return g_cpu.spsr_bank[runtime_bank_index(g_cpu.cpsr)];
}

void runtime_msr_cpsr(uint32_t value, uint32_t field_mask) {
    const uint32_t old = g_cpu.cpsr;
    const uint32_t old_mode = old & CPSR_MODE_MASK;
    if (old_mode == ARM_MODE_USR) {
        // User mode can change only the flags byte.
        if (field_mask & 8u) g_cpu.cpsr = (old & 0x00FFFFFFu) | (value & 0xFF000000u);
        return;
    }
    const uint32_t bytes = halvex::runtime::field_byte_mask(field_mask);
    const uint32_t updated = (value & bytes) | (old & ~bytes);
    g_cpu.cpsr = updated;
    const uint32_t new_mode = updated & CPSR_MODE_MASK;
    if (runtime_bank_index(old_mode) != runtime_bank_index(new_mode)) bank_switch(old_mode, new_mode);
    // A cleared I bit may let a waiting interrupt in.
    runtime_request_attention();
}

void runtime_msr_spsr(uint32_t value, uint32_t field_mask) {
    const uint32_t bank = runtime_bank_index(g_cpu.cpsr);
    if (bank == 0) return;
    const uint32_t bytes = halvex::runtime::field_byte_mask(field_mask);
    g_cpu.spsr_bank[bank] = (value & bytes) | (g_cpu.spsr_bank[bank] & ~bytes);
}

// R[15] always names an instruction: the new pc is aligned to the state the
// return leaves the CPU in (a loaded word may carry low bits, which the
// processor ignores when it fetches).
void runtime_exception_return(uint32_t new_pc) {
    if (halvex::runtime::is_user_or_system(g_cpu.cpsr & CPSR_MODE_MASK)) {
        g_cpu.R[15] = halvex::runtime::align_pc(new_pc);
        return;
    }
    const uint32_t old_mode = halvex::runtime::restore_spsr_and_banks();
    g_cpu.R[15] = halvex::runtime::align_pc(new_pc);
    runtime_note_interpreted_exception_return(old_mode);
}

void runtime_restore_cpsr_from_spsr(void) {
    if (halvex::runtime::is_user_or_system(g_cpu.cpsr & CPSR_MODE_MASK)) return;
    halvex::runtime::restore_spsr_and_banks();
}

void runtime_note_interpreted_exception_return(uint32_t old_mode) {
    if ((old_mode & CPSR_MODE_MASK) == ARM_MODE_IRQ) g_irq_iret_depth = g_irq_nest_depth;
}

}  // extern "C"
