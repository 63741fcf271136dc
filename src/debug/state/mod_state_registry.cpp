/*
 * Gathers state providers and carries their payloads through a snapshot as one catalog: a format
 * number and provider count, then id, schema and payload for each provider in registration order.
 * Writing asks each provider to save; reading goes through a single parser that either offers the
 * payloads for checking or loads them. A restore relies on an earlier preflight of the same bytes,
 * because a payload that goes wrong while loading aborts the process. The first serialize or
 * preflight closes registration, so the list a catalog is matched against stays fixed from then
 * on.
 */
#include "debug/state/mod_state_registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace halvex::debug {

namespace {

void set_error(std::string* err, const char* message) {
    if (err) *err = message;
}

bool id_char(char c, bool first) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // The first character must be a lower-case letter or a digit: "a-1" passes, "-a" and "A1" do
    // not.
    return first ? alnum : alnum || c == '-' || c == '.' || c == '_';
}

bool valid_id(const char* id) {
    if (id == nullptr) return false;
    // Looking one byte past the limit tells an id of exactly the longest length from a longer one,
    // without scanning an unterminated string further than that.
    const std::size_t n = ::strnlen(id, ModStateRegistry::kMaxIdLength + 1);
    if (n == 0 || n > ModStateRegistry::kMaxIdLength) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!id_char(id[i], i == 0)) return false;
    return true;
}

// A provider's check or load went wrong: its own message stands, else the
// registry's.
std::string rejection(const std::string& provider_message) {
    return provider_message.empty() ? std::string("mod state: provider payload rejected") : provider_message;
}

}  // namespace

bool ModStateRegistry::register_provider(const ModStateProvider& provider, std::string* err) {
    if (closed_) {
        set_error(err, "mod state: registration is closed after first snapshot");
        return false;
    }
    if (entries_.size() >= kMaxProviders) {
        set_error(err, "mod state: provider limit reached");
        return false;
    }
    // The callbacks are called later without a null check, so all three are required here.
    if (!valid_id(provider.id) || provider.save == nullptr || provider.preflight == nullptr ||
        provider.load == nullptr) {
        set_error(err, "mod state: invalid provider registration");
        return false;
    }
    const std::string id(provider.id);
    for (const Entry& e : entries_) {
        // Ids are compared with the registry's own string copies, so this does not depend on the
        // caller's pointer still being valid.
        if (e.id == id) {
            set_error(err, "mod state: duplicate provider id");
            return false;
        }
    }
    entries_.push_back(Entry{provider, id});
    return true;
}

bool ModStateRegistry::serialize(SnapshotWriter& writer, std::string* err) const {
    // Set before any provider runs, so a serialize that fails closes registration too.
    closed_ = true;
    writer.u32(kCatalogFormat);
    writer.u32(static_cast<std::uint32_t>(entries_.size()));
    for (const Entry& e : entries_) {
        std::vector<std::uint8_t> payload;
        // A failure here or below leaves the writer holding a partial catalog, which the caller
        // must not use as a snapshot.
        if (!e.provider.save(e.provider.user, &payload, err)) return false;
        // The parser applies the same limit, so a payload accepted here is not refused for its
        // size when read back.
        if (payload.size() > kMaxPayloadBytes) {
            set_error(err, "mod state: provider payload too large");
            return false;
        }
        // Id and payload carry their lengths and no terminator: id "abc" with five payload bytes
        // goes out as 3, abc, the schema, 5, then the bytes.
        writer.u16(static_cast<std::uint16_t>(e.id.size()));
        writer.bytes(e.id.data(), e.id.size());
        writer.u32(e.provider.schema);
        writer.u32(static_cast<std::uint32_t>(payload.size()));
        writer.bytes(payload.data(), payload.size());
    }
    return true;
}

bool ModStateRegistry::preflight(SnapshotReader& reader, std::string* err) const {
    closed_ = true;
    return parse_catalog(*this, reader, true, false, err);
}

// Does not run the providers' preflight itself; the caller must have done so on the same bytes.
bool ModStateRegistry::restore(SnapshotReader& reader, std::string* err) const {
    return parse_catalog(*this, reader, false, true, err);
}

// Matches by position, not by looking ids up: a snapshot holding a then b is refused when b was
// registered before a, and so is one with a provider more or fewer.
bool parse_catalog(const ModStateRegistry& registry, SnapshotReader& reader, bool run_preflight,
                   bool run_load, std::string* err) {
    const std::vector<ModStateRegistry::Entry>& entries = registry.entries();
    const std::uint32_t format = reader.u32();
    const std::uint32_t count = reader.u32();
    if (!reader.ok() || format != ModStateRegistry::kCatalogFormat || count != entries.size()) {
        set_error(err, "mod state: catalog format or provider count mismatch");
        return false;
    }
    for (const ModStateRegistry::Entry& entry : entries) {
        const std::uint16_t id_length = reader.u16();
        // Both bounds come before the copy: the first keeps it inside the fixed array, the second
        // inside the bytes that are left.
        if (!reader.ok() || id_length > ModStateRegistry::kMaxIdLength || id_length > reader.remaining()) {
            set_error(err, "mod state: invalid provider id in snapshot");
            return false;
        }
        char id[ModStateRegistry::kMaxIdLength];
        reader.bytes(id, id_length);
        const std::uint32_t schema = reader.u32();
        const std::uint32_t length = reader.u32();
        // Checked before the payload vector is sized, so a corrupt length cannot ask for a huge
        // allocation.
        if (!reader.ok() || length > ModStateRegistry::kMaxPayloadBytes || length > reader.remaining()) {
            set_error(err, "mod state: invalid provider payload length");
            return false;
        }
        // Lengths are compared first, so memcmp stays within both ids. The schema must be equal;
        // older and newer ones are both refused.
        if (id_length != entry.id.size() || std::memcmp(id, entry.id.data(), id_length) != 0 ||
            schema != entry.provider.schema) {
            set_error(err, "mod state: provider catalog/schema mismatch");
            return false;
        }
        // Each provider reads a copy of its own bytes and nothing beyond them.
        std::vector<std::uint8_t> payload(length);
        reader.bytes(payload.data(), length);
        SnapshotReader sub(payload);
        std::string message;
        if (run_preflight) {
            const bool accepted = entry.provider.preflight(entry.provider.user, sub, &message);
            // Accepting is not enough: a provider that reads 6 of its 8 bytes and returns true is
            // still refused.
            if (!accepted || !sub.ok() || !sub.at_end()) {
                if (err) *err = rejection(message);
                return false;
            }
        }
        if (run_load) {
            // load gets no message to fill, so a failure shows only in the state of its reader,
            // and a restore reports the registry's general text.
            entry.provider.load(entry.provider.user, sub);
            if (!sub.ok() || !sub.at_end()) {
                // Preflight accepted these bytes and machine state has already
                // been replaced: there is no consistent state to go back to.
                const std::string why = rejection(message);
                if (err) *err = why;
                std::fprintf(stderr, "[halvex:debug] %s (provider \"%s\" restore); aborting\n", why.c_str(),
                             entry.id.c_str());
                std::abort();
            }
        }
    }
    // The reader must end exactly where the catalog does. In a restore this is reached only after
    // every provider has loaded, so preflight is what catches extra bytes in time.
    if (!reader.ok() || !reader.at_end()) {
        set_error(err, "mod state: trailing data in MODS section");
        return false;
    }
    return true;
}

ModStateRegistry& global_mod_state_registry() {
    // Built on first use, so a provider can register from another file's static initialiser,
    // whatever order those run in.
    static ModStateRegistry registry;
    return registry;
}

bool register_mod_state_provider(const ModStateProvider& provider, std::string* err) {
    return global_mod_state_registry().register_provider(provider, err);
}

}  // namespace halvex::debug
