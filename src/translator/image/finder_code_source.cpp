#include "translator/image/finder_code_source.h"

#include <algorithm>

namespace halvex {

FinderCodeSource::FinderCodeSource(const FunctionFinder& finder, std::uint32_t entry, bool whole_runs)
    : finder_(finder), entry_(entry) {
    for (const Function& f : finder.functions) {
        // An entry whose first instruction could not be walked holds no code.
        if (f.end <= f.start) continue;
        const bool thumb = f.mode == CpuMode::Thumb;
        functions_.push_back({f.name, f.start, f.end, thumb});
        names_.emplace(f.start, f.name);
    }
    // The finder sorts by start, ARM before Thumb; clipping leaves functions
    // of one set and copy disjoint, so each set's extents merge into runs.
    for (const GuestFunction& f : functions_) {
        std::vector<CodeRun>& runs = runs_by_set_[f.thumb ? 1 : 0];
        if (!runs.empty() && f.start <= runs.back().end) {
            runs.back().end = std::max(runs.back().end, f.end);
        } else {
            runs.push_back({f.start, f.end, f.thumb});
        }
    }
    if (whole_runs) {
        for (GuestFunction& f : functions_) f.end = run_of(f.start, 1, f.thumb)->end;
    }
    runs_ = runs_by_set_[0];
    runs_.insert(runs_.end(), runs_by_set_[1].begin(), runs_by_set_[1].end());
    std::sort(runs_.begin(), runs_.end(), [](const CodeRun& a, const CodeRun& b) {
        return a.start != b.start ? a.start < b.start : a.thumb < b.thumb;
    });
}

const CodeRun* FinderCodeSource::run_of(std::uint32_t addr, std::uint32_t size, bool thumb) const {
    const std::vector<CodeRun>& runs = runs_by_set_[thumb ? 1 : 0];
    auto it = std::upper_bound(runs.begin(), runs.end(), addr,
                               [](std::uint32_t a, const CodeRun& r) { return a < r.start; });
    if (it == runs.begin()) return nullptr;
    --it;
    if (addr >= it->end || it->end - addr < size) return nullptr;
    return &*it;
}

std::uint32_t FinderCodeSource::code_run_end(std::uint32_t addr) const {
    // Runs of the two sets may overlap where the finder read the same bytes
    // both ways; the farther end is returned, and the planner bounds every
    // routine by the function of its own set.
    std::uint32_t end = addr;
    for (const bool thumb : {false, true}) {
        if (const CodeRun* r = run_of(addr, 1, thumb)) end = std::max(end, r->end);
    }
    return end;
}

bool FinderCodeSource::is_code(std::uint32_t addr, bool thumb) const {
    const std::uint32_t size = thumb ? 2 : 4;
    return (addr & (size - 1)) == 0 && run_of(addr, size, thumb) != nullptr &&
           finder_.can_read_at(addr, size);
}

std::optional<std::uint16_t> FinderCodeSource::read16(std::uint32_t addr) const {
    if ((addr & 1) != 0 || !finder_.can_read_at(addr, 2)) return std::nullopt;
    return finder_.read_u16(addr);
}

std::optional<std::uint32_t> FinderCodeSource::read32(std::uint32_t addr) const {
    if ((addr & 3) != 0 || !finder_.can_read_at(addr, 4)) return std::nullopt;
    return finder_.read_u32(addr);
}

std::string FinderCodeSource::symbol_at(std::uint32_t addr) const {
    const auto it = names_.find(addr);
    return it == names_.end() ? std::string() : it->second;
}

}  // namespace halvex
