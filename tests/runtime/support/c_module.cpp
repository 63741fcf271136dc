/*
 * Turns C text into loaded code in three stages: write the source into a scratch directory, run
 * the compiler found on PATH over it, open the object it makes. A stage that fails returns null
 * and the unfinished module is destroyed.
 */
#include "runtime/support/c_module.h"

#include "platform/process.h"

namespace halvex::runtime::testing {

namespace {

const std::string& compiler() {
    // The search runs once per process, so an empty result is kept too and every later build fails
    // the same way.
    static const std::string path = [] {
        std::string p = platform::find_executable("tcc");
        return p.empty() ? platform::find_executable("cc") : p;
    }();
    return path;
}

}  // namespace

bool CModule::compiler_available() {
    return !compiler().empty();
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
    const std::string log = m->dir_.file("module.log");
    if (!armv4t::codegen_test::write_file(src, c_text)) {
        if (error) *error = "cannot write " + src;
        return nullptr;
    }
    // Looks at the last three characters only: /usr/bin/tcc matches, /usr/bin/cc does not and gets
    // -O1.
    const bool tcc = cc.size() >= 3 && cc.compare(cc.size() - 3, 3, "tcc") == 0;
    std::vector<std::string> argv = {cc, "-shared", "-fPIC", "-w",
                                     "-I" + std::string(HALVEX_SOURCE_DIR) + "/src"};
    if (!tcc) argv.push_back("-O1");
    argv.insert(argv.end(), {"-o", so, src});
    const platform::ProcessResult run = platform::run_process(argv, {log, {}});
    if (!run.succeeded()) {
        // The log lies in the scratch directory, so it is read before the return destroys m.
        if (error) *error = cc + " failed (" + run.error + "):\n" + armv4t::codegen_test::read_file(log);
        return nullptr;
    }
    if (!m->library_.open(so, error)) return nullptr;
    return m;
}

void* CModule::symbol(const char* name) const {
    return library_.symbol(name, nullptr);
}

}  // namespace halvex::runtime::testing
