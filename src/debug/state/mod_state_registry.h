#pragma once
// State of mods inside save states. A mod registers a provider (id, schema,
// user pointer, three callbacks); a save collects one payload per provider
// into a catalog (the container's "MODS" section); a load first checks the
// catalog against the registered providers and lets each check its payload
// (preflight, before any machine state changes), and only once the whole
// state is valid hands each its payload (restore). Registration closes at
// the first save that includes the registry and at the first preflight.
//
// Catalog, little-endian: u32 format (1), u32 provider count, then per
// provider in registration order: u16 id length, the id, u32 schema, u32
// payload length, the payload. Nothing follows the last record.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/snapshot.h"

namespace halvex::debug {

struct ModStateProvider {
    // 1 to 64 characters: lower-case ASCII letters, digits, '-', '.', '_';
    // the first a letter or a digit. Copied at registration.
    const char* id = nullptr;
    // Version of the payload layout; a state is accepted only by a provider
    // with the same schema.
    std::uint32_t schema = 0;
    void* user = nullptr;
    // Appends the payload to *out (empty on entry); false is a failure,
    // optionally with a message in *err.
    bool (*save)(void* user, std::vector<std::uint8_t>* out, std::string* err) = nullptr;
    // Checks a payload without applying it: must return true, leave the
    // reader ok and read it to its end.
    bool (*preflight)(void* user, SnapshotReader& r, std::string* err) = nullptr;
    // Applies a payload preflight accepted: must leave the reader ok and read
    // it to its end.
    void (*load)(void* user, SnapshotReader& r) = nullptr;
};

class ModStateRegistry {
public:
    static constexpr std::size_t kMaxProviders = 32;
    static constexpr std::size_t kMaxIdLength = 64;
    static constexpr std::uint32_t kMaxPayloadBytes = 4 * 1024 * 1024;
    static constexpr std::uint32_t kCatalogFormat = 1;

    struct Entry {
        ModStateProvider provider;
        std::string id;  // the registry's own copy; all comparisons use it
    };

    bool register_provider(const ModStateProvider& provider, std::string* err);
    // Appends the catalog. Closes registration first, even when a provider
    // then fails.
    bool serialize(SnapshotWriter& writer, std::string* err) const;
    // Checks a catalog and every payload in it; closes registration.
    bool preflight(SnapshotReader& reader, std::string* err) const;
    // Applies a catalog whose preflight passed. A provider that then reads
    // its payload differently ends the process.
    bool restore(SnapshotReader& reader, std::string* err) const;

    std::size_t provider_count() const { return entries_.size(); }
    const std::vector<Entry>& entries() const { return entries_; }
    bool closed() const { return closed_; }

private:
    std::vector<Entry> entries_;
    mutable bool closed_ = false;
};

// The walk shared by preflight (run_preflight) and restore (run_load).
bool parse_catalog(const ModStateRegistry& registry, SnapshotReader& reader, bool run_preflight,
                   bool run_load, std::string* err);

// The process-wide registry, created on first use.
ModStateRegistry& global_mod_state_registry();
bool register_mod_state_provider(const ModStateProvider& provider, std::string* err);

}  // namespace halvex::debug
