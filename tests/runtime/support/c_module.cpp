#include "runtime/support/c_module.h"

#include <dlfcn.h>

namespace halvex::runtime::testing {

namespace {

using armv4t::codegen_test::find_program;

const std::string& compiler() {
    static const std::string path = [] {
        std::string p = find_program("tcc");
        return p.empty() ? find_program("cc") : p;
    }();
    return path;
}

}  // namespace

bool CModule::compiler_available() {
    return !compiler().empty();
}

CModule::~CModule() {
    if (handle_) ::dlclose(handle_);
}

std::unique_ptr<CModule> CModule::build(const std::string& c_text, std::string* error) {
    const std::string& cc = compiler();
    std::unique_ptr<CModule> m(new CModule);
    if (cc.empty() || !m->dir_.ok()) {
        if (error) *error = cc.empty() ? "no C compiler on PATH" : "cannot create a scratch directory";
        return nullptr;
    }
    const std::string src = m->dir_.file("module.c");
    const std::string so = m->dir_.file("module.so");
    if (!armv4t::codegen_test::write_file(src, c_text)) {
        if (error) *error = "cannot write " + src;
        return nullptr;
    }
    const bool tcc = cc.size() >= 3 && cc.compare(cc.size() - 3, 3, "tcc") == 0;
    std::vector<std::string> argv = {cc, "-shared", "-fPIC", "-w",
                                     "-I" + std::string(HALVEX_SOURCE_DIR) + "/src"};
    if (!tcc) argv.push_back("-O1");
    argv.insert(argv.end(), {"-o", so, src});
    const armv4t::codegen_test::ToolRun run =
        armv4t::codegen_test::run_tool(argv, m->dir_.file("module.log"));
    if (run.exit_code != 0) {
        if (error) *error = cc + " failed:\n" + run.output;
        return nullptr;
    }
    m->handle_ = ::dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m->handle_) {
        if (error) *error = std::string("dlopen failed: ") + ::dlerror();
        return nullptr;
    }
    return m;
}

void* CModule::symbol(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace halvex::runtime::testing
