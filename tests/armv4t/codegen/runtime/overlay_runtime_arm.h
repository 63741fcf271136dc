/* What generated guest code sees of the runtime: the register file, the
 * switches it tests, the C entry points it calls with their exact signatures,
 * and the macros and helpers its text names. The runtime core provides the
 * same declarations; this copy serves the code generator's tests, whose
 * runtime (codegen_test_runtime.c) implements them over a flat test bus. */
#ifndef HALVEX_OVERLAY_RUNTIME_ARM_H
#define HALVEX_OVERLAY_RUNTIME_ARM_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The guest register file: 45 consecutive words. R[15] holds the address of
 * the executing instruction (never the pipelined value); cpsr is in the ARM
 * layout. The banked words are touched only by mode switches. */
typedef struct ArmCpuState {
    uint32_t R[16];
    uint32_t cpsr;
    uint32_t r13_bank[6];
    uint32_t r14_bank[6];
    uint32_t spsr_bank[6];
    uint32_t user_r8_r12[5];
    uint32_t fiq_r8_r12[5];
} ArmCpuState;

extern ArmCpuState g_cpu;
extern int g_runtime_insn_trace;    /* nonzero: footprint before every instruction */
extern int g_runtime_trace_enabled; /* nonzero: the event ring records */
extern uint32_t (*g_runtime_thumb_alu_imm_override)(uint32_t pc, uint32_t imm);

/* Timing and yielding. */
bool runtime_should_yield(void);
void runtime_tick(uint32_t cycles);
uint32_t runtime_mem_cycles(uint32_t address, uint32_t width_bytes, uint32_t sequential);
uint32_t runtime_mul_cycles(uint32_t rs_value, uint32_t is_signed, uint32_t base);
void runtime_idle_backedge(uint32_t target_pc);

/* Guest memory. */
uint8_t bus_read_u8(uint32_t address);
uint16_t bus_read_u16(uint32_t address);
uint32_t bus_read_u32(uint32_t address);
void bus_write_u8(uint32_t address, uint8_t value);
void bus_write_u16(uint32_t address, uint16_t value);
void bus_write_u32(uint32_t address, uint32_t value);

/* Trace. */
void runtime_trace_event(uint32_t type, uint32_t pc, uint32_t address, uint32_t value, uint32_t aux);
void runtime_insn_fp(void);

/* Conditions, shifts and flags on g_cpu.cpsr (N 31, Z 30, C 29, V 28). The
 * flag helpers change only bits 28-31 and return the new cpsr. */
int arm_cond_passes(uint32_t cond);
uint32_t arm_shift_lsl(uint32_t value, uint32_t amount, int set_carry);
uint32_t arm_shift_lsr(uint32_t value, uint32_t amount, int set_carry);
uint32_t arm_shift_asr(int32_t value, uint32_t amount, int set_carry);
uint32_t arm_shift_ror(uint32_t value, uint32_t amount, int set_carry);
uint32_t arm_set_nz(uint32_t result);
uint32_t arm_set_nzc_logic(uint32_t result, uint32_t carry);
uint32_t arm_set_nzcv_add(uint32_t a, uint32_t b, uint32_t result);
uint32_t arm_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);
uint32_t arm_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t result);
uint32_t arm_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);

/* Dispatch and the guest call-return stack. */
void runtime_dispatch(uint32_t target);
void runtime_dispatch_with_exchange(uint32_t target);
void runtime_call_push_return(uint32_t return_pc);
int runtime_call_should_return(uint32_t pc);
void runtime_call_cancel_return(uint32_t return_pc);

/* Status registers, software interrupts, exception returns, user bank. */
void runtime_swi(uint32_t comment);
uint32_t runtime_mrs_cpsr(void);
uint32_t runtime_mrs_spsr(void);
void runtime_msr_cpsr(uint32_t value, uint32_t field_mask);
void runtime_msr_spsr(uint32_t value, uint32_t field_mask);
void runtime_exception_return(uint32_t new_pc);
void runtime_restore_cpsr_from_spsr(void);
uint32_t runtime_read_user_reg(uint32_t reg);
void runtime_write_user_reg(uint32_t reg, uint32_t value);

/* A form the code generator has no lowering for; the runtime stops there. */
void runtime_unimplemented_op(const char* what, uint32_t pc);

#ifdef __cplusplus
}
#endif

#define CPSR_N_BIT 0x80000000u
#define CPSR_Z_BIT 0x40000000u
#define CPSR_T_BIT 0x00000020u

#define RUNTIME_TRACE_MEM_WRITE 4u
#define RUNTIME_TRACE_BRANCH 5u

/* The C flag as 0 or 1. */
#define cpsr_c() ((g_cpu.cpsr >> 29) & 1u)
#define runtime_trace_enabled() (g_runtime_trace_enabled != 0)

/* The immediate of the data-processing instruction at pc: the decoded value
 * unless an override is installed. */
#define runtime_thumb_alu_immediate(pc, imm) \
    (g_runtime_thumb_alu_imm_override ? g_runtime_thumb_alu_imm_override((pc), (imm)) : (imm))

/* Each TAIL form continues the guest elsewhere and leaves the routine. */
#define HALVEX_TAIL_CALL(routine) do { routine(); return; } while (0)
#define HALVEX_TAIL_DISPATCH(pc) do { runtime_dispatch(pc); return; } while (0)
#define HALVEX_TAIL_DISPATCH_WITH_EXCHANGE(value) do { runtime_dispatch_with_exchange(value); return; } while (0)
#define HALVEX_TAIL_SWI(comment) do { runtime_swi(comment); return; } while (0)

#endif
