// The dispatcher: the request parsed as JSON, the command table by the value
// of "cmd", argument extraction, the reply helpers and the run-control
// commands.

#include "debug/server/protocol.h"

#include <cstdarg>
#include <cstdio>

#include "armv4t/cpu_state.h"
#include "common/json_writer.h"
#include "debug/server/commands.h"
#include "debug/server/guest_gate.h"
#include "debug/server/state_paths.h"
#include "debug/state/state_format.h"
#include "machine/bus/gba_bus.h"
#include "machine/ppu/gba_ppu.h"
#include "runtime/abi/trace.h"

namespace halvex::debug::protocol {

using Context = TcpDebugServer::Context;

namespace {

// A larger n is refused, not cut down to this. At about 60 frames a second the limit is more than
// four and a half hours of guest time.
constexpr std::uint64_t kMaxRunFrames = 1'000'000;

// What a handler can tell the caller besides the reply. The members refer to the caller's own
// variables, and handlers here set the two booleans to true but do not clear them, so the caller
// must initialise both before dispatch.
struct Flags {
    bool& quit;
    bool& step_failed;
    const std::function<bool()>& client_gone;
};

// The length comes from the size of the magic array and not from a search for a terminator, so a
// zero byte in it would not cut it short.
constexpr FileKind kStateFile{std::string_view(state_format::kMagic, sizeof state_format::kMagic),
                              "save state"};
constexpr FileKind kFootprintFile{RUNTIME_FP_FILE_MAGIC, "footprint file"};

// Runs `work` on the machine: through the gate when the guest may be
// running, at once otherwise.
template <class F>
void on_machine(const Context& ctx, F&& work) {
    // The gate's mutex is not recursive. Code that already runs inside on_machine, such as a
    // handler whose row has machine set, must not call it again: the thread would wait for itself.
    // The step callbacks are likewise called outside it in this file.
    if (ctx.gate) {
        ctx.gate->access(work);
    } else {
        work();
    }
}

// For handlers that run outside the gate. One that is already inside must use frame_value, or it
// would take the gate twice.
std::uint64_t frame_now(const Context& ctx) {
    std::uint64_t frame = 0;
    on_machine(ctx, [&] { frame = frame_value(ctx); });
    return frame;
}

const char* boolean(bool b) {
    return b ? "true" : "false";
}

// The path argument of the save, load and footprint commands, resolved inside
// the state folder; false with the error reply written when it is missing,
// empty or refused. `name` keeps the name as the request gave it.
bool path_argument(const Context& ctx, const json::Value& request, FileUse use, const FileKind& kind,
                   std::string& name, std::string& path, std::string& out) {
    // An absent path, one that is not a string and an empty one all get the same reply.
    if (!extract_string(request, "path", name) || name.empty()) {
        emit_error(out, "missing path");
        return false;
    }
    std::string error;
    // The resolver gets the intended use and the expected kind of file along with the name, and
    // its own message becomes the error reply. Callers must hand the callbacks `path`, not `name`.
    if (!resolve_state_path(ctx.state_folder, name, use, kind, path, error, ctx.owned_files)) {
        emit_error(out, error);
        return false;
    }
    return true;
}

// A string argument that holds an unsigned integer: decimal digits, or "0x"
// (or "0X") and hex digits, and nothing else; false when it does not fit.
bool unsigned_text(std::string_view text, std::uint64_t& out) {
    unsigned base = 10;
    std::size_t i = 0;
    // The prefix counts only when something follows it. A bare "0x" stays decimal and fails at the
    // 'x', and an empty text fails just below, so neither is read as 0.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    if (i == text.size()) return false;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        // Tests before multiplying, as the product itself could wrap. For 18446744073709551615 the
        // last digit 5 meets value 1844674407370955161 and a limit of the same number, so it
        // passes; with a last digit of 6 the limit drops to 1844674407370955160 and the text is
        // refused.
        if (value > (UINT64_MAX - digit) / base) return false;  // does not fit: refused, not wrapped
        value = value * base + digit;
    }
    out = value;
    return true;
}

// --- Run control -------------------------------------------------------------

void cmd_ping(const Context&, const json::Value&, std::string& out, Flags&) {
    out = "{\"ok\":true,\"who\":\"halvex_native\"}";
}

// Runs outside the gate and takes it briefly for the keys and the final frame number. The checks
// on n come first, so a refused request leaves the keys as they were. An n of 0 steps nothing and
// still reports ok.
void cmd_run_frames(const Context& ctx, const json::Value& request, std::string& out, Flags& f) {
    if (!ctx.step) return emit_error(out, "step callback not wired");
    std::uint64_t n = 0;
    if (!extract_uint(request, "n", n)) return emit_error(out, "missing n");
    if (n > kMaxRunFrames) return emit_error(out, "n too large");
    std::uint64_t keys = 0;
    if (extract_uint(request, "keyinput", keys)) {
        if (!ctx.bus) return emit_error(out, "bus unavailable");
        // Set once, before the first frame, and not put back after the run.
        on_machine(ctx, [&] { ctx.bus->io.set_keyinput(static_cast<std::uint16_t>(keys & 0x3FF)); });
    }
    std::uint64_t frames = 0;
    while (frames < n) {
        // Nobody to answer: a run of up to a million frames stops here
        // rather than keep the server from every other client.
        if (f.client_gone && f.client_gone()) break;
        if (!ctx.step()) {
            f.step_failed = true;
            break;
        }
        ++frames;
    }
    // ok is true only when all the frames asked for were run. If n is 600 and the 201st step
    // fails, the reply has ok false and frames 200, and step_failed is set; a vanished client ends
    // the run without setting it.
    append_format(out, "{\"ok\":%s,\"frames\":%llu,\"frame\":%llu}", boolean(frames == n),
                  static_cast<unsigned long long>(frames), static_cast<unsigned long long>(frame_now(ctx)));
}

void cmd_frame(const Context& ctx, const json::Value&, std::string& out, Flags&) {
    // Reads the frame directly because its row has machine set and dispatch already holds the
    // gate.
    append_format(out, "{\"ok\":true,\"frame\":%llu}", static_cast<unsigned long long>(frame_value(ctx)));
}

void cmd_step_inst(const Context& ctx, const json::Value&, std::string& out, Flags& f) {
    if (!ctx.step_inst) return emit_error(out, "step_inst callback not wired");
    // The check comes before the step, so a refusal leaves the machine where it was and does not
    // count as a failed step.
    if (ctx.step_inst_allowed) {
        std::string why;
        if (!ctx.step_inst_allowed(why)) return emit_error(out, why.empty() ? "step_inst refused" : why);
    }
    const bool ok = ctx.step_inst();
    if (!ok) f.step_failed = true;
    // The step itself is over; the gate is taken for the whole reply so that the pc, counters and
    // registers come from one moment, with no guest step between them. After a failed step the
    // values are still reported, with ok false.
    on_machine(ctx, [&] {
        append_format(out, "{\"ok\":%s,\"pc\":%u,\"frame\":%llu,\"cycles\":%u,\"cycles_elapsed\":%llu",
                      boolean(ok), pc_value(ctx), static_cast<unsigned long long>(frame_value(ctx)),
                      counter(ctx.last_step_cycles),
                      static_cast<unsigned long long>(counter(ctx.cycles_elapsed)));
        if (ctx.cpu || ctx.interp_cpu) {
            // Stops at r14, since r15 is already in the reply as pc.
            for (int r = 0; r < 15; ++r) append_format(out, ",\"r%d\":%u", r, register_value(ctx, r));
            append_format(out, ",\"cpsr\":%u", cpsr_value(ctx));
        }
        out += '}';
    });
}

// Also serves step_to_vblank. A failure is reported twice: to the client as ok false and to the
// caller through step_failed.
void cmd_step(const Context& ctx, const json::Value&, std::string& out, Flags& f) {
    if (!ctx.step) return emit_error(out, "step callback not wired");
    const bool ok = ctx.step();
    if (!ok) f.step_failed = true;
    append_format(out, "{\"ok\":%s,\"frame\":%llu}", boolean(ok),
                  static_cast<unsigned long long>(frame_now(ctx)));
}

void cmd_continue(const Context& ctx, const json::Value&, std::string& out, Flags&) {
    if (ctx.on_continue) ctx.on_continue();
    out = "{\"ok\":true,\"run\":\"running\"}";
}

void cmd_pause(const Context& ctx, const json::Value&, std::string& out, Flags&) {
    // The callback comes first so that run_status is asked after the pause request and not before
    // it. The fixed reply is used when there is no run_status callback.
    if (ctx.on_pause) ctx.on_pause();
    out = ctx.run_status ? ctx.run_status() : std::string("{\"ok\":true,\"run\":\"paused\"}");
}

void cmd_run_status(const Context& ctx, const json::Value&, std::string& out, Flags&) {
    out = ctx.run_status ? ctx.run_status() : std::string("{\"ok\":false,\"error\":\"no run_status\"}");
}

void cmd_misses(const Context& ctx, const json::Value&, std::string& out, Flags&) {
    if (!ctx.misses_query) return emit_error(out, "misses_query callback not wired");
    out = ctx.misses_query();
}

void cmd_savestate_save(const Context& ctx, const json::Value& request, std::string& out, Flags&) {
    if (!ctx.savestate_save) return emit_error(out, "savestate_save callback not wired");
    std::string name, path;
    if (!path_argument(ctx, request, FileUse::replace, kStateFile, name, path, out)) return;
    std::string error;
    if (!ctx.savestate_save(path, error))
        return emit_error(out, error.empty() ? "savestate_save failed" : error);
    out = "{\"ok\":true,\"saved\":\"";
    // Echoes the name the client sent, not the resolved path. It is request text, so it has to be
    // escaped to keep the reply valid JSON.
    common::json_append_escaped_bytes(out, name);
    out += "\"}";
}

void cmd_fp_save(const Context& ctx, const json::Value& request, std::string& out, Flags&) {
    if (!ctx.fp_save) return emit_error(out, "fp_save callback not wired (insn fingerprinting unavailable)");
    std::string name, path;
    if (!path_argument(ctx, request, FileUse::replace, kFootprintFile, name, path, out)) return;
    std::uint32_t count = 0;
    std::string error;
    if (!ctx.fp_save(path, count, error)) return emit_error(out, error.empty() ? "fp_save failed" : error);
    append_format(out, "{\"ok\":true,\"count\":%u}", count);
}

void cmd_savestate_load(const Context& ctx, const json::Value& request, std::string& out, Flags&) {
    if (!ctx.savestate_load) return emit_error(out, "savestate_load callback not wired");
    std::string name, path;
    if (!path_argument(ctx, request, FileUse::read, kStateFile, name, path, out)) return;
    std::string error;
    if (!ctx.savestate_load(path, error))
        return emit_error(out, error.empty() ? "savestate_load failed" : error);
    // Read after the callback has returned, so the values come from the machine after the load.
    // The gate is taken here because the row runs outside it.
    on_machine(ctx, [&] {
        append_format(out, "{\"ok\":true,\"pc\":%u,\"frame\":%llu}", pc_value(ctx),
                      static_cast<unsigned long long>(frame_value(ctx)));
    });
}

void cmd_quit(const Context&, const json::Value&, std::string& out, Flags& f) {
    out = "{\"ok\":true,\"bye\":true}";
    // Only asks for the end; the reply is still handed back to the caller, which acts on the flag.
    f.quit = true;
}

// --- Machine commands: the precondition, then the handler ----------------------

template <std::uint32_t kBase>
void read_region(const Context& ctx, const json::Value& request, std::string& out, Flags&) {
    if (!ctx.bus) return emit_error(out, "bus unavailable");
    gba::GbaBus& b = *ctx.bus;
    // kBase is fixed for each instantiation and also passed on as the region's base, so array and
    // address cannot drift apart. The default case stands for EWRAM at 0x02000000: a row with a
    // new base needs its own case, or it would read that array.
    switch (kBase) {
        case 0x07000000:
            return cmd_read_region(b.oam, sizeof b.oam, request, out, kBase);
        case 0x05000000:
            return cmd_read_region(b.pal, sizeof b.pal, request, out, kBase);
        case 0x06000000:
            return cmd_read_region(b.vram, sizeof b.vram, request, out, kBase);
        case 0x03000000:
            return cmd_read_region(b.iwram, sizeof b.iwram, request, out, kBase);
        default:
            return cmd_read_region(b.ewram, sizeof b.ewram, request, out, kBase);
    }
}

// A handler that needs only the bus.
template <void (*kRun)(gba::GbaBus&, const json::Value&, std::string&)>
void with_bus(const Context& ctx, const json::Value& request, std::string& out, Flags&) {
    // One null check for all the commands wrapped this way, so the functions below can take the
    // bus by reference.
    if (!ctx.bus) return emit_error(out, "bus unavailable");
    kRun(*ctx.bus, request, out);
}

void read_io(gba::GbaBus& b, const json::Value& request, std::string& out) {
    cmd_read_io_dynamic(b, request, out);
}
// Drops the request, which cmd_matrix_state does not take. with_bus accepts a single function
// signature, and the small functions around this one bring the commands to it.
void matrix_state(gba::GbaBus& b, const json::Value&, std::string& out) {
    cmd_matrix_state(b, out);
}
void m4a_dump(gba::GbaBus& b, const json::Value&, std::string& out) {
    cmd_m4a_dump(b, out);
}
void m4a_detect(gba::GbaBus& b, const json::Value&, std::string& out) {
    cmd_m4a_detect(b, out);
}
void set_keyinput(gba::GbaBus& b, const json::Value& request, std::string& out) {
    cmd_set_keyinput(b, request, out);
}
void audio_samples(gba::GbaBus& b, const json::Value& request, std::string& out) {
    cmd_audio_samples(b, request, out);
}
void audio_cap(gba::GbaBus& b, const json::Value& request, std::string& out) {
    cmd_audio_cap(b, request, out);
}
void audio_state(gba::GbaBus& b, const json::Value&, std::string& out) {
    cmd_audio_state(b, out);
}
void audio_trace(gba::GbaBus& b, const json::Value& request, std::string& out) {
    cmd_audio_trace(b, request, out);
}
void state_hash(gba::GbaBus& b, const json::Value&, std::string& out) {
    cmd_state_hash(b, out);
}

// Needs neither bus nor CPU, so there is no precondition to check and it works with either one
// absent.
void set_break_pc(const Context&, const json::Value& request, std::string& out, Flags&) {
    cmd_set_break_pc(request, out);
}
void symbol(const Context&, const json::Value& request, std::string& out, Flags&) {
    cmd_symbol(request, out);
}
void ppu_state(const Context& ctx, const json::Value&, std::string& out, Flags&) {
    // Both are needed: the registers come from the bus, the frame count from the ppu.
    if (!ctx.bus || !ctx.ppu) return emit_error(out, "ppu unavailable");
    cmd_ppu_state(*ctx.bus, *ctx.ppu, out);
}
void screenshot(const Context& ctx, const json::Value&, std::string& out, Flags&) {
    if (!ctx.bus || !ctx.ppu) return emit_error(out, "ppu unavailable");
    cmd_screenshot(*ctx.bus, *ctx.ppu, out);
}
void runtime_trace(const Context& ctx, const json::Value& request, std::string& out, Flags&) {
    cmd_runtime_trace(ctx, request, out);
}
void cyc_anchor(const Context&, const json::Value& request, std::string& out, Flags&) {
    cmd_cyc_anchor(request, out);
}
void irq_cap(const Context&, const json::Value& request, std::string& out, Flags&) {
    cmd_irq_cap(request, out);
}
void mmio_cap(const Context&, const json::Value& request, std::string& out, Flags&) {
    cmd_mmio_cap(request, out);
}
void registers(const Context& ctx, const json::Value&, std::string& out, Flags&) {
    cmd_registers(ctx, out);
}
void counters(const Context& ctx, const json::Value&, std::string& out, Flags&) {
    cmd_counters(ctx, out);
}

// --- The table ------------------------------------------------------------------

using Handler = void (*)(const Context&, const json::Value&, std::string&, Flags&);

struct Row {
    std::string_view name;  // the value of "cmd"
    Handler run;
    bool machine;  // reads or writes the machine: served between guest steps
};

// A new row needs the right machine value. It is true for handlers that touch the machine directly
// and do not take the gate themselves; it must be false for those that call on_machine or
// frame_now, as run_frames, step and savestate_load do. ping is false too, so it is answered
// without waiting for a guest step.
constexpr Row kRows[] = {
    {"ping", cmd_ping, false},
    {"run_frames", cmd_run_frames, false},
    {"frame", cmd_frame, true},
    {"step_inst", cmd_step_inst, false},
    {"step", cmd_step, false},
    {"step_to_vblank", cmd_step, false},
    {"continue", cmd_continue, false},
    {"resume", cmd_continue, false},
    {"pause", cmd_pause, false},
    {"run_status", cmd_run_status, false},
    {"read_oam", read_region<0x07000000>, true},
    {"read_pal", read_region<0x05000000>, true},
    {"read_vram", read_region<0x06000000>, true},
    {"read_iwram", read_region<0x03000000>, true},
    {"read_ewram", read_region<0x02000000>, true},
    {"read_io", with_bus<read_io>, true},
    {"matrix_state", with_bus<matrix_state>, true},
    {"m4a_dump", with_bus<m4a_dump>, true},
    {"m4a_detect", with_bus<m4a_detect>, true},
    {"set_keyinput", with_bus<set_keyinput>, true},
    {"set_break_pc", set_break_pc, true},
    {"symbol", symbol, true},
    {"ppu_state", ppu_state, true},
    {"screenshot", screenshot, true},
    {"audio_samples", with_bus<audio_samples>, true},
    {"audio_cap", with_bus<audio_cap>, true},
    {"audio_state", with_bus<audio_state>, true},
    {"audio_trace", with_bus<audio_trace>, true},
    {"runtime_trace", runtime_trace, true},
    {"cyc_anchor", cyc_anchor, true},
    {"irq_cap", irq_cap, true},
    {"mmio_cap", mmio_cap, true},
    {"state_hash", with_bus<state_hash>, true},
    {"registers", registers, true},
    {"counters", counters, true},
    {"misses", cmd_misses, false},
    {"savestate_save", cmd_savestate_save, false},
    {"fp_save", cmd_fp_save, false},
    {"savestate_load", cmd_savestate_load, false},
    {"quit", cmd_quit, false},
};

// What a JSON value is, for the refusal of a request that is no object.
const char* kind_name(const json::Value& v) {
    switch (v.kind) {
        case json::Value::Kind::null:
            return "null";
        case json::Value::Kind::boolean:
            return "a boolean";
        case json::Value::Kind::number:
            return "a number";
        case json::Value::Kind::string:
            return "a string";
        case json::Value::Kind::array:
            return "an array";
        case json::Value::Kind::object:
            // Falls out to the last return, which also gives the function a value after the
            // switch.
            break;
    }
    return "an object";
}

// Exact, case-sensitive match from the top, so of two rows with one name the first would win. The
// pointer leads into the constant table and stays valid; null means no such command.
const Row* find_row(std::string_view name) {
    for (const Row& row : kRows)
        if (row.name == name) return &row;
    return nullptr;
}

}  // namespace

// Appends, so handlers can build a reply in pieces. Text is not escaped here, and an argument must
// not point into `out`, whose storage may move when it grows.
void append_format(std::string& out, const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args, so the second pass for long text needs its own copy. Each
    // way out has to end both lists.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    // n leaves out the terminator, so up to 511 characters fit the buffer. From 512 on the text
    // was cut and is formatted again.
    if (static_cast<std::size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<std::size_t>(n));
    } else {
        const std::size_t at = out.size();
        // One byte more than the text, because vsnprintf writes a terminator; the second resize
        // takes it off again.
        out.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, again);
        out.resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
}

// Takes no gate; the caller must hold it while the guest may be running. The sync_frames counter
// wins over the ppu's count when both are there, and with neither the result is 0.
std::uint64_t frame_value(const Context& ctx) {
    if (ctx.sync_frames) return *ctx.sync_frames;
    if (ctx.ppu) return ctx.ppu->frame_count;
    return 0;
}

std::uint32_t pc_value(const Context& ctx) {
    // The same order holds in all three register readers: ctx.cpu first, then the interpreter's
    // CPU. They must agree, or one reply could mix two register sets.
    if (ctx.cpu) return ctx.cpu->R[15];
    if (ctx.interp_cpu) return ctx.interp_cpu->r[15];
    return 0;
}

std::uint32_t cpsr_value(const Context& ctx) {
    if (ctx.cpu) return ctx.cpu->cpsr;
    // The interpreter's status value is converted first, so clients get the ARM layout from either
    // CPU.
    if (ctx.interp_cpu) return armv4t::psr_to_arm(ctx.interp_cpu->cpsr);
    return 0;
}

// r is not checked and must lie in 0 to 15.
std::uint32_t register_value(const Context& ctx, int r) {
    if (ctx.cpu) return ctx.cpu->R[r];
    if (ctx.interp_cpu) return ctx.interp_cpu->r[r];
    return 0;
}

std::uint64_t count_argument(const json::Value& request, std::initializer_list<const char*> keys,
                             std::uint64_t fallback, std::uint64_t cap) {
    std::uint64_t n = fallback;
    // The first key with a usable value wins, and n is reset after each miss in case a failed
    // extraction changed it. The cap applies to the fallback as well: with fallback 100 and cap
    // 50, a request without the keys gives 50.
    for (const char* key : keys) {
        if (extract_uint(request, key, n)) break;
        n = fallback;
    }
    return n < cap ? n : cap;
}

// Takes a JSON number or a string, so "0x10" and 16 mean the same. False covers both a missing key
// and an unusable value, and callers report the two alike.
bool extract_uint(const json::Value& request, const char* key, std::uint64_t& out) {
    const json::Value* v = request.get(key);
    if (v == nullptr) return false;
    if (v->kind == json::Value::Kind::number) return v->exact_unsigned(out);
    if (v->kind == json::Value::Kind::string) return unsigned_text(v->string, out);
    return false;
}

bool extract_string(const json::Value& request, const char* key, std::string& out) {
    const json::Value* v = request.get(key);
    if (v == nullptr || v->kind != json::Value::Kind::string) return false;
    out = v->string;
    return true;
}

void json_emit_hex(std::string& out, const std::uint8_t* data, std::size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::size_t at = out.size();
    // Two digits a byte plus two quotes, sized once and filled through a pointer. The bytes 0x0A
    // 0xF0 become "0af0", six characters, and n of 0 gives an empty JSON string.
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
    // Assigns instead of appending, so anything a handler had already written is dropped and the
    // error stands alone.
    out = "{\"ok\":false,\"error\":\"";
    common::json_append_escaped_bytes(out, message);
    out += "\"}";
}

void dispatch(const Context& ctx, std::string_view line, std::string& out, bool& quit, bool& step_failed,
              const std::function<bool()>& client_gone) {
    // Many handlers append to the reply, so it must start empty.
    out.clear();
    // The hook sees the line before it is parsed and outside the gate. If it returns true, its
    // reply stands; if not, whatever it wrote is cleared and the table takes over.
    if (ctx.command_hook) {
        if (ctx.command_hook(std::string(line), out)) return;
        out.clear();
    }
    Flags flags{quit, step_failed, client_gone};
    json::Value request;
    const Row* row = nullptr;
    if (line == "ping") {
        row = find_row("ping");  // the bare word of a terminal user
    } else if (!line.empty()) {
        // A request is one JSON object with each key once: a line that is
        // JSON but no object, or that names a key twice (two "cmd", two
        // "path"), is malformed, so no reader can take the first of two
        // values where another takes the last.
        std::string error;
        if (!json::parse(line, request, error, true)) return emit_error(out, "malformed request: " + error);
        if (request.kind != json::Value::Kind::object)
            return emit_error(
                out, std::string("malformed request: not a JSON object (") + kind_name(request) + ")");
        const json::Value* cmd = request.get("cmd");
        // A missing cmd, or one that is not a string, leaves row null and ends as an unknown
        // command, as an empty line does.
        if (cmd != nullptr && cmd->kind == json::Value::Kind::string) row = find_row(cmd->string);
    }
    if (row == nullptr) return emit_error(out, "unknown command");
    if (row->machine) {
        // The gate is held for the whole handler, reply included, so what it reports belongs to
        // one point between two guest steps; a long reply keeps the guest waiting that long.
        on_machine(ctx, [&] { row->run(ctx, request, out, flags); });
    } else {
        row->run(ctx, request, out, flags);
    }
}

}  // namespace halvex::debug::protocol
