#pragma once
// Footprint files ("GFP1": magic, record size, u64 count, then 80-byte
// records of the register file before each instruction) of two runs of one
// program, compared record by record. A mismatch is described by its first
// diverging instruction: its index, address, symbol, text and the fields
// that differ.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/abi/trace.h"

namespace halvex::runtime::testing {

// Reads a "GFP1" file; false with the reason in *error.
bool read_footprint_file(const std::string& path, std::vector<FootprintEntry>* out, std::string* error);

// Names the instruction at a guest address: symbol and text.
using InstructionNamer = std::function<std::string(std::uint32_t pc, bool thumb)>;

// "" when both sequences are equal; otherwise the first difference, with
// the record before it for context.
std::string first_footprint_difference(const std::vector<FootprintEntry>& a, const char* a_name,
                                       const std::vector<FootprintEntry>& b, const char* b_name,
                                       const InstructionNamer& namer);

}  // namespace halvex::runtime::testing
