#ifndef HALVEX_RUNTIME_ARM_CPU_STATE_H
#define HALVEX_RUNTIME_ARM_CPU_STATE_H
/* The guest register file shared by translated routines, overlays and the
 * runtime core, and the globals of a routine's prologue. C and C++. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 45 consecutive words. R[15] holds the address of the executing instruction
 * (never the pipeline offset); cpsr is in the ARM layout. The banked fields
 * of the active bank are stale: the live values are in R. */
typedef struct ArmCpuState {
    uint32_t R[16];
    uint32_t cpsr;
    uint32_t r13_bank[6];
    uint32_t r14_bank[6];
    uint32_t spsr_bank[6];   /* entry 0 belongs to no exception mode */
    uint32_t user_r8_r12[5]; /* R8-R12 of the non-FIQ modes, valid while FIQ is active */
    uint32_t fiq_r8_r12[5];  /* R8-R12 of FIQ mode, valid while another mode is active */
} ArmCpuState;

/* Status-register bits in the ARM layout. */
#define CPSR_N_BIT 0x80000000u
#define CPSR_Z_BIT 0x40000000u
#define CPSR_C_BIT 0x20000000u
#define CPSR_V_BIT 0x10000000u
#define CPSR_I_BIT 0x00000080u
#define CPSR_F_BIT 0x00000040u
#define CPSR_T_BIT 0x00000020u
#define CPSR_MODE_MASK 0x1Fu

#define ARM_MODE_USR 0x10u
#define ARM_MODE_FIQ 0x11u
#define ARM_MODE_IRQ 0x12u
#define ARM_MODE_SVC 0x13u
#define ARM_MODE_ABT 0x17u
#define ARM_MODE_UND 0x1Bu
#define ARM_MODE_SYS 0x1Fu

/* The one register file of the program; all zero at load. */
extern ArmCpuState g_cpu;

/* Called with a routine's entry pc by its prologue when non-null. */
typedef void (*RuntimeFnEntryHook)(uint32_t entry_pc);
extern RuntimeFnEntryHook g_runtime_fn_entry_hook;

/* A mid-routine entry pending for its parent's resume switch; 0 when none. */
extern uint32_t g_runtime_resume_pc;

/* Replaces the immediate operand of a Thumb ALU instruction at `pc` in
 * generated overlay text when non-null; nothing in the program installs it. */
typedef uint32_t (*RuntimeThumbAluImmOverride)(uint32_t pc, uint32_t imm);
extern RuntimeThumbAluImmOverride g_runtime_thumb_alu_imm_override;

#ifdef __cplusplus
}
#endif

#endif
