// Memory, I/O and machine-state commands: the memory arrays and the I/O
// block as the guest reads them, the cartridge mapper, the sound driver in
// RAM and ROM, the keypad and the break address, symbols, the video
// registers and the picture, the registers, the counters and a state hash.

#include <cstring>
#include <vector>

#include "common/json_writer.h"
#include "debug/server/commands.h"
#include "debug/server/protocol.h"
#include "machine/bus/gba_bus.h"
#include "machine/ppu/gba_ppu.h"
#include "runtime/abi/symbols.h"
#include "runtime/abi/timing.h"

namespace halvex::debug::protocol {

using Context = TcpDebugServer::Context;

namespace {

constexpr std::uint32_t kIoBase = 0x04000000;
// The block spans offsets 0x000 to 0x3FF. cmd_read_io_dynamic also sizes its stack buffer by this
// value, so the range check and the buffer have to keep using the same constant.
constexpr std::uint32_t kIoSize = 0x400;

// Hashes of "state_hash": 64-bit FNV-1a from a fixed start value (not the
// usual offset basis; the value the tools that read these hashes expect).
constexpr std::uint64_t kHashStart = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// Each byte is XORed in before the multiplication, the order that makes this FNV-1a and not FNV-1.
// The product wraps modulo 2^64, as unsigned arithmetic guarantees, and for n of 0 the start value
// comes back unchanged.
std::uint64_t fnv1a(const std::uint8_t* data, std::size_t n) {
    std::uint64_t h = kHashStart;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= data[i];
        h *= kFnvPrime;
    }
    return h;
}

// The address and length of a read; false with the error reply written.
bool range_arguments(const json::Value& request, std::uint64_t& addr, std::uint64_t& len, std::string& out) {
    if (!extract_uint(request, "addr", addr) || !extract_uint(request, "len", len)) {
        emit_error(out, "missing addr/len");
        return false;
    }
    return true;
}

// An address at or above the base is an address; below it, an offset.
bool region_offset(std::uint64_t addr, std::uint64_t len, std::uint32_t base, std::uint64_t size,
                   std::uint64_t& off) {
    // With base 0x04000000, addr 0x04000006 and addr 6 both give offset 6. An address in a lower
    // region stays a huge offset, such as 0x03000000, and the size check then refuses it.
    off = addr >= base ? addr - base : addr;
    // Both terms are held to size first, so the sum cannot wrap for a len near 2^64. For size
    // 0x400, offset 0x3FF passes with len 1 and is refused with len 2; offset 0x400 passes with
    // len 0 alone.
    return off <= size && len <= size && off + len <= size;
}

// Leaves the JSON object open after the data key: the caller must append the hex string and the
// closing brace. Callers pass the full bus address, even when the request gave an offset.
void range_reply_head(std::string& out, std::uint64_t base_address, std::uint64_t len) {
    append_format(out,
                  "{\"ok\":true,\"base\":%u,\"len\":%llu,\"data\":", static_cast<std::uint32_t>(base_address),
                  static_cast<unsigned long long>(len));
}

// Joins two halfword reads, low half first: 0x3400 at 0x028 and 0x0012 at 0x02A give 0x00123400.
// The cast before the shift keeps it unsigned; a high half with bit 15 set would overflow a signed
// int.
std::uint32_t io32(gba::GbaIo& io, std::uint32_t offset) {
    return static_cast<std::uint32_t>(io.read16(offset)) | static_cast<std::uint32_t>(io.read16(offset + 2))
                                                               << 16;
}

// `"name","<key>":offset` or `null,"<key>":0`.
void symbol_part(std::string& out, const char* name, std::uint32_t offset, const char* key) {
    // The caller has already written the key and colon of the name, so this starts with the value.
    if (name) {
        out += '"';
        common::json_append_escaped_bytes(out, name);
        append_format(out, "\",\"%s\":%u", key, offset);
    } else {
        append_format(out, "null,\"%s\":0", key);
    }
}

}  // namespace

// Serves the arrays that can be copied straight from host storage. An address past the end of the
// array is refused, not folded back as a mirror, and nothing is appended to the reply before both
// checks pass.
void cmd_read_region(const std::uint8_t* data, std::size_t size, const json::Value& request, std::string& out,
                     std::uint32_t base) {
    std::uint64_t addr = 0, len = 0, off = 0;
    if (!range_arguments(request, addr, len, out)) return;
    if (!region_offset(addr, len, base, size, off)) return emit_error(out, "out of range");
    range_reply_head(out, off + base, len);
    json_emit_hex(out, data + off, static_cast<std::size_t>(len));
    out += '}';
}

void cmd_read_io_dynamic(gba::GbaBus& bus, const json::Value& request, std::string& out) {
    std::uint64_t addr = 0, len = 0, off = 0;
    if (!range_arguments(request, addr, len, out)) return;
    if (!region_offset(addr, len, kIoBase, kIoSize, off)) return emit_error(out, "out of range");
    std::uint8_t bytes[kIoSize];
    // Each byte goes through read8 instead of a copy of the register array, so the reply shows
    // what a read returns. The range check above keeps len within the buffer; a len of 0 gives an
    // empty data string.
    for (std::uint64_t i = 0; i < len; ++i) bytes[i] = bus.io.read8(static_cast<std::uint32_t>(off + i));
    range_reply_head(out, off + kIoBase, len);
    json_emit_hex(out, bytes, static_cast<std::size_t>(len));
    out += '}';
}

void cmd_matrix_state(const gba::GbaBus& bus, std::string& out) {
    const gba::GbaMatrixMemory& m = bus.matrix;
    append_format(out,
                  "{\"ok\":true,\"active\":%s,\"command\":%u,\"physical\":%u,\"virtual\":%u,\"size\":%u,"
                  "\"commands\":%u,\"mappings\":[",
                  m.active ? "true" : "false", m.command, m.physical, m.virtual_offset, m.size, m.commands);
    for (std::size_t i = 0; i < m.mappings.size(); ++i) append_format(out, i ? ",%u" : "%u", m.mappings[i]);
    out += "]}";
}

void cmd_m4a_dump(gba::GbaBus& bus, std::string& out) {
    gba::mp2k_dump_live(bus, out);
}

void cmd_m4a_detect(const gba::GbaBus& bus, std::string& out) {
    // A bus without a ROM gives an empty list, the same reply as a ROM in which nothing is found,
    // and the null pointer does not reach the detector.
    const std::vector<gba::Mp2kSig> sigs =
        bus.rom ? gba::mp2k_detect(bus.rom, static_cast<std::size_t>(bus.rom_size))
                : std::vector<gba::Mp2kSig>{};
    out = "{\"ok\":true,\"sigs\":[";
    for (std::size_t i = 0; i < sigs.size(); ++i) {
        if (i) out += ',';
        append_format(out, "{\"sound_main_off\":%llu,\"sound_main_ram\":%u}",
                      static_cast<unsigned long long>(sigs[i].sound_main_off), sigs[i].sound_main_ram);
    }
    out += "]}";
}

void cmd_set_keyinput(gba::GbaBus& bus, const json::Value& request, std::string& out) {
    std::uint64_t value = 0;
    if (!extract_uint(request, "value", value)) return emit_error(out, "missing value");
    // KEYINPUT has ten button bits, 0 to 9. Higher bits are dropped and not refused, so 0xFFFF
    // sets 0x3FF.
    bus.io.set_keyinput(static_cast<std::uint16_t>(value & 0x3FF));
    out = "{\"ok\":true}";
}

// Works through a global, so it needs no bus. The value is cut to 32 bits, and a relaxed store is
// enough because no other data is handed over with it.
void cmd_set_break_pc(const json::Value& request, std::string& out) {
    std::uint64_t value = 0;
    if (!extract_uint(request, "value", value)) return emit_error(out, "missing value");
    // Translated code reads it with an atomic load before every instruction.
    __atomic_store_n(&g_runtime_break_pc, static_cast<std::uint32_t>(value), __ATOMIC_RELAXED);
    out = "{\"ok\":true}";
}

void cmd_symbol(const json::Value& request, std::string& out) {
    std::uint64_t addr = 0;
    if (!extract_uint(request, "addr", addr)) return emit_error(out, "missing addr");
    const auto a = static_cast<std::uint32_t>(addr);
    std::uint32_t offset = 0, data_offset = 0;
    const char* name = gba_symbol_lookup(a, &offset);
    const char* data_name = gba_data_symbol_lookup(a, &data_offset);
    append_format(out, "{\"ok\":true,\"addr\":%llu,\"name\":", static_cast<unsigned long long>(addr));
    symbol_part(out, name, name ? offset : 0, "offset");
    out += ",\"data_name\":";
    symbol_part(out, data_name, data_name ? data_offset : 0, "data_offset");
    out += '}';
}

void cmd_ppu_state(gba::GbaBus& bus, const gba::GbaPpu& ppu, std::string& out) {
    gba::GbaIo& io = bus.io;
    out = "{\"ok\":true";
    const auto field = [&](const char* name, std::uint64_t v) {
        append_format(out, ",\"%s\":%llu", name, static_cast<unsigned long long>(v));
    };
    field("frame", ppu.frame_count);
    field("dispcnt", io.read16(0x000));
    field("dispstat", io.read16(0x004));
    field("vcount", io.read16(0x006));
    // Control registers lie 2 bytes apart from 0x008; scroll registers come in pairs, 4 bytes
    // apart from 0x010. For n = 3 that gives bg3cnt at 0x00E, bg3hofs at 0x01C and bg3vofs at
    // 0x01E.
    for (std::uint32_t n = 0; n < 4; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "bg%ucnt", n);
        field(name, io.read16(0x008 + 2 * n));
        std::snprintf(name, sizeof name, "bg%uhofs", n);
        field(name, io.read16(0x010 + 4 * n));
        std::snprintf(name, sizeof name, "bg%uvofs", n);
        field(name, io.read16(0x012 + 4 * n));
    }
    // The wide entries span two halfwords and go through io32; with the mark false, the reply
    // would hold the low half alone.
    static constexpr struct {
        const char* name;
        std::uint32_t offset;
        bool wide;
    } kFields[] = {
        {"bg2pa", 0x020, false},  {"bg2pb", 0x022, false},  {"bg2pc", 0x024, false},
        {"bg2pd", 0x026, false},  {"bg2x", 0x028, true},    {"bg2y", 0x02C, true},
        {"bg3pa", 0x030, false},  {"bg3pb", 0x032, false},  {"bg3pc", 0x034, false},
        {"bg3pd", 0x036, false},  {"bg3x", 0x038, true},    {"bg3y", 0x03C, true},
        {"win0h", 0x040, false},  {"win1h", 0x042, false},  {"win0v", 0x044, false},
        {"win1v", 0x046, false},  {"winin", 0x048, false},  {"winout", 0x04A, false},
        {"mosaic", 0x04C, false}, {"bldcnt", 0x050, false}, {"bldalpha", 0x052, false},
        {"bldy", 0x054, false},
    };
    for (const auto& f : kFields) field(f.name, f.wide ? io32(io, f.offset) : io.read16(f.offset));
    out += '}';
}

void cmd_screenshot(gba::GbaBus& bus, const gba::GbaPpu& ppu, std::string& out) {
    const std::uint32_t w = 240 + ppu.margin_left + ppu.margin_right;
    const std::uint32_t h = 160 + ppu.margin_top + ppu.margin_bottom;
    // Three bytes a pixel: with all margins 0, 240 * 160 * 3 = 115200. Widening w first makes this
    // a size_t product, not a 32-bit one.
    const std::size_t bytes = std::size_t{w} * h * 3;
    std::vector<std::uint8_t> rendered;
    const std::uint8_t* picture = nullptr;
    // json_emit_hex reads this many bytes whatever the picture holds, so a frame latched under
    // smaller margins must not be used.
    if (ppu.latched && ppu.latched_frame.size() >= bytes) {
        picture = ppu.latched_frame.data();
    } else {
        // Nothing latched for these margins yet: the picture the video memory
        // holds now.
        rendered.assign(bytes, 0);
        ppu.render(rendered.data(), bus.io.read16(0), bus.io.regs, bus.vram, bus.oam, bus.pal);
        picture = rendered.data();
    }
    out.reserve(bytes * 2 + 64);
    append_format(out, "{\"ok\":true,\"w\":%u,\"h\":%u,\"data\":", w, h);
    json_emit_hex(out, picture, bytes);
    out += '}';
}

void cmd_state_hash(const gba::GbaBus& bus, std::string& out) {
    // The final hash runs over these in sequence, so their order is part of the result. The cycle
    // count is the sixth part: machines with equal memory but different counts agree on the five
    // memory hashes, yet feed different bytes to the final one.
    const std::uint64_t parts[6] = {
        fnv1a(bus.iwram, sizeof bus.iwram), fnv1a(bus.ewram, sizeof bus.ewram),
        fnv1a(bus.vram, sizeof bus.vram),   fnv1a(bus.pal, sizeof bus.pal),
        fnv1a(bus.oam, sizeof bus.oam),     g_runtime_cycles,
    };
    std::uint8_t packed[48];
    // Shifting stores the least significant byte first whatever the host's byte order, so the
    // final hash does not depend on it. A cycle count of 0x1234 puts 0x34 in packed[40] and 0x12
    // in packed[41].
    for (int i = 0; i < 6; ++i)
        for (int b = 0; b < 8; ++b) packed[i * 8 + b] = static_cast<std::uint8_t>(parts[i] >> (8 * b));
    append_format(
        out,
        "{\"ok\":true,\"cycles\":%llu,\"iwram\":\"%016llx\",\"ewram\":\"%016llx\",\"vram\":\"%016llx\","
        "\"pal\":\"%016llx\",\"oam\":\"%016llx\",\"hash\":\"%016llx\"}",
        static_cast<unsigned long long>(parts[5]), static_cast<unsigned long long>(parts[0]),
        static_cast<unsigned long long>(parts[1]), static_cast<unsigned long long>(parts[2]),
        static_cast<unsigned long long>(parts[3]), static_cast<unsigned long long>(parts[4]),
        static_cast<unsigned long long>(fnv1a(packed, sizeof packed)));
}

void cmd_registers(const Context& ctx, std::string& out) {
    // register_value and cpsr_value give 0 when there is no CPU, so without this check the reply
    // would look like a real CPU full of zeros.
    if (!ctx.cpu && !ctx.interp_cpu) return emit_error(out, "cpu unavailable");
    out = "{\"ok\":true";
    for (int r = 0; r < 16; ++r) append_format(out, ",\"r%d\":%u", r, register_value(ctx, r));
    append_format(out, ",\"cpsr\":%u}", cpsr_value(ctx));
}

void cmd_counters(const Context& ctx, std::string& out) {
    using ull = unsigned long long;
    // last_step_cycles is printed with %u and goes uncast, unlike the rest. Format and cast must
    // change together, since variadic arguments are not converted to fit the format.
    append_format(out,
                  "{\"ok\":true,\"steps\":%llu,\"irq_entries\":%llu,\"swi_entries\":%llu,\"halt_steps\":%llu,"
                  "\"vblank_irqs_raised\":%llu,\"cycles_elapsed\":%llu,\"last_step_cycles\":%u,"
                  "\"sync_frames\":%llu}",
                  static_cast<ull>(counter(ctx.steps)), static_cast<ull>(counter(ctx.irq_entries)),
                  static_cast<ull>(counter(ctx.swi_entries)), static_cast<ull>(counter(ctx.halt_steps)),
                  static_cast<ull>(counter(ctx.vblank_irqs_raised)),
                  static_cast<ull>(counter(ctx.cycles_elapsed)), counter(ctx.last_step_cycles),
                  static_cast<ull>(counter(ctx.sync_frames)));
}

}  // namespace halvex::debug::protocol
