#include "translator/copy_scan/code_copy_scan.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "common/crc32.h"
#include "machine/io/keypad_input.h"
#include "machine/system/gba_machine.h"
#include "runtime/core/overlay_services.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/lifecycle/process_state.h"

namespace halvex {

namespace {

constexpr std::uint32_t kRomBase = 0x08000000;
constexpr std::uint32_t kEwramBase = 0x02000000;
constexpr std::uint32_t kIwramBase = 0x03000000;
constexpr std::uint32_t kWindow = 16;  // bytes compared through the index
constexpr std::size_t kMaxCandidates = 64;
// Guest steps per frame far beyond any program's: a run that stops making
// frames ends.
constexpr std::uint64_t kStepsPerFrame = 200000;
constexpr std::uint64_t kProgressFrames = 6000;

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

// The addresses the bridge offered for translation while the scan ran
// (dispatch misses, calls and loop heads), in the order first offered. An
// address in work RAM counts again when other code is there: each version of
// the code at an address is an entry of its own copy.
struct Offers {
    const std::uint8_t* ewram = nullptr;
    const std::uint8_t* iwram = nullptr;
    std::unordered_set<std::uint64_t> seen;
    std::vector<std::pair<std::uint32_t, bool>> order;
};
Offers* s_offered = nullptr;

// The code at a work-RAM address, told apart by the CRC-32 of its first
// bytes (0 elsewhere).
std::uint32_t code_at(const Offers& o, std::uint32_t pc) {
    constexpr std::uint32_t kBytes = 32;
    const std::uint8_t* ram = nullptr;
    std::uint32_t offset = 0, size = 0;
    if (pc >= kEwramBase && pc - kEwramBase < 0x40000u) {
        ram = o.ewram;
        offset = pc - kEwramBase;
        size = 0x40000u;
    } else if (pc >= kIwramBase && pc - kIwramBase < 0x8000u) {
        ram = o.iwram;
        offset = pc - kIwramBase;
        size = 0x8000u;
    }
    if (ram == nullptr) return 0;
    return common::crc32(ram + offset, std::min(kBytes, size - offset));
}

bool record_offer(std::uint32_t pc, bool thumb) {
    if (s_offered == nullptr) return false;
    pc &= ~1u;
    const std::uint64_t key = ((std::uint64_t{pc} << 1 | (thumb ? 1u : 0u)) << 32) ^ code_at(*s_offered, pc);
    if (s_offered->seen.insert(key).second) s_offered->order.push_back({pc, thumb});
    return false;
}

// Where the bridge asks whether translated code exists: every transfer it
// meets (the first time from each place). Code in work RAM is entered this
// way through registers (BX to an address the program computed), so every
// such target there counts as offered; in the cartridge the offers above
// suffice (the finder follows the code itself).
bool record_transfer(std::uint32_t pc, bool thumb) {
    if ((pc >> 24) == 0x02 || (pc >> 24) == 0x03) record_offer(pc, thumb);
    return false;
}

bool same_copy(const CodeCopy& a, const CodeCopy& b) {
    return a.dest == b.dest && a.src == b.src && a.length == b.length;
}

bool holds(const CodeCopy& c, std::uint32_t pc) {
    return pc - c.dest < c.length;
}

// What the run found, as it goes: copies, and the entries of each.
class Findings {
public:
    Findings(const gba::GbaBus& bus, const std::vector<std::uint8_t>& rom, const ImageWindows& windows,
             std::uint32_t min_bytes, CodeCopyScan* out)
        : bus_(bus), rom_(rom), windows_(windows), min_bytes_(min_bytes), out_(out) {}

    // The offers made since the last call, placed while work RAM holds what
    // ran there.
    void settle(const Offers& offers) {
        std::vector<CodeCopy> fresh[2];  // EWRAM, IWRAM: matched at most once per call
        bool matched[2] = {false, false};
        for (; next_ < offers.order.size(); ++next_) {
            const auto [pc, thumb] = offers.order[next_];
            const ImageSeed seed{pc, thumb ? CpuMode::Thumb : CpuMode::Arm, {}};
            if (pc >= kRomBase && pc - kRomBase < rom_.size()) {
                out_->entries.push_back(seed);
                continue;
            }
            const int region = pc >> 24 == 0x02 ? 0 : pc >> 24 == 0x03 ? 1 : -1;
            if (region < 0) continue;
            const CodeCopy* copy = present_copy(pc);
            if (copy == nullptr && !matched[region]) {
                matched[region] = true;
                fresh[region] = region == 0
                                    ? windows_.match(bus_.ewram, sizeof bus_.ewram, kEwramBase, min_bytes_)
                                    : windows_.match(bus_.iwram, sizeof bus_.iwram, kIwramBase, min_bytes_);
            }
            if (copy == nullptr) {
                for (const CodeCopy& c : fresh[region]) {
                    if (holds(c, pc)) copy = add_copy(c);
                }
            }
            // Code the program made otherwise (unpacked, generated) is not
            // the image's.
            if (copy != nullptr) {
                ImageSeed in_copy = seed;
                in_copy.source = copy->src + (pc - copy->dest);
                out_->seeds.push_back(in_copy);
            }
        }
    }

private:
    // A copy found before that holds pc and that work RAM holds now.
    const CodeCopy* present_copy(std::uint32_t pc) const {
        for (const CodeCopy& c : out_->copies) {
            if (!holds(c, pc)) continue;
            const std::uint8_t* ram = (c.dest >> 24) == 0x02 ? bus_.ewram + (c.dest - kEwramBase)
                                                             : bus_.iwram + (c.dest - kIwramBase);
            if (std::memcmp(ram, rom_.data() + (c.src - kRomBase), c.length) == 0) return &c;
        }
        return nullptr;
    }

    const CodeCopy* add_copy(const CodeCopy& c) {
        for (const CodeCopy& known : out_->copies) {
            if (same_copy(known, c)) return &known;
        }
        out_->copies.push_back(c);
        return &out_->copies.back();
    }

    const gba::GbaBus& bus_;
    const std::vector<std::uint8_t>& rom_;
    const ImageWindows& windows_;
    std::uint32_t min_bytes_;
    CodeCopyScan* out_;
    std::size_t next_ = 0;
};

}  // namespace

ImageWindows::ImageWindows(const std::vector<std::uint8_t>& rom) : rom_(rom) {
    if (rom.size() < kWindow) return;
    // Every 4-aligned window of the image, by its key.
    index_.reserve(rom.size() / 4);
    for (std::uint32_t p = 0; p + kWindow <= rom.size(); p += 4) {
        if (!uniform(rom.data() + p, kWindow)) index_.emplace_back(window_key(rom.data() + p), p);
    }
    std::sort(index_.begin(), index_.end());
}

std::vector<CodeCopy> ImageWindows::match(const std::uint8_t* ram, std::uint32_t ram_size,
                                          std::uint32_t ram_base, std::uint32_t min_bytes) const {
    std::vector<CodeCopy> copies;
    if (index_.empty() || ram_size < kWindow) return copies;
    min_bytes = std::max<std::uint32_t>(min_bytes, kWindow);
    for (std::uint32_t o = 0; o + kWindow <= ram_size;) {
        std::uint32_t best_len = 0, best_src = 0;
        if (!uniform(ram + o, kWindow)) {
            const std::uint64_t key = window_key(ram + o);
            auto it = std::lower_bound(index_.begin(), index_.end(), std::make_pair(key, std::uint32_t{0}));
            for (std::size_t n = 0; it != index_.end() && it->first == key && n < kMaxCandidates; ++it, ++n) {
                const std::uint32_t p = it->second;
                std::uint32_t len = 0;
                while (o + len + 4 <= ram_size && p + len + 4 <= rom_.size() &&
                       std::memcmp(ram + o + len, rom_.data() + p + len, 4) == 0) {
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

std::vector<CodeCopy> match_work_ram(const std::uint8_t* ram, std::uint32_t ram_size, std::uint32_t ram_base,
                                     const std::vector<std::uint8_t>& rom, std::uint32_t min_bytes) {
    return ImageWindows(rom).match(ram, ram_size, ram_base, min_bytes);
}

bool scan_code_copies(const std::vector<std::uint8_t>& rom, const std::vector<std::uint8_t>& bios,
                      const CodeCopyScanOptions& options, CodeCopyScan* out, std::string* error) {
    *out = CodeCopyScan{};
    gba::GbaMachine machine;
    if (!machine.load_bios(bios, error) || !machine.load_rom(rom, error)) return false;
    runtime::reset_process_state();
    Offers offered;
    offered.ewram = machine.bus().ewram;
    offered.iwram = machine.bus().iwram;
    s_offered = &offered;
    runtime::OverlayServices services;
    services.request_compile = record_offer;
    services.routine_installed = record_transfer;
    runtime::set_overlay_services(services);
    runtime::AttachOptions attach;
    attach.bios_mode = gba::BiosHleMode::Hle;
    attach.start = runtime::CpuStart::kAfterBios;
    runtime::attach(machine, attach);

    const ImageWindows windows(machine.rom());
    Findings findings(machine.bus(), machine.rom(), windows, options.min_bytes, out);
    common::KeyTraceCursor keys(options.keys);
    // The keys of the script at the picture processor's frame, written as a
    // session's key replay writes them: before the first step and after each.
    auto press = [&] {
        std::uint16_t k = 0;
        if (keys.keys_at(machine.ppu().frame_count, &k)) gba::apply_keypad_state(machine.bus().io, k);
    };
    press();
    const std::uint64_t first = machine.ppu().frame_count;
    std::uint64_t frame = first;
    const std::uint64_t step_limit = std::uint64_t{options.frames} * kStepsPerFrame;
    for (std::uint64_t steps = 0; frame - first < options.frames && steps < step_limit; ++steps) {
        runtime::guest_step();
        press();
        if (machine.ppu().frame_count != frame) {
            frame = machine.ppu().frame_count;
            findings.settle(offered);
            if (options.progress != nullptr && (frame - first) % kProgressFrames == 0)
                options.progress(options.progress_context, frame - first, options.frames);
        }
    }
    findings.settle(offered);
    out->frames = frame - first;

    runtime::detach();
    runtime::set_overlay_services(runtime::OverlayServices{});
    s_offered = nullptr;
    runtime::reset_process_state();
    return true;
}

}  // namespace halvex
