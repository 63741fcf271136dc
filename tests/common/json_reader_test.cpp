// The request reader: its error messages and offsets, nesting, escapes and
// surrogate pairs, lookups with defaults, and the error reply. Inputs are
// copied into exact-size buffers so a read past the end shows under ASan.

#include "common/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "runtime/support/json_value.h"

namespace {

using halvex::json::Value;

// Parses `text` from a heap buffer of exactly its length (no terminator).
bool parse_exact(const std::string& text, Value& out, std::string& error) {
    // An empty text still gets one byte of storage, while the view handed to the parser has length
    // 0. The buffer is freed on return, so strings in `out` must be copies: a view into it would
    // be read after its release by the caller's checks.
    auto buf = std::make_unique<char[]>(text.size() + (text.empty() ? 1 : 0));
    std::copy(text.begin(), text.end(), buf.get());
    return halvex::json::parse(std::string_view(buf.get(), text.size()), out, error);
}

// The check is non-fatal, so a text that parses by mistake is reported and the caller's comparison
// still runs.
std::string error_of(const std::string& text) {
    Value v;
    std::string error;
    EXPECT_FALSE(parse_exact(text, v, error)) << text;
    return error;
}

// nested(2, "1") is "[[1]]"; an empty inner leaves the innermost array empty. The depth becomes a
// repeat count, so it must not be negative.
std::string nested(int depth, const std::string& inner) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonReader, ErrorsNameWhatAndWhere) {
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"", "unexpected end at offset 0"},
        {"   ", "unexpected end at offset 3"},
        {"{\"a\":1} x", "trailing characters after JSON value"},
        {"[1,]", "expected value at offset 3"},
        {"{\"a\":1,}", "expected key at offset 7"},
        {"{\"a\" 1}", "expected : at offset 5"},
        {"[1 2]", "expected , or ] at offset 3"},
        {"{\"a\":1 \"b\":2}", "expected , or } at offset 7"},
        {"{\"a\":1", "expected , or } at offset 6"},
        {"[1", "expected , or ] at offset 2"},
        {"{", "expected key at offset 1"},
        {"tru", "bad literal at offset 0"},
        {"[nul]", "bad literal at offset 1"},
        {"truex", "trailing characters after JSON value"},
        {"1.2.3", "bad number at offset 5"},
        {"+", "bad number at offset 1"},
        {"e5", "bad number at offset 2"},
        {"x", "expected value at offset 0"},
        {"\"abc", "unterminated string at offset 4"},
        {"\"ab\\", "unterminated string at offset 4"},
        {"\"\\q\"", "bad escape at offset 3"},
        {"\"\\u12\"", "short unicode escape at offset 3"},
        {"\"\\u12\"}", "bad unicode escape at offset 6"},
        {"\"\\u12g4\"", "bad unicode escape at offset 6"},
        {"\"\\ud83d\\u12x4\"", "bad unicode escape at offset 12"},
        {"{\"k\":[1,{\"j\":}]}", "expected value at offset 13"},
        {nested(65, "1"), "nesting too deep at offset 65"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

// A key named twice keeps its last value, or fails the text where asked,
// at any depth, naming the key (cut to 32 bytes).
TEST(JsonReader, RepeatedKeysKeepTheLastOrFailWhenUniqueKeysAreAsked) {
    Value v;
    std::string error;
    // Without the fourth argument repeated keys are accepted.
    ASSERT_TRUE(halvex::json::parse("{\"a\":1,\"a\":2}", v, error));
    EXPECT_EQ(v.num("a", 0), 2);
    // The key b occurs three times here, but in three different objects; uniqueness is judged
    // within one object.
    EXPECT_TRUE(halvex::json::parse("{\"a\":{\"b\":1},\"b\":{\"b\":2}}", v, error, true)) << error;
    const std::string long_key(40, 'k');
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"{\"a\":1,\"a\":2}", "duplicate key \"a\" at offset 7"},
        {"[{\"x\":{\"y\":1, \"y\":[]}}]", "duplicate key \"y\" at offset 14"},
        {"{\"\\u0061\":1,\"a\":2}", "duplicate key \"a\" at offset 12"},
        {"{\"" + long_key + "\":1,\"" + long_key + "\":2}",
         "duplicate key \"" + long_key.substr(0, 32) + "...\" at offset 46"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(halvex::json::parse(c.text, v, error, true)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(JsonReader, NestingStopsAt64EnclosingContainers) {
    Value v;
    std::string error;
    // The limit counts the containers around a value: here the 1 has 64 around it, the most
    // allowed.
    EXPECT_TRUE(parse_exact(nested(64, "1"), v, error)) << error;
    EXPECT_TRUE(parse_exact(nested(65, ""), v, error)) << error;  // the empty innermost array is not enclosed
    EXPECT_EQ(error_of(nested(66, "")), "nesting too deep at offset 65");
    // Deep hostile input fails at the bound without exhausting the stack.
    EXPECT_EQ(error_of(std::string(100000, '[')), "nesting too deep at offset 65");
    std::string objects;
    // Each level adds five bytes, so the 0 inside 65 objects starts at offset 325. Objects and
    // arrays share one limit.
    for (int i = 0; i < 65; ++i) objects += "{\"a\":";
    objects += "0" + std::string(65, '}');
    EXPECT_EQ(error_of(objects), "nesting too deep at offset " + std::to_string(65 * 5));
}

TEST(JsonReader, ValuesOfEveryKind) {
    Value v;
    std::string error;
    // The text opens with all four JSON whitespace characters and ends with a space. It also uses
    // +5 and -.5, which JSON's grammar excludes but this reader takes. Failure stops the test
    // here, because the lines below dereference what get() returns.
    ASSERT_TRUE(parse_exact(
        " \t\r\n{\"n\":+5,\"m\":-.5,\"e\":1e3,\"s\":\"a\\/b\\n\",\"t\":true,\"f\":false,\"z\":null,"
        "\"l\":[1,[],{}],\"d\":1,\"d\":2} ",
        v, error))
        << error;
    ASSERT_EQ(v.kind, Value::Kind::object);
    EXPECT_EQ(v.num("n", 0), 5);
    EXPECT_EQ(v.num("m", 0), -0.5);
    EXPECT_EQ(v.num("e", 0), 1000);
    EXPECT_EQ(v.str("s", ""), "a/b\n");
    EXPECT_TRUE(v.get("t")->boolean);
    EXPECT_EQ(v.get("f")->kind, Value::Kind::boolean);
    EXPECT_EQ(v.get("z")->kind, Value::Kind::null);
    EXPECT_EQ(v.get("l")->array.size(), 3u);
    EXPECT_EQ(v.num("d", 0), 2);  // a key seen again replaces the earlier value
    // Ten members are written, but d occurs twice and counts once.
    EXPECT_EQ(v.object.size(), 9u);
    EXPECT_EQ(v.get("missing"), nullptr);
}

TEST(JsonReader, UnicodeEscapesBecomeUtf8) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    // A pair combines as 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00): d83d and de00 give
    // 0x10000 + 0xF400 + 0x200 = 0x1F600. The same sum with 0041 as the second unit yields the odd
    // values noted below. One expected string is split in two literals because the letters ab
    // right after \xBD would be read as more hex digits.
    const Case cases[] = {
        {"\"\\u00e9\"", "\xC3\xA9"},
        {"\"\\u0041\\u07FF\"", "A\xDF\xBF"},
        {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
        {"\"\\uD83D\"", "\xED\xA0\xBD"},             // a lone high surrogate, as three bytes
        {"\"\\ude00x\"", "\xED\xB8\x80x"},           // a lone low surrogate
        {"\"\\ud800\\u0041\"", "\xE2\x91\x81"},      // any second unit is taken: 0x2441
        {"\"\\ud83d\\u0041\"", "\xF0\x91\xA1\x81"},  // 0x11841
        {"\"\\ud83dab\\ude00\"",
         "\xED\xA0\xBD"
         "ab\xED\xB8\x80"},
        {"\"\x01\xff\"", "\x01\xff"},  // other bytes pass unchanged
    };
    for (const Case& c : cases) {
        Value v;
        std::string error;
        ASSERT_TRUE(parse_exact(c.text, v, error)) << c.text << ": " << error;
        EXPECT_EQ(v.string, c.bytes) << c.text;
    }
}

TEST(JsonReader, LookupsTakeTheirDefaultForMissingOrMistypedMembers) {
    Value v;
    std::string error;
    // The default 7 differs from each converted value expected below, so a 7 means that the lookup
    // fell back.
    ASSERT_TRUE(parse_exact(
        "{\"hex\":\"0x10\",\"oct\":\"010\",\"neg\":-3.9,\"pos\":3.9,\"abc\":\"abc\",\"b\":true,"
        "\"big\":1e30,\"small\":-1e30,\"huge\":1e999,\"tail\":\"12px\",\"max\":9223372036854775807}",
        v, error))
        << error;
    // Strings are converted with the base taken from their prefix: 0x means hexadecimal and a
    // leading 0 octal, so "010" is 8.
    EXPECT_EQ(v.integer("hex", 7), 16);
    EXPECT_EQ(v.integer("oct", 7), 8);
    // Fractions are cut toward zero, so -3.9 becomes -3 and not -4.
    EXPECT_EQ(v.integer("neg", 7), -3);
    EXPECT_EQ(v.integer("pos", 7), 3);
    // A string needs at least one leading digit to convert; "12px" below has two and its tail is
    // ignored.
    EXPECT_EQ(v.integer("abc", 7), 7);
    EXPECT_EQ(v.integer("b", 7), 7);
    EXPECT_EQ(v.integer("big", 7), 7);  // no long long holds it
    EXPECT_EQ(v.integer("small", 7), 7);
    EXPECT_EQ(v.integer("huge", 7), 7);
    EXPECT_EQ(v.integer("tail", 7), 12);
    EXPECT_EQ(v.integer("max", 7), 7);  // 2^63 after rounding to a double
    EXPECT_EQ(v.integer("none", 7), 7);
    EXPECT_EQ(v.num("hex", 1.5), 1.5);  // strings are not converted
    EXPECT_EQ(v.str("neg", "d"), "d");
    // An overflowing literal parses and is stored as infinity; num() hands that out, while
    // integer() above refuses it.
    EXPECT_TRUE(std::isinf(v.num("huge", 0)));
    Value array;
    ASSERT_TRUE(parse_exact("[1]", array, error));
    // Lookup by name finds nothing in a value that is no object, even when the name looks like an
    // index.
    EXPECT_EQ(array.get("0"), nullptr);
    EXPECT_EQ(array.integer("0", 4), 4);
}

TEST(JsonReader, ExactUnsignedTakesWholeNumbersInJsonsGrammarOnly) {
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t value;
    };
    // The value must follow from the written digits and exponent, not from a double: 2^64 - 1 is
    // accepted and 2^64 refused, though both round to the same double. Whole results count however
    // they are spelled, so 100e-2 is 1 and 123e-1, being 12.3, fails. Huge exponents must not
    // overflow the exponent arithmetic, and zero stays zero under them.
    const Case kCases[] = {
        {"0", true, 0},
        {"-0", true, 0},
        {"0.0e5", true, 0},
        {"16", true, 16},
        {"1e3", true, 1000},
        {"1E+2", true, 100},
        {"16.000", true, 16},
        {"100e-2", true, 1},
        {"1.5e1", true, 15},
        {"18446744073709551615", true, UINT64_MAX},
        {"1.8446744073709551615e19", true, UINT64_MAX},  // beyond a double's precision, read exactly
        {"18446744073709551616", false, 0},
        {"1e20", false, 0},
        {"1e999999999999", false, 0},
        {"0e999999999999", true, 0},
        {"1.5", false, 0},
        {"123e-1", false, 0},
        {"1e-999999999999", false, 0},
        {"-1", false, 0},
        {"+5", false, 0},  // taken by the lenient reader, not by JSON
        {".5", false, 0},
        {"01", false, 0},
        {"1.", false, 0},
    };
    for (const Case& c : kCases) {
        Value v;
        std::string error;
        // The lenient reader must accept each text first, so a refusal below comes from
        // exact_unsigned() alone.
        ASSERT_TRUE(parse_exact(std::string("[") + c.text + "]", v, error)) << c.text << ": " << error;
        // The 7 is a marker that is no row's value: on failure the output argument must stay
        // untouched.
        std::uint64_t n = 7;
        EXPECT_EQ(v.array.at(0).exact_unsigned(n), c.ok) << c.text;
        EXPECT_EQ(n, c.ok ? c.value : 7u) << c.text;
    }
    Value text;
    std::string error;
    ASSERT_TRUE(parse_exact("\"16\"", text, error));
    std::uint64_t n = 7;
    EXPECT_FALSE(text.exact_unsigned(n));  // a string is not a number
}

TEST(JsonReader, ErrorReplyEscapesTheMessage) {
    EXPECT_EQ(halvex::json::error_reply("a\"b\n"), "{\"ok\":false,\"error\":\"a\\\"b\\n\"}");
    // The explicit length covers x, the control byte, the backslash, tab, return and the two bytes
    // of one UTF-8 character. That character passes unchanged.
    EXPECT_EQ(halvex::json::error_reply(std::string("x\x01\\\t\r\xC3\xA9", 7)),
              "{\"ok\":false,\"error\":\"x\\u0001\\\\\\t\\r\xC3\xA9\"}");
    // Whatever bytes the message holds, the reply is one valid JSON text.
    const std::string reply = halvex::json::error_reply(std::string("\x02\x7f\x1f\"\b", 5));
    EXPECT_EQ(reply, "{\"ok\":false,\"error\":\"\\u0002\\u007f\\u001f\\\"\\u0008\"}");
    // A separate reader judges the reply, so an error shared by this module's writing and parsing
    // cannot hide.
    EXPECT_TRUE(halvex::runtime::testing::JsonReader::parse(reply).has_value()) << reply;
}

}  // namespace
