/*
 * Checks how the launcher finds a free UDP port, first against a fake set of socket functions and
 * then against real sockets. The fake answers from a list of busy ports and logs every attempt, so
 * those tests can pin the exact search order, the limits and the results when the socket library
 * fails to start. The fixture clears the fake's state and installs it before each test, and
 * installing null goes back to the real functions, which the system tests do themselves.
 */
#include "launcher/net/udp_ports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/udp_socket.h"

namespace {

using halvex::launcher::udp_probe_ops_install;
using halvex::launcher::UdpProbeOps;
using halvex::platform::kIpv4Any;
using halvex::platform::kIpv4Loopback;

// A stand-in operating system: a set of busy ports, a log of every bind tried
// and a socket library that may refuse to start.
struct FakeNet {
    // The members are static because the probe table is built from bare functions, which have no
    // object to keep state in.
    static inline std::set<int> busy;
    static inline std::vector<std::pair<std::uint32_t, int>> tried;
    static inline int start_error = 0;
    static inline int starts = 0;

    static int start() {
        ++starts;
        return start_error;
    }
    // The attempt is logged before the answer, so refused ports show up in the log too. A busy
    // port is busy whatever the address.
    static bool try_bind(std::uint32_t address, std::uint16_t port) {
        tried.emplace_back(address, port);
        return busy.count(port) == 0;
    }
};

class UdpPortsFake : public ::testing::Test {
protected:
    void SetUp() override {
        FakeNet::busy.clear();
        FakeNet::tried.clear();
        FakeNet::start_error = 0;
        FakeNet::starts = 0;
        // Static, so that the table is still there when the test body runs after SetUp has
        // returned.
        static const UdpProbeOps kFake{FakeNet::start, FakeNet::try_bind};
        udp_probe_ops_install(&kFake);
    }
    void TearDown() override { udp_probe_ops_install(nullptr); }

    static std::vector<int> tried_ports() {
        std::vector<int> ports;
        for (const auto& t : FakeNet::tried) ports.push_back(t.second);
        return ports;
    }
    // Both ends are included: range(7777, 7808) is 32 ports.
    static std::vector<int> range(int first, int last) {
        std::vector<int> v;
        for (int p = first; p <= last; ++p) v.push_back(p);
        return v;
    }
};

// A failed start hands back the library's own error and is tried again on the next call. The first
// success gives 0 and later calls give 1 without starting again, hence three starts for four
// calls.
TEST_F(UdpPortsFake, StartupRunsOnceAndRetriesAfterAFailure) {
    FakeNet::start_error = 10091;
    EXPECT_EQ(lng_net_startup(), 10091);
    EXPECT_EQ(lng_net_startup(), 10091);
    FakeNet::start_error = 0;
    EXPECT_EQ(lng_net_startup(), 0);
    EXPECT_EQ(lng_net_startup(), 1);
    EXPECT_EQ(FakeNet::starts, 3);
}

TEST_F(UdpPortsFake, PortAvailableProbesEveryInterfaceWithinRange) {
    FakeNet::busy = {7777};
    EXPECT_EQ(launcher_udp_port_available(7777), 0);
    EXPECT_EQ(launcher_udp_port_available(7778), 1);
    EXPECT_EQ(launcher_udp_port_available(65535), 1);
    for (int bad : {0, -1, 65536}) EXPECT_EQ(launcher_udp_port_available(bad), 0) << bad;
    ASSERT_EQ(FakeNet::tried.size(), 3u) << "out-of-range ports are not probed";
    for (const auto& t : FakeNet::tried) EXPECT_EQ(t.first, kIpv4Any);
}

TEST_F(UdpPortsFake, FindFreePortSearchOrderAndBounds) {
    // Zero for the first port and for the count asks for the defaults.
    EXPECT_EQ(launcher_udp_find_free_port(0, 0), 7777);
    FakeNet::busy = {};
    for (int p = 7777; p <= 7808; ++p) FakeNet::busy.insert(p);
    FakeNet::tried.clear();
    EXPECT_EQ(launcher_udp_find_free_port(0, 0), -1);
    EXPECT_EQ(tried_ports(), range(7777, 7808)) << "defaults: from 7777 over 32 ports";

    FakeNet::busy = {65530, 65531, 65532, 65533, 65534, 65535};
    FakeNet::tried.clear();
    // 32 ports from 65530 would run to 65561; the search ends after six.
    EXPECT_EQ(launcher_udp_find_free_port(65530, 32), -1);
    EXPECT_EQ(tried_ports(), range(65530, 65535)) << "the search never passes 65535";

    FakeNet::busy = {9000, 9001};
    FakeNet::tried.clear();
    EXPECT_EQ(launcher_udp_find_free_port(9000, 5), 9002);
    EXPECT_EQ(tried_ports(), range(9000, 9002));
    // A start above 65535 and a negative count fall back to the defaults, and 7777 is not in the
    // busy set here.
    EXPECT_EQ(launcher_udp_find_free_port(70000, -3), 7777);
    EXPECT_EQ(launcher_udp_find_free_port(9000, 2), -1);
    for (const auto& t : FakeNet::tried) EXPECT_EQ(t.first, kIpv4Any);
}

TEST_F(UdpPortsFake, GuestBindTakesTheFirstFreeGuestPortOnEveryInterface) {
    FakeNet::busy = {7778};
    char out[32];
    EXPECT_EQ(launcher_udp_prepare_guest_bind(out, sizeof out), 0);
    // Guest ports start at 7778, one above the default search, and that one is busy.
    EXPECT_STREQ(out, "0.0.0.0:7779");
    for (const auto& t : FakeNet::tried) EXPECT_EQ(t.first, kIpv4Any);

    char small[15];
    std::memset(small, '#', sizeof small);
    // The text would need 13 bytes, yet 15 are refused: the size is held to a fixed minimum, not
    // to the length of the address at hand.
    EXPECT_EQ(launcher_udp_prepare_guest_bind(small, sizeof small), -1)
        << "a port was free, the buffer is short";
    EXPECT_EQ(small[0], '#');
    EXPECT_EQ(launcher_udp_prepare_guest_bind(nullptr, 64), -1);

    // Fills the whole guest range, 32 ports, so the search has to give up after 7809.
    for (int p = 7778; p <= 7809; ++p) FakeNet::busy.insert(p);
    FakeNet::tried.clear();
    EXPECT_EQ(launcher_udp_prepare_guest_bind(out, sizeof out), -1);
    EXPECT_EQ(tried_ports(), range(7778, 7809));
}

// When the library does not start, each call reports failure before any bind, and the caller's
// buffer keeps its contents.
TEST_F(UdpPortsFake, NoSocketLibraryMeansNoFreePort) {
    FakeNet::start_error = 10091;
    char out[32] = "untouched";
    EXPECT_EQ(launcher_udp_port_available(7777), 0);
    EXPECT_EQ(launcher_udp_find_free_port(7777, 4), -1);
    EXPECT_EQ(launcher_udp_prepare_guest_bind(out, sizeof out), -1);
    EXPECT_STREQ(out, "untouched");
    EXPECT_TRUE(FakeNet::tried.empty());
}

// Real sockets. Other programs on this machine may hold any port, so these
// tests hold their own ports and check ranges rather than exact numbers.
TEST(UdpPortsSystem, PortHeldOnAnyLocalAddressIsUnavailable) {
    udp_probe_ops_install(nullptr);
    struct Case {
        const char* what;
        std::uint32_t address;
    };
    // The netplay back end binds every interface, so a port held on any one
    // address, not only on loopback, is no port it can have.
    const Case cases[] = {
        {"loopback 127.0.0.1", kIpv4Loopback},
        {"another local address, 127.0.0.2", 0x7F000002u},
        {"every interface", kIpv4Any},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        halvex::platform::UdpSocket holder;
        ASSERT_TRUE(holder.open());
        // Port 0 lets the system choose a free port, which local_port then reports.
        if (!holder.bind(c.address, 0)) {
            ADD_FAILURE() << "no port could be held on " << c.what;
            continue;
        }
        const int port = holder.local_port();
        ASSERT_GT(port, 0);
        EXPECT_EQ(launcher_udp_port_available(port), 0);
        // The search starts on the held port, so a hit lies one to seven above it; -1 is accepted
        // because other programs may hold those.
        const int found = launcher_udp_find_free_port(port, 8);
        EXPECT_NE(found, port);
        if (found != -1) {
            EXPECT_TRUE(found > port && found < port + 8) << found;
        }
        holder.close();
        EXPECT_EQ(launcher_udp_port_available(port), 1) << "free again once let go";
    }
}

TEST(UdpPortsSystem, GuestBindLandsInTheGuestRange) {
    udp_probe_ops_install(nullptr);
    // Hold 7778 on every interface; when something else already holds it,
    // it is just as taken.
    halvex::platform::UdpSocket holder;
    ASSERT_TRUE(holder.open());
    (void)holder.bind(kIpv4Any, 7778);
    char out[32];
    if (launcher_udp_prepare_guest_bind(out, sizeof out) != 0)
        GTEST_SKIP() << "every guest port is busy here";
    const std::string text = out;
    ASSERT_EQ(text.rfind("0.0.0.0:", 0), 0u) << text;
    const int port = std::stoi(text.substr(8));
    EXPECT_GE(port, 7779);
    EXPECT_LE(port, 7809);
}

}  // namespace
