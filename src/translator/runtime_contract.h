#pragma once
// The headers of the runtime's C contract that emitted C includes, as
// include names relative to src/ (the folder handed to the C compiler).

namespace halvex {

// Everything a translated routine's code uses: the register file, the entry
// points, the tail-transfer macros.
inline constexpr const char* kRoutineContractHeader = "runtime/abi/overlay_runtime_arm.h";
// The dispatch table record.
inline constexpr const char* kDispatchContractHeader = "runtime/abi/dispatch.h";
// The code-symbol table record.
inline constexpr const char* kSymbolContractHeader = "runtime/abi/symbols.h";

}  // namespace halvex
