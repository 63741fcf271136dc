// Trace and capture commands: copies out of the runtime's event trace, its
// instruction footprints and interrupt log, and the machine's I/O write
// capture. The rings belong to their owners; these only copy and format.

#include <vector>

#include "debug/server/commands.h"
#include "debug/server/protocol.h"
#include "machine/io/mmio_capture.h"
#include "runtime/abi/trace.h"

namespace halvex::debug::protocol {

using Context = TcpDebugServer::Context;
using ull = unsigned long long;

// Copies first and formats afterwards: the callback fills a local buffer, so the text is built
// from entries that no longer depend on the ring.
void cmd_runtime_trace(const Context& ctx, const json::Value& request, std::string& out) {
    if (!ctx.runtime_trace) return emit_error(out, "runtime trace unavailable");
    const auto n = static_cast<std::uint32_t>(count_argument(request, {"max", "count"}, 128, 4096));
    std::vector<RuntimeTraceEntry> entries(n);
    // A count of zero skips the callback, so it is not handed the data pointer of an empty vector.
    std::uint32_t k = n ? ctx.runtime_trace(entries.data(), n) : 0;
    // The loop below indexes the buffer by k, so a callback that reports more than it was asked
    // for (200 for a buffer of 128) must be cut to n, or the loop would read past the end.
    if (k > n) k = n;
    append_format(out, "{\"ok\":true,\"enabled\":%s,\"count\":%u,\"entries\":[",
                  g_runtime_trace_enabled ? "true" : "false", k);
    for (std::uint32_t i = 0; i < k; ++i) {
        const RuntimeTraceEntry& e = entries[i];
        if (i) out += ',';
        // The reply's keys differ from the fields in three places: type goes out as "kind", sp as
        // "r13" and lr as "r14". Numbers are decimal, so a tool has to convert addresses itself.
        append_format(
            out,
            "{\"seq\":%u,\"cycles\":%llu,\"kind\":%u,\"pc\":%u,\"cpsr\":%u,\"addr\":%u,\"value\":%u,"
            "\"aux\":%u,\"r0\":%u,\"r1\":%u,\"r2\":%u,\"r3\":%u,\"r4\":%u,\"r5\":%u,\"r12\":%u,"
            "\"r13\":%u,\"r14\":%u}",
            e.seq, static_cast<ull>(e.cycles), e.type, e.pc, e.cpsr, e.addr, e.value, e.aux, e.r0, e.r1, e.r2,
            e.r3, e.r4, e.r5, e.r12, e.sp, e.lr);
    }
    out += "]}";
}

// Lists the cycle stamps the footprints hold for one pc. Unlike the counts, pc has no default:
// without it the request fails before anything is queried.
void cmd_cyc_anchor(const json::Value& request, std::string& out) {
    std::uint64_t pc = 0;
    if (!extract_uint(request, "pc", pc)) return emit_error(out, "missing pc");
    const auto n = static_cast<std::uint32_t>(count_argument(request, {"hits", "count", "max"}, 256, 65536));
    std::vector<std::uint64_t> stamps(n);
    std::uint32_t k = n ? runtime_fp_query_pc(static_cast<std::uint32_t>(pc), n, stamps.data()) : 0;
    if (k > n) k = n;
    // "fp_count" is the runtime's own footprint count, while "count" is the number of stamps
    // listed here. "armed" is the number 1 or 0, not a JSON boolean like "enabled" in the other
    // replies.
    append_format(out, "{\"ok\":true,\"pc\":%llu,\"armed\":%u,\"fp_count\":%u,\"count\":%u,\"cyc\":[",
                  static_cast<ull>(pc), g_runtime_insn_trace ? 1u : 0u, runtime_fp_count(), k);
    for (std::uint32_t i = 0; i < k; ++i)
        append_format(out, i ? ",%llu" : "%llu", static_cast<ull>(stamps[i]));
    out += "]}";
}

void cmd_irq_cap(const json::Value& request, std::string& out) {
    const auto n = static_cast<std::uint32_t>(count_argument(request, {"count", "max"}, 256, 65536));
    std::vector<RuntimeIrqLogEntry> entries(n);
    std::uint32_t k = n ? runtime_irq_log_copy_recent(entries.data(), n) : 0;
    if (k > n) k = n;
    const std::uint32_t total = runtime_irq_log_count();
    // "total" comes from a separate call and is not limited by the requested count, so it can
    // differ from "count", the entries in this reply.
    append_format(out, "{\"ok\":true,\"total\":%u,\"count\":%u,\"entries\":[", total, k);
    for (std::uint32_t i = 0; i < k; ++i) {
        const RuntimeIrqLogEntry& e = entries[i];
        if (i) out += ',';
        append_format(out, "{\"cycle\":%llu,\"src\":%u,\"ret\":%u,\"cpsr\":%u,\"from_halt\":%u}",
                      static_cast<ull>(e.cycles), e.source, e.return_pc, e.cpsr, e.from_halt);
    }
    out += "]}";
}

void cmd_mmio_cap(const json::Value& request, std::string& out) {
    const std::uint64_t n = count_argument(request, {"count", "max"}, 4096, 65536);
    const std::uint64_t total = gba::gba_mmio_cap_total();
    const std::uint64_t oldest = gba::gba_mmio_cap_oldest();
    std::uint64_t start = 0;
    // Without a usable start the newest n entries are wanted: with total 10000 and n 4096 that is
    // 5904. When n is not below total, the subtraction would give zero or wrap around, so the
    // oldest held entry is used.
    if (!extract_uint(request, "start", start)) start = n < total ? total - n : oldest;
    std::vector<gba::MmioCapEntry> entries(n);
    // Preset to the requested start, so a request for zero entries, which skips the query, still
    // reports a defined "first".
    std::uint64_t first = start;
    std::uint64_t k = n ? gba::gba_mmio_cap_query(start, n, entries.data(), first) : 0;
    if (k > n) k = n;
    append_format(out,
                  "{\"ok\":true,\"enabled\":%s,\"total\":%llu,\"oldest\":%llu,\"first\":%llu,\"count\":%llu,"
                  "\"entries\":[",
                  gba::gba_mmio_cap_enabled() ? "true" : "false", static_cast<ull>(total),
                  static_cast<ull>(oldest), static_cast<ull>(first), static_cast<ull>(k));
    for (std::uint64_t i = 0; i < k; ++i) {
        const gba::MmioCapEntry& e = entries[i];
        if (i) out += ',';
        append_format(out, "{\"cycle\":%llu,\"addr\":%llu,\"value\":%llu,\"size\":%u,\"pc\":%llu}",
                      static_cast<ull>(e.cycle), static_cast<ull>(e.address), static_cast<ull>(e.value),
                      e.size, static_cast<ull>(e.pc));
    }
    out += "]}";
}

}  // namespace halvex::debug::protocol
