// halvex-title-data: writes the title's data (session/title_identity.h) for
// a ROM and a BIOS dump: their SHA-1 digests and the ROM's CRC-32, as the C
// file the game executable links. The translated title keeps its copy in
// generated/title_data.c, which halvex-translate writes with the routines;
// this tool writes the same file for dumps alone.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/sha1.h"
#include "platform/file_reader.h"
#include "platform/replacing_file.h"
#include "translator/table_emitter.h"

namespace {

constexpr std::int64_t kBiosSize = 16384;
constexpr std::int64_t kMaxRomSize = 32 << 20;  // the cartridge window

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: halvex-title-data --rom ROM --bios BIOS --out FILE.c\n"
                 "  Writes the SHA-1 of ROM and BIOS and the CRC-32 of ROM as the title's data.\n");
}

// The whole file, its size checked against [min, max] before reading.
bool read_dump(const std::string& path, std::int64_t min, std::int64_t max, std::vector<std::uint8_t>* out) {
    halvex::platform::FileReader f;
    if (!f.open(path)) {
        std::fprintf(stderr, "[title-data] cannot open %s\n", path.c_str());
        return false;
    }
    const std::int64_t size = f.size();
    if (size < min || size > max) {
        std::fprintf(stderr, "[title-data] %s: %lld bytes, expected %lld to %lld\n", path.c_str(),
                     static_cast<long long>(size), static_cast<long long>(min), static_cast<long long>(max));
        return false;
    }
    out->resize(static_cast<std::size_t>(size));
    if (f.read(out->data(), out->size()) != out->size()) {
        std::fprintf(stderr, "[title-data] short read: %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string rom_path;
    std::string bios_path;
    std::string out_path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            usage(stderr);
            return 2;
        }
        if (arg == "--rom") {
            rom_path = argv[++i];
        } else if (arg == "--bios") {
            bios_path = argv[++i];
        } else if (arg == "--out") {
            out_path = argv[++i];
        } else {
            usage(stderr);
            return 2;
        }
    }
    if (rom_path.empty() || bios_path.empty() || out_path.empty()) {
        usage(stderr);
        return 2;
    }

    std::vector<std::uint8_t> rom;
    std::vector<std::uint8_t> bios;
    if (!read_dump(rom_path, 0xC0, kMaxRomSize, &rom) || !read_dump(bios_path, kBiosSize, kBiosSize, &bios))
        return 1;
    halvex::TitleIdentity identity;
    identity.rom_sha1 = halvex::common::sha1(rom.data(), rom.size()).hex();
    identity.rom_crc32 = halvex::common::crc32(rom.data(), rom.size());
    identity.bios_sha1 = halvex::common::sha1(bios.data(), bios.size()).hex();
    // The same file halvex-translate writes beside the routines.
    const std::string text = halvex::title_data_file(identity);

    halvex::platform::ReplacingFile out;
    if (!out.open(out_path, true) || std::fwrite(text.data(), 1, text.size(), out.file()) != text.size()) {
        std::fprintf(stderr, "[title-data] cannot write %s\n", out_path.c_str());
        return 1;
    }
    if (!out.commit()) {
        std::fprintf(stderr, "[title-data] cannot write %s\n", out_path.c_str());
        return 1;
    }
    return 0;
}
