#pragma once
// C source of one translated routine: the resume switch (when the routine
// has further entries), the function-entry hook, one labelled block per
// guest instruction as the project's code generator emits it, and, when the
// last instruction can continue, the transfer to the next address (by name
// into the routine that starts there, else through dispatch). Also the
// alias routines that enter a routine through its resume switch.

#include <cstdint>
#include <string>

#include "translator/routine_plan.h"

namespace halvex {

struct EmitCounts {
    std::uint64_t instructions = 0;
    std::uint64_t unimplemented = 0;  // emitted as a call of runtime_unimplemented_op
};

// Appends "void <name>(void) { ... }" with a comment line before it.
// `names` lists the routines that branches and the fall-through enter by
// name. `counts` (may be null) adds up what was emitted.
void emit_routine(std::string& out, const PlannedRoutine& routine, const RoutineNames& names,
                  EmitCounts* counts);

// Appends the alias routine: it stores its address as the resume point and
// calls its parent.
void emit_alias(std::string& out, const RoutineAlias& alias);

}  // namespace halvex
