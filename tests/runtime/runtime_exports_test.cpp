// The executable's export list for loaded code: every name once, each the
// address of its entry point, and each one exported from a test executable
// that loads compiled routines (so a module resolves it by name).

#include "runtime/abi/runtime_exports.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/abi/overlay_runtime_arm.h"

namespace {

TEST(RuntimeExports, EveryEntryPointOnceByName) {
    ASSERT_GT(kRuntimeExportCount, 100u);
    std::set<std::string> names;
    for (std::uint32_t i = 0; i < kRuntimeExportCount; ++i) {
        const RuntimeExport& e = kRuntimeExports[i];
        EXPECT_TRUE(names.insert(e.name).second) << e.name << " twice";
        EXPECT_NE(e.address, nullptr) << e.name;
        EXPECT_EQ(dlsym(RTLD_DEFAULT, e.name), e.address) << e.name << " is not exported under its name";
    }
    // A few that translated code cannot do without.
    for (const char* name : {"g_cpu", "runtime_tick", "runtime_should_yield", "runtime_dispatch",
                             "bus_read_u32", "g_runtime_inline"})
        EXPECT_EQ(names.count(name), 1u) << name;
}

}  // namespace
