/* The runtime entry points that generated guest code calls, over the flat
 * test bus, with everything a test needs to observe recorded in
 * g_test_probe. Register-file operations (status transfers, exception
 * returns, the user-bank view) follow the runtime core's rules; dispatch,
 * software interrupts and stops only record where the code went. A test
 * module is this file, the generated functions and their entry table, built
 * as one translation unit. */
#include "codegen_test_runtime.h"

/* The generated functions and the entry points below work on this one register file, so a test
   sets registers here before a run and reads the results here afterwards. */
ArmCpuState g_cpu;
int g_runtime_insn_trace;
int g_runtime_trace_enabled;
uint32_t (*g_runtime_thumb_alu_imm_override)(uint32_t pc, uint32_t imm);
/* Static storage starts zeroed, and a cycle_limit of 0 makes runtime_should_yield true at once;
   codegen_test_reset_probe has to run before the first function does. */
CodegenTestProbe g_test_probe;
TestBus g_test_bus;

#define MODE_USR 0x10u
#define MODE_FIQ 0x11u
#define MODE_SYS 0x1Fu

/* Kind and value hold only the last exit, while exits counts them all, so a count above 1 shows
   that code went on after leaving. Control simply returns to the caller. */
static void record_exit(uint32_t kind, uint32_t value) {
    g_test_probe.exit_kind = kind;
    g_test_probe.exit_value = value;
    g_test_probe.exits++;
}

/* ---- timing and yielding ---- */

bool runtime_should_yield(void) {
    return g_cpu.R[15] == g_test_probe.yield_at || g_test_probe.cycles >= g_test_probe.cycle_limit;
}

void runtime_tick(uint32_t cycles) { g_test_probe.cycles += cycles; }

uint32_t runtime_mem_cycles(uint32_t address, uint32_t width_bytes, uint32_t sequential) {
    return test_bus_access_cycles(address, width_bytes, sequential);
}

/* base plus the multiplier's 8-bit steps: it stops once the remaining high
 * bits are all zeros (or, signed, all ones). */
uint32_t runtime_mul_cycles(uint32_t rs, uint32_t is_signed, uint32_t base) {
    /* Complementing a negative signed operand turns its leading ones into zeros, so one set of
       tests serves both cases: 0xFFFFFF80 becomes 0x7F and costs base + 1 when signed, but base +
       4 when unsigned. */
    const uint32_t x = (is_signed && (rs & 0x80000000u)) ? ~rs : rs;
    if ((x >> 8) == 0) return base + 1;
    if ((x >> 16) == 0) return base + 2;
    if ((x >> 24) == 0) return base + 3;
    return base + 4;
}

void runtime_idle_backedge(uint32_t target_pc) {
    g_test_probe.idle_backedges++;
    g_test_probe.last_idle_target = target_pc;
}

/* ---- memory ---- */

uint8_t bus_read_u8(uint32_t a) { return (uint8_t)test_bus_read(&g_test_bus, a, 1); }
uint16_t bus_read_u16(uint32_t a) { return (uint16_t)test_bus_read(&g_test_bus, a, 2); }
uint32_t bus_read_u32(uint32_t a) { return test_bus_read(&g_test_bus, a, 4); }
void bus_write_u8(uint32_t a, uint8_t v) { test_bus_write(&g_test_bus, a, 1, v); }
void bus_write_u16(uint32_t a, uint16_t v) { test_bus_write(&g_test_bus, a, 2, v); }
void bus_write_u32(uint32_t a, uint32_t v) { test_bus_write(&g_test_bus, a, 4, v); }

/* ---- trace ---- */

void runtime_trace_event(uint32_t type, uint32_t pc, uint32_t address, uint32_t value, uint32_t aux) {
    /* With tracing off, neither the count nor last_trace changes. */
    if (!g_runtime_trace_enabled) return;
    g_test_probe.trace_events++;
    g_test_probe.last_trace[0] = type;
    g_test_probe.last_trace[1] = pc;
    g_test_probe.last_trace[2] = address;
    g_test_probe.last_trace[3] = value;
    g_test_probe.last_trace[4] = aux;
}

void runtime_insn_fp(void) { g_test_probe.footprints++; }

/* ---- conditions, shifts, flags ---- */

int arm_cond_passes(uint32_t cond) {
    const uint32_t f = g_cpu.cpsr;
    /* Each flag is reduced to 0 or 1 so that n == v and n != v below compare them directly. */
    const int n = (f >> 31) & 1, z = (f >> 30) & 1, c = (f >> 29) & 1, v = (f >> 28) & 1;
    switch (cond & 0xFu) {
        case 0x0: return z;
        case 0x1: return !z;
        case 0x2: return c;
        case 0x3: return !c;
        case 0x4: return n;
        case 0x5: return !n;
        case 0x6: return v;
        case 0x7: return !v;
        case 0x8: return c && !z;
        case 0x9: return !c || z;
        case 0xA: return n == v;
        case 0xB: return n != v;
        case 0xC: return !z && n == v;
        case 0xD: return z || n != v;
        case 0xE: return 1;
        /* Only 0xF gets here; it never passes. */
        default: return 0;
    }
}

/* Only bit 0 of carry counts, so the shifts pass a shifted value without masking it. */
static void set_c(int set_carry, uint32_t carry) {
    if (set_carry) g_cpu.cpsr = (g_cpu.cpsr & ~0x20000000u) | ((carry & 1u) << 29);
}

uint32_t arm_shift_lsl(uint32_t value, uint32_t amount, int set_carry) {
    /* Amount 0 leaves value and carry alone, and also keeps the shift by 32 - amount below 32,
       where C defines it. */
    if (amount == 0) return value;
    if (amount < 32) {
        /* The last bit shifted out is bit 32 - amount: 0x80000001 by 1 gives 2 with carry 1. */
        set_c(set_carry, value >> (32 - amount));
        return value << amount;
    }
    /* At exactly 32 the last bit out is bit 0; beyond that only zeros come out. */
    set_c(set_carry, amount == 32 ? value : 0u);
    return 0;
}

uint32_t arm_shift_lsr(uint32_t value, uint32_t amount, int set_carry) {
    /* Amount 0 means no shift here. The ARM immediate encoding LSR #0 stands for 32, so a caller
       has to pass 32 for it. */
    if (amount == 0) return value;
    if (amount < 32) {
        set_c(set_carry, value >> (amount - 1));
        return value >> amount;
    }
    set_c(set_carry, amount == 32 ? value >> 31 : 0u);
    return 0;
}

uint32_t arm_shift_asr(int32_t value, uint32_t amount, int set_carry) {
    const uint32_t u = (uint32_t)value;
    if (amount == 0) return u;
    if (amount < 32) {
        set_c(set_carry, u >> (amount - 1));
        /* The signed operand makes the shift copy the sign bit in; C leaves this to the compiler,
           and gcc does it. */
        return (uint32_t)(value >> amount);
    }
    /* From 32 on, both the result and the carry consist of copies of the sign bit. */
    set_c(set_carry, u >> 31);
    return (u & 0x80000000u) ? 0xFFFFFFFFu : 0u;
}

uint32_t arm_shift_ror(uint32_t value, uint32_t amount, int set_carry) {
    uint32_t r;
    const uint32_t n = amount & 31u;
    if (amount == 0) return value;
    /* A nonzero multiple of 32 gives n == 0: the value stays as it is, but the carry still becomes
       bit 31. The test on n avoids a shift by 32. */
    r = n ? (value >> n) | (value << (32 - n)) : value;
    set_c(set_carry, r >> 31);
    return r;
}

static uint32_t set_flags(uint32_t n, uint32_t z, uint32_t c, uint32_t v) {
    /* The low 28 bits, with the mode and the Thumb bit, survive; each argument is cut to its bit
       0. */
    g_cpu.cpsr = (g_cpu.cpsr & 0x0FFFFFFFu) | ((n & 1u) << 31) | ((z & 1u) << 30) | ((c & 1u) << 29) |
                 ((v & 1u) << 28);
    return g_cpu.cpsr;
}

uint32_t arm_set_nz(uint32_t result) {
    /* C and V are written back with their present values, so only N and Z change. */
    return set_flags(result >> 31, result == 0, g_cpu.cpsr >> 29, g_cpu.cpsr >> 28);
}

uint32_t arm_set_nzc_logic(uint32_t result, uint32_t carry) {
    return set_flags(result >> 31, result == 0, carry != 0, g_cpu.cpsr >> 28);
}

uint32_t arm_set_nzcv_add(uint32_t a, uint32_t b, uint32_t result) {
    /* An unsigned sum wrapped if it is below an operand. V needs operands of equal sign and a
       result of the other: 0x7FFFFFFF + 1 gives V = 1, C = 0. */
    return set_flags(result >> 31, result == 0, result < a, (~(a ^ b) & (a ^ result)) >> 31);
}

uint32_t arm_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    /* The 64-bit sum is needed because result < a misses a case: 5 + 0xFFFFFFFF + 1 gives 5 again,
       yet carries. */
    const uint64_t sum = (uint64_t)a + b + (carry_in ? 1u : 0u);
    return set_flags(result >> 31, result == 0, (uint32_t)(sum >> 32), (~(a ^ b) & (a ^ result)) >> 31);
}

uint32_t arm_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t result) {
    /* C means "no borrow", so equal operands set it. */
    return set_flags(result >> 31, result == 0, a >= b, ((a ^ b) & (a ^ result)) >> 31);
}

uint32_t arm_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    /* Subtraction as a + ~b + carry: 5 - 5 with carry 1 reaches 0x100000000 and sets C; with carry
       0 it stops at 0xFFFFFFFF and clears it. */
    const uint64_t sum = (uint64_t)a + (uint32_t)~b + (carry_in ? 1u : 0u);
    return set_flags(result >> 31, result == 0, (uint32_t)(sum >> 32), ((a ^ b) & (a ^ result)) >> 31);
}

/* ---- dispatch and the call-return stack ---- */

void runtime_dispatch(uint32_t target) { record_exit(kExitDispatch, target); }

/* Bit 0 selects the instruction set and stays in the recorded value; R15 is not written. */
void runtime_dispatch_with_exchange(uint32_t target) {
    if (target & 1u) {
        g_cpu.cpsr |= CPSR_T_BIT;
    } else {
        g_cpu.cpsr &= ~CPSR_T_BIT;
    }
    record_exit(kExitDispatchExchange, target);
}

void runtime_call_push_return(uint32_t return_pc) {
    g_test_probe.pushes++;
    g_test_probe.last_push = return_pc;
}

/* The answer is whatever the test set in should_return; pc is recorded but not compared with
   earlier pushes. */
int runtime_call_should_return(uint32_t pc) {
    g_test_probe.return_queries++;
    g_test_probe.last_return_query = pc;
    return g_test_probe.should_return != 0;
}

void runtime_call_cancel_return(uint32_t return_pc) {
    g_test_probe.cancels++;
    g_test_probe.last_cancel = return_pc;
}

/* ---- modes and status registers ---- */

/* FIQ 1, IRQ 2, SVC 3, ABT 4, UND 5; USR, SYS and the values that name no
 * mode share bank 0. */
static uint32_t bank_of(uint32_t mode) {
    switch (mode & 0x1Fu) {
        case 0x11: return 1;
        case 0x12: return 2;
        case 0x13: return 3;
        case 0x17: return 4;
        case 0x1B: return 5;
        default: return 0;
    }
}

static int is_unprivileged(uint32_t mode) { return (mode & 0x1Fu) == MODE_USR || (mode & 0x1Fu) == MODE_SYS; }

/* R8 to R12 have a separate copy only for FIQ; the other modes share user_r8_r12. */
static void save_bank(uint32_t mode) {
    const uint32_t b = bank_of(mode);
    g_cpu.r13_bank[b] = g_cpu.R[13];
    g_cpu.r14_bank[b] = g_cpu.R[14];
    memcpy((mode & 0x1Fu) == MODE_FIQ ? g_cpu.fiq_r8_r12 : g_cpu.user_r8_r12, &g_cpu.R[8], 5 * sizeof(uint32_t));
}

/* Overwrites the live registers, so save_bank must have run for the old mode first. */
static void load_bank(uint32_t mode) {
    const uint32_t b = bank_of(mode);
    g_cpu.R[13] = g_cpu.r13_bank[b];
    g_cpu.R[14] = g_cpu.r14_bank[b];
    memcpy(&g_cpu.R[8], (mode & 0x1Fu) == MODE_FIQ ? g_cpu.fiq_r8_r12 : g_cpu.user_r8_r12, 5 * sizeof(uint32_t));
}

static uint32_t field_bytes(uint32_t mask) {
    return ((mask & 1u) ? 0x000000FFu : 0u) | ((mask & 2u) ? 0x0000FF00u : 0u) | ((mask & 4u) ? 0x00FF0000u : 0u) |
           ((mask & 8u) ? 0xFF000000u : 0u);
}

uint32_t runtime_mrs_cpsr(void) { return g_cpu.cpsr; }

uint32_t runtime_mrs_spsr(void) { return g_cpu.spsr_bank[bank_of(g_cpu.cpsr)]; }

void runtime_msr_cpsr(uint32_t value, uint32_t field_mask) {
    const uint32_t old = g_cpu.cpsr;
    uint32_t bytes = field_bytes(field_mask);
    uint32_t now;
    if ((old & 0x1Fu) == MODE_USR) bytes &= 0xFF000000u; /* User mode reaches only the flags */
    now = (value & bytes) | (old & ~bytes);
    /* A switch such as System to User keeps the same registers, so no copying is needed. */
    if (bank_of(old) == bank_of(now)) {
        g_cpu.cpsr = now;
        return;
    }
    save_bank(old);
    g_cpu.cpsr = now;
    load_bank(now);
}

void runtime_msr_spsr(uint32_t value, uint32_t field_mask) {
    const uint32_t b = bank_of(g_cpu.cpsr);
    const uint32_t bytes = field_bytes(field_mask);
    if (b == 0) return; /* no SPSR in User, System and the unnamed modes */
    g_cpu.spsr_bank[b] = (value & bytes) | (g_cpu.spsr_bank[b] & ~bytes);
}

void runtime_restore_cpsr_from_spsr(void) {
    const uint32_t old = g_cpu.cpsr;
    if (is_unprivileged(old)) return;
    save_bank(old);
    /* The SPSR is picked by the old mode, as the new mode is known only from its contents. */
    g_cpu.cpsr = g_cpu.spsr_bank[bank_of(old)];
    load_bank(g_cpu.cpsr);
}

/* The processor ignores the address bits below the restored instruction
 * set's alignment: Thumb drops bit 0, ARM bits 1..0. */
void runtime_exception_return(uint32_t new_pc) {
    if (is_unprivileged(g_cpu.cpsr)) {
        g_cpu.R[15] = new_pc;
    } else {
        runtime_restore_cpsr_from_spsr();
        /* The mask depends on the restored T bit, so the restore comes first: 0x08000103 becomes
           0x08000102 in Thumb, 0x08000100 in ARM. */
        g_cpu.R[15] = new_pc & ((g_cpu.cpsr & CPSR_T_BIT) ? ~1u : ~3u);
    }
    record_exit(kExitExceptionReturn, new_pc);
}

/* The User-mode view of a register from a privileged mode (LDM/STM with the
 * S bit). */
uint32_t runtime_read_user_reg(uint32_t reg) {
    const uint32_t mode = g_cpu.cpsr & 0x1Fu;
    reg &= 15u;
    if (reg >= 8 && reg <= 12 && mode == MODE_FIQ) return g_cpu.user_r8_r12[reg - 8];
    /* In a privileged mode with its own bank, the User R13 and R14 wait in slot 0, where save_bank
       put them. */
    if ((reg == 13 || reg == 14) && !is_unprivileged(mode)) {
        return reg == 13 ? g_cpu.r13_bank[0] : g_cpu.r14_bank[0];
    }
    return g_cpu.R[reg];
}

/* Mirrors runtime_read_user_reg; a banked value reaches R only when load_bank next loads it. */
void runtime_write_user_reg(uint32_t reg, uint32_t value) {
    const uint32_t mode = g_cpu.cpsr & 0x1Fu;
    reg &= 15u;
    if (reg >= 8 && reg <= 12 && mode == MODE_FIQ) {
        g_cpu.user_r8_r12[reg - 8] = value;
    } else if ((reg == 13 || reg == 14) && !is_unprivileged(mode)) {
        if (reg == 13) {
            g_cpu.r13_bank[0] = value;
        } else {
            g_cpu.r14_bank[0] = value;
        }
    } else {
        g_cpu.R[reg] = value;
    }
}

/* ---- software interrupts and stops: recorded, not performed ---- */

void runtime_swi(uint32_t comment) { record_exit(kExitSwi, comment); }

void runtime_unimplemented_op(const char* what, uint32_t pc) {
    /* Only the pointer is kept, so the text must still exist when the test reads it. */
    g_test_probe.unimplemented_what = what;
    record_exit(kExitUnimplemented, pc);
}
