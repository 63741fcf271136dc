/*
 * Recognises JSON by recursive descent and builds no tree. valid() wraps the text in a parser
 * whose methods move one shared cursor, i_, forward over what they accept. value() picks a rule by
 * the next character, and object() and array() call it again for their contents. A false result
 * goes straight back up to valid() without rewinding the cursor, so a parser that has failed is
 * not used again.
 */
#pragma once
// Minimal JSON syntax check for diagnostic output: objects, arrays, strings
// with escapes, numbers, true/false/null. Enough to prove a reply parses.

#include <cctype>
#include <string>

namespace audio_test {

class JsonCheck {
public:
    static bool valid(const std::string& s) {
        JsonCheck c{s};
        c.ws();
        if (!c.value()) return false;
        c.ws();
        // Leftover text fails: "01" parses as the number 0, and the cursor then stands at 1 of 2.
        return c.i_ == s.size();
    }

private:
    explicit JsonCheck(const std::string& s) : s_(s) {}
    bool eat(char ch) {
        if (i_ < s_.size() && s_[i_] == ch) return ++i_, true;
        return false;
    }
    void ws() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    bool word(const char* w) {
        const std::string t(w);
        if (s_.compare(i_, t.size(), t) != 0) return false;
        i_ += t.size();
        return true;
    }
    bool string() {
        if (!eat('"')) return false;
        while (i_ < s_.size()) {
            const char ch = s_[i_++];
            if (ch == '"') return true;
            // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as
            // control characters.
            if (static_cast<unsigned char>(ch) < 0x20) return false;
            if (ch == '\\') {
                if (i_ >= s_.size()) return false;
                const char e = s_[i_++];
                if (e == 'u') {
                    for (int k = 0; k < 4; ++k)
                        if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_++])))
                            return false;
                } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
                    return false;
                }
            }
        }
        return false;
    }
    bool digits() {
        const std::size_t b = i_;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        return i_ > b;
    }
    bool number() {
        eat('-');
        if (eat('0')) {
        } else if (!digits()) {
            return false;
        }
        if (eat('.') && !digits()) return false;
        if (eat('e') || eat('E')) {
            // The sign is optional but digits must follow, so "1e+" fails.
            if (!eat('+')) eat('-');
            if (!digits()) return false;
        }
        return true;
    }
    bool value() {
        ws();
        if (i_ >= s_.size()) return false;
        const char ch = s_[i_];
        if (ch == '{') return object();
        if (ch == '[') return array();
        if (ch == '"') return string();
        if (ch == 't') return word("true");
        if (ch == 'f') return word("false");
        if (ch == 'n') return word("null");
        return number();
    }
    bool object() {
        eat('{');
        ws();
        if (eat('}')) return true;
        // A comma sends the loop back for another key, so {"a":1,} fails at string().
        do {
            ws();
            if (!string()) return false;
            ws();
            if (!eat(':') || !value()) return false;
            ws();
        } while (eat(','));
        return eat('}');
    }
    bool array() {
        eat('[');
        ws();
        if (eat(']')) return true;
        do {
            if (!value()) return false;
            ws();
        } while (eat(','));
        return eat(']');
    }

    // Only a reference: the caller's string outlives the parser, which exists just inside valid().
    const std::string& s_;
    std::size_t i_ = 0;
};

}  // namespace audio_test
