/*
 * Loads recorded register snapshots from disk and turns the first mismatch between two runs into a
 * readable report. The loader checks the header against the in-memory record type and the file
 * size before it reads the records straight into the caller's vector. The comparison scans for the
 * first pair that is not byte-identical, names its instruction through the caller's callback and
 * lists the differing fields. The two steps share no state, so sequences built in memory compare
 * just as well.
 */
#include "footprint_compare.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/file_reader.h"

namespace halvex::runtime::testing {

namespace {

constexpr std::uint32_t kGfpMagic = 0x31504647;  // "GFP1"
constexpr std::size_t kHeaderBytes = 16;

// Pads to at least eight digits; a wider value, such as a large cycle count, prints in full, and
// 24 bytes hold even 16 digits.
std::string hex(std::uint64_t v) {
    char s[24];
    std::snprintf(s, sizeof s, "0x%08" PRIX64, v);
    return s;
}

const char* const kRegNames[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                   "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};

std::string fields_that_differ(const FootprintEntry& a, const FootprintEntry& b, const char* a_name,
                               const char* b_name) {
    std::ostringstream s;
    auto field = [&](const char* name, std::uint64_t x, std::uint64_t y) {
        if (x != y)
            s << "  " << name << ": " << a_name << " " << hex(x) << ", " << b_name << " " << hex(y) << "\n";
    };
    field("cycles", a.cycles, b.cycles);
    field("pc", a.pc, b.pc);
    field("cpsr", a.cpsr, b.cpsr);
    // The program counter is also r[15], so a difference there can give two "pc" lines: one from
    // the separate field, one from this loop.
    for (int i = 0; i < 16; ++i) field(kRegNames[i], a.r[i], b.r[i]);
    return s.str();
}

}  // namespace

bool read_footprint_file(const std::string& path, std::vector<FootprintEntry>* out, std::string* error) {
    platform::FileReader f;
    if (!f.open(path)) {
        *error = "cannot open " + path;
        return false;
    }
    const std::int64_t size = f.size();
    std::uint8_t header[kHeaderBytes];
    if (size < static_cast<std::int64_t>(kHeaderBytes) || f.read(header, kHeaderBytes) != kHeaderBytes) {
        *error = path + ": shorter than a footprint file header";
        return false;
    }
    std::uint32_t magic, record;
    std::uint64_t count;
    std::memcpy(&magic, header, 4);
    std::memcpy(&record, header + 4, 4);
    std::memcpy(&count, header + 8, 8);
    // Records are copied without conversion, so the stored record size must equal the struct's
    // size.
    if (magic != kGfpMagic || record != sizeof(FootprintEntry)) {
        *error = path + ": not a GFP1 footprint file with 80-byte records";
        return false;
    }
    // A file of 176 bytes leaves 160 after the header, so its count must be 2. Checking before the
    // resize keeps a damaged count from sizing the vector.
    if (count !=
        static_cast<std::uint64_t>(size - static_cast<std::int64_t>(kHeaderBytes)) / sizeof(FootprintEntry)) {
        *error = path + ": the record count does not match the file size";
        return false;
    }
    out->resize(count);
    if (f.read(out->data(), count * sizeof(FootprintEntry)) != count * sizeof(FootprintEntry)) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

std::string first_footprint_difference(const std::vector<FootprintEntry>& a, const char* a_name,
                                       const std::vector<FootprintEntry>& b, const char* b_name,
                                       const InstructionNamer& namer) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && std::memcmp(&a[i], &b[i], sizeof(FootprintEntry)) == 0) ++i;
    if (i == n && a.size() == b.size()) return "";

    // Bit 5 of the CPSR is the Thumb state, which the namer needs to decode the instruction.
    auto name = [&](const FootprintEntry& e) { return namer(e.pc, (e.cpsr & 0x20u) != 0); };
    std::ostringstream s;
    // One sequence is a prefix of the other; n is the index of the first extra record.
    if (i == n) {
        const bool a_longer = a.size() > b.size();
        const FootprintEntry& extra = a_longer ? a[n] : b[n];
        s << "footprints agree for " << n << " instructions, then " << (a_longer ? a_name : b_name)
          << " runs on at instruction " << n << ": " << name(extra) << "\n";
        return s.str();
    }
    s << "first diverging instruction: #" << i << " of " << a.size() << " (" << a_name << ") / " << b.size()
      << " (" << b_name << ")\n";
    if (i > 0) s << "  after " << name(a[i - 1]) << "\n";
    s << "  " << a_name << ": " << name(a[i]) << "\n";
    // The second name appears only when address or instruction set differs; otherwise it would
    // repeat the first.
    if (b[i].pc != a[i].pc || (b[i].cpsr & 0x20u) != (a[i].cpsr & 0x20u))
        s << "  " << b_name << ": " << name(b[i]) << "\n";
    s << fields_that_differ(a[i], b[i], a_name, b_name);
    return s.str();
}

}  // namespace halvex::runtime::testing
