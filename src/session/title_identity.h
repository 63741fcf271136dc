#pragma once
// The title's data: the digests of the ROM and BIOS dumps its routines were
// translated from. A translated title keeps them in generated/title_data.c,
// written by halvex-title-data; a build without one takes the project's own
// test cartridge and test BIOS as its title (the data is then written when
// those images are built). Programs that call title_identity() link
// halvex_title, which holds the one definition.

#include <cstdint>

#include "session/run_options.h"

extern "C" {

// 40 lower-case hexadecimal digits; empty when the build knows no title, so
// that no dump passes the pre-run validation.
extern const char kTitleRomSha1[];
extern const std::uint32_t kTitleRomCrc32;
extern const char kTitleBiosSha1[];

}  // extern "C"

namespace halvex {

// This title's identity: the fixed description of TitleIdentity with the
// digests of the title's data.
TitleIdentity title_identity();

}  // namespace halvex
