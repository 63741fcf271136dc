#pragma once
// A reader for the 32-bit little-endian ARM ELF files the guest toolchain
// writes: the section headers, the bytes of allocated sections, and the
// symbol table. Every offset and size is checked against the file before it
// is used; a file that fails a check is rejected with a message.

#include <cstdint>
#include <string>
#include <vector>

namespace halvex::tools::elf {

struct Section {
    std::string name;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::uint32_t addr = 0;  // address in the guest's memory map (VMA)
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t link = 0;
    std::uint32_t entsize = 0;
};

struct Symbol {
    std::string name;
    std::uint32_t value = 0;
    std::uint32_t size = 0;
    std::uint8_t type = 0;  // STT_*
    std::uint8_t bind = 0;  // STB_*
    std::uint16_t section = 0;
};

inline constexpr std::uint32_t kShtProgbits = 1;
inline constexpr std::uint32_t kShtSymtab = 2;
inline constexpr std::uint32_t kShtNobits = 8;
inline constexpr std::uint32_t kShfAlloc = 0x2;
inline constexpr std::uint32_t kShfExecinstr = 0x4;
inline constexpr std::uint8_t kSttNotype = 0;
inline constexpr std::uint8_t kSttObject = 1;
inline constexpr std::uint8_t kSttFunc = 2;
inline constexpr std::uint16_t kShnUndef = 0;
inline constexpr std::uint16_t kShnLoreserve = 0xFF00;

class ElfFile {
public:
    // Parses an image already in memory. False with the reason in *error.
    bool parse(std::vector<std::uint8_t> bytes, std::string* error);
    // Reads and parses a file.
    bool load(const std::string& path, std::string* error);

    std::uint32_t entry() const { return entry_; }
    const std::vector<Section>& sections() const { return sections_; }
    const std::vector<Symbol>& symbols() const { return symbols_; }
    // The section's bytes; empty for sections without file contents.
    const std::uint8_t* section_data(const Section& s) const;

private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t entry_ = 0;
    std::vector<Section> sections_;
    std::vector<Symbol> symbols_;
};

}  // namespace halvex::tools::elf
