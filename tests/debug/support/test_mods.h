#pragma once
// A mod-state provider for the tests: its state is a byte string; it counts
// its calls and can be told to fail its save, to leave bytes of a payload
// unread, or to read less in its load than its preflight accepted.

#include <string>
#include <utility>
#include <vector>

#include "debug/state/mod_state_registry.h"

namespace halvex::debug::testing {

struct TestMod {
    explicit TestMod(std::string mod_id, std::uint32_t mod_schema = 1, std::vector<std::uint8_t> bytes = {})
        : id(std::move(mod_id)), schema(mod_schema), state(std::move(bytes)) {}

    std::string id;
    std::uint32_t schema = 1;
    std::vector<std::uint8_t> state;
    bool fail_save = false;
    std::string save_message;  // set on a failed save when not empty
    bool preflight_leaves_byte = false;
    bool preflight_rejects = false;
    std::string preflight_message;  // set on a rejection when not empty
    bool load_leaves_byte = false;
    int saves = 0, preflights = 0, loads = 0;

    ModStateProvider provider() {
        ModStateProvider p;
        p.id = id.c_str();
        p.schema = schema;
        p.user = this;
        p.save = &TestMod::save;
        p.preflight = &TestMod::preflight;
        p.load = &TestMod::load;
        return p;
    }

    static bool save(void* user, std::vector<std::uint8_t>* out, std::string* err) {
        auto* m = static_cast<TestMod*>(user);
        ++m->saves;
        if (m->fail_save) {
            if (err && !m->save_message.empty()) *err = m->save_message;
            return false;
        }
        out->insert(out->end(), m->state.begin(), m->state.end());
        return true;
    }

    static bool preflight(void* user, SnapshotReader& r, std::string* err) {
        auto* m = static_cast<TestMod*>(user);
        ++m->preflights;
        if (m->preflight_rejects) {
            if (err && !m->preflight_message.empty()) *err = m->preflight_message;
            return false;
        }
        std::vector<std::uint8_t> scratch(r.remaining());
        const std::size_t n =
            m->preflight_leaves_byte && !scratch.empty() ? scratch.size() - 1 : scratch.size();
        r.bytes(scratch.data(), n);
        return true;
    }

    static void load(void* user, SnapshotReader& r) {
        auto* m = static_cast<TestMod*>(user);
        ++m->loads;
        std::size_t n = r.remaining();
        if (m->load_leaves_byte && n > 0) --n;
        std::vector<std::uint8_t> bytes(n);
        r.bytes(bytes.data(), n);
        m->state = std::move(bytes);
    }
};

}  // namespace halvex::debug::testing
