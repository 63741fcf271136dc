// The dispatcher: the command table in matching order, argument extraction,
// the reply helpers and the run-control commands.

#include "debug/server/protocol.h"

#include <cstdarg>
#include <cstdio>

#include "armv4t/cpu_state.h"
#include "common/json_writer.h"
#include "debug/server/commands.h"
#include "debug/server/guest_gate.h"
#include "machine/bus/gba_bus.h"
#include "machine/ppu/gba_ppu.h"

namespace halvex::debug::protocol {

using Context = TcpDebugServer::Context;

namespace {

constexpr std::uint64_t kMaxRunFrames = 1'000'000;

struct Flags {
    bool& quit;
    bool& step_failed;
};

// Runs `work` on the machine: through the gate when the guest may be
// running, at once otherwise.
template <class F>
void on_machine(const Context& ctx, F&& work) {
    if (ctx.gate) {
        ctx.gate->access(work);
    } else {
        work();
    }
}

std::uint64_t frame_now(const Context& ctx) {
    std::uint64_t frame = 0;
    on_machine(ctx, [&] { frame = frame_value(ctx); });
    return frame;
}

const char* boolean(bool b) {
    return b ? "true" : "false";
}

bool contains(std::string_view line, std::string_view quoted) {
    return line.find(quoted) != std::string_view::npos;
}

// The path argument of the save, load and footprint commands; false with the
// error reply written when it is missing or empty.
bool path_argument(std::string_view line, std::string& path, std::string& out) {
    if (!extract_string(line, "\"path\"", path) || path.empty()) {
        emit_error(out, "missing path");
        return false;
    }
    return true;
}

// --- Run control -------------------------------------------------------------

void cmd_ping(const Context&, std::string_view, std::string& out, Flags&) {
    out = "{\"ok\":true,\"who\":\"halvex_native\"}";
}

void cmd_run_frames(const Context& ctx, std::string_view line, std::string& out, Flags& f) {
    if (!ctx.step) return emit_error(out, "step callback not wired");
    std::uint64_t n = 0;
    if (!extract_uint(line, "\"n\"", n)) return emit_error(out, "missing n");
    if (n > kMaxRunFrames) return emit_error(out, "n too large");
    std::uint64_t keys = 0;
    if (extract_uint(line, "\"keyinput\"", keys)) {
        if (!ctx.bus) return emit_error(out, "bus unavailable");
        on_machine(ctx, [&] { ctx.bus->io.set_keyinput(static_cast<std::uint16_t>(keys & 0x3FF)); });
    }
    std::uint64_t frames = 0;
    while (frames < n) {
        if (!ctx.step()) {
            f.step_failed = true;
            break;
        }
        ++frames;
    }
    append_format(out, "{\"ok\":%s,\"frames\":%llu,\"frame\":%llu}", boolean(frames == n),
                  static_cast<unsigned long long>(frames), static_cast<unsigned long long>(frame_now(ctx)));
}

void cmd_frame(const Context& ctx, std::string_view, std::string& out, Flags&) {
    append_format(out, "{\"ok\":true,\"frame\":%llu}", static_cast<unsigned long long>(frame_value(ctx)));
}

void cmd_step_inst(const Context& ctx, std::string_view, std::string& out, Flags& f) {
    if (!ctx.step_inst) return emit_error(out, "step_inst callback not wired");
    if (ctx.step_inst_allowed) {
        std::string why;
        if (!ctx.step_inst_allowed(why)) return emit_error(out, why.empty() ? "step_inst refused" : why);
    }
    const bool ok = ctx.step_inst();
    if (!ok) f.step_failed = true;
    on_machine(ctx, [&] {
        append_format(out, "{\"ok\":%s,\"pc\":%u,\"frame\":%llu,\"cycles\":%u,\"cycles_elapsed\":%llu",
                      boolean(ok), pc_value(ctx), static_cast<unsigned long long>(frame_value(ctx)),
                      counter(ctx.last_step_cycles),
                      static_cast<unsigned long long>(counter(ctx.cycles_elapsed)));
        if (ctx.cpu || ctx.interp_cpu) {
            for (int r = 0; r < 15; ++r) append_format(out, ",\"r%d\":%u", r, register_value(ctx, r));
            append_format(out, ",\"cpsr\":%u", cpsr_value(ctx));
        }
        out += '}';
    });
}

void cmd_step(const Context& ctx, std::string_view, std::string& out, Flags& f) {
    if (!ctx.step) return emit_error(out, "step callback not wired");
    const bool ok = ctx.step();
    if (!ok) f.step_failed = true;
    append_format(out, "{\"ok\":%s,\"frame\":%llu}", boolean(ok),
                  static_cast<unsigned long long>(frame_now(ctx)));
}

void cmd_continue(const Context& ctx, std::string_view, std::string& out, Flags&) {
    if (ctx.on_continue) ctx.on_continue();
    out = "{\"ok\":true,\"run\":\"running\"}";
}

void cmd_pause(const Context& ctx, std::string_view, std::string& out, Flags&) {
    if (ctx.on_pause) ctx.on_pause();
    out = ctx.run_status ? ctx.run_status() : std::string("{\"ok\":true,\"run\":\"paused\"}");
}

void cmd_run_status(const Context& ctx, std::string_view, std::string& out, Flags&) {
    out = ctx.run_status ? ctx.run_status() : std::string("{\"ok\":false,\"error\":\"no run_status\"}");
}

void cmd_misses(const Context& ctx, std::string_view, std::string& out, Flags&) {
    if (!ctx.misses_query) return emit_error(out, "misses_query callback not wired");
    out = ctx.misses_query();
}

void cmd_savestate_save(const Context& ctx, std::string_view line, std::string& out, Flags&) {
    if (!ctx.savestate_save) return emit_error(out, "savestate_save callback not wired");
    std::string path;
    if (!path_argument(line, path, out)) return;
    std::string error;
    if (!ctx.savestate_save(path, error))
        return emit_error(out, error.empty() ? "savestate_save failed" : error);
    out = "{\"ok\":true,\"saved\":\"";
    common::json_append_escaped_bytes(out, path);
    out += "\"}";
}

void cmd_fp_save(const Context& ctx, std::string_view line, std::string& out, Flags&) {
    if (!ctx.fp_save) return emit_error(out, "fp_save callback not wired (insn fingerprinting unavailable)");
    std::string path;
    if (!path_argument(line, path, out)) return;
    const std::uint32_t count = ctx.fp_save(path);
    append_format(out, "{\"ok\":true,\"count\":%u}", count);
}

void cmd_savestate_load(const Context& ctx, std::string_view line, std::string& out, Flags&) {
    if (!ctx.savestate_load) return emit_error(out, "savestate_load callback not wired");
    std::string path;
    if (!path_argument(line, path, out)) return;
    std::string error;
    if (!ctx.savestate_load(path, error))
        return emit_error(out, error.empty() ? "savestate_load failed" : error);
    on_machine(ctx, [&] {
        append_format(out, "{\"ok\":true,\"pc\":%u,\"frame\":%llu}", pc_value(ctx),
                      static_cast<unsigned long long>(frame_value(ctx)));
    });
}

void cmd_quit(const Context&, std::string_view, std::string& out, Flags& f) {
    out = "{\"ok\":true,\"bye\":true}";
    f.quit = true;
}

// --- Machine commands: the precondition, then the handler ----------------------

template <std::uint32_t kBase>
void read_region(const Context& ctx, std::string_view line, std::string& out, Flags&) {
    if (!ctx.bus) return emit_error(out, "bus unavailable");
    gba::GbaBus& b = *ctx.bus;
    switch (kBase) {
        case 0x07000000:
            return cmd_read_region(b.oam, sizeof b.oam, line, out, kBase);
        case 0x05000000:
            return cmd_read_region(b.pal, sizeof b.pal, line, out, kBase);
        case 0x06000000:
            return cmd_read_region(b.vram, sizeof b.vram, line, out, kBase);
        case 0x03000000:
            return cmd_read_region(b.iwram, sizeof b.iwram, line, out, kBase);
        default:
            return cmd_read_region(b.ewram, sizeof b.ewram, line, out, kBase);
    }
}

// A handler that needs only the bus.
template <void (*kRun)(gba::GbaBus&, std::string_view, std::string&)>
void with_bus(const Context& ctx, std::string_view line, std::string& out, Flags&) {
    if (!ctx.bus) return emit_error(out, "bus unavailable");
    kRun(*ctx.bus, line, out);
}

void read_io(gba::GbaBus& b, std::string_view line, std::string& out) {
    cmd_read_io_dynamic(b, line, out);
}
void matrix_state(gba::GbaBus& b, std::string_view, std::string& out) {
    cmd_matrix_state(b, out);
}
void m4a_dump(gba::GbaBus& b, std::string_view, std::string& out) {
    cmd_m4a_dump(b, out);
}
void m4a_detect(gba::GbaBus& b, std::string_view, std::string& out) {
    cmd_m4a_detect(b, out);
}
void set_keyinput(gba::GbaBus& b, std::string_view line, std::string& out) {
    cmd_set_keyinput(b, line, out);
}
void audio_samples(gba::GbaBus& b, std::string_view line, std::string& out) {
    cmd_audio_samples(b, line, out);
}
void audio_cap(gba::GbaBus& b, std::string_view line, std::string& out) {
    cmd_audio_cap(b, line, out);
}
void audio_state(gba::GbaBus& b, std::string_view, std::string& out) {
    cmd_audio_state(b, out);
}
void audio_trace(gba::GbaBus& b, std::string_view line, std::string& out) {
    cmd_audio_trace(b, line, out);
}
void state_hash(gba::GbaBus& b, std::string_view, std::string& out) {
    cmd_state_hash(b, out);
}

void set_break_pc(const Context&, std::string_view line, std::string& out, Flags&) {
    cmd_set_break_pc(line, out);
}
void symbol(const Context&, std::string_view line, std::string& out, Flags&) {
    cmd_symbol(line, out);
}
void ppu_state(const Context& ctx, std::string_view, std::string& out, Flags&) {
    if (!ctx.bus || !ctx.ppu) return emit_error(out, "ppu unavailable");
    cmd_ppu_state(*ctx.bus, *ctx.ppu, out);
}
void screenshot(const Context& ctx, std::string_view, std::string& out, Flags&) {
    if (!ctx.bus || !ctx.ppu) return emit_error(out, "ppu unavailable");
    cmd_screenshot(*ctx.bus, *ctx.ppu, out);
}
void runtime_trace(const Context& ctx, std::string_view line, std::string& out, Flags&) {
    cmd_runtime_trace(ctx, line, out);
}
void cyc_anchor(const Context&, std::string_view line, std::string& out, Flags&) {
    cmd_cyc_anchor(line, out);
}
void irq_cap(const Context&, std::string_view line, std::string& out, Flags&) {
    cmd_irq_cap(line, out);
}
void mmio_cap(const Context&, std::string_view line, std::string& out, Flags&) {
    cmd_mmio_cap(line, out);
}
void registers(const Context& ctx, std::string_view, std::string& out, Flags&) {
    cmd_registers(ctx, out);
}
void counters(const Context& ctx, std::string_view, std::string& out, Flags&) {
    cmd_counters(ctx, out);
}

// --- The table ------------------------------------------------------------------

using Handler = void (*)(const Context&, std::string_view, std::string&, Flags&);

struct Row {
    std::string_view name;                 // with its quotes
    std::string_view alias;                // a second name of the same row, or empty
    std::string_view whole;                // a whole line that also selects the row, or empty
    bool (*extra)(std::string_view line);  // a further condition on a named match, or null
    Handler run;
    bool machine;  // reads or writes the machine: served between guest steps
};

// "frame" is not the command when the line also names an "emu_..." key.
bool frame_extra(std::string_view line) {
    return !contains(line, "\"emu_");
}

// In matching order: the first row whose name appears wins.
constexpr Row kRows[] = {
    {"\"ping\"", "", "ping", nullptr, cmd_ping, false},
    {"\"run_frames\"", "", "", nullptr, cmd_run_frames, false},
    {"\"frame\"", "", "", frame_extra, cmd_frame, true},
    {"\"step_inst\"", "", "", nullptr, cmd_step_inst, false},
    {"\"step\"", "", "", nullptr, cmd_step, false},
    {"\"step_to_vblank\"", "", "", nullptr, cmd_step, false},
    {"\"continue\"", "\"resume\"", "", nullptr, cmd_continue, false},
    {"\"pause\"", "", "", nullptr, cmd_pause, false},
    {"\"run_status\"", "", "", nullptr, cmd_run_status, false},
    {"\"read_oam\"", "", "", nullptr, read_region<0x07000000>, true},
    {"\"read_pal\"", "", "", nullptr, read_region<0x05000000>, true},
    {"\"read_vram\"", "", "", nullptr, read_region<0x06000000>, true},
    {"\"read_iwram\"", "", "", nullptr, read_region<0x03000000>, true},
    {"\"read_ewram\"", "", "", nullptr, read_region<0x02000000>, true},
    {"\"read_io\"", "", "", nullptr, with_bus<read_io>, true},
    {"\"matrix_state\"", "", "", nullptr, with_bus<matrix_state>, true},
    {"\"m4a_dump\"", "", "", nullptr, with_bus<m4a_dump>, true},
    {"\"m4a_detect\"", "", "", nullptr, with_bus<m4a_detect>, true},
    {"\"set_keyinput\"", "", "", nullptr, with_bus<set_keyinput>, true},
    {"\"set_break_pc\"", "", "", nullptr, set_break_pc, true},
    {"\"symbol\"", "", "", nullptr, symbol, true},
    {"\"ppu_state\"", "", "", nullptr, ppu_state, true},
    {"\"screenshot\"", "", "", nullptr, screenshot, true},
    {"\"audio_samples\"", "", "", nullptr, with_bus<audio_samples>, true},
    {"\"audio_cap\"", "", "", nullptr, with_bus<audio_cap>, true},
    {"\"audio_state\"", "", "", nullptr, with_bus<audio_state>, true},
    {"\"audio_trace\"", "", "", nullptr, with_bus<audio_trace>, true},
    {"\"runtime_trace\"", "", "", nullptr, runtime_trace, true},
    {"\"cyc_anchor\"", "", "", nullptr, cyc_anchor, true},
    {"\"irq_cap\"", "", "", nullptr, irq_cap, true},
    {"\"mmio_cap\"", "", "", nullptr, mmio_cap, true},
    {"\"state_hash\"", "", "", nullptr, with_bus<state_hash>, true},
    {"\"registers\"", "", "", nullptr, registers, true},
    {"\"counters\"", "", "", nullptr, counters, true},
    {"\"misses\"", "", "", nullptr, cmd_misses, false},
    {"\"savestate_save\"", "", "", nullptr, cmd_savestate_save, false},
    {"\"fp_save\"", "", "", nullptr, cmd_fp_save, false},
    {"\"savestate_load\"", "", "", nullptr, cmd_savestate_load, false},
    {"\"quit\"", "", "", nullptr, cmd_quit, false},
};

bool row_matches(const Row& row, std::string_view line) {
    if (!row.whole.empty() && line == row.whole) return true;
    const bool named = contains(line, row.name) || (!row.alias.empty() && contains(line, row.alias));
    return named && (row.extra == nullptr || row.extra(line));
}

}  // namespace

void append_format(std::string& out, const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<std::size_t>(n));
    } else {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, again);
        out.resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
}

std::uint64_t frame_value(const Context& ctx) {
    if (ctx.sync_frames) return *ctx.sync_frames;
    if (ctx.ppu) return ctx.ppu->frame_count;
    return 0;
}

std::uint32_t pc_value(const Context& ctx) {
    if (ctx.cpu) return ctx.cpu->R[15];
    if (ctx.interp_cpu) return ctx.interp_cpu->r[15];
    return 0;
}

std::uint32_t cpsr_value(const Context& ctx) {
    if (ctx.cpu) return ctx.cpu->cpsr;
    if (ctx.interp_cpu) return armv4t::psr_to_arm(ctx.interp_cpu->cpsr);
    return 0;
}

std::uint32_t register_value(const Context& ctx, int r) {
    if (ctx.cpu) return ctx.cpu->R[r];
    if (ctx.interp_cpu) return ctx.interp_cpu->r[r];
    return 0;
}

std::uint64_t count_argument(std::string_view line, std::initializer_list<std::string_view> keys,
                             std::uint64_t fallback, std::uint64_t cap) {
    std::uint64_t n = fallback;
    for (const std::string_view key : keys) {
        if (extract_uint(line, key, n)) break;
        n = fallback;
    }
    return n < cap ? n : cap;
}

bool extract_uint(std::string_view line, std::string_view key, std::uint64_t& out) {
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) return false;
    std::size_t i = line.find(':', at);
    if (i == std::string_view::npos) return false;
    ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '"')) ++i;
    if (i >= line.size()) return false;
    unsigned base = 10;
    if (line[i] == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    std::uint64_t value = 0;
    bool any = false;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
        if (value > (UINT64_MAX - digit) / base) return false;  // does not fit: refused, not wrapped
        value = value * base + digit;
        any = true;
    }
    if (!any) return false;
    out = value;
    return true;
}

bool extract_string(std::string_view line, std::string_view key, std::string& out) {
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) return false;
    std::size_t i = line.find(':', at);
    if (i == std::string_view::npos) return false;
    ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size() || line[i] != '"') return false;
    ++i;
    out.clear();
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') return true;
        if (c == '\\') {
            if (++i >= line.size()) return false;
            out += line[i];
        } else {
            out += c;
        }
    }
    return false;
}

void json_emit_hex(std::string& out, const std::uint8_t* data, std::size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::size_t at = out.size();
    out.resize(at + 2 * n + 2);
    char* p = out.data() + at;
    *p++ = '"';
    for (std::size_t i = 0; i < n; ++i) {
        *p++ = kHex[data[i] >> 4];
        *p++ = kHex[data[i] & 15];
    }
    *p = '"';
}

void emit_error(std::string& out, std::string_view message) {
    out = "{\"ok\":false,\"error\":\"";
    common::json_append_escaped_bytes(out, message);
    out += "\"}";
}

void dispatch(const Context& ctx, std::string_view line, std::string& out, bool& quit, bool& step_failed) {
    out.clear();
    if (ctx.command_hook) {
        if (ctx.command_hook(std::string(line), out)) return;
        out.clear();
    }
    Flags flags{quit, step_failed};
    for (const Row& row : kRows) {
        if (!row_matches(row, line)) continue;
        if (row.machine) {
            on_machine(ctx, [&] { row.run(ctx, line, out, flags); });
        } else {
            row.run(ctx, line, out, flags);
        }
        return;
    }
    emit_error(out, "unknown command");
}

}  // namespace halvex::debug::protocol
