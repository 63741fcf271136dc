#pragma once
// Compiles C text (translated routines emitted by the code generator) into a
// shared object with the system's C compiler and loads it into the test
// process, whose runtime entry points the routines then call. The compiler is
// started with posix_spawn from an argument vector, never through a shell.

#include <memory>
#include <string>
#include <vector>

namespace halvex::runtime::testing {

// The full path of a program on PATH, or "" when there is none.
std::string find_program(const std::string& name);

// Runs argv (argv[0] a full path) with stdout and stderr captured; the exit
// code, or -1 when it could not run or did not exit normally.
int run_program(const std::vector<std::string>& argv, std::string* output);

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
    std::string dir_;
};

}  // namespace halvex::runtime::testing
