#pragma once
// The installed overlays by key, for dispatch's lookup on every address
// without a translated routine: open addressing over a power-of-two array
// with a multiplicative hash (no division, one or two probes), entries at
// fixed addresses. Written on the game thread only; readers on other threads
// hold the loader's lock, as the writer does while it writes.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace halvex {

// One overlay of a work-RAM function, with the bytes it was compiled from.
struct RamVariant {
    std::vector<std::uint8_t> bytes;  // the function's bytes [pc, end)
    void (*fn)() = nullptr;
    void* module = nullptr;
    std::uint32_t crc = 0;
    std::uint32_t end = 0;
};

struct HealedEntry {
    std::uint32_t pc = 0;
    bool thumb = false;
    void (*fn)() = nullptr;
    void* module = nullptr;
    std::uint32_t crc = 0;
    std::uint32_t end = 0;  // exclusive
    // Written only by dispatch on the game thread; read from any thread.
    std::atomic<std::uint64_t> calls{0};
    // A resume point of another function's overlay (`fn` resumes that
    // function here), not a function of its own.
    bool resume = false;
    // A work-RAM function: every overlay built for its address so far, each
    // run only while work RAM holds the bytes it was built from (a game may
    // put other code there, and later its first code again). Empty for code
    // of the cartridge and the BIOS, which cannot change.
    std::vector<RamVariant> ram;

    // The variant whose bytes `live` (the function's address in work RAM)
    // holds now; null when none does.
    const RamVariant* ram_variant(const std::uint8_t* live) const {
        for (const RamVariant& v : ram) {
            if (std::memcmp(live, v.bytes.data(), v.bytes.size()) == 0) return &v;
        }
        return nullptr;
    }
};

class HealedTable {
public:
    HealedTable() { slots_.assign(kInitialSlots, Slot{}); }

    HealedEntry* find(std::uint64_t key) const {
        for (std::size_t i = index_of(key);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[i];
            if (s.entry == nullptr) return nullptr;
            if (s.key == key) return s.entry;
        }
    }

    // The entry of `key`, created empty when there is none.
    HealedEntry& at(std::uint64_t key) {
        if (HealedEntry* e = find(key)) return *e;
        if ((entries_.size() + 1) * 2 > slots_.size()) grow();
        HealedEntry& e = entries_.emplace_back();
        place(key, &e);
        return e;
    }

    std::size_t size() const { return entries_.size(); }

    void clear() {
        entries_.clear();
        slots_.assign(kInitialSlots, Slot{});
    }

private:
    struct Slot {
        std::uint64_t key = 0;
        HealedEntry* entry = nullptr;  // null: free
    };
    static constexpr std::size_t kInitialSlots = 1024;

    std::size_t index_of(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
    }

    void place(std::uint64_t key, HealedEntry* e) {
        std::size_t i = index_of(key);
        while (slots_[i].entry != nullptr) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = {key, e};
    }

    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.size() * 2, Slot{});
        for (const Slot& s : old) {
            if (s.entry != nullptr) place(s.key, s.entry);
        }
    }

    std::vector<Slot> slots_;
    std::deque<HealedEntry> entries_;
};

}  // namespace halvex
