// halvex-cart-image: turns the flat binary of a cartridge program into a
// cartridge image: checks the game code in the header, computes the header
// complement byte at 0xBD, pads the image to its full size and checks the
// result with the machine's own header parser.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/title_check.h"
#include "machine/cart/rom_header.h"
#include "platform/file_reader.h"

namespace {

using halvex::common::kCartHeaderBytes;
using halvex::common::kGameCodeOffset;
constexpr std::size_t kComplement = halvex::common::kHeaderComplementOffset;

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: halvex-cart-image IN.bin OUT.gba [--size BYTES] [--game-code CODE] [--fill BYTE]\n"
                 "  Pads IN.bin to BYTES (default 16777216) with BYTE (default 0xFF), sets the header\n"
                 "  complement and requires the 4-character game code CODE at 0xAC when given.\n");
}

// Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0, so 010 is 8. Empty text,
// trailing characters and values above max are refused: for --fill, 0x100 is 256 and exceeds 255.
// An overflowing number becomes the largest unsigned long long and fails the same test. On refusal
// *out keeps its value.
bool parse_number(const char* text, unsigned long long max, unsigned long long* out) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (end == text || *end != '\0' || v > max) return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Both paths are required and come first. Command-line errors exit with 2, file and header
    // errors with 1.
    if (argc < 3) {
        usage(stderr);
        return 2;
    }
    const std::string in_path = argv[1];
    const std::string out_path = argv[2];
    unsigned long long size = 16u << 20;
    unsigned long long fill = 0xFF;
    std::string game_code;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        // A value that does not parse makes the condition false and falls through to the last
        // branch, so a bad value and an unknown option end in the same message. The increment
        // steps over the value used.
        if (arg == "--size" && has_value && parse_number(argv[i + 1], 32u << 20, &size)) {
            ++i;
        } else if (arg == "--fill" && has_value && parse_number(argv[i + 1], 0xFF, &fill)) {
            ++i;
        } else if (arg == "--game-code" && has_value && std::strlen(argv[i + 1]) == 4) {
            game_code = argv[++i];
        } else {
            std::fprintf(stderr, "[cart-image] bad or incomplete option: %s\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }

    halvex::platform::FileReader f;
    if (!f.open(in_path)) {
        std::fprintf(stderr, "[cart-image] cannot open %s\n", in_path.c_str());
        return 1;
    }
    const std::int64_t in_size = f.size();
    // A negative size is caught by the first comparison, before the unsigned cast of the second.
    // Together the two also refuse a --size smaller than the header, so the header offsets used
    // below lie inside the image.
    if (in_size < static_cast<std::int64_t>(kCartHeaderBytes) ||
        static_cast<unsigned long long>(in_size) > size) {
        std::fprintf(stderr, "[cart-image] %s: %lld bytes; a cartridge program needs %zu to %llu bytes\n",
                     in_path.c_str(), static_cast<long long>(in_size), kCartHeaderBytes, size);
        return 1;
    }
    // The whole image starts as fill bytes and the program is read over its beginning, which
    // leaves the padding behind it.
    std::vector<std::uint8_t> image(size, static_cast<std::uint8_t>(fill));
    if (f.read(image.data(), static_cast<std::size_t>(in_size)) != static_cast<std::size_t>(in_size)) {
        std::fprintf(stderr, "[cart-image] cannot read %s\n", in_path.c_str());
        return 1;
    }
    // Compares four bytes without a terminator; with no --game-code the image's own code is
    // accepted as it is.
    if (!game_code.empty() && std::memcmp(&image[kGameCodeOffset], game_code.data(), 4) != 0) {
        std::fprintf(stderr, "[cart-image] %s: the game code at 0xAC is not %s\n", in_path.c_str(),
                     game_code.c_str());
        return 1;
    }
    // Computed after the read, from the header bytes now in place, and before parse_rom checks it.
    // Whatever the input held in this byte is replaced.
    image[kComplement] = halvex::common::cart_header_complement(image.data());

    const gba::RomHeader header = gba::parse_rom(image.data(), image.size());
    if (!header.ok || !header.complement_ok || !header.logo_plausible) {
        // The error text is used when the header did not parse at all; otherwise the complement is
        // named before the logo.
        std::fprintf(stderr, "[cart-image] %s: the header does not pass the machine's checks: %s\n",
                     in_path.c_str(),
                     header.ok ? (header.complement_ok ? "implausible logo area" : "complement")
                               : header.error.c_str());
        return 1;
    }

    // Writing beside the target and renaming afterwards keeps a failed write from leaving a
    // partial image under the final name.
    const std::string tmp = out_path + ".tmp";
    {
        // The enclosing block closes the stream before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        // Stream errors persist, so this one test also catches a failed open or write.
        if (!out.flush()) {
            std::fprintf(stderr, "[cart-image] cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), out_path.c_str()) != 0) {
        std::fprintf(stderr, "[cart-image] cannot rename %s to %s\n", tmp.c_str(), out_path.c_str());
        std::remove(tmp.c_str());
        return 1;
    }
    // The size printed is that of the padded image, not of the input.
    std::printf("[cart-image] %s: \"%s\" %s, save type %s, %llu bytes\n", out_path.c_str(),
                header.title.c_str(), header.game_code.c_str(), gba::save_type_name(header.save_type), size);
    return 0;
}
