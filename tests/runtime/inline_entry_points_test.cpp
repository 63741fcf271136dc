// The inline fast paths of the per-instruction entry points against the
// out-of-line entry points: the same long script of ticks, yield tests,
// wait-cycle queries, loads and stores and changes of the surrounding state
// (interrupts, HALT, DMA, timers, shadow mode, break address, hooks, the
// active machine coming and going, observers and read hooks) runs once
// through each on a fresh machine, and every result and the runtime's state
// after every step must agree. Also on a bus of another type, where the
// fast paths must leave everything to the out-of-line functions.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "machine/bus/bus_observer.h"
#include "runtime/active/active_machine.h"
#include "runtime/active/device_timing.h"
#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_support.h"

namespace {

namespace rt = halvex::runtime::testing;

// The entry points a script step goes through.
struct EntryPoints {
    const char* name;
    void (*tick)(uint32_t);
    bool (*should_yield)();
    uint32_t (*mem_cycles)(uint32_t, uint32_t, uint32_t);
    uint32_t (*read32)(uint32_t);
    uint16_t (*read16)(uint32_t);
    uint8_t (*read8)(uint32_t);
    void (*write32)(uint32_t, uint32_t);
    void (*write16)(uint32_t, uint16_t);
    void (*write8)(uint32_t, uint8_t);
};

constexpr EntryPoints kOutOfLine{"out-of-line", runtime_tick, runtime_should_yield, runtime_mem_cycles,
                                 bus_read_u32,  bus_read_u16, bus_read_u8,          bus_write_u32,
                                 bus_write_u16, bus_write_u8};

const EntryPoints kInline{
    "inline",
    [](uint32_t c) { runtime_tick_inline(c); },
    [] { return runtime_should_yield_inline(); },
    [](uint32_t a, uint32_t w, uint32_t s) { return runtime_mem_cycles_inline(a, w, s); },
    [](uint32_t a) { return bus_read_u32_inline(a); },
    [](uint32_t a) { return bus_read_u16_inline(a); },
    [](uint32_t a) { return bus_read_u8_inline(a); },
    [](uint32_t a, uint32_t v) { bus_write_u32_inline(a, v); },
    [](uint32_t a, uint16_t v) { bus_write_u16_inline(a, v); },
    [](uint32_t a, uint8_t v) { bus_write_u8_inline(a, v); }};

// The BIOS interrupt vector: acknowledges what is pending and returns.
void irq_vector() {
    g_cpu.R[15] = 0x18;
    const uint16_t pending = static_cast<uint16_t>(bus_read_u16(0x04000200) & bus_read_u16(0x04000202));
    bus_write_u16(0x04000202, pending);
    g_cpu.R[15] = g_cpu.R[14] - 4;
    runtime_tick(3);
    runtime_exception_return(g_cpu.R[14] - 4);
}

int force_hook(uint32_t pc, uint32_t thumb) {
    return (pc & 0xFF) == 0x40 && thumb != 0;
}

int read_override(uint32_t, uint32_t addr, uint32_t, uint32_t value, uint32_t* out) {
    *out = value ^ 0x5A5A5A5Au;
    return (addr & 4) != 0;
}

int rom_hook16(uint32_t, uint16_t value, uint16_t* inout) {
    *inout = static_cast<uint16_t>(value + 1);
    return 1;
}
int rom_hook32(uint32_t, uint32_t value, uint32_t* inout) {
    *inout = value + 1;
    return 1;
}

// Suppresses writes to one work-RAM word and counts the rest.
class Observer final : public gba::BusWriteObserver {
public:
    bool on_bus_write(std::uint8_t area, std::uint64_t offset, std::uint32_t, std::uint8_t, std::uint32_t,
                      std::uint32_t) override {
        ++writes;
        return area == 0 && (offset & ~3u) == 0x100;
    }
    uint64_t writes = 0;
};

// What one step leaves behind.
struct Record {
    uint32_t op = 0;
    uint64_t result = 0;
    uint64_t cycles = 0, pending = 0, shadow_cycles = 0, epoch = 0, vblanks = 0, yielded_vblank = 0,
             irq_entries = 0;
    int64_t budget = 0;
    ArmCpuState cpu{};
    uint32_t bus_pc = 0, bios_latch = 0, last_mmio_addr = 0, last_mmio_width = 0, last_mmio_pc = 0, ie_if = 0,
             dma_debt = 0;
    bool pc_in_bios = false, thumb = false, halted = false;
    uint32_t ppu_line = 0;
    uint64_t ram_hash = 0;
};

uint64_t hash_bytes(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

std::string describe(const Record& a, const Record& b) {
    std::ostringstream s;
    auto field = [&](const char* name, uint64_t x, uint64_t y) {
        if (x != y) s << "  " << name << ": " << std::hex << "0x" << x << " vs 0x" << y << std::dec << "\n";
    };
    field("result", a.result, b.result);
    field("cycles", a.cycles, b.cycles);
    field("pending", a.pending, b.pending);
    field("budget", static_cast<uint64_t>(a.budget), static_cast<uint64_t>(b.budget));
    field("shadow cycles", a.shadow_cycles, b.shadow_cycles);
    field("epoch", a.epoch, b.epoch);
    field("vblanks", a.vblanks, b.vblanks);
    field("yielded vblank", a.yielded_vblank, b.yielded_vblank);
    field("irq entries", a.irq_entries, b.irq_entries);
    field("bus pc", a.bus_pc, b.bus_pc);
    field("bios latch", a.bios_latch, b.bios_latch);
    field("pc in bios", a.pc_in_bios, b.pc_in_bios);
    field("thumb", a.thumb, b.thumb);
    field("halted", a.halted, b.halted);
    field("last mmio addr", a.last_mmio_addr, b.last_mmio_addr);
    field("last mmio width", a.last_mmio_width, b.last_mmio_width);
    field("last mmio pc", a.last_mmio_pc, b.last_mmio_pc);
    field("IE|IF", a.ie_if, b.ie_if);
    field("dma debt", a.dma_debt, b.dma_debt);
    field("ppu line", a.ppu_line, b.ppu_line);
    field("ram hash", a.ram_hash, b.ram_hash);
    const auto* x = reinterpret_cast<const uint32_t*>(&a.cpu);
    const auto* y = reinterpret_cast<const uint32_t*>(&b.cpu);
    for (size_t i = 0; i < sizeof(ArmCpuState) / 4; ++i)
        field(("cpu word " + std::to_string(i)).c_str(), x[i], y[i]);
    return s.str();
}

enum class BusKind { Machine, Flat };

// One run of the script through `ep` on a fresh machine.
std::vector<Record> run_script(const EntryPoints& ep, BusKind kind, uint32_t steps) {
    rt::reset_support();
    std::unique_ptr<gba::GbaBus> owned_bus;
    if (kind == BusKind::Machine) {
        owned_bus = std::make_unique<gba::GbaBus>();
    } else {
        auto flat = std::make_unique<rt::TestBus>();
        flat->machine_io = true;
        owned_bus = std::move(flat);
    }
    gba::GbaBus* const bus = owned_bus.get();
    gba::GbaMachine machine(std::move(owned_bus));
    std::vector<uint8_t> rom(0x10000);
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    EXPECT_TRUE(machine.load_rom(rom, nullptr));
    rt::attach_machine(machine);
    gba::GbaPpu& ppu = machine.ppu();
    rt::support().claim_misses = true;
    const rt::TestTables tables({}, {{0x18, 0, irq_vector}});
    Observer observer;
    g_cpu.cpsr = ARM_MODE_SYS;
    g_cpu.R[15] = 0x08000100;

    static const uint32_t kReads[] = {0x04000006, 0x04000202, 0x04000100, 0x05000010, 0x06000000, 0x07000004,
                                      0x00000100, 0x0E000000, 0x10000000, 0x080000C4, 0x0A0000C8, 0x080000BC,
                                      0x0800FFFE, 0x0C00FFFC, 0x0D000010, 0x09FFFFFC, 0x08010000, 0x03FFFFFD,
                                      0x08000400, 0x08001FFC, 0x0800FEFF, 0x0800FFFF, 0x0800FEFD};
    static const uint32_t kIoWrites[][2] = {
        {0x04000200, 0x00FF},     {0x04000208, 1},          {0x04000208, 0},
        {0x04000202, 0xFFFF},     {0x04000004, 0x0038},     {0x04000100, 0x00C0FF00},
        {0x04000100, 0},          {0x040000D4, 0x02000000}, {0x040000D8, 0x02001000},
        {0x040000DC, 0x80000010}, {0x040000DC, 0xA2000004}, {0x040000DC, 0},
    };

    std::mt19937 rng(20240611);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    auto any_address = [&]() -> uint32_t {
        switch (pick(6)) {
            case 0:
                return 0x02000000u | (rng() & 0x00FFFFFFu);
            case 1:
                return 0x03000000u | (rng() & 0x00FFFFFFu);
            case 2:
                return 0x08000000u + pick(0x06000000);
            case 3:
                return kReads[pick(std::size(kReads))];
            default:
                return rng();
        }
    };
    std::vector<Record> out;
    out.reserve(steps);
    for (uint32_t i = 0; i < steps; ++i) {
        Record r;
        r.op = pick(100);
        const uint32_t op = r.op;
        if (op < 30) {
            static const uint32_t kCycles[] = {1, 1, 1, 2, 3, 3, 5, 8, 0, 64, 300, 1300};
            ep.tick(kCycles[pick(std::size(kCycles))]);
        } else if (op < 48) {
            r.result = ep.should_yield();
        } else if (op < 56) {
            static const uint32_t kWidths[] = {1, 2, 4, 260, 0};
            r.result = ep.mem_cycles(any_address(), kWidths[pick(std::size(kWidths))], pick(3));
        } else if (op < 70) {
            const uint32_t addr = any_address();
            switch (pick(3)) {
                case 0:
                    r.result = ep.read32(addr & ~3u);
                    break;
                case 1:
                    r.result = ep.read16(addr);
                    break;
                default:
                    r.result = ep.read8(addr);
                    break;
            }
        } else if (op < 80) {
            const uint32_t value = rng();
            if (pick(3) == 0) {
                const auto& w = kIoWrites[pick(std::size(kIoWrites))];
                ep.write32(w[0], w[1]);
            } else {
                const uint32_t addr = pick(4) == 0 ? 0x02000100u : any_address();
                switch (pick(3)) {
                    case 0:
                        ep.write32(addr, value);
                        break;
                    case 1:
                        ep.write16(addr, static_cast<uint16_t>(value));
                        break;
                    default:
                        ep.write8(addr, static_cast<uint8_t>(value));
                        break;
                }
            }
        } else {
            // The surroundings change.
            switch (op - 80) {
                case 0:
                    g_cpu.cpsr ^= CPSR_I_BIT;
                    break;
                case 1:
                    g_cpu.cpsr = (g_cpu.cpsr & ~CPSR_MODE_MASK) | (pick(2) ? ARM_MODE_SYS : ARM_MODE_USR);
                    break;
                case 2:
                    g_cpu.cpsr = (g_cpu.cpsr & ~CPSR_MODE_MASK) | (pick(2) ? ARM_MODE_IRQ : ARM_MODE_SVC);
                    break;
                case 3:
                    g_cpu.cpsr ^= CPSR_T_BIT;
                    break;
                case 4: {
                    static const uint32_t kPcs[] = {0x08000100, 0x08000140, 0x00000100, 0x00003FFE,
                                                    0x03000140};
                    g_cpu.R[15] = kPcs[pick(std::size(kPcs))] + 4 * pick(4);
                    bus->bios_latch = 0xB105B105u;  // the yield test in the BIOS replaces it
                    break;
                }
                case 5:
                    g_runtime_break_pc = g_runtime_break_pc ? 0 : g_cpu.R[15];
                    break;
                case 6:
                    g_runtime_force_interp_hook = g_runtime_force_interp_hook ? nullptr : force_hook;
                    break;
                case 7:
                    g_frame_present_quit = pick(4) == 0;
                    break;
                case 8:
                    g_runtime_shadow_tick = pick(3) == 0;
                    break;
                case 9:
                    halvex::set_active_ppu(halvex::active_ppu() ? nullptr : &ppu);
                    break;
                case 10:
                    halvex::set_active_bus(halvex::active_bus() ? nullptr : bus);
                    break;
                case 11:
                    bus->observer = bus->observer ? nullptr : &observer;
                    break;
                case 12:
                    g_runtime_bus_read_override = g_runtime_bus_read_override ? nullptr : read_override;
                    break;
                case 13:
                    g_rom_read16_override = g_rom_read16_override ? nullptr : rom_hook16;
                    g_rom_read32_override = pick(2) ? nullptr : rom_hook32;
                    break;
                case 14:
                    bus->matrix.active = !bus->matrix.active;
                    break;
                case 15:
                    bus->io.halted = true;
                    break;
                case 16:
                    ep.write8(0x04000301, 0);
                    break;  // HALTCNT: halt
                case 17:
                    if (pick(2)) {
                        halvex::runtime_set_host_service_hook([] {});
                    } else {
                        halvex::runtime_set_host_service_hook(nullptr);
                    }
                    break;
                case 18:
                    g_irq_nest_depth = g_irq_nest_depth ? 0 : 1;
                    break;
                default:
                    bus->matrix.rom_size = pick(2) ? rom.size() : rom.size() - 0x100;
                    break;
            }
            // Changed behind the runtime's back: the attention word is told,
            // as every writer from outside the guest must.
            runtime_request_attention();
        }
        r.cycles = g_runtime_cycles;
        r.pending = g_pending_cycles;
        r.budget = g_event_budget;
        r.shadow_cycles = g_runtime_shadow_cycles;
        r.epoch = g_idle_disturb_epoch;
        r.vblanks = g_runtime_vblank_starts;
        r.yielded_vblank = g_runtime_yielded_vblank_start;
        r.irq_entries = g_runtime_irq_entries;
        r.cpu = g_cpu;
        r.bus_pc = bus->pc;
        r.bios_latch = bus->bios_latch;
        r.pc_in_bios = bus->pc_in_bios;
        r.thumb = bus->thumb;
        r.halted = bus->io.halted;
        r.last_mmio_addr = g_last_mmio_read_addr;
        r.last_mmio_width = g_last_mmio_read_width;
        r.last_mmio_pc = g_last_mmio_read_pc;
        r.ie_if = bus->io.load32(0x200);
        r.dma_debt = bus->io.dma_cycle_debt;
        r.ppu_line = ppu.line;
        // Loads compare the memory on the way; the whole of it now and then.
        if (i % 4096 == 0 || i + 1 == steps)
            r.ram_hash =
                hash_bytes(bus->ewram, sizeof bus->ewram) ^ hash_bytes(bus->iwram, sizeof bus->iwram);
        out.push_back(r);
    }
    g_runtime_force_interp_hook = nullptr;
    g_runtime_bus_read_override = nullptr;
    g_rom_read16_override = nullptr;
    g_rom_read32_override = nullptr;
    g_irq_nest_depth = 0;
    rt::reset_support();
    return out;
}

void expect_same_runs(BusKind kind, uint32_t steps) {
    const std::vector<Record> ref = run_script(kOutOfLine, kind, steps);
    const std::vector<Record> fast = run_script(kInline, kind, steps);
    ASSERT_EQ(ref.size(), fast.size());
    uint64_t yields = 0, irqs = ref.empty() ? 0 : ref.back().irq_entries;
    for (size_t i = 0; i < ref.size(); ++i) {
        if (ref[i].op >= 30 && ref[i].op < 48) yields += ref[i].result;
        const std::string diff = describe(ref[i], fast[i]);
        ASSERT_TRUE(diff.empty()) << "step " << i << " (operation " << ref[i].op
                                  << "), out-of-line vs inline:\n"
                                  << diff;
    }
    // The script reaches the rare paths it is meant to compare.
    EXPECT_GT(yields, 50u);
    EXPECT_GT(irqs, 10u);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kSteps = 20000;
#else
constexpr uint32_t kSteps = 100000;
#endif

TEST(InlineEntryPoints, AgreeWithTheOutOfLineEntryPointsOnTheMachine) {
    expect_same_runs(BusKind::Machine, kSteps);
}

TEST(InlineEntryPoints, LeaveABusOfAnotherTypeToTheOutOfLineEntryPoints) {
    expect_same_runs(BusKind::Flat, kSteps / 4);
}

}  // namespace
