#pragma once
// Small pieces of C text the emitters share. Text taken from the guest
// program (symbol names) is escaped so any bytes give valid C.

#include <cstdint>
#include <string>

namespace halvex {

// "0x0800ABCDu": a guest address or word as a C constant.
std::string c_hex(std::uint32_t value);
// "L_0800ABCD": the label of the instruction at pc inside its routine.
std::string c_label(std::uint32_t pc);
// A C string literal holding `text`: '"', '\' and the second '?' of "??"
// escaped, bytes outside printable ASCII as three-digit octal escapes.
std::string c_string_literal(const std::string& text);
// `text` made safe inside a C comment: bytes outside printable ASCII
// become '?', and a blank parts the characters of a comment's opening or
// closing mark.
std::string c_comment_text(const std::string& text);

}  // namespace halvex
