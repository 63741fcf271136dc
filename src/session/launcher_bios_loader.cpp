#include "session/launcher_bios_loader.h"

#include <memory>

#include "launcher/model/gba_bios_verify.h"
#include "machine/bios/gba_bios.h"

namespace halvex {
namespace {

std::string s_expected_sha1;

bool load_with_machine_loader(const char* path, std::string* reason) {
    // The image is 16 KiB; it is checked on the heap and dropped.
    auto bios = std::make_unique<gba::GbaBios>();
    return bios->load_from_file(path, s_expected_sha1, reason);
}

}  // namespace

void install_launcher_bios_loader(const std::string& expected_sha1_hex) {
    s_expected_sha1 = expected_sha1_hex;
    halvex_seam::set_gba_bios_loader(load_with_machine_loader);
}

}  // namespace halvex
