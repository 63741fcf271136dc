#pragma once
// The command handlers behind the dispatcher and the reply helpers they
// share. Each handler replaces `out` with one reply. Internal to the debug
// server: protocol.h is the interface.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/json_reader.h"
#include "debug/server/tcp_debug_server.h"

namespace halvex::debug::protocol {

// Appends printf-formatted text.
void append_format(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Values every part of the protocol reports alike.
// The frame: *sync_frames when set, else the picture processor's frame
// counter, else 0.
std::uint64_t frame_value(const TcpDebugServer::Context& ctx);
// R15 of `cpu`, else of `interp_cpu`, else 0.
std::uint32_t pc_value(const TcpDebugServer::Context& ctx);
// The status register in the ARM layout, from `cpu` or from the
// interpreter's status word.
std::uint32_t cpsr_value(const TcpDebugServer::Context& ctx);
// Register r (0-15) of `cpu`, else `interp_cpu`.
std::uint32_t register_value(const TcpDebugServer::Context& ctx, int r);
template <class T>
T counter(const T* p) {
    return p ? *p : T{0};
}

// A count argument: the first key of `keys` that holds an integer gives the
// count, else `fallback`; the result is at most `cap`.
std::uint64_t count_argument(const json::Value& request, std::initializer_list<const char*> keys,
                             std::uint64_t fallback, std::uint64_t cap);

// Memory, I/O and machine state.
void cmd_read_region(const std::uint8_t* data, std::size_t size, const json::Value& request, std::string& out,
                     std::uint32_t base);
void cmd_read_io_dynamic(gba::GbaBus& bus, const json::Value& request, std::string& out);
void cmd_matrix_state(const gba::GbaBus& bus, std::string& out);
void cmd_m4a_dump(gba::GbaBus& bus, std::string& out);
void cmd_m4a_detect(const gba::GbaBus& bus, std::string& out);
void cmd_set_keyinput(gba::GbaBus& bus, const json::Value& request, std::string& out);
void cmd_set_break_pc(const json::Value& request, std::string& out);
void cmd_symbol(const json::Value& request, std::string& out);
void cmd_ppu_state(gba::GbaBus& bus, const gba::GbaPpu& ppu, std::string& out);
void cmd_screenshot(gba::GbaBus& bus, const gba::GbaPpu& ppu, std::string& out);
void cmd_state_hash(const gba::GbaBus& bus, std::string& out);
void cmd_registers(const TcpDebugServer::Context& ctx, std::string& out);
void cmd_counters(const TcpDebugServer::Context& ctx, std::string& out);

// Trace and capture rings.
void cmd_runtime_trace(const TcpDebugServer::Context& ctx, const json::Value& request, std::string& out);
void cmd_cyc_anchor(const json::Value& request, std::string& out);
void cmd_irq_cap(const json::Value& request, std::string& out);
void cmd_mmio_cap(const json::Value& request, std::string& out);

// The sound unit.
void cmd_audio_state(gba::GbaBus& bus, std::string& out);
void cmd_audio_samples(gba::GbaBus& bus, const json::Value& request, std::string& out);
void cmd_audio_trace(gba::GbaBus& bus, const json::Value& request, std::string& out);
void cmd_audio_cap(gba::GbaBus& bus, const json::Value& request, std::string& out);

}  // namespace halvex::debug::protocol
