/*
 * Checks two helpers for "host:port" text: one reads the port and falls back to 7777, the other
 * rewrites the port in place inside a buffer of a given size. Both split at the last colon, so
 * hosts may hold colons themselves.
 */
#include "launcher/net/endpoint_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(EndpointText, PortOfText) {
    struct Case {
        const char* text;
        int port;
    };
    // The port is the run of digits after the last colon, so "host:12ab" gives 12. A missing,
    // non-numeric or negative port, or one outside 1-65535, gives 7777.
    const Case cases[] = {
        {"203.0.113.5:7780", 7780},
        {"203.0.113.5", 7777},
        {"203.0.113.5:", 7777},
        {"host:0", 7777},
        {"host:70000", 7777},
        {"host:65535", 65535},
        {"host:1", 1},
        {"", 7777},
        {"host:12ab", 12},
        {"host:ab", 7777},
        {"host:-5", 7777},
        {"host:99999999999999999999", 7777},
        {"fe80::1:7790", 7790},
        {"a:1:2:8000", 8000},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher_endpoint_port(c.text), c.port) << c.text;
    EXPECT_EQ(launcher_endpoint_port(nullptr), 7777);
}

TEST(EndpointText, SetPortRewritesTheText) {
    struct Case {
        const char* before;
        int port;
        const char* after;
    };
    const Case cases[] = {
        {"192.168.1.4:7777", 7790, "192.168.1.4:7790"},
        {"", 7790, "0.0.0.0:7790"},
        {":7777", 7791, "0.0.0.0:7791"},
        {"lanhost", 7792, "lanhost:7792"},
        {"a:b:7777", 1, "a:b:1"},
        {"host:", 65535, "host:65535"},
    };
    for (const Case& c : cases) {
        char text[96];
        std::strcpy(text, c.before);
        EXPECT_EQ(launcher_endpoint_set_port(text, sizeof text, c.port), 0) << c.before;
        EXPECT_STREQ(text, c.after) << c.before;
    }
}

TEST(EndpointText, SetPortCutsLongHostsAndRefusesBadArguments) {
    char text[160];
    // The array has room for all 100 characters, so the cut to 63 comes from a limit on the host
    // itself and still counts as success.
    const std::string long_host(100, 'h');
    std::strcpy(text, (long_host + ":7777").c_str());
    EXPECT_EQ(launcher_endpoint_set_port(text, sizeof text, 7800), 0);
    EXPECT_EQ(std::string(text), std::string(63, 'h') + ":7800");

    for (int bad : {0, 65536, -1}) {
        std::strcpy(text, "192.168.1.4:7777");
        EXPECT_EQ(launcher_endpoint_set_port(text, sizeof text, bad), -1) << bad;
        EXPECT_STREQ(text, "192.168.1.4:7777");
    }
    // With a size of 3 the call fails and leaves the text whole, unlike the cut result further
    // down.
    std::strcpy(text, "abc");
    EXPECT_EQ(launcher_endpoint_set_port(text, 3, 7777), -1);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(launcher_endpoint_set_port(nullptr, 64, 7777), -1);

    // A result that does not fit is cut to the buffer and reported.
    char small[8] = "host:1";
    // "host:7777" needs 10 bytes with its terminator; 8 bytes hold "host:77" and the terminator.
    EXPECT_EQ(launcher_endpoint_set_port(small, sizeof small, 7777), -1);
    EXPECT_STREQ(small, "host:77");
}

TEST(EndpointText, SetPortStaysInsideAnUnterminatedBuffer) {
    // Eight bytes without a terminator: the host is read from the buffer only.
    char buffer[12];
    // The '#' bytes after the first eight act as a guard: a write past the stated size would
    // change buffer[8].
    std::memset(buffer, '#', sizeof buffer);
    std::memcpy(buffer, "abcdefgh", 8);
    EXPECT_EQ(launcher_endpoint_set_port(buffer, 8, 80), -1);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(buffer[8], '#');
}

}  // namespace
