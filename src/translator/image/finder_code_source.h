#pragma once
// The function finder's results over one image as a code source of the
// translator: the functions it found are the known functions, their extents
// (merged per instruction set where they touch) are the runs of code, and the
// image's bytes, read through the finder's code copies, are the program's
// bytes. Nothing outside a found function counts as code, so the planner
// emits routines only where the finder walked.
//
// The finder ends a function at its first return or indirect branch even
// when it is conditional, and makes the code after it a function of its
// own; a loop that tests its exit first thus spans two functions. With
// `whole_runs` each function's extent reaches to the end of the run of code
// it starts in, so the planner's routines go on past a conditional exit as
// the processor does and keep such a loop in one routine.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "translator/code_source.h"
#include "translator/finder/function_finder.h"

namespace halvex {

class FinderCodeSource : public CodeSource {
public:
    // Takes the finder's functions as they are after run. The finder (and
    // its image) must outlive this object. `entry` is the program's entry,
    // bit 0 set for Thumb.
    FinderCodeSource(const FunctionFinder& finder, std::uint32_t entry, bool whole_runs);

    std::uint32_t entry() const override { return entry_; }
    const std::vector<GuestFunction>& functions() const override { return functions_; }
    std::vector<CodeRun> code_runs() const override { return runs_; }
    std::uint32_t code_run_end(std::uint32_t addr) const override;
    bool is_code(std::uint32_t addr, bool thumb) const override;
    std::optional<std::uint16_t> read16(std::uint32_t addr) const override;
    std::optional<std::uint32_t> read32(std::uint32_t addr) const override;
    std::string symbol_at(std::uint32_t addr) const override;

private:
    // The run of one instruction set that holds the whole `size` bytes at
    // addr, or null.
    const CodeRun* run_of(std::uint32_t addr, std::uint32_t size, bool thumb) const;

    const FunctionFinder& finder_;
    std::uint32_t entry_ = 0;
    std::vector<GuestFunction> functions_;
    std::vector<CodeRun> runs_;            // ascending by start
    std::vector<CodeRun> runs_by_set_[2];  // ARM, Thumb: ascending, disjoint
    std::unordered_map<std::uint32_t, std::string> names_;
};

}  // namespace halvex
