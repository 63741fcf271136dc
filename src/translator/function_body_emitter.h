#pragma once
// C text of the body of one host routine for one discovered guest function
// (a function finder record): the resume switch when the function has
// further entries, the mod entry test when asked for, the function-entry
// hook, one labelled block per guest instruction as the project's code
// generator writes it, and the fall-through to the function's end. Run-time
// overlays wrap this text in their exported routine.
//
// The emitter decides only the routine's frame and what the code generator
// is told per instruction: which addresses get labels (targets of backward
// branches inside the function, and the resume entries), which backward
// branches close idle-loop candidates (no store, call, branch or other side
// effect inside the loop), and which BX instructions may be returns (after a
// pop of the register, or through a register that still holds the entry's
// return address).

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "translator/finder/finder_types.h"

namespace halvex {

// `names`: (guest address << 1) | thumb -> routine name, for branches the
// code generator may call by name (overlays pass an empty map).
// `extra_set`: the code generator's set of instructions whose immediate is
// read at run time; null in this program. `mod_hook_keys`: functions, keyed
// as (start << 1) | thumb, that begin with the mod entry test; may be null.
std::string emit_function_body_str(const Function& fn, const std::uint8_t* image, std::uint64_t image_size,
                                   std::uint32_t image_base,
                                   const std::unordered_map<std::uint64_t, std::string>& names,
                                   const std::unordered_set<std::uint32_t>* extra_set,
                                   const std::unordered_set<std::uint64_t>* mod_hook_keys);

// The same text written to `out` with one write (whose result is not checked).
void emit_function_body(std::FILE* out, const Function& fn, const std::uint8_t* image,
                        std::uint64_t image_size, std::uint32_t image_base,
                        const std::unordered_map<std::uint64_t, std::string>& names,
                        const std::unordered_set<std::uint32_t>* extra_set,
                        const std::unordered_set<std::uint64_t>* mod_hook_keys);

}  // namespace halvex
