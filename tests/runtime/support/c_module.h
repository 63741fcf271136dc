#pragma once
// Compiles C text (translated routines emitted by the code generator) into a
// shared object and loads it into the test process, whose runtime entry
// points the routines then call. The compiler runs through the platform's
// process runner and the object is loaded through its shared-library loader.

#include <memory>
#include <string>

#include "armv4t/codegen/support/c_toolchain.h"
#include "platform/shared_library.h"

namespace halvex::runtime::testing {

class CModule {
public:
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;

    // Null with the compiler's output in *error when it fails. Prefers tcc
    // (fast), else cc; the text may include "runtime/..." headers.
    static std::unique_ptr<CModule> build(const std::string& c_text, std::string* error);
    // True when a C compiler is available at all.
    static bool compiler_available();

    // The address of `name` in the module, or null.
    void* symbol(const char* name) const;

private:
    CModule() = default;
    armv4t::codegen_test::ScratchDir dir_;
    platform::SharedLibrary library_;  // unloaded before the folder goes
};

}  // namespace halvex::runtime::testing
