#pragma once
// Where the build put the test cartridge and test BIOS, and the skip for a
// build configured without the ARM toolchain.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#if HALVEX_TESTCART_AVAILABLE
#define TESTCART_REQUIRE_PROGRAMS() (void)0
#else
#define HALVEX_TESTCART_ROM ""
#define HALVEX_TESTCART_ELF ""
#define HALVEX_TESTBIOS_IMAGE ""
#define HALVEX_TESTBIOS_ELF ""
#define TESTCART_REQUIRE_PROGRAMS() \
    GTEST_SKIP() << "test cartridge and test BIOS not built: " HALVEX_TESTCART_MISSING
#endif

namespace halvex::runtime::testing {

// The whole file; empty when it cannot be read.
inline std::vector<std::uint8_t> read_binary(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return {};
    return bytes;
}

}  // namespace halvex::runtime::testing
