#pragma once
// A small JSON text writer: objects, arrays, strings, numbers and literals
// appended to one std::string, with the separating commas placed for the
// caller. Strings are escaped (quote, backslash, control characters as
// \u00XX); bytes >= 0x80 pass through, so UTF-8 stays UTF-8. Numbers that
// are not finite are written as null, so the text always parses.

#include <cstdint>
#include <string>
#include <string_view>

namespace halvex::common {

// Appends `s` quoted and escaped.
void json_append_string(std::string& out, std::string_view s);
// Appends the escaped body of `s` without the quotes.
void json_append_escaped(std::string& out, std::string_view s);
// The same for bytes of unknown origin (paths, guest names, peer input):
// well-formed UTF-8 passes through, and every byte that is not part of a
// well-formed UTF-8 sequence is written as \u00XX (its value as a code
// point), so the text is valid JSON whatever the bytes were.
void json_append_escaped_bytes(std::string& out, std::string_view s);
// Appends a double in the shortest form that reads back to the same value;
// NaN and infinities become null.
void json_append_number(std::string& out, double v);

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    // The next value inside an object gets this name.
    JsonWriter& key(std::string_view name);

    JsonWriter& value(std::string_view s);
    JsonWriter& value(const char* s) { return value(std::string_view(s ? s : "")); }
    JsonWriter& value(bool b);
    JsonWriter& value(std::int64_t v);
    JsonWriter& value(std::uint64_t v);
    JsonWriter& value(int v) { return value(static_cast<std::int64_t>(v)); }
    JsonWriter& value(unsigned v) { return value(static_cast<std::uint64_t>(v)); }
    JsonWriter& value(double v);
    JsonWriter& null();
    // Text that is already JSON (a nested document), written as one value.
    JsonWriter& raw(std::string_view json);

    // Shorthands for key(name).value(v).
    template <class T>
    JsonWriter& field(std::string_view name, const T& v) {
        key(name);
        return value(v);
    }

private:
    void separate();

    std::string& out_;
    bool need_comma_ = false;
    bool after_key_ = false;
};

}  // namespace halvex::common
