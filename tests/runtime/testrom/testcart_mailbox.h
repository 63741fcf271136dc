#pragma once
// Reading the test cartridge's mailbox out of guest memory, and turning it
// into readable failure messages.

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "fixtures/testcart/mailbox.h"
#include "fixtures/testcart/workload_core.h"

namespace halvex::runtime::testing {

inline const char* testcart_program_name(std::uint32_t p) {
    static const char* const kNames[TC_PROGRAM_COUNT] = {
        "alu", "unaligned", "ldm_stm", "modes", "swi",      "timers",
        "dma", "halt",      "iwram",   "save",  "workload", "video",
    };
    return p < TC_PROGRAM_COUNT ? kNames[p] : "?";
}

// Reads the mailbox through any byte reader of guest memory.
template <class ReadWord>
tc_mailbox read_mailbox(ReadWord read32) {
    tc_mailbox m;
    std::uint32_t words[sizeof(tc_mailbox) / 4];
    for (std::uint32_t i = 0; i < sizeof(tc_mailbox) / 4; ++i) words[i] = read32(TC_MAILBOX_ADDR + 4 * i);
    std::memcpy(&m, words, sizeof m);
    return m;
}

// "" when the program passed; otherwise what went wrong, by name.
inline std::string program_failure(const tc_mailbox& m, std::uint32_t p) {
    const tc_result& r = m.result[p];
    if (r.status == TC_PASS && r.failed_check == 0) return "";
    std::ostringstream s;
    s << "program " << testcart_program_name(p) << ": ";
    if (r.status == 0) {
        s << "did not finish (mailbox current=" << m.current << ")";
    } else {
        s << "check " << r.failed_check << " of " << r.checks << " failed: got 0x" << std::hex << r.got
          << ", expected 0x" << r.expected;
    }
    return s.str();
}

// The workload digest the cartridge must report for `rounds` rounds.
inline std::uint32_t expected_workload_digest(std::uint32_t rounds) {
    static tcw_state w;
    w.seed = TCW_SEED;
    std::uint32_t digest = 0;
    for (std::uint32_t r = 0; r < rounds; ++r) digest = tcw_round(&w, digest);
    return digest;
}

}  // namespace halvex::runtime::testing
