/*
 * Models the code of one ELF file by guest address and decodes instructions from it. The build
 * step records the executable sections, lays the mapping symbols over a default of ARM, and then
 * collects functions, using the finished map to bound those without a size. Queries combine two
 * tables: the regions say whether bytes exist at an address, and the mapping says what they are.
 * The decode method trusts is_code to have checked both before it touches any bytes. Section bytes
 * stay in the ElfFile, which must therefore outlive this object.
 */
#include "translate_elf/guest_program.h"

#include <algorithm>
#include <cstring>

#include "armv4t/arm_decoder.h"
#include "armv4t/thumb_decoder.h"

namespace halvex::tools {

namespace {

// "$a", "$t", "$d", optionally followed by ".<anything>".
std::optional<CodeKind> mapping_kind(const std::string& name) {
    // Names of one character stop here before name[1] is read. "$d.3" counts as a mapping symbol;
    // "$data" does not.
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

bool GuestProgram::build(const elf::ElfFile& file, std::string* error) {
    entry_ = file.entry();
    const auto& sections = file.sections();
    std::vector<bool> executable(sections.size(), false);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const elf::Section& s = sections[i];
        const bool code =
            (s.flags & elf::kShfAlloc) && (s.flags & elf::kShfExecinstr) && s.type == elf::kShtProgbits;
        if (!code || s.size == 0) continue;
        // Widened to 64 bits so that the end cannot wrap: 0xFFFFFF00 + 0x200 is 0x100000100 and is
        // rejected.
        if (std::uint64_t{s.addr} + s.size > 0x100000000ull) {
            *error = "section " + s.name + " reaches past the 32-bit address space";
            return false;
        }
        // Kept per section index, because symbols refer to their section by that number.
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
    // Runs after the ends are entered, so that where one section ends exactly at another's start,
    // the start wins and the address is ARM, not data.
    for (const Region& r : regions_) mapping_[r.start] = CodeKind::Arm;
    std::sort(regions_.begin(), regions_.end(),
              [](const Region& a, const Region& b) { return a.start < b.start; });

    auto in_code_section = [&](const elf::Symbol& sym) {
        return sym.section != elf::kShnUndef && sym.section < sections.size() && executable[sym.section];
    };
    for (const elf::Symbol& sym : file.symbols()) {
        if (!in_code_section(sym)) continue;
        // Has to follow the defaults above, which it overwrites where a mapping symbol sits on a
        // section start, and precede the sizing loop, whose code_run_end reads the map.
        if (const auto kind = mapping_kind(sym.name)) mapping_[sym.value] = *kind;
    }
    for (const elf::Symbol& sym : file.symbols()) {
        if (!in_code_section(sym) || mapping_kind(sym.name) || sym.name.empty()) continue;
        // The key drops the Thumb bit, so symbol_at must be asked with the even address. Where
        // several symbols share an address, the first in table order gives the name.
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
        // Descending by end, so that the erase below, which keeps the first of each group, keeps
        // the longest alias.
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
        // Functions are sorted, so the next entry is the nearest bound unless it has the same
        // start in the other set. With a start of 0x200, a run end of 0x280 and the next function
        // at 0x240, the end becomes 0x240.
        if (i + 1 < functions_.size() && functions_[i + 1].start > f.start)
            end = std::min(end, functions_[i + 1].start);
        f.end = std::max(end, f.start);
    }
    return true;
}

const GuestProgram::Region* GuestProgram::region_of(std::uint32_t addr, std::uint32_t size) const {
    for (const Region& r : regions_) {
        // The whole range must fit in one region; a read across two adjoining sections finds none.
        // Comparing the bytes left with size also avoids overflow near the top of the address
        // space.
        if (addr >= r.start && addr < r.end && r.end - addr >= size) return &r;
    }
    return nullptr;
}

CodeKind GuestProgram::kind_at(std::uint32_t addr) const {
    if (!region_of(addr, 1)) return CodeKind::Data;
    // The governing entry is the last one at or before addr, found by stepping back from the first
    // one after it.
    auto it = mapping_.upper_bound(addr);
    if (it == mapping_.begin()) return CodeKind::Data;
    return std::prev(it)->second;
}

bool GuestProgram::is_code(std::uint32_t addr, bool thumb) const {
    const std::uint32_t size = thumb ? 2 : 4;
    // size is a power of two, so size - 1 masks the alignment bits: an ARM address of 0x102 leaves
    // 2 and is refused, while Thumb accepts it.
    if ((addr & (size - 1)) != 0 || !region_of(addr, size)) return false;
    const CodeKind want = thumb ? CodeKind::Thumb : CodeKind::Arm;
    // Every byte of the instruction in code of the same set.
    return kind_at(addr) == want && kind_at(addr + size - 1) == want;
}

std::uint32_t GuestProgram::code_run_end(std::uint32_t addr) const {
    const Region* r = region_of(addr, 1);
    if (!r) return addr;
    auto next = mapping_.upper_bound(addr);
    std::uint32_t end = r->end;
    // The run stops at the next mapping entry of whatever kind, or at the section end if that
    // comes first.
    if (next != mapping_.end()) end = std::min(end, next->first);
    return end;
}

std::vector<std::uint32_t> GuestProgram::code_run_starts() const {
    std::vector<std::uint32_t> starts;
    for (const auto& [addr, kind] : mapping_) {
        // Map order makes the result ascending. Entries outside the executable sections are
        // dropped.
        if (kind != CodeKind::Data && region_of(addr, 1)) starts.push_back(addr);
    }
    return starts;
}

std::optional<armv4t::Instr> GuestProgram::decode(std::uint32_t addr, bool thumb) const {
    if (!is_code(addr, thumb)) return std::nullopt;
    // Not checked for null, because is_code has already found a region for the same address and
    // size.
    const Region* r = region_of(addr, thumb ? 2 : 4);
    const std::uint8_t* p = r->bytes + (addr - r->start);
    if (thumb) {
        const std::uint16_t half = static_cast<std::uint16_t>(p[0] | p[1] << 8);
        return armv4t::ThumbDecoder::decode(half, addr);
    }
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return armv4t::ArmDecoder::decode(word, addr);
}

std::optional<std::uint32_t> GuestProgram::read32(std::uint32_t addr) const {
    const Region* r = region_of(addr, 4);
    // Does not look at the mapping, so literal pool words marked as data can be read.
    if (!r || (addr & 3) != 0) return std::nullopt;
    std::uint32_t word;
    std::memcpy(&word, r->bytes + (addr - r->start), 4);
    return word;
}

const GuestFunction* GuestProgram::function_containing(std::uint32_t addr, bool thumb) const {
    const GuestFunction* best = nullptr;
    for (const GuestFunction& f : functions_) {
        // The list is sorted by start, so no later function can hold addr.
        if (f.start > addr) break;
        // Later matches replace earlier ones, which yields the innermost. With functions at
        // 0x100-0x200 and 0x140-0x160, address 0x150 gives the second and 0x170 the first.
        if (f.thumb == thumb && addr < f.end && (!best || f.start >= best->start)) best = &f;
    }
    return best;
}

std::string GuestProgram::symbol_at(std::uint32_t addr) const {
    auto it = names_.find(addr);
    return it == names_.end() ? std::string() : it->second;
}

}  // namespace halvex::tools
