/*
 * Checks that reports reach the observer set by set_report_observer with their kind and message,
 * and that report calls let no exception out, whether no observer is set or the observer itself
 * throws.
 */
#include "shell/diagnostics.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vesk {
namespace {

TEST(Diagnostics, SinkTakesEverythingAndNeverThrows) {
    EXPECT_NO_THROW(report_script_error(report_runtime, "missing picture BG01"));

    int seen_kind = 0;
    std::string seen;
    set_report_observer([&](int kind, std::string_view message) {
        seen_kind = kind;
        seen = std::string(message);
    });
    report_compile_error("bad line");
    EXPECT_EQ(seen_kind, report_compile);
    EXPECT_EQ(seen, "bad line");

    set_report_observer([](int, std::string_view) { throw std::runtime_error("observer"); });
    EXPECT_NO_THROW(report_script_error(report_runtime, "x"));
    set_report_observer(nullptr);
}

}  // namespace
}  // namespace vesk
