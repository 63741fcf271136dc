#pragma once
// Where the build put the test cartridge and test BIOS, and the skip for a
// build configured without the ARM toolchain.

#include <gtest/gtest.h>

#include "harness/read_file.h"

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
