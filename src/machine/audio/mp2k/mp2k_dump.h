#pragma once
// The live MP2K driver state (SoundInfo and its twelve channel records) as
// one JSON object, for the debug server and the hang report.

#include <cstdint>
#include <string>

#include "machine/audio/mp2k/mem_view.h"

namespace gba {

// Guest reads the dump needs. The machine supplies its bus (live memory,
// guest accesses never fail); the table keeps this code free of the bus type.
struct Mp2kGuestReader {
    void* ctx = nullptr;
    std::uint8_t (*read8)(void* ctx, std::uint32_t addr) = nullptr;
    std::uint16_t (*read16)(void* ctx, std::uint32_t addr) = nullptr;
    std::uint32_t (*read32)(void* ctx, std::uint32_t addr) = nullptr;
};

// Appends the JSON object to `out`. Every pointer read from the guest is
// followed only through `mem`, so any memory contents give valid JSON.
void mp2k_dump_live(const Mp2kGuestReader& mem, std::string& out);

// The same over ROM/EWRAM/IWRAM images; bytes outside them read as 0.
void mp2k_dump_live(const MemView& view, std::string& out);

}  // namespace gba
