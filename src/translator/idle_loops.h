#pragma once
// Loops that may wait for an event (idle-loop elision, runtime/abi/idle_loop.h):
// a backward branch inside one stretch of code whose loop body computes,
// compares, loads or multiplies into registers other than r15 and nothing
// else (no store, call, branch out, software interrupt or status write) is
// marked, so translated code reports it to the runtime after the branch's
// tick.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "armv4t/instr.h"

namespace halvex {

// True when the instruction ends a candidate idle loop: a transfer of
// control, a side effect outside the registers, a write of r15, an
// undefined instruction.
bool is_idle_barrier(const armv4t::Instr& in);

// The addresses of the backward branches B in `instrs` (consecutive, from
// `start`, ending before `end`) to a target inside [start, the branch) with
// no barrier from the target to the branch.
std::unordered_set<std::uint32_t> idle_back_edges(const std::vector<armv4t::Instr>& instrs,
                                                  std::uint32_t start, std::uint32_t end);

}  // namespace halvex
