// Loading overlay libraries: the version test (a wrong or missing version
// deletes the library), the missing exports (the library stays), and a
// good library receiving the callback table. The libraries are built here
// with the Tiny C Compiler.

#include "translator/overlay/overlay_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process.h"
#include "platform/shared_library.h"
#include "translator/overlay/overlay_fixture.h"

namespace halvex::overlay_test {
namespace {

// Builds `source` into `name` in the scratch folder; the library's path.
std::string build(const Scratch& scratch, const std::string& name, const std::string& source) {
    const std::string c = scratch.file(name + ".c");
    const std::string so = scratch.file(name);
    write_text(c, source);
    const platform::ProcessResult r = platform::run_process(
        {"tcc", "-shared", "-o", so, c}, {scratch.file(name + ".log"), std::chrono::seconds(60)});
    EXPECT_TRUE(r.succeeded()) << name << ": " << r.error;
    return so;
}

constexpr const char* kInit = "const void* g_table; void overlay_init(const void* cb) { g_table = cb; }\n";
constexpr const char* kFunc = "int g_ran; void func_00000A3C(void) { g_ran = 1; }\n";

TEST(OverlayLibrary, ExportName) {
    EXPECT_EQ(overlay_export_name(0x00000A3C), "func_00000A3C");
    EXPECT_EQ(overlay_export_name(0x0800A1C4), "func_0800A1C4");
}

TEST(OverlayLibrary, LoadFailures) {
    if (platform::find_executable("tcc").empty()) GTEST_SKIP() << "tcc is not on PATH";
    Scratch scratch;
    struct Case {
        const char* name;
        std::string source;
        std::string message;  // after the library's path
        bool deleted;
    };
    const std::string abi4 = "unsigned overlay_abi(void) { return 4; }\n";
    const std::string abi5 = "unsigned overlay_abi(void) { return 5; }\n";
    const Case cases[] = {
        {"abi4.dll", abi4 + kInit + kFunc,
         " (dll=4 runtime=5) \xE2\x80\x94 rejecting + deleting stale cache entry", true},
        {"noabi.dll", std::string(kInit) + kFunc,
         " (dll=0 runtime=5) \xE2\x80\x94 rejecting + deleting stale cache entry", true},
        {"noinit.dll", abi5 + kFunc, "", false},
        {"nofunc.dll", abi5 + kInit, "", false},
    };
    for (const Case& c : cases) {
        const std::string path = build(scratch, c.name, c.source);
        void* module = reinterpret_cast<void*>(1);
        void (*fn)() = nullptr;
        std::string error;
        EXPECT_FALSE(load_and_resolve(path, 0x00000A3C, nullptr, &module, &fn, &error)) << c.name;
        std::string expected;
        if (c.deleted) {
            expected = "ABI mismatch in " + path + c.message;
        } else if (std::string(c.name) == "noinit.dll") {
            expected = "no overlay_init in " + path;
        } else {
            expected = "no func_00000A3C export in " + path;
        }
        EXPECT_EQ(error, expected) << c.name;
        EXPECT_EQ(std::filesystem::exists(path), !c.deleted) << c.name;
        EXPECT_EQ(module, reinterpret_cast<void*>(1)) << c.name << ": outputs untouched on failure";
        EXPECT_EQ(fn, nullptr) << c.name;
    }

    std::string error = "kept";
    EXPECT_FALSE(
        load_and_resolve(scratch.file("missing.dll"), 0x00000A3C, nullptr, nullptr, nullptr, &error));
    EXPECT_EQ(error.rfind("LoadLibrary(" + scratch.file("missing.dll") + ") failed: ", 0), 0u) << error;
    // A null error string is allowed.
    EXPECT_FALSE(
        load_and_resolve(scratch.file("missing.dll"), 0x00000A3C, nullptr, nullptr, nullptr, nullptr));
}

TEST(OverlayLibrary, GoodLibraryGetsTheTable) {
    if (platform::find_executable("tcc").empty()) GTEST_SKIP() << "tcc is not on PATH";
    Scratch scratch;
    const std::string path =
        build(scratch, "good.dll", std::string("unsigned overlay_abi(void) { return 5; }\n") + kInit + kFunc);
    GbaOverlayCallbacks table{};
    void* module = nullptr;
    void (*fn)() = nullptr;
    std::string error = "untouched";
    ASSERT_TRUE(load_and_resolve(path, 0x00000A3C, &table, &module, &fn, &error));
    EXPECT_EQ(error, "untouched");
    ASSERT_NE(module, nullptr);
    ASSERT_NE(fn, nullptr);
    fn();
    // The library stays loaded: its globals are still there to read.
    platform::SharedLibrary again;
    ASSERT_TRUE(again.open(path, nullptr));
    EXPECT_EQ(*static_cast<const void* const*>(again.symbol("g_table", nullptr)), &table);
    EXPECT_EQ(*static_cast<int*>(again.symbol("g_ran", nullptr)), 1);
}

}  // namespace
}  // namespace halvex::overlay_test
