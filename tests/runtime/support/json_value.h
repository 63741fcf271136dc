/*
 * Reads by recursive descent: value picks a branch from the first character, and object and array
 * call it again for what they contain. They all advance one shared position, at_, and build into
 * the JsonValue they are handed. The first false passes straight up through the callers, so parse
 * returns a whole tree or nothing.
 */
#pragma once
// A strict JSON reader for checking the runtime's reports: the whole text
// must be one value (objects, arrays, strings with escapes, numbers, true,
// false, null) with nothing after it but white space.

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvex::runtime::testing {

// kind says which field holds the value; the others keep their defaults.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;  // in order

    // Scans in order, so the first of two equal keys wins. The pointer leads into members and
    // holds only while that vector is unchanged; a value read as another kind has no members and
    // gives null.
    const JsonValue* find(const std::string& key) const {
        for (const auto& [k, v] : members) {
            if (k == key) return &v;
        }
        return nullptr;
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto& m : members) out.push_back(m.first);
        return out;
    }
};

class JsonReader {
public:
    // Null when the text is not exactly one JSON value.
    static std::optional<JsonValue> parse(const std::string& text) {
        JsonReader r(text);
        JsonValue v;
        if (!r.value(v)) return std::nullopt;
        // For "{} x" the value ends at 2 and space stops at 3, short of size 4, so the text is
        // refused.
        r.space();
        if (r.at_ != r.s_.size()) return std::nullopt;
        return v;
    }

private:
    explicit JsonReader(const std::string& s) : s_(s) {}

    void space() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
            ++at_;
    }
    // Moves at_ only on a full match, so value can try one word after another. compare stops at
    // the end of the text, which makes a cut-off "tru" a plain mismatch.
    bool literal(const char* word) {
        const std::string w(word);
        if (s_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }
    bool value(JsonValue& v) {
        space();
        if (at_ >= s_.size()) return false;
        const char c = s_[at_];
        if (c == '{') return object(v);
        if (c == '[') return array(v);
        if (c == '"') {
            v.kind = JsonValue::Kind::String;
            return string(v.text);
        }
        if (literal("true")) {
            v.kind = JsonValue::Kind::Bool;
            v.boolean = true;
            return true;
        }
        if (literal("false")) {
            v.kind = JsonValue::Kind::Bool;
            return true;
        }
        // Callers pass a fresh v, so kind is Null already, just as boolean is false in the branch
        // above.
        if (literal("null")) return true;
        return number(v);
    }
    // Entered with at_ on the brace. The empty object is accepted only before the loop; after a
    // comma a quoted key must follow, so {"a":1,} fails.
    bool object(JsonValue& v) {
        v.kind = JsonValue::Kind::Object;
        ++at_;
        space();
        if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
        for (;;) {
            space();
            std::string key;
            if (at_ >= s_.size() || s_[at_] != '"' || !string(key)) return false;
            space();
            if (at_ >= s_.size() || s_[at_++] != ':') return false;
            JsonValue member;
            if (!value(member)) return false;
            v.members.emplace_back(std::move(key), std::move(member));
            space();
            if (at_ >= s_.size()) return false;
            if (s_[at_] == '}') return ++at_, true;
            if (s_[at_++] != ',') return false;
        }
    }
    bool array(JsonValue& v) {
        v.kind = JsonValue::Kind::Array;
        ++at_;
        space();
        if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
        for (;;) {
            JsonValue item;
            // In "[1,]" this call meets the bracket, falls through to number and fails, which
            // rules out a trailing comma.
            if (!value(item)) return false;
            v.items.push_back(std::move(item));
            space();
            if (at_ >= s_.size()) return false;
            if (s_[at_] == ']') return ++at_, true;
            if (s_[at_++] != ',') return false;
        }
    }
    bool string(std::string& out) {
        ++at_;  // the opening quote
        while (at_ < s_.size()) {
            const char c = s_[at_++];
            if (c == '"') return true;
            // char may be signed: without the cast, bytes from 0x80 up would be negative and
            // refused as control characters, and UTF-8 text with them.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) return false;
            const char e = s_[at_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    if (at_ + 4 > s_.size()) return false;
                    const std::string hex = s_.substr(at_, 4);
                    char* end = nullptr;
                    // "0041" gives 65 and appends A; "0080" gives 128 and ends the parse.
                    const long code = std::strtol(hex.c_str(), &end, 16);
                    if (end != hex.c_str() + 4 || code > 0x7F) return false;  // the reports escape ASCII only
                    out += static_cast<char>(code);
                    at_ += 4;
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }
    bool number(JsonValue& v) {
        const size_t start = at_;
        if (at_ < s_.size() && s_[at_] == '-') ++at_;
        if (at_ >= s_.size() || s_[at_] < '0' || s_[at_] > '9') return false;
        // A leading zero stands alone: of "012" only the 0 is taken, and the caller then finds a 1
        // it does not accept.
        if (s_[at_] == '0') {
            ++at_;
        } else {
            while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
        }
        if (at_ < s_.size() && s_[at_] == '.') {
            ++at_;
            if (at_ >= s_.size() || s_[at_] < '0' || s_[at_] > '9') return false;
            while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
        }
        if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
            ++at_;
            if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
            if (at_ >= s_.size() || s_[at_] < '0' || s_[at_] > '9') return false;
            while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
        }
        v.kind = JsonValue::Kind::Number;
        // Converts only the span checked above: "-12.5e3" gives -12500, and of "0x10" strtod sees
        // just "0", not a hexadecimal number.
        v.number = std::strtod(s_.substr(start, at_ - start).c_str(), nullptr);
        return true;
    }

    // Refers to the caller's text, which must outlive the reader; the tree holds copies.
    const std::string& s_;
    size_t at_ = 0;
};

}  // namespace halvex::runtime::testing
