#include <gtest/gtest.h>

#include <string>

#include "platform/kit.h"
#include "platform/launch.h"

namespace vesk {
namespace {

TEST(Launch, OnlyWebAddressesLeaveTheGame) {
    struct Case {
        std::string text;
        bool web;
    } cases[] = {
        {"http://example.com", true},
        {"HTTPS://Example.com/a?b=1", true},
        {"www.example.com", true},
        {"http://\x83\x5c.jp", true},  // a double-byte host name
        {"http://", false},
        {"www.", false},
        {"", false},
        {"ftp://example.com", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-http://example.com", false},
        {"http://exa mple.com", false},
        {"http://example.com\n", false},
        {"http://example.com\x7f", false},
        {"example.com", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_web_address(c.text), c.web) << c.text;
}

TEST(Launch, HeadlessRecordsTheAddressAndStartsNothing) {
    kit_state.headless = true;
    launch_state = LaunchState{};
    EXPECT_EQ(open_web_address("www.Example.com"), 0);
    EXPECT_EQ(launch_state.last_address, "http://www.Example.com");
    EXPECT_EQ(open_web_address("\x83\x65\x83\x58\x83\x67"), -1);
    EXPECT_EQ(launch_state.last_address, "http://www.Example.com");
}

}  // namespace
}  // namespace vesk
