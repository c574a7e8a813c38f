#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/kit.h"
#include "platform/launch.h"
#include "test_support.h"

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

// The state letter of /proc/PID/stat, or 0 when the process is gone (reaped).
char process_state_of(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // The name in /proc/PID/stat sits in parentheses and may hold spaces or ')'. The state letter
    // is the second character after the last ')', following its space.
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

TEST(Launch, EndedHandlersAreReapedWhenTheNextStarts) {
    test::TempDir dir;
    dir.write("xdg-open", std::string("#!/bin/sh\nexit 0\n"));
    chmod(dir.file("xdg-open").c_str(), 0755);
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    setenv("PATH", (dir.path() + ":" + saved).c_str(), 1);
    const bool was_headless = kit_state.headless;
    kit_state.headless = false;
    launch_state = LaunchState{};

    ASSERT_EQ(open_web_address("http://example.com"), 0);
    ASSERT_EQ(launch_state.handlers.size(), 1u);
    const int first = launch_state.handlers[0];
    // The loop waits up to 500 x 10 ms = 5 s for the handler to end.
    for (int i = 0; i < 500 && process_state_of(first) != 'Z'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(process_state_of(first), 'Z');  // ended, waiting to be reaped

    ASSERT_EQ(open_web_address("http://example.com"), 0);
    // Starting the next handler reaps the ended one: its /proc entry is gone, and only the new
    // process remains in the list.
    EXPECT_EQ(process_state_of(first), 0);
    ASSERT_EQ(launch_state.handlers.size(), 1u);
    const int second = launch_state.handlers[0];
    EXPECT_NE(second, first);
    for (int i = 0; i < 500 && process_state_of(second) != 'Z'; ++i)  // done with its script
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    setenv("PATH", saved.c_str(), 1);
    kit_state.headless = was_headless;
}

}  // namespace
}  // namespace vesk
