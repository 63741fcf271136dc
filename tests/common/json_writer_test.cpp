/*
 * Pins the exact text that JsonWriter appends to a string owned by the caller, and the escaping
 * done by json_append_escaped_bytes. Calls are chained, and the writer places commas from the
 * order of calls, so each key() must be followed by one value, container, raw text or null. Some
 * outputs are also read back by a separate test reader, to show that the text is valid JSON and
 * not just the expected bytes.
 */
#include "common/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runtime/support/json_value.h"

namespace {

using halvex::common::JsonWriter;
using halvex::runtime::testing::JsonValue;

TEST(JsonWriter, NestedContainersGetTheirCommas) {
    std::string out;
    JsonWriter w(out);
    // A comma precedes each element except a container's first, and none follows a key. The empty
    // {} and [] show that closing a container resumes the outer list's commas. The field u holds
    // the largest 64-bit value, which must not pass through a double.
    w.begin_object()
        .field("ok", true)
        .field("n", -3)
        .field("u", std::uint64_t{18446744073709551615u})
        .key("list")
        .begin_array()
        .value(1)
        .begin_object()
        .end_object()
        .begin_array()
        .end_array()
        .value("x")
        .end_array()
        .key("nested")
        .raw("{\"a\":1}")
        .key("none")
        .null()
        .end_object();
    EXPECT_EQ(out,
              "{\"ok\":true,\"n\":-3,\"u\":18446744073709551615,\"list\":[1,{},[],\"x\"],"
              "\"nested\":{\"a\":1},\"none\":null}");
}

TEST(JsonWriter, StringsWithQuotesAndControlBytesStayValid) {
    std::string out;
    const std::string hostile = std::string("a\"b\\c\nd\re\tf") + '\x01' + '\x7f' + "\xc3\xa9";
    // The temporary writer is gone after this statement; the text stays in `out`.
    JsonWriter(out).begin_object().field("path", hostile).end_object();
    EXPECT_EQ(out, "{\"path\":\"a\\\"b\\\\c\\nd\\re\\tf\\u0001\\u007f\xc3\xa9\"}");
    auto parsed = halvex::runtime::testing::JsonReader::parse(out);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_NE(parsed->find("path"), nullptr);
    // Decoding must restore the original bytes, including the 0x7f that was written as an escape.
    EXPECT_EQ(parsed->find("path")->text, hostile);
}

// Bytes of unknown origin: well-formed UTF-8 passes, every other byte above
// 127 becomes its \u00XX escape, so the text is valid whatever came in.
TEST(JsonWriter, EscapedBytesKeepOnlyWellFormedUtf8) {
    // Inputs are std::string because the last one contains a zero byte, which would end a C
    // string. Each byte of a malformed sequence is escaped separately: \xc0\xaf is a two-byte
    // spelling of a slash, and \xf4\x90\x80\x80 would decode to U+110000.
    const struct {
        std::string in;
        std::string out;
    } kCases[] = {
        {"plain \"q\" \\", "plain \\\"q\\\" \\\\"},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},              // 2-, 3-, 4-byte forms
        {"\x80", "\\u0080"},                                   // a lone continuation byte
        {"\xe2\x82", "\\u00e2\\u0082"},                        // cut short
        {"\xc0\xaf", "\\u00c0\\u00af"},                        // overlong
        {"\xed\xa0\x80", "\\u00ed\\u00a0\\u0080"},             // a surrogate
        {"\xf4\x90\x80\x80", "\\u00f4\\u0090\\u0080\\u0080"},  // above U+10FFFF
        {std::string("\x00\x01", 2), "\\u0000\\u0001"},
    };
    for (const auto& c : kCases) {
        std::string out;
        // The function adds no surrounding quotes.
        halvex::common::json_append_escaped_bytes(out, c.in);
        EXPECT_EQ(out, c.out);
    }
}

TEST(JsonWriter, NonFiniteNumbersBecomeNullAndFiniteOnesReadBack) {
    std::string out;
    JsonWriter(out)
        .begin_array()
        .value(std::numeric_limits<double>::quiet_NaN())
        .value(std::numeric_limits<double>::infinity())
        .value(-std::numeric_limits<double>::infinity())
        .value(0.1)
        .value(1e300)
        .value(-2.5)
        .end_array();
    // JSON has no spelling for NaN or infinity. 0.1 must come out in its short form, not with the
    // extra digits of its binary value.
    EXPECT_EQ(out, "[null,null,null,0.1,1e+300,-2.5]");
    ASSERT_TRUE(halvex::runtime::testing::JsonReader::parse(out).has_value());
}

}  // namespace
