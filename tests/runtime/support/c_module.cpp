#include "runtime/support/c_module.h"

#include "runtime/overlay_runtime_arm.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace halvex::runtime::testing {

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

int run_program(const std::vector<std::string>& argv, std::string* output) {
    char log_template[] = "/tmp/halvex_tool_XXXXXX";
    const int log_fd = ::mkstemp(log_template);
    if (log_fd < 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, log_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int code = -1;
    if (rc == 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
        }
        if (WIFEXITED(status)) code = WEXITSTATUS(status);
    }
    ::close(log_fd);
    if (output) {
        std::ifstream in(log_template, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        *output = text.str();
    }
    std::filesystem::remove(log_template);
    return code;
}

namespace {

// Every entry point a routine may call, referenced here so that the static
// runtime library's objects holding them are linked into (and exported from)
// the executable that loads the modules.
[[gnu::used]] const void* const kEntryPoints[] = {
    reinterpret_cast<const void*>(&runtime_tick), reinterpret_cast<const void*>(&runtime_should_yield),
    reinterpret_cast<const void*>(&runtime_mem_cycles), reinterpret_cast<const void*>(&runtime_mul_cycles),
    reinterpret_cast<const void*>(&runtime_idle_backedge), reinterpret_cast<const void*>(&bus_read_u8),
    reinterpret_cast<const void*>(&bus_read_u16), reinterpret_cast<const void*>(&bus_read_u32),
    reinterpret_cast<const void*>(&bus_write_u8), reinterpret_cast<const void*>(&bus_write_u16),
    reinterpret_cast<const void*>(&bus_write_u32), reinterpret_cast<const void*>(&runtime_trace_event),
    reinterpret_cast<const void*>(&runtime_insn_fp), reinterpret_cast<const void*>(&arm_cond_passes),
    reinterpret_cast<const void*>(&arm_shift_lsl), reinterpret_cast<const void*>(&arm_shift_lsr),
    reinterpret_cast<const void*>(&arm_shift_asr), reinterpret_cast<const void*>(&arm_shift_ror),
    reinterpret_cast<const void*>(&arm_set_nz), reinterpret_cast<const void*>(&arm_set_nzc_logic),
    reinterpret_cast<const void*>(&arm_set_nzcv_add), reinterpret_cast<const void*>(&arm_set_nzcv_adc),
    reinterpret_cast<const void*>(&arm_set_nzcv_sub), reinterpret_cast<const void*>(&arm_set_nzcv_sbc),
    reinterpret_cast<const void*>(&runtime_dispatch), reinterpret_cast<const void*>(&runtime_dispatch_with_exchange),
    reinterpret_cast<const void*>(&runtime_call_push_return),
    reinterpret_cast<const void*>(&runtime_call_should_return),
    reinterpret_cast<const void*>(&runtime_call_cancel_return), reinterpret_cast<const void*>(&runtime_swi),
    reinterpret_cast<const void*>(&runtime_mrs_cpsr), reinterpret_cast<const void*>(&runtime_mrs_spsr),
    reinterpret_cast<const void*>(&runtime_msr_cpsr), reinterpret_cast<const void*>(&runtime_msr_spsr),
    reinterpret_cast<const void*>(&runtime_exception_return),
    reinterpret_cast<const void*>(&runtime_restore_cpsr_from_spsr),
    reinterpret_cast<const void*>(&runtime_read_user_reg), reinterpret_cast<const void*>(&runtime_write_user_reg),
    reinterpret_cast<const void*>(&runtime_unimplemented_op), reinterpret_cast<const void*>(&gba_mod_function_entry),
    reinterpret_cast<const void*>(&runtime_nesting_exceeded), reinterpret_cast<const void*>(&g_cpu),
    reinterpret_cast<const void*>(&g_runtime_fn_entry_hook), reinterpret_cast<const void*>(&g_runtime_resume_pc),
    reinterpret_cast<const void*>(&g_runtime_thumb_alu_imm_override),
    reinterpret_cast<const void*>(&g_runtime_dispatch_nesting),
};

std::string compiler() {
    static const std::string path = [] {
        std::string p = find_program("tcc");
        return p.empty() ? find_program("cc") : p;
    }();
    return path;
}

}  // namespace

bool CModule::compiler_available() { return !compiler().empty(); }

CModule::~CModule() {
    if (handle_) ::dlclose(handle_);
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

std::unique_ptr<CModule> CModule::build(const std::string& c_text, std::string* error) {
    const std::string cc = compiler();
    if (cc.empty()) {
        if (error) *error = "no C compiler on PATH";
        return nullptr;
    }
    char dir_template[] = "/tmp/halvex_module_XXXXXX";
    if (!::mkdtemp(dir_template)) {
        if (error) *error = "cannot create a temporary folder";
        return nullptr;
    }
    std::unique_ptr<CModule> m(new CModule);
    m->dir_ = dir_template;
    const std::string src = m->dir_ + "/module.c";
    const std::string so = m->dir_ + "/module.so";
    {
        std::ofstream out(src, std::ios::binary);
        out << c_text;
    }
    const bool tcc = cc.size() >= 3 && cc.compare(cc.size() - 3, 3, "tcc") == 0;
    std::vector<std::string> argv = {cc, "-shared", "-fPIC", "-w", "-I" + std::string(HALVEX_SOURCE_DIR) + "/src"};
    if (!tcc) argv.push_back("-O1");
    argv.insert(argv.end(), {"-o", so, src});
    std::string log;
    if (run_program(argv, &log) != 0) {
        if (error) *error = cc + " failed:\n" + log;
        return nullptr;
    }
    m->handle_ = ::dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m->handle_) {
        if (error) *error = std::string("dlopen failed: ") + ::dlerror();
        return nullptr;
    }
    return m;
}

void* CModule::symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

}  // namespace halvex::runtime::testing
