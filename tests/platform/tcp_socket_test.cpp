// Loopback stream sockets: a listener that only the loopback interface
// reaches, replies larger than the socket buffers sent whole, and the wake
// signal that ends a wait for a connection or for bytes from another thread.

#include "platform/tcp_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using halvex::platform::TcpListener;
using halvex::platform::TcpStream;
using halvex::platform::WakeSignal;

TEST(TcpSocket, CarriesBytesBothWaysAndSeesThePeerClose) {
    TcpListener listener;
    ASSERT_EQ(listener.open_loopback(0, 1), TcpListener::OpenResult::ok);
    ASSERT_NE(listener.local_port(), 0);
    TcpStream client = TcpStream::connect_loopback(listener.local_port());
    ASSERT_TRUE(client.is_open());
    TcpStream served = listener.accept(nullptr, nullptr);
    ASSERT_TRUE(served.is_open());

    // Far more than a socket buffer: the sender must go on after partial sends.
    std::string big(8 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131);
    std::thread sender([&] { EXPECT_TRUE(served.send_all(big.data(), big.size())); });
    std::string got;
    char buf[65536];
    while (got.size() < big.size()) {
        const long n = client.receive(buf, sizeof buf);
        ASSERT_GT(n, 0);
        got.append(buf, static_cast<std::size_t>(n));
    }
    sender.join();
    EXPECT_TRUE(got == big);

    // Bytes that arrive while the receiver polls without sleeping.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        served.send_all("y", 1);
    });
    EXPECT_EQ(client.receive(buf, 1, nullptr, std::chrono::microseconds(100000)), 1);
    EXPECT_EQ(buf[0], 'y');
    late.join();

    served.close();
    EXPECT_EQ(client.receive(buf, sizeof buf, nullptr, std::chrono::microseconds(1000)), 0);

    // Sending to a closed peer fails instead of raising SIGPIPE.
    bool failed = false;
    for (int i = 0; i < 100 && !failed; ++i) failed = !client.send_all(buf, sizeof buf);
    EXPECT_TRUE(failed);
}

TEST(TcpSocket, TheWakeSignalEndsWaitsOnAnotherThread) {
    TcpListener listener;
    ASSERT_EQ(listener.open_loopback(0, 1), TcpListener::OpenResult::ok);
    WakeSignal wake;
    ASSERT_TRUE(wake.ok());
    EXPECT_FALSE(wake.raised());

    std::thread raiser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wake.raise();
    });
    bool woken = false;
    EXPECT_FALSE(listener.accept(&wake, &woken).is_open());
    EXPECT_TRUE(woken);
    raiser.join();
    EXPECT_TRUE(wake.raised());

    TcpStream client = TcpStream::connect_loopback(listener.local_port());
    ASSERT_TRUE(client.is_open());
    TcpStream served = listener.accept(nullptr, nullptr);
    char byte;
    EXPECT_EQ(served.receive(&byte, 1, &wake), -1);  // raised: no wait at all
    EXPECT_EQ(served.receive(&byte, 1, &wake, std::chrono::microseconds(500)), -1);
    EXPECT_FALSE(served.send_all("x", 1, &wake));
    EXPECT_TRUE(served.send_all("x", 1, nullptr));
}

TEST(TcpSocket, APortWithAListenerCannotBeTakenTwice) {
    TcpListener first;
    ASSERT_EQ(first.open_loopback(0, 1), TcpListener::OpenResult::ok);
    TcpListener second;
    EXPECT_EQ(second.open_loopback(first.local_port(), 1), TcpListener::OpenResult::bind_failed);
    first.close();
    EXPECT_FALSE(TcpStream::connect_loopback(first.local_port()).is_open());
}

}  // namespace
