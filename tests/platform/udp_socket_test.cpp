/*
 * Holds a loopback UDP port with one socket and checks that a second can bind it only after the
 * holder closes, that a move hands the open socket over, and that a closed socket refuses to bind.
 */
#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <utility>

using namespace halvex::platform;

TEST(UdpSocket, HeldPortRefusesASecondBindUntilClosed) {
    EXPECT_EQ(socket_library_start(), 0);
    UdpSocket holder;
    ASSERT_TRUE(holder.open());
    // Port 0 lets the system pick a free port, which local_port() then reports.
    ASSERT_TRUE(holder.bind(kIpv4Loopback, 0));
    const std::uint16_t port = holder.local_port();
    ASSERT_NE(port, 0);

    UdpSocket probe;
    ASSERT_TRUE(probe.open());
    EXPECT_FALSE(probe.bind(kIpv4Loopback, port));
    EXPECT_FALSE(probe.bind(kIpv4Any, port)) << "the wildcard overlaps the loopback holder";

    UdpSocket moved = std::move(holder);
    EXPECT_FALSE(holder.is_open());
    EXPECT_EQ(moved.local_port(), port);
    moved.close();
    EXPECT_EQ(moved.local_port(), 0);

    ASSERT_TRUE(probe.open());
    EXPECT_TRUE(probe.bind(kIpv4Loopback, port));
    EXPECT_EQ(probe.local_port(), port);
}

TEST(UdpSocket, ClosedSocketDoesNotBind) {
    UdpSocket s;
    EXPECT_FALSE(s.is_open());
    EXPECT_FALSE(s.bind(kIpv4Loopback, 0));
    EXPECT_EQ(s.local_port(), 0);
}
