#pragma once
// The one bank-switch procedure every mode change of g_cpu goes through.

#include <cstdint>

namespace halvex::runtime {

// Saves R13, R14 and R8-R12 of `from_mode` into its bank (R8-R12 into the
// FIQ or the User copies).
void bank_save(std::uint32_t from_mode);
// Loads R13, R14 and R8-R12 of `to_mode` from its bank.
void bank_load(std::uint32_t to_mode);

inline void bank_switch(std::uint32_t from_mode, std::uint32_t to_mode) {
    bank_save(from_mode);
    bank_load(to_mode);
}

// Enters an exception mode: switches banks unless already in that bank,
// saves the old cpsr in the mode's SPSR, sets the mode with IRQs disabled in
// ARM state (FIQ disable kept), and sets R14.
void enter_exception_mode(std::uint32_t mode, std::uint32_t link);

}  // namespace halvex::runtime
