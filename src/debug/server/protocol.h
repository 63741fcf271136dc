#pragma once
// The debug server's request language. A request is one line, not parsed as
// JSON: a command is recognised by its name in double quotes anywhere in the
// line, the first command of a fixed table that matches wins, and an
// argument is a quoted key followed, after the next ':', by its value.
// Every reply is one JSON object on one line (no line end), keys in a fixed
// order with "ok" first; a failure is {"ok":false,"error":"<message>"}.
//
// Text that comes from outside the protocol (paths, callback messages,
// symbol names) is escaped as JSON, so every reply parses whatever bytes the
// request or the game held.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "debug/server/tcp_debug_server.h"

namespace halvex::debug::protocol {

// Answers one request line into `out` (replaced). Sets `quit` for "quit" and
// `step_failed` when a step callback returned false. Never throws for bad
// input: every outcome is a reply.
void dispatch(const TcpDebugServer::Context& ctx, std::string_view line, std::string& out, bool& quit,
              bool& step_failed);

// The number after `key` (quotes included): after the first ':' that
// follows the key's first occurrence, spaces and double quotes are skipped,
// then "0x"/"0X" selects hexadecimal, else decimal. False when the key or
// the ':' is missing, no digit follows, or the value does not fit in 64 bits
// (a value that cannot be represented is refused rather than wrapped). Signs
// and other white space are not accepted.
bool extract_uint(std::string_view line, std::string_view key, std::uint64_t& out);

// The string after `key`: spaces after the ':', then a quoted value in which
// a backslash takes the next byte as it is. False when the key, the ':', the
// opening or the closing quote is missing.
bool extract_string(std::string_view line, std::string_view key, std::string& out);

// Appends the bytes as a quoted string of lower-case hex digit pairs.
void json_emit_hex(std::string& out, const std::uint8_t* data, std::size_t n);

// Replaces `out` with {"ok":false,"error":"<message>"}, the message escaped.
void emit_error(std::string& out, std::string_view message);

}  // namespace halvex::debug::protocol
