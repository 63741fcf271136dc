#pragma once
// Taking a "GBAS" byte string apart into its sections and putting one
// together from sections, for tests that need a state the writer would
// never produce.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/snapshot.h"

namespace halvex::debug::testing {

struct RawSection {
    std::string tag;  // four characters
    std::vector<std::uint8_t> payload;
    std::size_t offset = 0;  // of the section header in the state it came from
};

struct RawState {
    std::uint32_t version = 2;
    std::string identity;  // up to 40 characters
    std::vector<RawSection> sections;
    std::uint32_t count_override = 0xFFFFFFFFu;  // the count field, when not the number of sections

    std::vector<std::uint8_t> bytes() const {
        SnapshotWriter w;
        w.bytes("GBAS", 4);
        w.u32(version);
        char id[40] = {};
        std::memcpy(id, identity.data(), identity.size() < 40 ? identity.size() : 40);
        w.bytes(id, 40);
        w.u32(count_override != 0xFFFFFFFFu ? count_override : static_cast<std::uint32_t>(sections.size()));
        for (const RawSection& s : sections) {
            w.bytes(s.tag.data(), 4);
            w.u32(static_cast<std::uint32_t>(s.payload.size()));
            w.bytes(s.payload.data(), s.payload.size());
        }
        return w.take();
    }

    RawSection* find(const std::string& tag) {
        for (RawSection& s : sections)
            if (s.tag == tag) return &s;
        return nullptr;
    }

    void remove(const std::string& tag) {
        for (auto it = sections.begin(); it != sections.end(); ++it) {
            if (it->tag == tag) {
                sections.erase(it);
                return;
            }
        }
    }
};

// A well-formed state as the writer produced it.
inline RawState parse_state(const std::vector<std::uint8_t>& bytes) {
    RawState s;
    SnapshotReader r(bytes);
    char magic[4];
    r.bytes(magic, 4);
    s.version = r.u32();
    char id[41] = {};
    r.bytes(id, 40);
    s.identity = id;
    const std::uint32_t count = r.u32();
    for (std::uint32_t i = 0; i < count; ++i) {
        RawSection sec;
        sec.offset = bytes.size() - r.remaining();
        char tag[4];
        r.bytes(tag, 4);
        sec.tag.assign(tag, 4);
        const std::uint32_t n = r.u32();
        sec.payload.resize(n);
        r.bytes(sec.payload.data(), n);
        s.sections.push_back(std::move(sec));
    }
    return s;
}

// Empty when two states are the same bytes; otherwise where they first differ.
inline std::string state_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a == b) return "";
    const RawState x = parse_state(a);
    const RawState y = parse_state(b);
    if (x.sections.size() != y.sections.size()) return "section count differs";
    for (std::size_t i = 0; i < x.sections.size(); ++i) {
        const RawSection& s = x.sections[i];
        const RawSection& t = y.sections[i];
        if (s.tag != t.tag) return "section " + std::to_string(i) + ": " + s.tag + " vs " + t.tag;
        if (s.payload.size() != t.payload.size())
            return s.tag + ": " + std::to_string(s.payload.size()) + " vs " +
                   std::to_string(t.payload.size()) + " bytes";
        for (std::size_t k = 0; k < s.payload.size(); ++k)
            if (s.payload[k] != t.payload[k]) return s.tag + " differs at payload byte " + std::to_string(k);
    }
    return "header differs";
}

}  // namespace halvex::debug::testing
