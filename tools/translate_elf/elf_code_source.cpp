/*
 * Answers questions about guest addresses from a parsed ELF file: which bytes lie there, whether
 * they are ARM, Thumb or data, and which function or name starts there. The build step fills the
 * tables in an order that matters: sections first, then mapping symbols over the section defaults,
 * then functions, whose missing sizes are worked out from both. The byte and kind queries all go
 * through region_of, so an address outside the executable sections reads as data or gives no
 * value.
 */
#include "translate_elf/elf_code_source.h"

#include <algorithm>
#include <cstring>

namespace halvex::tools {

namespace {

// "$a", "$t", "$d", optionally followed by ".<anything>".
std::optional<CodeKind> mapping_kind(const std::string& name) {
    // The length test comes first so that name[1] exists. "$a" and "$t.7" pass, while "$ab" is an
    // ordinary name.
    if (name.size() < 2 || name[0] != '$' || (name.size() > 2 && name[2] != '.')) return std::nullopt;
    switch (name[1]) {
        case 'a':
            return CodeKind::Arm;
        case 't':
            return CodeKind::Thumb;
        case 'd':
            return CodeKind::Data;
        default:
            return std::nullopt;
    }
}

}  // namespace

bool ElfCodeSource::build(const elf::ElfFile& file, std::string* error) {
    entry_ = file.entry();
    const auto& sections = file.sections();
    std::vector<bool> executable(sections.size(), false);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const elf::Section& s = sections[i];
        const bool code =
            (s.flags & elf::kShfAlloc) && (s.flags & elf::kShfExecinstr) && s.type == elf::kShtProgbits;
        if (!code || s.size == 0) continue;
        // The sum is taken in 64 bits because a 32-bit one would wrap: 0xFFFFFFF0 + 0x20 gives
        // 0x100000010 and is refused, instead of passing as 0x10.
        if (std::uint64_t{s.addr} + s.size > 0x100000000ull) {
            *error = "section " + s.name + " reaches past the 32-bit address space";
            return false;
        }
        executable[i] = true;
        regions_.push_back({s.addr, s.addr + s.size, file.section_data(s)});
    }
    if (regions_.empty()) {
        *error = "no executable section";
        return false;
    }
    // Without a mapping symbol a section is taken as ARM code; what follows
    // a section is data unless another section starts there.
    for (const Region& r : regions_) mapping_.emplace(r.end, CodeKind::Data);
    // Starts must be written after ends. With sections at 0x100-0x200 and 0x200-0x300, the key
    // 0x200 is first Data and then becomes Arm.
    for (const Region& r : regions_) mapping_[r.start] = CodeKind::Arm;
    std::sort(regions_.begin(), regions_.end(),
              [](const Region& a, const Region& b) { return a.start < b.start; });

    auto in_code_section = [&](const elf::Symbol& sym) {
        // The bounds test must precede the lookup, since the parser lets reserved section indexes
        // from 0xFF00 up through without a matching section.
        return sym.section != elf::kShnUndef && sym.section < sections.size() && executable[sym.section];
    };
    for (const elf::Symbol& sym : file.symbols()) {
        if (!in_code_section(sym)) continue;
        // Assignment rather than emplace, so a "$t" at the very start of a section replaces the
        // ARM default.
        if (const auto kind = mapping_kind(sym.name)) mapping_[sym.value] = *kind;
    }
    for (const elf::Symbol& sym : file.symbols()) {
        if (!in_code_section(sym) || mapping_kind(sym.name) || sym.name.empty()) continue;
        // Bit 0 marks a Thumb function and is not part of the address, so 0x101 is filed under
        // 0x100. emplace keeps the first name met at an address.
        names_.emplace(sym.value & ~1u, sym.name);
        if (sym.type != elf::kSttFunc) continue;
        GuestFunction f;
        f.name = sym.name;
        f.thumb = (sym.value & 1u) != 0;
        f.start = sym.value & ~1u;
        f.end = f.start + sym.size;
        functions_.push_back(f);
    }
    // Several symbols at one address (an alias such as __aeabi_uidiv of
    // __udivsi3): the one with the largest extent stays.
    std::sort(functions_.begin(), functions_.end(), [](const GuestFunction& a, const GuestFunction& b) {
        if (a.start != b.start) return a.start < b.start;
        if (a.thumb != b.thumb) return a.thumb < b.thumb;
        // The larger end sorts first because std::unique keeps the first element of each equal
        // group.
        return a.end > b.end;
    });
    functions_.erase(std::unique(functions_.begin(), functions_.end(),
                                 [](const GuestFunction& a, const GuestFunction& b) {
                                     return a.start == b.start && a.thumb == b.thumb;
                                 }),
                     functions_.end());
    // A function without a size reaches to the next function or the end of
    // its run of code.
    for (std::size_t i = 0; i < functions_.size(); ++i) {
        GuestFunction& f = functions_[i];
        if (f.end > f.start) continue;
        std::uint32_t end = code_run_end(f.start);
        // The next entry may share this start in the other instruction set, and then it gives no
        // bound. Otherwise, a function at 0x100 with the next at 0x120 and a run ending at 0x200
        // gets the end 0x120.
        if (i + 1 < functions_.size() && functions_[i + 1].start > f.start)
            end = std::min(end, functions_[i + 1].start);
        f.end = std::max(end, f.start);
    }
    return true;
}

const ElfCodeSource::Region* ElfCodeSource::region_of(std::uint32_t addr, std::uint32_t size) const {
    for (const Region& r : regions_) {
        // Subtracting avoids overflow in addr + size. With an end of 0x1010, four bytes at 0x100E
        // fail because only 2 remain.
        if (addr >= r.start && addr < r.end && r.end - addr >= size) return &r;
    }
    return nullptr;
}

CodeKind ElfCodeSource::kind_at(std::uint32_t addr) const {
    if (!region_of(addr, 1)) return CodeKind::Data;
    // upper_bound finds the first entry past addr, so the one before it governs addr. With Arm at
    // 0x100 and Data at 0x140, 0x13F is still Arm.
    auto it = mapping_.upper_bound(addr);
    if (it == mapping_.begin()) return CodeKind::Data;
    return std::prev(it)->second;
}

bool ElfCodeSource::is_code(std::uint32_t addr, bool thumb) const {
    const std::uint32_t size = thumb ? 2 : 4;
    if ((addr & (size - 1)) != 0 || !region_of(addr, size)) return false;
    const CodeKind want = thumb ? CodeKind::Thumb : CodeKind::Arm;
    // Every byte of the instruction in code of the same set.
    return kind_at(addr) == want && kind_at(addr + size - 1) == want;
}

std::uint32_t ElfCodeSource::code_run_end(std::uint32_t addr) const {
    const Region* r = region_of(addr, 1);
    if (!r) return addr;
    auto next = mapping_.upper_bound(addr);
    std::uint32_t end = r->end;
    // Any later mapping entry ends the run, even one of the same kind.
    if (next != mapping_.end()) end = std::min(end, next->first);
    return end;
}

std::vector<CodeRun> ElfCodeSource::code_runs() const {
    std::vector<CodeRun> runs;
    for (const auto& [addr, kind] : mapping_) {
        // A mapping symbol's value may lie outside the sections, so the region is checked as well
        // as the kind.
        if (kind != CodeKind::Data && region_of(addr, 1))
            runs.push_back({addr, code_run_end(addr), kind == CodeKind::Thumb});
    }
    return runs;
}

std::optional<std::uint16_t> ElfCodeSource::read16(std::uint32_t addr) const {
    const Region* r = region_of(addr, 2);
    if (!r || (addr & 1) != 0) return std::nullopt;
    const std::uint8_t* p = r->bytes + (addr - r->start);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::optional<std::uint32_t> ElfCodeSource::read32(std::uint32_t addr) const {
    const Region* r = region_of(addr, 4);
    if (!r || (addr & 3) != 0) return std::nullopt;
    std::uint32_t word;
    // memcpy is used because a section may start at any offset in the file buffer, so the host
    // pointer need not be aligned even when addr is.
    std::memcpy(&word, r->bytes + (addr - r->start), 4);
    return word;
}

std::string ElfCodeSource::symbol_at(std::uint32_t addr) const {
    auto it = names_.find(addr);
    return it == names_.end() ? std::string() : it->second;
}

}  // namespace halvex::tools
