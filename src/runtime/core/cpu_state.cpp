/*
 * Defines the guest CPU state, checked at compile time to be 180 bytes, and hooks that start
 * unset.
 */
#include <cstring>

#include "runtime/abi/arm_cpu_state.h"

static_assert(sizeof(ArmCpuState) == 45 * sizeof(uint32_t), "the register file is 45 consecutive words");

extern "C" {
ArmCpuState g_cpu;
RuntimeFnEntryHook g_runtime_fn_entry_hook = nullptr;
uint32_t g_runtime_resume_pc = 0;
RuntimeThumbAluImmOverride g_runtime_thumb_alu_imm_override = nullptr;
}
