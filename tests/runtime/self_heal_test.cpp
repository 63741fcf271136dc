// The self-heal miss log: clustering into jump-table candidates, the stdout
// report, the proposal fragment, the coverage JSON, and reading the log from
// another thread while the game thread records.

#include "runtime/diag/self_heal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "runtime/abi/symbols.h"
#include "runtime/core/overlay_services.h"
#include "runtime/support/json_value.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::SelfHealCluster;
using halvex::SelfHealMiss;
using halvex::runtime::self_heal_record_miss;
using halvex::runtime::testing::JsonReader;
using halvex::runtime::testing::JsonValue;
using halvex::runtime::testing::RuntimeTest;

// Puts missed dispatch addresses into the self-heal log and checks everything derived from it:
// clusters, report, proposal fragment, JSON and snapshot. Recording an address and adding
// interpreted instructions fill one log for the whole process, and the report functions read it
// together with what the overlay services answer. FakeOverlays supplies those answers with fixed
// numbers, so whole texts can be compared. The addresses are built from kA, because their
// distances decide which misses form a cluster. The last test reads the log on a second thread
// while it grows.
constexpr uint32_t kA = 0x08001000;

// Gives a marker text for a file that cannot be opened, so a failed comparison tells a missing
// file from an empty one. Binary mode leaves line ends as they were written.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "(missing)";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

// A miss is its address, whether it is Thumb, and its count. A cluster is a half-open range of
// indices into the misses plus the candidate flag, so {0, 3, true} covers misses 0, 1 and 2.
struct ClusterCase {
    const char* name;
    std::vector<SelfHealMiss> misses;
    std::vector<SelfHealCluster> clusters;
};

TEST(SelfHealClusters, RunsOfNeighbouringSameSetMissesAreCandidates) {
    const ClusterCase cases[] = {
        {"steps 16 and 128", {{kA, true, 1}, {kA + 16, true, 1}, {kA + 144, true, 1}}, {{0, 3, true}}},
        {"a step of 368 starts a new cluster",
         {{kA, true, 1}, {kA + 16, true, 1}, {kA + 144, true, 1}, {kA + 512, true, 1}},
         {{0, 3, true}, {3, 4, false}}},
        {"a step of 129 is too far",
         {{kA, true, 1}, {kA + 129, true, 1}, {kA + 130, true, 1}},
         {{0, 1, false}, {1, 3, false}}},
        {"sets never share a cluster",
         {{kA, true, 1}, {kA + 2, false, 1}, {kA + 4, true, 1}},
         {{0, 1, false}, {1, 2, false}, {2, 3, false}}},
        {"an address below the previous one",
         {{kA + 8, true, 1}, {kA, true, 1}},
         {{0, 1, false}, {1, 2, false}}},
        {"nothing", {}, {}},
    };
    for (const ClusterCase& c : cases) {
        // A step of 128 still joins and 129 does not, and a candidate needs at least 3 misses. In
        // the third case the first miss stands alone and the other two join, but two are too few.
        // Misses are taken in the order given, so an address below the previous one starts a new
        // cluster instead of being sorted in.
        EXPECT_EQ(halvex::self_heal_cluster_misses(c.misses, 128, 3), c.clusters) << c.name;
    }
}

// The overlay services the reports ask: a healed routine at one address.
struct FakeOverlays {
    // Static because the service callbacks below capture nothing and can reach the numbers in no
    // other way.
    static inline uint64_t healed = 0;
    static inline uint32_t healed_pc = 0;
    static void install(uint64_t healed_count, uint32_t pc) {
        healed = healed_count;
        healed_pc = pc;
        halvex::runtime::OverlayServices s;
        // Answers by address alone and ignores the mode. The pointer for the call count may be
        // null, so it is tested before the write.
        s.query = [](uint32_t p, bool, uint64_t* calls) {
            if (calls) *calls = p == healed_pc ? 77 : 0;
            return p == healed_pc;
        };
        // The outputs are, in order, the healed routines, native calls, routines in flight and
        // failures. Three of them are fixed at 77, 1 and 2, which the expected texts below
        // contain.
        s.counters = [](uint64_t* h, uint64_t* n, uint64_t* i, uint64_t* f) {
            *h = healed;
            *n = 77;
            *i = 1;
            *f = 2;
        };
        // Supplies the "enabled" field of the JSON.
        s.was_enabled = [] { return true; };
        halvex::runtime::set_overlay_services(s);
    }
};

class SelfHeal : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // A path prefix that ends in an underscore, not a directory. The test's name in it keeps
        // tests that run at the same time from sharing files.
        dir_ = ::testing::TempDir() + "self_heal_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_";
        frag_ = dir_ + "misses.toml.frag";
        json_ = dir_ + "coverage.json";
        // A file left by an interrupted run would break the checks that no fragment was written.
        std::remove(frag_.c_str());
        std::remove(json_.c_str());
    }
    void TearDown() override {
        gba_symbol_register_cart(nullptr, 0);
        std::remove(frag_.c_str());
        std::remove(json_.c_str());
        RuntimeTest::TearDown();
    }

    // Returns what the report printed to stdout; the fragment, if there is one, is on disk by the
    // time this returns. The path may be null.
    std::string report(const char* path) {
        ::testing::internal::CaptureStdout();
        halvex::self_heal_write_report(path);
        return ::testing::internal::GetCapturedStdout();
    }

    static JsonValue json() {
        const std::string text = halvex::self_heal_misses_json();
        const std::optional<JsonValue> v = JsonReader::parse(text);
        // A fatal assertion cannot be used in a function that returns a value, so text that does
        // not parse is recorded as a failure and a default value is returned.
        EXPECT_TRUE(v.has_value()) << text;
        return v.value_or(JsonValue{});
    }

    std::string dir_, frag_, json_;
};

TEST_F(SelfHeal, NoMissesIsFullyStaticWithoutAFragment) {
    // The line ends after healed_native here. The further counters appear in the next test, where
    // overlay services are installed.
    EXPECT_EQ(report(frag_.c_str()),
              "self_heal_coverage=FULLY_STATIC dispatch_misses=0 interpreted_insns=0 healed_native=0\n");
    EXPECT_FALSE(exists(frag_));
    EXPECT_EQ(
        halvex::self_heal_misses_json(),
        "{\"ok\":true,\"program\":\"\",\"code\":\"\",\"sha1\":\"\",\"coverage\":\"FULLY_STATIC\",\"enabled\":"
        "false,"
        "\"distinct_misses\":0,\"interpreted_insns\":0,\"healed_native\":0,\"native_calls\":0,\"inflight\":0,"
        "\"failed\":0,\"jump_table_candidate_regions\":0,\"misses\":[]}");
}

TEST_F(SelfHeal, HealedOverlaysWithAnEmptyLogAreNotStatic) {
    // An empty log is not enough for FULLY_STATIC once the services report healed routines. There
    // is still no fragment, since no address could be proposed.
    FakeOverlays::install(2, 0);
    EXPECT_EQ(
        report(frag_.c_str()),
        "self_heal_coverage=NOT_STATIC dispatch_misses=0 interpreted_insns=0 healed_native=2 native_calls=77 "
        "inflight=1 failed=2\n");
    EXPECT_FALSE(exists(frag_));
    EXPECT_EQ(json().find("coverage")->text, "NOT_STATIC");
}

TEST_F(SelfHeal, ReportListsEveryAddressAndWritesTheProposal) {
    // The first symbol lies 0x100 below kA and is the nearest one for all three Thumb misses,
    // while the second is exactly the address of the ARM miss.
    static const GbaSymbolEntry kSymbols[] = {{0x08000F00, "jump_table_owner"}, {0x08003000, "arm_helper"}};
    gba_symbol_register_cart(kSymbols, 2);
    FakeOverlays::install(1, kA + 16);
    // The newline in the title becomes a space in the fragment's comment, and the null code is
    // printed as "(unknown)".
    halvex::self_heal_set_program_identity("Tide\nwake", nullptr, "ab12");  // a comment line stays one line
    // The steps are 16 and 128, so the three form one candidate cluster from 0x08001000 to
    // 0x08001090.
    for (const uint32_t pc : {kA, kA + 16, kA + 144}) self_heal_record_miss(pc, true);
    // A repeat raises this address's count to 2 but adds no entry: five records give
    // dispatch_misses=4.
    self_heal_record_miss(kA, true);
    self_heal_record_miss(0x08003000, false);
    halvex::runtime::self_heal_add_interpreted(1234);

    EXPECT_EQ(
        report(frag_.c_str()),
        "self_heal_coverage=NOT_STATIC dispatch_misses=4 interpreted_insns=1234 healed_native=1 "
        "native_calls=77 inflight=1 failed=2\n"
        "  (the interpreter bridged 4 distinct PC(s) this session; see " +
            frag_ +
            " for [[extra_func]] / [[jump_table]] proposals — human-review + merge, never auto-merged)\n"
            "  1 jump-table candidate region(s) flagged — prefer a sized [[jump_table]] over the per-PC "
            "[[extra_func]] runs.\n"
            "    bridged 0x08001000 (thumb) x2 near jump_table_owner\n"
            "    bridged 0x08001010 (thumb) x1 [HEALED->native] near jump_table_owner\n"
            "    bridged 0x08001090 (thumb) x1 near jump_table_owner\n"
            "    bridged 0x08003000 (arm) x1 near arm_helper\n");

    const std::string fragment = read_file(frag_);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The text between this line and the tail is not compared.
    EXPECT_EQ(fragment.rfind("# vantry_master_misses.toml.frag — AUTO-GENERATED proposal.\n", 0), 0u);
    const std::string tail =
        "# game's game.toml.\n"
        "#\n# game:  Tide wake\n# code:  (unknown)\n# sha1:  ab12\n\n"
        "# ── JUMP-TABLE CANDIDATE: 3 consecutive thumb misses in [0x08001000, 0x08001090] ──\n"
        "# Likely the case targets of a computed-jump switch the finder\n"
        "# could not size. PREFER one sized [[jump_table]] over the 3\n"
        "# [[extra_func]] below: find the abs32 table base (the\n"
        "# `ldr rT,[pc,#..]; add rT,index<<2; ldr/mov pc` dispatcher) and\n"
        "# add `[[jump_table]] addr=<base> stride=4 count=<CMP bound> format=\"abs32\" "
        "entries_mode=\"auto\"`.\n"
        "[[extra_func]]\naddr = 0x08001000\nmode = \"thumb\"\nnote = \"proposed from self-heal miss-log; "
        "bridged x2; "
        "part of a JUMP-TABLE CANDIDATE (prefer a sized [[jump_table]])\"\n\n"
        "[[extra_func]]\naddr = 0x08001010\nmode = \"thumb\"\nnote = \"proposed from self-heal miss-log; "
        "bridged x1; "
        "part of a JUMP-TABLE CANDIDATE (prefer a sized [[jump_table]])\"\n\n"
        "[[extra_func]]\naddr = 0x08001090\nmode = \"thumb\"\nnote = \"proposed from self-heal miss-log; "
        "bridged x1; "
        "part of a JUMP-TABLE CANDIDATE (prefer a sized [[jump_table]])\"\n\n"
        "[[extra_func]]\naddr = 0x08003000\nmode = \"arm\"\nnote = \"proposed from self-heal miss-log; "
        "bridged "
        "x1\"\n\n";
    // Without this check a short fragment would make the subtraction below wrap around and substr
    // throw.
    ASSERT_GE(fragment.size(), tail.size());
    EXPECT_EQ(fragment.substr(fragment.size() - tail.size()), tail);
    // No file with the temporary suffix may remain beside the finished fragment.
    EXPECT_FALSE(exists(frag_ + ".tmp"));
}

TEST_F(SelfHeal, NullOrUnopenablePathsWriteNoFragment) {
    // One miss is needed, because an empty log writes no fragment and the bad path would never be
    // opened.
    self_heal_record_miss(kA, true);
    EXPECT_NE(report(nullptr).find("; see (none) for [[extra_func]]"), std::string::npos);
    // The directory does not exist, and writing does not create it, so the open fails.
    const std::string bad = dir_ + "no_such_dir/misses.frag";
    ::testing::internal::CaptureStderr();
    // The report on stdout is dropped here; the message on stderr is what the test compares.
    report(bad.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "self_heal: could not open " + bad + " for the miss proposal\n");
    EXPECT_EQ(halvex::self_heal_write_coverage_json(nullptr), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(halvex::self_heal_write_coverage_json(bad.c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "self_heal: could not open " + bad + " for the coverage summary\n");
}

// Identity strings are the caller's; quotes, backslashes and control
// characters in them still give JSON that parses back to the same text.
TEST_F(SelfHeal, CoverageJsonParsesAndCarriesTheLog) {
    const std::string title = "Tide\"wake\" \\ II\n\t";
    halvex::self_heal_set_program_identity(title.c_str(), "BKZP", "\"sha\"");
    // Only the address of the second miss counts as healed, which is index 1 in the array checked
    // below.
    FakeOverlays::install(1, kA + 16);
    for (const uint32_t pc : {kA, kA + 16, kA + 144}) self_heal_record_miss(pc, true);
    self_heal_record_miss(0x08003000, false);
    halvex::runtime::self_heal_add_interpreted(9);

    const JsonValue v = json();
    EXPECT_EQ(v.keys(), (std::vector<std::string>{"ok", "program", "code", "sha1", "coverage", "enabled",
                                                  "distinct_misses", "interpreted_insns", "healed_native",
                                                  "native_calls", "inflight", "failed",
                                                  "jump_table_candidate_regions", "misses"}));
    // The JSON keeps the newline as an escape, unlike the fragment, which turns it into a space.
    EXPECT_EQ(v.find("program")->text, title);
    EXPECT_EQ(v.find("code")->text, "BKZP");
    EXPECT_EQ(v.find("sha1")->text, "\"sha\"");
    EXPECT_TRUE(v.find("enabled")->boolean);
    EXPECT_EQ(v.find("distinct_misses")->number, 4);
    EXPECT_EQ(v.find("interpreted_insns")->number, 9);
    EXPECT_EQ(v.find("jump_table_candidate_regions")->number, 1);
    const auto& misses = v.find("misses")->items;
    ASSERT_EQ(misses.size(), 4u);
    EXPECT_EQ(misses[1].keys(), (std::vector<std::string>{"pc", "mode", "bridged", "healed", "native_calls",
                                                          "jump_table_candidate"}));
    EXPECT_EQ(misses[1].find("pc")->text, "0x08001010");
    EXPECT_TRUE(misses[1].find("healed")->boolean);
    // 77 is the answer of the fake query for the healed address; it gives 0 for the others.
    EXPECT_EQ(misses[1].find("native_calls")->number, 77);
    EXPECT_EQ(misses[0].find("native_calls")->number, 0);
    EXPECT_TRUE(misses[2].find("jump_table_candidate")->boolean);
    EXPECT_EQ(misses[3].find("mode")->text, "arm");
    // The ARM miss is in the other instruction set and has no neighbours, so the candidate flag of
    // the three Thumb misses does not reach it.
    EXPECT_FALSE(misses[3].find("jump_table_candidate")->boolean);

    // A title longer than any fixed line buffer stays whole.
    const std::string long_title(2000, 'x');
    halvex::self_heal_set_program_identity(long_title.c_str(), nullptr, nullptr);
    EXPECT_EQ(json().find("program")->text, long_title);

    // Fatal on failure because the next line reads the file. The file holds the same text as the
    // function returns, plus one newline.
    ASSERT_EQ(halvex::self_heal_write_coverage_json(json_.c_str()), 1);
    EXPECT_EQ(read_file(json_), halvex::self_heal_misses_json() + "\n");
}

TEST_F(SelfHeal, ResetEmptiesTheLogAndTheCount) {
    self_heal_record_miss(kA, true);
    // Both the log and the instruction count are filled first, so the zeros after the reset cannot
    // be left over from an empty start.
    halvex::runtime::self_heal_add_interpreted(5);
    EXPECT_TRUE(halvex::self_heal_any_misses());
    halvex::self_heal_reset();
    EXPECT_FALSE(halvex::self_heal_any_misses());
    EXPECT_EQ(halvex::self_heal_distinct_misses(), 0u);
    EXPECT_EQ(halvex::self_heal_interpreted_insns(), 0u);
}

// Counts and the top-level flag are the address's own, also for addresses
// that share a slot of the game thread's note of recent records, and start
// again after a reset.
TEST_F(SelfHeal, CountsAreKeptPerAddressAndStartAgainAfterReset) {
    // Addresses two bytes apart take successive slots of 256, so a distance of 512 leads back to
    // the same slot: b is 0x08001200.
    const uint32_t b = kA + 2 * 256;  // the note's slot of kA
    // The result is the count before this record, so the first one gives 0 and the second 1. The
    // two addresses alternate, so a count held only in their shared slot would be lost each time.
    EXPECT_EQ(self_heal_record_miss(kA, true), 0u);
    EXPECT_EQ(self_heal_record_miss(b, false), 0u);
    EXPECT_EQ(self_heal_record_miss(kA, true), 1u);
    EXPECT_EQ(self_heal_record_miss(b, false), 1u);
    // True on the first note for an address and false when it is repeated. Noting an address that
    // is already logged adds no entry, so the snapshot below has two.
    EXPECT_TRUE(halvex::runtime::self_heal_note_top_level(kA));
    EXPECT_TRUE(halvex::runtime::self_heal_note_top_level(b));
    EXPECT_FALSE(halvex::runtime::self_heal_note_top_level(kA));
    const std::vector<SelfHealMiss> log = halvex::runtime::self_heal_snapshot();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].pc, kA);
    EXPECT_TRUE(log[0].thumb);
    EXPECT_EQ(log[0].count, 2u);
    EXPECT_FALSE(log[1].thumb);
    EXPECT_EQ(log[1].count, 2u);

    halvex::self_heal_reset();
    // The same address comes back in the other mode. A count of 0 and an ARM entry show that
    // nothing of the old record was reused.
    EXPECT_EQ(self_heal_record_miss(kA, false), 0u);
    EXPECT_TRUE(halvex::runtime::self_heal_note_top_level(kA));
    const std::vector<SelfHealMiss> after = halvex::runtime::self_heal_snapshot();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_FALSE(after[0].thumb);
    EXPECT_EQ(after[0].count, 1u);
}

// The debug server builds the JSON on its own thread while the guest runs.
TEST_F(SelfHeal, LogIsSafeToReadFromAnotherThreadWhileItGrows) {
    constexpr uint32_t kMisses = 3000;
    std::atomic<bool> done{false};
    std::atomic<size_t> reads{0};
    // A plain bool is enough: only the reader writes it while the thread runs, and this thread
    // looks at it after join.
    bool all_parsed = true;
    std::thread reader([&] {
        while (!done.load()) {
            all_parsed &= JsonReader::parse(halvex::self_heal_misses_json()).has_value();
            // The values are dropped; these calls only add concurrent reads of the counters.
            halvex::self_heal_distinct_misses();
            halvex::self_heal_interpreted_insns();
            ++reads;
        }
    });
    while (reads.load() == 0) std::this_thread::yield();
    // At least one read has finished by now, so the reader is running before the log gets its
    // first entry.
    for (uint32_t i = 0; i < kMisses; ++i) {
        // Cycles through 1,000 addresses, three times each. 1,000 is even, so i and i + 1000 have
        // the same parity and an address keeps its mode.
        self_heal_record_miss(kA + 2 * (i % 1000), (i & 1) != 0);
        // Runs through 3,000 addresses. The first 1,000 are the missed ones, and the other 2,000
        // get entries of their own through this call.
        halvex::runtime::self_heal_note_top_level(kA + 2 * i);
        halvex::runtime::self_heal_add_interpreted(3);
        // Replaces the identity strings once, at i = 1500, while the reader may be building JSON
        // from them.
        if (i == kMisses / 2) halvex::self_heal_set_program_identity("half", "way", "there");
    }
    // Ends the reader's loop. The join has to come before the checks, which read what the thread
    // wrote.
    done = true;
    reader.join();
    EXPECT_TRUE(all_parsed);
    EXPECT_GT(reads.load(), 1u);
    // 3,000 additions of 3 give 9,000, so no addition may be lost to the reads going on beside
    // them.
    EXPECT_EQ(halvex::self_heal_interpreted_insns(), 3u * kMisses);
    EXPECT_EQ(halvex::self_heal_distinct_misses(), kMisses)
        << "1,000 missed addresses, 3,000 top-level entries";
}

}  // namespace
