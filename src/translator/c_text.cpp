/*
 * Formats guest addresses and escapes guest text, one character at a time, for use in generated C.
 */
#include "translator/c_text.h"

#include <cstdio>

namespace halvex {

namespace {

bool printable(char ch) {
    return ch >= 0x20 && ch < 0x7F;
}

}  // namespace

std::string c_hex(std::uint32_t value) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%08Xu", value);
    return s;
}

std::string c_label(std::uint32_t pc) {
    char s[16];
    std::snprintf(s, sizeof s, "L_%08X", pc);
    return s;
}

std::string c_string_literal(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        if (ch == '"' || ch == '\\' || (ch == '?' && out.back() == '?')) {
            // "\?" keeps "??" from starting a trigraph under strict C.
            out += '\\';
            out += ch;
        } else if (printable(ch)) {
            out += ch;
        } else {
            char octal[8];
            // Three digits are the most an octal escape takes, so a digit that follows stays
            // separate: byte 1 and then '2' give "\0012". The unsigned char cast keeps byte 0xFF
            // at \377.
            std::snprintf(octal, sizeof octal, "\\%03o",
                          static_cast<unsigned>(static_cast<unsigned char>(ch)));
            out += octal;
        }
    }
    out += '"';
    return out;
}

std::string c_comment_text(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        // Neither "*/" (ends the comment) nor "/*" (a warning) survives.
        if (!out.empty() && ((ch == '/' && out.back() == '*') || (ch == '*' && out.back() == '/')))
            out += ' ';
        out += printable(ch) ? ch : '?';
    }
    return out;
}

}  // namespace halvex
