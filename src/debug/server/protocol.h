#pragma once
// The debug server's request language. A request is one line holding one
// JSON object; its "cmd" member, a string, names the command, and the other
// members are its arguments. Only "cmd" selects the command: a command's name
// anywhere else in the line (as another key, as a string value) means
// nothing. The line "ping" alone is also the ping command. A line that is not
// one JSON object (an unclosed object, garbage after the object, an array, a
// string, a number) or that names a key twice (two "cmd") gets
// {"ok":false,"error":"malformed request: <what>"}; an empty line, or an
// object whose "cmd" is missing or names no command, gets "unknown command".
//
// Arguments read as JSON defines them: an integer argument is a JSON number
// whose value is a whole number from 0 to 2^64 - 1 (1e3 is 1000; 1.5, -1 and
// 2^64 are refused), or a string of decimal digits or of "0x" and hex digits
// ("0x10" is 16); anything else counts as a missing argument. Strings have
// their escapes resolved (\u0041 is A).
//
// Every reply is one JSON object on one line (no line end), keys in a fixed
// order with "ok" first; a failure is {"ok":false,"error":"<message>"}. Text
// that comes from outside the protocol (paths, callback messages, symbol
// names) is escaped as JSON, so every reply parses whatever bytes the request
// or the game held.
//
// The file commands ("savestate_save", "savestate_load", "fp_save") take a
// "path" that names a file inside the session's state folder (state_paths.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/json_reader.h"
#include "debug/server/tcp_debug_server.h"

namespace halvex::debug::protocol {

// Answers one request line into `out` (replaced). Sets `quit` for "quit" and
// `step_failed` when a step callback returned false. `client_gone`, when set,
// is asked between the frames of a long run: true (the client that asked has
// left, or the server is stopping) ends the run early. Never throws for bad
// input: every outcome is a reply.
void dispatch(const TcpDebugServer::Context& ctx, std::string_view line, std::string& out, bool& quit,
              bool& step_failed, const std::function<bool()>& client_gone = {});

// The integer argument `key` of a request, by the rule above; false when it
// is missing or is not such an integer.
bool extract_uint(const json::Value& request, const char* key, std::uint64_t& out);

// The string argument `key`; false when it is missing or not a string.
bool extract_string(const json::Value& request, const char* key, std::string& out);

// Appends the bytes as a quoted string of lower-case hex digit pairs.
void json_emit_hex(std::string& out, const std::uint8_t* data, std::size_t n);

// Replaces `out` with {"ok":false,"error":"<message>"}, the message escaped.
void emit_error(std::string& out, std::string_view message);

}  // namespace halvex::debug::protocol
