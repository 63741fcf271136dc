// The test cartridge healed by run-time overlays through the real runtime
// path (attach, guest_step, dispatch's overlay hook): against forced
// interpretation and the static tables, frame by frame; and a second
// process that loads every overlay from the cache instead of compiling.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/scoped_env.h"
#include "translator/overlay/overlay_loader.h"

#if HALVEX_TESTCART_AVAILABLE
#include "harness/testcart_session.h"
#endif

namespace halvex {
namespace {

namespace fs = std::filesystem;

// Checks run-time overlays in two ways. Inside this process, run_mode plays the cartridge once per
// execution mode and three_way compares the frame records, with forced interpretation as the
// reference. Across processes, the OverlayWarmLoad tests run the cartridge tool twice on one cache
// folder, then compare the counters in its logs and the source files left behind. Both ways set
// environment variables before any session or process starts and keep the cache in a
// ScratchFolder, which must outlive its users because its destructor deletes the folder.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "halvex-heal-XXXXXX").string();
        // mkdtemp writes the unique name into the pattern itself, so it needs the writable buffer.
        // On failure path_ stays empty and the destructor removes nothing.
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

#if HALVEX_TESTCART_AVAILABLE

using runtime::testing::ExecMode;
using runtime::testing::FrameRecord;
using runtime::testing::RunRecord;
using runtime::testing::SessionConfig;
using runtime::testing::TestcartSession;

constexpr std::uint64_t kFrames = 600;

// One mode's frame records with the overlay counters read after it. If the session fails to start,
// the records stay empty and the counters zero.
struct HealedRun {
    RunRecord record;
    std::uint64_t healed = 0;
    std::uint64_t native_calls = 0;
};

HealedRun run_mode(ExecMode mode, const std::string& cache) {
    SessionConfig config;
    config.mode = mode;
    config.record_frames = true;
    config.overlay_cache = cache;
    TestcartSession session;
    std::string error;
    HealedRun run;
    if (!session.start(config, &error)) {
        ADD_FAILURE() << error;
        return run;
    }
    run.record = session.run_frames(kFrames);
    // Read while the session still exists, since it is destroyed when this function returns.
    overlay_counters(&run.healed, &run.native_calls, nullptr, nullptr);
    return run;
}

// "" when the first kFrames frames agree; else the first difference.
std::string compare_frames(const std::vector<FrameRecord>& a, const char* a_name,
                           const std::vector<FrameRecord>& b, const char* b_name, bool cycles) {
    // A short run counts as a difference, which also keeps the indexing below in bounds. Records
    // past kFrames are ignored.
    if (a.size() < kFrames || b.size() < kFrames)
        return std::string(a_name) + " has " + std::to_string(a.size()) + " frames, " + b_name + " " +
               std::to_string(b.size());
    for (std::size_t i = 0; i < kFrames; ++i) {
        // The clock takes part only when the caller asks for it; the frame number and the memory
        // digest are compared in either case.
        if (a[i].frame != b[i].frame || a[i].memory_sha1 != b[i].memory_sha1 ||
            (cycles && a[i].cycles != b[i].cycles)) {
            return "frame " + std::to_string(a[i].frame) + ": " + a_name + " memory " + a[i].memory_sha1 +
                   " cycles " + std::to_string(a[i].cycles) + ", " + b_name + " frame " +
                   std::to_string(b[i].frame) + " memory " + b[i].memory_sha1 + " cycles " +
                   std::to_string(b[i].cycles);
        }
    }
    return {};
}

// Runs the three modes under the same settings. With elision on, the frames must agree in memory
// only; with it off, the cycle counts must match too, hence the !elision passed to compare_frames.
void three_way(bool elision, const char* heal_backend = "tcc") {
    ScratchFolder cache;
    ScopedEnv idle("HALVEX_IDLE_ELISION", elision ? "1" : "0");
    ScopedEnv vcount("HALVEX_VCOUNT_SPIN_ELISION", elision ? "1" : "0");
    ScopedEnv recompile("HALVEX_SELFHEAL_RECOMPILE", "1");
    ScopedEnv sync("HALVEX_SYNC_OVERLAY_HEAL", "1");
    ScopedEnv backend("HALVEX_HEAL_BACKEND", heal_backend);
    ScopedEnv base("HALVEX_HEAL_CACHE", nullptr);

    const HealedRun interpreted = run_mode(ExecMode::ForcedInterpretation, cache.path());
    const HealedRun translated = run_mode(ExecMode::Translated, cache.path());
    const HealedRun healed = run_mode(ExecMode::Overlays, cache.path());
    // Both comparisons use the interpreted run, so when both pass, the translated and healed runs
    // also agree with each other.
    EXPECT_EQ(compare_frames(interpreted.record.frame_records, "interpreted", translated.record.frame_records,
                             "translated", !elision),
              "");
    EXPECT_EQ(compare_frames(interpreted.record.frame_records, "interpreted", healed.record.frame_records,
                             "healed", !elision),
              "");
    // Matching frames alone would not show that overlays ran, so the healed run must also have
    // built some and called into them.
    EXPECT_GT(healed.healed, 0u);
    EXPECT_GT(healed.native_calls, 0u);
    std::printf(
        "%s, elision %s: %llu functions healed, %llu native calls; %llu instructions bridged (all-bridge "
        "would "
        "interpret every one)\n",
        heal_backend, elision ? "on" : "off", static_cast<unsigned long long>(healed.healed),
        static_cast<unsigned long long>(healed.native_calls),
        static_cast<unsigned long long>(healed.record.interpreted));
}

TEST(OverlayTestcart, ThreeWayAgreementWithoutIdleElision) {
    three_way(false);
}

TEST(OverlayTestcart, MemoryAgreementWithIdleElision) {
    three_way(true);
}

// Overlays built by an optimising compiler run the per-instruction fast
// paths inline, on the runtime state behind the callback table.
TEST(OverlayTestcart, GccOverlaysAgreeWithoutIdleElision) {
    three_way(false, "gcc");
}

// A file that cannot be opened gives an empty string.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every source in the cache with its modification time.
std::map<std::string, fs::file_time_type> sources_in(const std::string& root) {
    std::map<std::string, fs::file_time_type> sources;
    std::error_code ec;
    // The error_code forms end the walk instead of throwing: a missing folder gives an empty map,
    // and a later error keeps what was gathered so far.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".c") sources[it->path().string()] = fs::last_write_time(it->path());
    }
    return sources;
}

// Returns the first capture group of the first match, so the pattern needs a group of digits:
// "warm_loaded=([0-9]+)" on "warm_loaded=12" gives 12. Without a match it records a failure and
// returns -1, which no digit group can produce, and the test goes on.
long number_in(const std::string& log, const char* pattern) {
    std::smatch m;
    if (!std::regex_search(log, m, std::regex(pattern))) {
        ADD_FAILURE() << "no " << pattern << " in:\n" << log;
        return -1;
    }
    return std::stol(m[1]);
}

// Runs the test-cartridge tool with `args` and the cache `cache`; its output.
std::string run_tool(const ScratchFolder& scratch, const std::string& cache, std::vector<std::string> args,
                     const char* name) {
#ifdef HALVEX_TESTCART_TOOL
    const std::string log = scratch.path() + "/" + name + ".log";
    // The program path goes in front and the cache options at the end, so {"--bridge"} becomes the
    // tool, --bridge, --heal, --cache and the folder.
    args.insert(args.begin(), HALVEX_TESTCART_TOOL);
    args.insert(args.end(), {"--heal", "--cache", cache});
    const platform::ProcessResult r = platform::run_process(args, {log, std::chrono::seconds(300)});
    // Not fatal, so the log is still returned and the caller's own checks run on whatever was
    // printed.
    EXPECT_TRUE(r.succeeded()) << name << ": " << r.error << "\n" << read_text(log);
    return read_text(log);
#else
    (void)scratch, (void)cache, (void)args, (void)name;
    // Lets the fixture's tests compile without the tool; SetUp skips them before this could be
    // called.
    return {};
#endif
}

// Gives each test a fresh scratch folder and the overlay settings, which are in place before the
// test body starts a process.
class OverlayWarmLoad : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef HALVEX_TESTCART_TOOL
        GTEST_SKIP() << "the halvex-testcart tool is not built";
#endif
    }
    ScratchFolder scratch;
    // Must be declared after scratch, because members are initialised in declaration order and
    // this one reads its path. The logs go beside this subfolder, not into it.
    const std::string cache = scratch.path() + "/cache";
    ScopedEnv sync{"HALVEX_SYNC_OVERLAY_HEAL", "1"};
    ScopedEnv backend{"HALVEX_HEAL_BACKEND", "tcc"};
    ScopedEnv recompile{"HALVEX_SELFHEAL_RECOMPILE", "1"};
    ScopedEnv base{"HALVEX_HEAL_CACHE", nullptr};
};

// The translated tables with overlays for what they miss: the second
// process loads every overlay the first built and compiles nothing.
TEST_F(OverlayWarmLoad, SecondProcessLoadsEveryOverlayAndWritesNoSource) {
    const std::string first = run_tool(scratch, cache, {}, "first");
    const long healed = number_in(first, "overlays: healed=([0-9]+) ");
    EXPECT_GT(healed, 0);
    // The cache starts empty, so the first process has nothing to load.
    EXPECT_EQ(number_in(first, "warm_loaded=([0-9]+)"), 0);
    const auto sources = sources_in(cache);
    EXPECT_GE(static_cast<long>(sources.size()), healed);

    const std::string second = run_tool(scratch, cache, {}, "second");
    EXPECT_EQ(number_in(second, "warm_loaded=([0-9]+)"), healed);
    // The healed count includes overlays loaded from the cache. With the loaded count equal to the
    // same figure, nothing is left over that this process compiled.
    EXPECT_EQ(number_in(second, "overlays: healed=([0-9]+) "), healed);
    // The maps hold paths and modification times, so rewriting a source with identical text would
    // fail as well.
    EXPECT_EQ(sources_in(cache), sources) << "the second process writes no source";
}

// Empty tables, everything healed: the second process loads every overlay
// the first built and rebuilds none of them. Its overlays run natively where
// the first process's interpreter bridge ran whole call chains, so it
// reaches functions the first never missed, and heals those.
TEST_F(OverlayWarmLoad, EmptyTablesSecondProcessRebuildsNothing) {
    const std::string first = run_tool(scratch, cache, {"--bridge"}, "first");
    const long healed = number_in(first, "overlays: healed=([0-9]+) ");
    EXPECT_GT(healed, 0);
    const auto before = sources_in(cache);

    const std::string second = run_tool(scratch, cache, {"--bridge"}, "second");
    // Everything the first process healed must load; functions healed anew appear only in the
    // total read next.
    EXPECT_EQ(number_in(second, "warm_loaded=([0-9]+)"), healed);
    const long healed_second = number_in(second, "overlays: healed=([0-9]+) ");
    const auto after = sources_in(cache);
    // Checks only the sources of the first process, since new ones are allowed here.
    for (const auto& [path, written] : before) {
        const auto it = after.find(path);
        ASSERT_NE(it, after.end()) << path;
        EXPECT_EQ(it->second, written) << path << " was written again";
    }
    // The loop has shown that every earlier source is still there, so the unsigned subtraction
    // cannot wrap. For example, 40 sources growing to 43 must go with a healed count that rises by
    // 3.
    EXPECT_EQ(static_cast<long>(after.size() - before.size()), healed_second - healed)
        << "new sources only for the functions healed anew";
}

#else

// Stands in for the tests above when the cartridge is not built, so the run reports a skip with
// its reason. HALVEX_TESTCART_MISSING must be a string literal to join the text before it.
TEST(OverlayTestcart, NeedsTheTestCartridge) {
    GTEST_SKIP() << "the test cartridge was not built: " HALVEX_TESTCART_MISSING;
}

#endif

}  // namespace
}  // namespace halvex
