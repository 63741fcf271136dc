#ifndef HALVEX_RUNTIME_EXCEPTIONS_H
#define HALVEX_RUNTIME_EXCEPTIONS_H
/* Processor modes and their register banks, status-register transfers,
 * software interrupts and hardware interrupt entry. C and C++. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Interrupt bookkeeping. */
extern uint32_t g_irq_nest_depth;      /* runtime_irq calls now running */
extern uint32_t g_irq_iret_depth;      /* set to the nest depth by an exception return from IRQ mode */
extern uint64_t g_runtime_irq_entries; /* runtime_irq calls since load */
extern uint64_t g_runtime_irq_max_depth;

/* Steps an interrupt handler may take before runtime_irq abandons it. */
#define RUNTIME_IRQ_STEP_LIMIT 4000000u

/* The high-level BIOS: (SWI number, comment low byte) -> nonzero when it
 * handled the call. Null: every SWI enters the BIOS at 0x08. */
typedef int (*RuntimeBiosHleHook)(uint32_t swi_number, uint32_t comment_low);
extern RuntimeBiosHleHook g_bios_hle_hook;

uint32_t runtime_read_user_reg(uint32_t reg);
void runtime_write_user_reg(uint32_t reg, uint32_t value);
uint32_t runtime_mrs_cpsr(void);
uint32_t runtime_mrs_spsr(void);
void runtime_msr_cpsr(uint32_t value, uint32_t field_mask);
void runtime_msr_spsr(uint32_t value, uint32_t field_mask);
void runtime_exception_return(uint32_t new_pc);
void runtime_restore_cpsr_from_spsr(void);
void runtime_note_interpreted_exception_return(uint32_t old_mode);
void runtime_swi(uint32_t comment);
void runtime_irq(uint32_t return_pc);

/* Bank index of a mode: FIQ 1, IRQ 2, SVC 3, ABT 4, UND 5, every other 0. */
static inline uint32_t runtime_bank_index(uint32_t mode) {
    switch (mode & 0x1Fu) {
        case 0x11u:
            return 1u;
        case 0x12u:
            return 2u;
        case 0x13u:
            return 3u;
        case 0x17u:
            return 4u;
        case 0x1Bu:
            return 5u;
        default:
            return 0u;
    }
}

#ifdef __cplusplus
}
#endif

#endif
