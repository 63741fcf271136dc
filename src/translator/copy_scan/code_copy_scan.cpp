#include "translator/copy_scan/code_copy_scan.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "machine/system/gba_machine.h"
#include "runtime/core/overlay_services.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/lifecycle/process_state.h"

namespace halvex {

namespace {

constexpr std::uint32_t kRomBase = 0x08000000;
constexpr std::uint32_t kWindow = 16;  // bytes compared through the index
constexpr std::size_t kMaxCandidates = 64;
// Guest steps per frame far beyond any program's: a run that stops making
// frames ends.
constexpr std::uint64_t kStepsPerFrame = 200000;

std::uint64_t window_key(const std::uint8_t* p) {
    std::uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    return a * 0x9E3779B97F4A7C15ull ^ (b + (b << 17) + (a >> 29));
}

std::uint32_t word_at(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

bool uniform(const std::uint8_t* p, std::uint32_t bytes) {
    const std::uint32_t first = word_at(p);
    for (std::uint32_t i = 4; i < bytes; i += 4) {
        if (word_at(p + i) != first) return false;
    }
    return true;
}

// The addresses the bridge offered for translation while the scan ran:
// dispatch misses, calls and loop heads.
std::set<std::pair<std::uint32_t, bool>>* s_offered = nullptr;

bool record_offer(std::uint32_t pc, bool thumb) {
    if (s_offered != nullptr) s_offered->insert({pc & ~1u, thumb});
    return false;
}

}  // namespace

std::vector<CodeCopy> match_work_ram(const std::uint8_t* ram, std::uint32_t ram_size, std::uint32_t ram_base,
                                     const std::vector<std::uint8_t>& rom, std::uint32_t min_bytes) {
    std::vector<CodeCopy> copies;
    if (rom.size() < kWindow || ram_size < kWindow) return copies;
    min_bytes = std::max<std::uint32_t>(min_bytes, kWindow);
    // Every 4-aligned window of the image, by its key.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> index;
    index.reserve(rom.size() / 4);
    for (std::uint32_t p = 0; p + kWindow <= rom.size(); p += 4) {
        if (!uniform(rom.data() + p, kWindow)) index.emplace_back(window_key(rom.data() + p), p);
    }
    std::sort(index.begin(), index.end());

    for (std::uint32_t o = 0; o + kWindow <= ram_size;) {
        std::uint32_t best_len = 0, best_src = 0;
        if (!uniform(ram + o, kWindow)) {
            const std::uint64_t key = window_key(ram + o);
            auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(key, std::uint32_t{0}));
            for (std::size_t n = 0; it != index.end() && it->first == key && n < kMaxCandidates; ++it, ++n) {
                const std::uint32_t p = it->second;
                std::uint32_t len = 0;
                while (o + len + 4 <= ram_size && p + len + 4 <= rom.size() &&
                       std::memcmp(ram + o + len, rom.data() + p + len, 4) == 0) {
                    len += 4;
                }
                if (len > best_len) {
                    best_len = len;
                    best_src = p;
                }
            }
        }
        if (best_len >= min_bytes && !uniform(ram + o, best_len)) {
            copies.push_back({ram_base + o, kRomBase + best_src, best_len, "work RAM copy found by a run"});
            o += best_len;
        } else {
            o += 4;
        }
    }
    return copies;
}

bool scan_code_copies(const std::vector<std::uint8_t>& rom, const std::vector<std::uint8_t>& bios,
                      const CodeCopyScanOptions& options, CodeCopyScan* out, std::string* error) {
    *out = CodeCopyScan{};
    gba::GbaMachine machine;
    if (!machine.load_bios(bios, error) || !machine.load_rom(rom, error)) return false;
    runtime::reset_process_state();
    std::set<std::pair<std::uint32_t, bool>> offered;
    s_offered = &offered;
    runtime::OverlayServices services;
    services.request_compile = record_offer;
    runtime::set_overlay_services(services);
    runtime::AttachOptions attach;
    attach.bios_mode = gba::BiosHleMode::Hle;
    attach.start = runtime::CpuStart::kAfterBios;
    runtime::attach(machine, attach);

    const std::uint64_t first = machine.ppu().frame_count;
    const std::uint64_t step_limit = std::uint64_t{options.frames} * kStepsPerFrame;
    for (std::uint64_t steps = 0; machine.ppu().frame_count - first < options.frames && steps < step_limit;
         ++steps) {
        runtime::guest_step();
    }
    out->frames = machine.ppu().frame_count - first;

    const gba::GbaBus& bus = machine.bus();
    std::vector<CodeCopy> found =
        match_work_ram(bus.ewram, sizeof bus.ewram, 0x02000000, rom, options.min_bytes);
    const std::vector<CodeCopy> iwram =
        match_work_ram(bus.iwram, sizeof bus.iwram, 0x03000000, rom, options.min_bytes);
    found.insert(found.end(), iwram.begin(), iwram.end());
    // Only copies the program ran code in: the rest is data.
    for (const CodeCopy& copy : found) {
        bool ran = false;
        for (const auto& [pc, thumb] : offered) {
            if (pc - copy.dest >= copy.length) continue;
            out->seeds.push_back({pc, thumb ? CpuMode::Thumb : CpuMode::Arm, {}});
            ran = true;
        }
        if (ran) out->copies.push_back(copy);
    }

    runtime::detach();
    runtime::set_overlay_services(runtime::OverlayServices{});
    s_offered = nullptr;
    runtime::reset_process_state();
    return true;
}

}  // namespace halvex
