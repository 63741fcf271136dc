#pragma once
// Turns emitted instruction blocks into C sources the way the translator
// does (a comment line and a braced block per instruction inside a
// function), compiles them with the system's compilers and loads runnable
// ones as shared objects whose routines call the runtime entry points of the
// test executable (the runtime core with the test stand-ins of
// tests/runtime/support).

#include <memory>
#include <string>
#include <vector>

#include "armv4t/arm_codegen/arm_codegen.h"
#include "armv4t/codegen/support/c_toolchain.h"
#include "armv4t/instr_text.h"
#include "platform/shared_library.h"

namespace armv4t::codegen_test {

// Where "runtime/abi/overlay_runtime_arm.h", the header of generated code, lives.
inline std::string runtime_dir() {
    return std::string(HALVEX_SOURCE_DIR) + "/src";
}

// What a runnable module hands to the test: its functions in order.
using CodegenTestEntry = void (*)();
struct CodegenTestModule {
    const CodegenTestEntry* entries = nullptr;
    u32 entry_count = 0;
};

// One instruction as the translator appends it to a function body.
inline std::string instruction_block(const Instr& in, const CodegenCtx& ctx, bool* unimplemented = nullptr) {
    char comment[96];
    std::snprintf(comment, sizeof comment, "    /* %08X  ", in.pc);
    return comment + format_ir(in) + " */\n    {\n" + ArmCodegen::emit_instr(in, ctx, unimplemented) +
           "    }\n";
}

// The name of the n-th generated function of a module.
inline std::string function_name(std::size_t n) {
    return "guest_fn_" + std::to_string(n);
}

enum class ModuleKind {
    CompileOnly,  // functions against the outside header only
    Runnable,     // functions and the exported module table, linked against the test executable
};

// A C translation unit holding bodies[first .. first + count), with
// `declarations` (for example prototypes of routines called by name) after
// the include.
inline std::string module_text(const std::vector<std::string>& bodies, std::size_t first, std::size_t count,
                               ModuleKind kind, const std::string& declarations = {}) {
    std::string text = "#include \"runtime/abi/overlay_runtime_arm.h\"\n\n";
    text += declarations;
    const char* linkage = kind == ModuleKind::Runnable ? "static " : "";
    for (std::size_t i = 0; i < count; ++i) {
        text += linkage;
        text += "void " + function_name(i) + "(void) {\n" + bodies[first + i] + "}\n\n";
    }
    if (kind == ModuleKind::CompileOnly) return text;
    text +=
        "typedef void (*CodegenTestEntry)(void);\n"
        "typedef struct CodegenTestModule { const CodegenTestEntry* entries; uint32_t entry_count; } "
        "CodegenTestModule;\n\n";
    text += "static const CodegenTestEntry kEntries[] = {\n";
    for (std::size_t i = 0; i < count; ++i) text += "    " + function_name(i) + ",\n";
    text +=
        "};\n\n__attribute__((visibility(\"default\"))) CodegenTestModule codegen_test_module(void) {\n"
        "    CodegenTestModule m = {kEntries, " +
        std::to_string(count) + "u};\n    return m;\n}\n";
    return text;
}

// Argument vectors of the compilers: warnings as errors throughout. The gcc
// check compiles to assembly (the whole compiler, without the assembler).
inline std::vector<std::string> gcc_check_args(const std::string& gcc, const std::string& src,
                                               const std::string& out) {
    return {gcc, "-std=c99", "-Wall", "-Werror", "-S", "-I", runtime_dir(), "-o", out, src};
}
inline std::vector<std::string> tcc_check_args(const std::string& tcc, const std::string& src,
                                               const std::string& out) {
    return {tcc, "-Wall", "-Werror", "-c", "-I" + runtime_dir(), "-o", out, src};
}
// How runnable modules are built into shared objects.
struct ModuleCompiler {
    std::string program;  // "gcc" or "tcc", looked up on PATH
    std::string opt;      // gcc's optimisation level
};

// runtime_unimplemented_op never returns; runnable modules call the test
// runtime's recorder in its place, so a check can see the call and go on.
inline constexpr const char* kUnimplementedOpRename =
    "-Druntime_unimplemented_op=halvex_test_unimplemented_op";

inline std::vector<std::string> shared_object_args(const ModuleCompiler& c, const std::string& tool,
                                                   const std::string& src, const std::string& so) {
    if (c.program == "tcc") {
        return {tool,
                "-Wall",
                "-Werror",
                "-shared",
                "-Wl,-Bsymbolic",
                kUnimplementedOpRename,
                "-I" + runtime_dir(),
                "-o",
                so,
                src};
    }
    return {tool,
            "-std=c99",
            "-Wall",
            "-Werror",
            c.opt,
            "-fPIC",
            "-shared",
            "-fvisibility=hidden",
            kUnimplementedOpRename,
            "-I",
            runtime_dir(),
            "-o",
            so,
            src};
}

// A loaded runnable module; unloaded when destroyed.
class LoadedModule {
public:
    bool load(const std::string& path, std::string* error) {
        if (!library_.open(path, error)) return false;
        using Accessor = CodegenTestModule (*)();
        const auto accessor = reinterpret_cast<Accessor>(library_.symbol("codegen_test_module", error));
        if (!accessor) return false;
        module_ = accessor();
        return true;
    }

    const CodegenTestModule& get() const { return module_; }

private:
    halvex::platform::SharedLibrary library_;
    CodegenTestModule module_{};
};

// Many function bodies built into runnable modules of at most `per_module`
// functions each, compiled side by side.
class ModuleSet {
public:
    // `declarations` go in front of the functions of every module.
    bool build(const std::vector<std::string>& bodies, std::size_t per_module, const ModuleCompiler& compiler,
               std::string* error, const std::string& declarations = {}) {
        const std::string tool = find_program(compiler.program);
        if (tool.empty()) {
            *error = compiler.program + " not found on PATH";
            return false;
        }
        if (!dir_.ok()) {
            *error = "cannot create a scratch directory";
            return false;
        }
        per_module_ = per_module;
        const std::size_t count = (bodies.size() + per_module - 1) / per_module;
        modules_.clear();
        for (std::size_t m = 0; m < count; ++m) modules_.push_back(std::make_unique<LoadedModule>());
        std::vector<ToolRun> runs(count);
        for_each_parallel(count, [&](std::size_t m) {
            const std::size_t first = m * per_module;
            const std::size_t n = std::min(per_module, bodies.size() - first);
            const std::string stem = dir_.file("module_" + std::to_string(m));
            if (!write_file(stem + ".c", module_text(bodies, first, n, ModuleKind::Runnable, declarations))) {
                runs[m].output = "cannot write " + stem + ".c";
                return;
            }
            runs[m] = run_tool(shared_object_args(compiler, tool, stem + ".c", stem + ".so"), stem + ".log");
        });
        for (std::size_t m = 0; m < count; ++m) {
            if (runs[m].exit_code != 0 || !runs[m].output.empty()) {
                *error =
                    "module " + std::to_string(m) + " did not compile:\n" + runs[m].output.substr(0, 4000);
                return false;
            }
            if (!modules_[m]->load(dir_.file("module_" + std::to_string(m)) + ".so", error)) return false;
        }
        return true;
    }

    const CodegenTestModule& module_of(std::size_t body) const { return modules_[body / per_module_]->get(); }
    CodegenTestEntry entry(std::size_t body) const { return module_of(body).entries[body % per_module_]; }
    std::size_t module_count() const { return modules_.size(); }
    const CodegenTestModule& module(std::size_t m) const { return modules_[m]->get(); }

private:
    ScratchDir dir_;
    std::size_t per_module_ = 1;
    std::vector<std::unique_ptr<LoadedModule>> modules_;
};

}  // namespace armv4t::codegen_test
