#pragma once
// A small reader for one-line JSON requests (the touch commands, the debug
// server's protocol): one text into a tree of values, lookups by key with a
// default for a missing or mistyped member, and the error reply. The input is
// read in place (pointer and length, no terminator needed) and never past its
// end; nesting is bounded, so a hostile request cannot exhaust the stack.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::json {

class Value {
public:
    enum class Kind : std::int32_t { null = 0, boolean = 1, number = 2, string = 3, array = 4, object = 5 };

    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0.0;
    // The text of a string, escapes resolved; for a number, the number's text
    // as it was written (so an integer can be read exactly).
    std::string string;
    std::vector<Value> array;
    std::map<std::string, Value> object;  // byte-wise key order, one entry per key

    // Member lookups; each needs an object and gives the default (or null) otherwise.
    const Value* get(const char* key) const;
    double num(const char* key, double def) const;
    std::string str(const char* key, const std::string& def) const;
    // A number truncated toward zero (the default when it is not finite or does not fit), or a
    // string read by strtoll in base 0 (the default when no digit could be read).
    long long integer(const char* key, long long def) const;
    // A number written in JSON's own grammar whose value is a whole number
    // from 0 to 2^64 - 1, read exactly from its text (1e3 is 1000, 16.0 is
    // 16); false for any other value, a fraction, a negative number, a value
    // beyond 64 bits, or a form only the lenient reader takes (+5, .5, 01).
    bool exact_unsigned(std::uint64_t& out) const;
};

// Parses the whole text. On failure `error` holds the message ("<what> at offset <n>", or one of
// the whole-text messages) and `out` must not be used. A key repeated in one object keeps its
// last value, or, with `unique_keys`, fails the text ("duplicate key \"<key>\" at offset <n>").
bool parse(std::string_view text, Value& out, std::string& error, bool unique_keys = false);

// {"ok":false,"error":"<message>"} with the message escaped.
std::string error_reply(std::string_view message);

namespace detail {

class Parser {
public:
    static constexpr int kMaxDepth = 64;
    static constexpr std::size_t kMaxErrorLength = 95;

    Parser(const char* data, std::size_t size) : size(size), data(data) {}

    bool value(Value& out, int depth);
    bool object(Value& out, int depth);
    bool array(Value& out, int depth);
    bool string(std::string& out);
    bool literal(const char* word);
    void fail(const char* message);
    void skip_whitespace();

    std::size_t size = 0;
    const char* data = nullptr;
    std::size_t pos = 0;
    std::string error;
    bool unique_keys = false;  // a repeated key in one object fails the text

private:
    bool number(Value& out);
    bool hex4(unsigned& unit);
};

}  // namespace detail

}  // namespace halvex::json
