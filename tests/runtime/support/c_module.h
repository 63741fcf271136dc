#pragma once
// Compiles C text (translated routines emitted by the code generator) into a
// shared object and loads it into the test process, whose runtime entry
// points the routines then call. The compiler runs through the code
// generator tests' toolchain helpers (posix_spawn, never a shell).

#include <memory>
#include <string>

#include "armv4t/codegen/support/c_toolchain.h"

namespace halvex::runtime::testing {

class CModule {
public:
    ~CModule();
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;

    // Null with the compiler's output in *error when it fails. Prefers tcc
    // (fast), else cc; the text may include "runtime/..." headers.
    static std::unique_ptr<CModule> build(const std::string& c_text, std::string* error);
    // True when a C compiler is available at all.
    static bool compiler_available();

    void* symbol(const char* name) const;

private:
    CModule() = default;
    void* handle_ = nullptr;
    armv4t::codegen_test::ScratchDir dir_;
};

}  // namespace halvex::runtime::testing
