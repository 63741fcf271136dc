/*
 * Starts from TitleIdentity's defaults and sets its digests from the linked title data.
 */
#include "session/title_identity.h"

namespace halvex {

TitleIdentity title_identity() {
    TitleIdentity id;
    id.expected_rom_sha1 = kTitleRomSha1;
    id.expected_rom_crc32 = kTitleRomCrc32;
    id.expected_bios_sha1 = kTitleBiosSha1;
    return id;
}

}  // namespace halvex
