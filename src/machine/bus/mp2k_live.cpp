// The live MP2K dump over the machine's bus: every guest pointer is followed
// through the bus's own reads, which never leave their arrays.

#include "machine/audio/mp2k/mp2k_dump.h"
#include "machine/bus/gba_bus.h"

namespace gba {

void mp2k_dump_live(GbaBus& bus, std::string& out) {
    Mp2kGuestReader reader;
    reader.ctx = &bus;
    reader.read8 = [](void* ctx, std::uint32_t a) { return static_cast<GbaBus*>(ctx)->read8(a); };
    reader.read16 = [](void* ctx, std::uint32_t a) { return static_cast<GbaBus*>(ctx)->read16(a); };
    reader.read32 = [](void* ctx, std::uint32_t a) { return static_cast<GbaBus*>(ctx)->read32(a); };
    mp2k_dump_live(reader, out);
}

}  // namespace gba
