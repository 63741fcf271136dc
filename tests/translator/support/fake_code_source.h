#pragma once
// A code source over a few runs of hand-encoded instructions, with the
// functions and symbol names a test gives it.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "translator/code_source.h"

namespace halvex::testing {

class FakeCodeSource : public CodeSource {
public:
    explicit FakeCodeSource(std::uint32_t entry) : entry_(entry) {}

    // A run of ARM words or Thumb halfwords starting at `start`.
    void add_arm(std::uint32_t start, const std::vector<std::uint32_t>& words) {
        add_run(start, words.data(), words.size() * 4, false);
    }
    void add_thumb(std::uint32_t start, const std::vector<std::uint16_t>& halves) {
        add_run(start, halves.data(), halves.size() * 2, true);
    }
    void add_function(const std::string& name, std::uint32_t start, std::uint32_t size, bool thumb) {
        functions_.push_back({name, start, start + size, thumb});
        names_[start] = name;
    }

    std::uint32_t entry() const override { return entry_; }
    const std::vector<GuestFunction>& functions() const override { return functions_; }
    std::vector<CodeRun> code_runs() const override {
        std::vector<CodeRun> runs;
        for (const Run& r : runs_) runs.push_back(r.run);
        return runs;
    }
    std::uint32_t code_run_end(std::uint32_t addr) const override {
        const Run* r = run_of(addr, 1);
        return r ? r->run.end : addr;
    }
    bool is_code(std::uint32_t addr, bool thumb) const override {
        const std::uint32_t size = thumb ? 2 : 4;
        const Run* r = run_of(addr, size);
        return r && r->run.thumb == thumb && (addr & (size - 1)) == 0;
    }
    std::optional<std::uint16_t> read16(std::uint32_t addr) const override {
        std::uint16_t v = 0;
        if (!read(addr, &v, 2)) return std::nullopt;
        return v;
    }
    std::optional<std::uint32_t> read32(std::uint32_t addr) const override {
        std::uint32_t v = 0;
        if (!read(addr, &v, 4)) return std::nullopt;
        return v;
    }
    std::string symbol_at(std::uint32_t addr) const override {
        const auto it = names_.find(addr);
        return it == names_.end() ? std::string() : it->second;
    }

private:
    struct Run {
        CodeRun run;
        std::vector<std::uint8_t> bytes;
    };

    void add_run(std::uint32_t start, const void* data, std::size_t size, bool thumb) {
        Run r{{start, static_cast<std::uint32_t>(start + size), thumb}, std::vector<std::uint8_t>(size)};
        std::memcpy(r.bytes.data(), data, size);
        runs_.push_back(std::move(r));
    }
    const Run* run_of(std::uint32_t addr, std::uint32_t size) const {
        for (const Run& r : runs_) {
            if (addr >= r.run.start && addr < r.run.end && r.run.end - addr >= size) return &r;
        }
        return nullptr;
    }
    bool read(std::uint32_t addr, void* out, std::uint32_t size) const {
        const Run* r = run_of(addr, size);
        if (!r || (addr & (size - 1)) != 0) return false;
        std::memcpy(out, r->bytes.data() + (addr - r->run.start), size);
        return true;
    }

    std::uint32_t entry_;
    std::vector<Run> runs_;
    std::vector<GuestFunction> functions_;
    std::map<std::uint32_t, std::string> names_;
};

// An ARM caller, callee with a forward branch, and a Thumb pair:
//   08000000 main:     mov r0, #1 / bl callee / add r0, r0, #1 / bx lr
//   08000010 callee:   mov r1, #2 / beq 0800001C / mov pc, lr / mov r2, #3 / bx lr
//   08000100 thumb_fn: push {lr} / bl thumb_leaf / pop {pc}
//   08000108 thumb_leaf: movs r0, #1 / bx lr
inline FakeCodeSource small_program() {
    FakeCodeSource s(0x08000000);
    s.add_arm(0x08000000, {0xE3A00001, 0xEB000001, 0xE2800001, 0xE12FFF1E, 0xE3A01002, 0x0A000000, 0xE1A0F00E,
                           0xE3A02003, 0xE12FFF1E});
    s.add_thumb(0x08000100, {0xB500, 0xF000, 0xF801, 0xBD00, 0x2001, 0x4770});
    s.add_function("main", 0x08000000, 0x10, false);
    s.add_function("callee", 0x08000010, 0x14, false);
    s.add_function("thumb_fn", 0x08000100, 0x8, true);
    s.add_function("thumb_leaf", 0x08000108, 0x4, true);
    return s;
}

}  // namespace halvex::testing
