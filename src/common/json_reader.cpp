/*
 * Reads one JSON text by recursive descent into a tree of Value nodes and answers typed lookups on
 * it. parse() clears the result and hands it to a Parser, whose value() looks at one byte and
 * passes on to the string, number, literal, array or object reader; the last two call value()
 * again one level deeper. These readers share the cursor pos, left just past what was consumed on
 * success, and a false return unwinds the whole descent with the first message kept in error. A
 * number keeps both its double and its text, and exact_unsigned() works from the text alone.
 */
#include "common/json_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/json_writer.h"

namespace halvex::json {

namespace {

bool is_space(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool is_number_byte(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Picks the sequence length from the size of cp, six payload bits per continuation byte: 0x20AC
// falls in the three-byte range and gives E2 82 AC. Surrogate values are not refused here, and
// string() relies on that.
void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

namespace detail {

void Parser::fail(const char* message) {
    if (!error.empty()) return;  // the first failure is the one reported
    char buf[kMaxErrorLength + 1];
    // snprintf cuts a long message to kMaxErrorLength characters. The offset is pos at the time of
    // the call, so a caller that wants another place reported must move pos first.
    std::snprintf(buf, sizeof buf, "%s at offset %zu", message, pos);
    error = buf;
}

void Parser::skip_whitespace() {
    while (pos < size && is_space(data[pos])) ++pos;
}

bool Parser::value(Value& out, int depth) {
    // The outermost value has depth 0, so 65 nested arrays still pass, but any element inside the
    // innermost one, even a plain number, would be at depth 65 and fails.
    if (depth > kMaxDepth) {
        fail("nesting too deep");
        return false;
    }
    skip_whitespace();
    if (pos >= size) {
        fail("unexpected end");
        return false;
    }
    switch (data[pos]) {
        case '"':
            out.kind = Value::Kind::string;
            return string(out.string);
        case '[':
            return array(out, depth);
        case '{':
            return object(out, depth);
        case 't':
            out.kind = Value::Kind::boolean;
            out.boolean = true;
            return literal("true");
        case 'f':
            out.kind = Value::Kind::boolean;
            out.boolean = false;
            return literal("false");
        case 'n':
            out.kind = Value::Kind::null;
            return literal("null");
        default:
            // Any other byte goes to number(), so a stray character such as ']' after a trailing
            // comma is reported as "expected value".
            return number(out);
    }
}

bool Parser::number(Value& out) {
    const std::size_t start = pos;
    // value() has already checked that pos is inside the text, so this read needs no bound of its
    // own.
    if (data[pos] == '+' || data[pos] == '-') ++pos;
    while (pos < size && is_number_byte(data[pos])) ++pos;
    if (pos == start) {
        fail("expected value");
        return false;
    }
    // strtod needs a terminated string and the input has none, hence the copy. Since only number
    // bytes are collected, forms such as "inf", "nan" or hex never reach strtod.
    const std::string text(data + start, pos - start);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    out.kind = Value::Kind::number;
    out.number = v;
    out.string = text;
    // The byte run is looser than a number: "1-2" is collected whole, strtod stops after the 1,
    // and the leftover fails here. An overflow such as 1e999 is accepted and stored as infinity.
    if (end != text.c_str() + text.size()) {
        fail("bad number");
        return false;
    }
    return true;
}

bool Parser::object(Value& out, int depth) {
    out.kind = Value::Kind::object;
    ++pos;  // '{'
    skip_whitespace();
    if (pos < size && data[pos] == '}') {
        ++pos;
        return true;
    }
    for (;;) {
        // Also reached after a comma, where a key is now required, so {"a":1,} fails with
        // "expected key".
        skip_whitespace();
        if (pos >= size || data[pos] != '"') {
            fail("expected key");
            return false;
        }
        const std::size_t key_at = pos;
        std::string key;
        if (!string(key)) return false;
        if (unique_keys && out.object.count(key) != 0) {
            // Moves back to the key's opening quote so that the reported offset points at the
            // repeated key instead of behind it.
            pos = key_at;
            constexpr std::size_t kShown = 32;
            // With the key cut to 32 bytes, the text takes at most 51 characters, which leaves
            // room for the offset within kMaxErrorLength.
            const std::string message =
                "duplicate key \"" + key.substr(0, kShown) + (key.size() > kShown ? "...\"" : "\"");
            fail(message.c_str());
            return false;
        }
        skip_whitespace();
        if (pos >= size || data[pos] != ':') {
            fail("expected :");
            return false;
        }
        ++pos;
        Value member;
        // Each member is read into a fresh Value, so nothing from an earlier member, or from the
        // value it replaces, can mix in.
        if (!value(member, depth + 1)) return false;
        out.object.insert_or_assign(std::move(key), std::move(member));
        skip_whitespace();
        if (pos < size && data[pos] == ',') {
            ++pos;
            continue;
        }
        if (pos < size && data[pos] == '}') {
            ++pos;
            return true;
        }
        fail("expected , or }");
        return false;
    }
}

bool Parser::array(Value& out, int depth) {
    out.kind = Value::Kind::array;
    ++pos;  // '['
    skip_whitespace();
    if (pos < size && data[pos] == ']') {
        ++pos;
        return true;
    }
    for (;;) {
        Value element;
        if (!value(element, depth + 1)) return false;
        out.array.push_back(std::move(element));
        skip_whitespace();
        if (pos < size && data[pos] == ',') {
            ++pos;
            continue;
        }
        if (pos < size && data[pos] == ']') {
            ++pos;
            return true;
        }
        fail("expected , or ]");
        return false;
    }
}

// Reads four hex digits without a bounds check, so the caller must make sure that four bytes
// remain. Either case is taken: "00e9" and "00E9" both give 0xE9.
bool Parser::hex4(unsigned& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hex_digit(data[pos++]);
        if (d < 0) {
            fail("bad unicode escape");
            return false;
        }
        unit = unit << 4 | static_cast<unsigned>(d);
    }
    return true;
}

bool Parser::string(std::string& out) {
    out.clear();
    ++pos;  // opening quote
    for (;;) {
        if (pos >= size) {
            fail("unterminated string");
            return false;
        }
        const char c = data[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            // Bytes outside escapes are copied as they stand, raw control characters and UTF-8
            // included.
            out += c;
            continue;
        }
        if (pos >= size) {
            fail("unterminated string");
            return false;
        }
        const char e = data[pos++];
        switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                continue;
            case 'b':
                out += '\x08';
                continue;
            case 'f':
                out += '\x0C';
                continue;
            case 'n':
                out += '\n';
                continue;
            case 'r':
                out += '\r';
                continue;
            case 't':
                out += '\t';
                continue;
            case 'u':
                break;
            default:
                fail("bad escape");
                return false;
        }
        // pos never exceeds size, so the unsigned subtraction cannot wrap.
        if (size - pos < 4) {
            fail("short unicode escape");
            return false;
        }
        unsigned c1 = 0;
        if (!hex4(c1)) return false;
        if (c1 >= 0xD800 && c1 <= 0xDBFF && size - pos >= 6 && data[pos] == '\\' && data[pos + 1] == 'u') {
            pos += 2;
            unsigned c2 = 0;
            if (!hex4(c2)) return false;
            // The second unit is taken as it comes; a unit below 0xDC00 gives a code point below
            // 0x10000, written in three bytes.
            const int cp = 0x10000 + (static_cast<int>(c1 - 0xD800) << 10) + (static_cast<int>(c2) - 0xDC00);
            append_utf8(out, static_cast<unsigned>(cp));
        } else {
            append_utf8(out, c1);  // lone surrogates are written as three-byte sequences
        }
    }
}

// Compares by length because the input has no terminator. The byte after the word is not looked
// at: in "truex" the literal succeeds and the caller then fails on the x.
bool Parser::literal(const char* word) {
    const std::string_view w(word);
    if (size - pos >= w.size() && std::string_view(data + pos, w.size()) == w) {
        pos += w.size();
        return true;
    }
    fail("bad literal");
    return false;
}

}  // namespace detail

bool parse(std::string_view text, Value& out, std::string& error, bool unique_keys) {
    out = Value{};  // nothing of an earlier text stays
    detail::Parser p(text.data(), text.size());
    p.unique_keys = unique_keys;
    p.skip_whitespace();
    if (!p.value(out, 0)) {
        error = p.error.empty() ? "invalid JSON" : p.error;
        return false;
    }
    p.skip_whitespace();
    // A complete value followed by anything but whitespace is refused, so "1 2" fails although its
    // first value was read.
    if (p.pos != p.size) {
        error = "trailing characters after JSON value";
        return false;
    }
    return true;
}

const Value* Value::get(const char* key) const {
    // A null key must stop here, as the map lookup would build a std::string from it. The pointer
    // returned leads into this Value's own map, so it lasts only as long as that entry does. A
    // member written as null is found and gives a non-null pointer.
    if (kind != Kind::object || !key) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

double Value::num(const char* key, double def) const {
    const Value* v = get(key);
    return v && v->kind == Kind::number ? v->number : def;
}

std::string Value::str(const char* key, const std::string& def) const {
    const Value* v = get(key);
    return v && v->kind == Kind::string ? v->string : def;
}

long long Value::integer(const char* key, long long def) const {
    const Value* v = get(key);
    if (!v) return def;
    if (v->kind == Kind::number) {
        // Truncation comes before the range test, so -0.5 gives 0. The range test must precede the
        // cast, which is undefined for a double that does not fit.
        const double t = std::trunc(v->number);
        // 2^63 is exact in a double; anything outside [-2^63, 2^63) has no long long.
        if (!std::isfinite(t) || t < -9223372036854775808.0 || t >= 9223372036854775808.0) return def;
        return static_cast<long long>(t);
    }
    if (v->kind == Kind::string) {
        const char* s = v->string.c_str();
        char* end = nullptr;
        errno = 0;
        // Base 0 takes the prefix into account: "0x10" gives 16 and "010" gives 8. Text after the
        // digits is ignored, so "12ab" gives 12.
        const long long n = std::strtoll(s, &end, 0);
        return end == s ? def : n;
    }
    return def;
}

bool Value::exact_unsigned(std::uint64_t& out) const {
    if (kind != Kind::number) return false;
    const std::string& t = string;
    std::size_t i = 0;
    const bool negative = i < t.size() && t[i] == '-';
    if (negative) ++i;
    const auto run_of_digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i - from;
    };
    // int ("." frac)? (("e" | "E") ("+" | "-")? digits)?, without leading zeros.
    const std::size_t int_start = i;
    const std::size_t int_len = run_of_digits();
    if (int_len == 0 || (int_len > 1 && t[int_start] == '0')) return false;
    std::string digits = t.substr(int_start, int_len);
    long long exponent = 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        const std::size_t frac_start = i;
        const std::size_t frac_len = run_of_digits();
        if (frac_len == 0) return false;
        digits.append(t, frac_start, frac_len);
        exponent -= static_cast<long long>(frac_len);
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        const bool exp_negative = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        long long e = 0;
        bool any = false;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
            any = true;
            if (e < 1'000'000'000) e = e * 10 + (t[i] - '0');  // far beyond any 64-bit value already
        }
        if (!any) return false;
        exponent += exp_negative ? -e : e;
    }
    // Leftover text means that the number is not in the strict grammar, even if strtod took it.
    if (i != t.size()) return false;

    const std::size_t first = digits.find_first_not_of('0');
    // Zero is settled before the sign is judged, so -0 and -0.0 are accepted as 0. It also ensures
    // a nonzero digit for the steps below.
    if (first == std::string::npos) {  // zero, however written
        out = 0;
        return true;
    }
    if (negative) return false;
    // With a nonzero digit in front, the loop below stops before digits runs empty, so back()
    // stays valid.
    digits.erase(0, first);
    // Trailing zeros pay for a negative exponent; anything left is a fraction.
    while (exponent < 0 && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    // 2^64 - 1 has 20 digits, so a longer result cannot fit. The test also bounds the multiplying
    // loop, which a huge exponent would otherwise keep busy.
    if (exponent < 0 || static_cast<long long>(digits.size()) + exponent > 20) return false;
    std::uint64_t v = 0;
    for (const char c : digits) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Checks before multiplying, since unsigned overflow would wrap unnoticed: v * 10 + d fits
        // exactly when v <= (UINT64_MAX - d) / 10.
        if (v > (UINT64_MAX - d) / 10) return false;
        v = v * 10 + d;
    }
    for (long long k = 0; k < exponent; ++k) {
        if (v > UINT64_MAX / 10) return false;
        v *= 10;
    }
    out = v;
    return true;
}

std::string error_reply(std::string_view message) {
    std::string out = "{\"ok\":false,\"error\":\"";
    // Escaping keeps a quote or newline in the message, such as one from a duplicate key, from
    // ending the string early.
    common::json_append_escaped(out, message);
    out += "\"}";
    return out;
}

}  // namespace halvex::json
