/*
 * Reads an ELF image into section and symbol lists. The load function gets the whole file into
 * memory and hands it to parse, which checks the header, then the section headers, then their
 * names, and last the symbols, since each stage relies on the one before. Results gather in locals
 * and reach the members only at the end, so a failed parse leaves the object as it was. The raw
 * image is kept as well, because section_data hands out pointers into it.
 */
#include "translate_elf/elf_file.h"

#include <cstring>

#include "platform/file_reader.h"

namespace halvex::tools::elf {

namespace {

// Only load applies this limit, before it allocates the buffer; parse takes an image of any size.
constexpr std::uint32_t kMaxFileBytes = 64u << 20;
constexpr std::uint16_t kEmArm = 40;
// Record sizes of the 32-bit ELF format. The table walks step by these constants, so parse refuses
// a section or symbol table that states another entry size.
constexpr std::uint32_t kEhdrSize = 52;
constexpr std::uint32_t kShdrSize = 40;
constexpr std::uint32_t kSymSize = 16;

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
    // Each byte is widened to unsigned first, as shifting a promoted int left by 24 could reach
    // the sign bit.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// True when [offset, offset + size) lies inside a file of `total` bytes.
bool in_file(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
    // Written without offset + size, which could overflow for large arguments. For offset 90, size
    // 20 and total 100, only 10 bytes remain, so the answer is false.
    return offset <= total && size <= total - offset;
}

// A NUL-terminated name inside a string table, or false.
bool string_at(const std::vector<std::uint8_t>& bytes, const Section& table, std::uint32_t index,
               std::string* out) {
    if (index >= table.size) return false;
    const std::uint8_t* start = bytes.data() + table.offset + index;
    const std::uint8_t* end = bytes.data() + table.offset + table.size;
    // The search stops at the end of the table, so a last name without its terminator is refused
    // rather than read on into the next section.
    const void* nul = std::memchr(start, 0, static_cast<std::size_t>(end - start));
    if (nul == nullptr) return false;
    out->assign(reinterpret_cast<const char*>(start), static_cast<const std::uint8_t*>(nul) - start);
    return true;
}

}  // namespace

bool ElfFile::load(const std::string& path, std::string* error) {
    platform::FileReader f;
    if (!f.open(path)) {
        *error = "cannot open " + path;
        return false;
    }
    const std::int64_t size = f.size();
    // The sign is tested before the cast, because a negative size would turn into a huge unsigned
    // number.
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFileBytes) {
        *error = path + ": cannot measure the file, or it is larger than 64 MiB";
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A short read counts as a failure, so parse gets the complete file or is not called.
    if (f.read(bytes.data(), bytes.size()) != bytes.size()) {
        *error = "cannot read " + path;
        return false;
    }
    if (!parse(std::move(bytes), error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool ElfFile::parse(std::vector<std::uint8_t> bytes, std::string* error) {
    const std::uint64_t total = bytes.size();
    const std::uint8_t* b = bytes.data();
    // The length test must come first: it covers each fixed header offset read below. The literal
    // is split because "\x7FELF" would take the E as another hex digit of the escape.
    if (total < kEhdrSize || std::memcmp(b,
                                         "\x7F"
                                         "ELF",
                                         4) != 0) {
        *error = "not an ELF file";
        return false;
    }
    if (b[4] != 1 || b[5] != 1) {
        *error = "not a 32-bit little-endian ELF file";
        return false;
    }
    if (le16(b + 18) != kEmArm) {
        *error = "not an ARM ELF file";
        return false;
    }
    const std::uint32_t entry = le32(b + 24);
    const std::uint32_t shoff = le32(b + 32);
    const std::uint16_t shentsize = le16(b + 46);
    const std::uint16_t shnum = le16(b + 48);
    const std::uint16_t shstrndx = le16(b + 50);
    // The product is widened to 64 bits before the check. The last test makes shstrndx a valid
    // index into the section list built below.
    if (shnum == 0 || shentsize != kShdrSize || !in_file(shoff, std::uint64_t{shnum} * kShdrSize, total) ||
        shstrndx >= shnum) {
        *error = "section header table missing or outside the file";
        return false;
    }

    std::vector<Section> sections(shnum);
    std::vector<std::uint32_t> name_index(shnum);
    for (std::uint32_t i = 0; i < shnum; ++i) {
        const std::uint8_t* h = b + shoff + i * kShdrSize;
        Section& s = sections[i];
        name_index[i] = le32(h);
        s.type = le32(h + 4);
        s.flags = le32(h + 8);
        s.addr = le32(h + 12);
        s.offset = le32(h + 16);
        s.size = le32(h + 20);
        s.link = le32(h + 24);
        s.entsize = le32(h + 36);
        // NOBITS sections such as .bss have a size but no bytes in the file, and type 0 marks an
        // inactive header, so neither has its range checked.
        if (s.type != kShtNobits && s.type != 0 && !in_file(s.offset, s.size, total)) {
            *error = "section " + std::to_string(i) + " lies outside the file";
            return false;
        }
    }
    // Names need a second pass because the name table's own header may come after the sections
    // that use it.
    for (std::uint32_t i = 0; i < shnum; ++i) {
        if (!string_at(bytes, sections[shstrndx], name_index[i], &sections[i].name)) {
            *error = "section " + std::to_string(i) + " has a name outside the section name table";
            return false;
        }
    }

    std::vector<Symbol> symbols;
    for (const Section& s : sections) {
        if (s.type != kShtSymtab) continue;
        if (s.entsize != kSymSize || s.link >= shnum || sections[s.link].type == kShtNobits) {
            *error = "malformed symbol table";
            return false;
        }
        const Section& strtab = sections[s.link];
        // Starts at the second entry, since entry 0 of a symbol table is the reserved null symbol.
        // A table of 48 bytes yields the entries at 16 and 32; a partial entry at the end is
        // ignored.
        for (std::uint32_t off = kSymSize; off + kSymSize <= s.size; off += kSymSize) {
            const std::uint8_t* e = b + s.offset + off;
            Symbol sym;
            if (!string_at(bytes, strtab, le32(e), &sym.name)) {
                *error =
                    "symbol at table offset " + std::to_string(off) + " has a name outside its string table";
                return false;
            }
            sym.value = le32(e + 4);
            sym.size = le32(e + 8);
            // One byte packs both fields: 0x12 gives type 2 (function) and binding 1 (global).
            sym.type = e[12] & 0xF;
            sym.bind = e[12] >> 4;
            sym.section = le16(e + 14);
            // Reserved indexes such as SHN_ABS name no real section and pass, so users of
            // Symbol::section must check it against the section count before indexing.
            if (sym.section != kShnUndef && sym.section < kShnLoreserve && sym.section >= shnum) {
                *error = "symbol " + sym.name + " names a section that does not exist";
                return false;
            }
            symbols.push_back(std::move(sym));
        }
    }

    // Nothing can fail from here on. The move comes after the last use of b and of the string
    // tables, which read from this buffer.
    bytes_ = std::move(bytes);
    entry_ = entry;
    sections_ = std::move(sections);
    symbols_ = std::move(symbols);
    return true;
}

const std::uint8_t* ElfFile::section_data(const Section& s) const {
    if (s.type == kShtNobits || s.size == 0) return nullptr;
    // The pointer refers to this object's buffer and ends with it, or with the next successful
    // parse.
    return bytes_.data() + s.offset;
}

}  // namespace halvex::tools::elf
