#include "gba_test_machine/gba_test_machine.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "armv4t/interpreter/interpreter.h"

namespace halvex::tools {

using namespace armv4t;

namespace {

// The cartridge header ends at 0xC0; nothing shorter is a cartridge.
constexpr std::size_t kHeaderSize = 0xC0;

}  // namespace

const char* stop_reason_text(StopReason reason) {
    switch (reason) {
        case StopReason::IdleLoop: return "idle loop";
        case StopReason::StepLimit: return "step limit";
        case StopReason::Undefined: return "undefined instruction";
        case StopReason::NotImplemented: return "not implemented";
        case StopReason::UnknownSwi: return "unknown BIOS service";
    }
    return "?";
}

GbaTestMachine::GbaTestMachine() : cache_(DecodeCache::create()) { reset(); }

bool GbaTestMachine::load_rom_file(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open ROM file: " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<u64>(size) > GbaTestBus::kMaxRomSize) {
        if (error) *error = "ROM file is larger than 32 MiB: " + path;
        return false;
    }
    in.seekg(0, std::ios::beg);
    std::vector<u8> rom(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(rom.data()), size)) {
        if (error) *error = "cannot read ROM file: " + path;
        return false;
    }
    return load_rom(std::move(rom), error);
}

bool GbaTestMachine::load_rom(std::vector<u8> rom, std::string* error) {
    if (rom.size() < kHeaderSize) {
        if (error) *error = "ROM is too short to hold a cartridge header (" + std::to_string(rom.size()) + " bytes)";
        return false;
    }
    if (rom.size() > GbaTestBus::kMaxRomSize) {
        if (error) *error = "ROM is larger than 32 MiB";
        return false;
    }
    bus_.load_rom(std::move(rom));
    reset();
    return true;
}

void GbaTestMachine::reset() {
    bus_.clear_ram();
    cache_->clear();
    cpu_ = CPUState{};
    cpu_.cpsr.mode = kModeSystem;
    cpu_.r[13] = 0x03007F00;
    cpu_.r13_bank[bank_index(kModeIrq)] = 0x03007FA0;
    cpu_.r13_bank[bank_index(kModeSupervisor)] = 0x03007FE0;
    cpu_.r[15] = GbaTestBus::kRomBase;
}

// Div: R0 = R0 / R1, R1 = R0 % R1, R3 = |R0 / R1| (signed). DivArm takes
// the operands the other way round.
bool GbaTestMachine::serve_swi(u32 number) {
    if (number != 6 && number != 7) return false;
    const s32 num = static_cast<s32>(number == 6 ? cpu_.r[0] : cpu_.r[1]);
    const s32 den = static_cast<s32>(number == 6 ? cpu_.r[1] : cpu_.r[0]);
    if (den == 0 || (num == INT32_MIN && den == -1)) {
        // The BIOS never returns from a division by zero; give the plain
        // overflow values instead of crashing the host.
        cpu_.r[0] = den == 0 ? 0 : static_cast<u32>(INT32_MIN);
        cpu_.r[1] = den == 0 ? static_cast<u32>(num) : 0;
    } else {
        cpu_.r[0] = static_cast<u32>(num / den);
        cpu_.r[1] = static_cast<u32>(num % den);
    }
    const s32 q = static_cast<s32>(cpu_.r[0]);
    cpu_.r[3] = q < 0 ? static_cast<u32>(-static_cast<s64>(q)) : static_cast<u32>(q);
    return true;
}

RunOutcome GbaTestMachine::run(u64 max_steps) {
    RunOutcome out{StopReason::StepLimit, 0, 0, 0};
    while (out.steps < max_steps) {
        const RunResult r = Interpreter::run(cpu_, bus_, *cache_, max_steps - out.steps);
        out.steps += r.instructions;
        out.cycles += r.cycles;
        out.pc = cpu_.r[15];
        switch (r.exit) {
            case RunExit::Budget: out.reason = StopReason::StepLimit; return out;
            case RunExit::IdleLoop: out.reason = StopReason::IdleLoop; return out;
            case RunExit::Undefined: out.reason = StopReason::Undefined; return out;
            case RunExit::NotImplemented: out.reason = StopReason::NotImplemented; return out;
            case RunExit::Swi: {
                // ARM code carries the service number in bits 23..16 of the comment.
                const u32 number = cpu_.thumb ? (r.swi_comment & 0xFF) : ((r.swi_comment >> 16) & 0xFF);
                if (!serve_swi(number)) {
                    out.reason = StopReason::UnknownSwi;
                    out.swi = number;
                    return out;
                }
                cpu_.r[15] += cpu_.thumb ? 2 : 4;
                break;
            }
        }
    }
    return out;
}

}  // namespace halvex::tools
