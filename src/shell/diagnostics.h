// The one sink for compile errors, run-time script errors and missing resources. It keeps
// nothing and never throws; the caller goes on with its own fallback. VESK_TRACE=1 in the
// environment echoes reports to stderr (in UTF-8) for developers.
#pragma once

#include <string_view>

namespace vesk {

enum ReportKind : int {
    report_runtime = 1,  // while a script runs
    report_compile = 2,  // while a script source compiles
    report_warning = 3,  // a compiled line that builds, but not to what it says
};

void report_script_error(int kind, std::string_view message) noexcept;
void report_compile_error(std::string_view message) noexcept;
void report_compile_warning(std::string_view message) noexcept;

// A picture or definition the system screens draw from is missing: echoed with VESK_TRACE=1
// like every report, for the game maker, but not handed to the observer, which watches
// script faults.
void report_missing_resource(std::string_view message) noexcept;

}  // namespace vesk

#include <functional>

namespace vesk {

// Test and replay infrastructure: sees every report (nullptr to stop). The game itself
// never sets one.
using ReportObserver = std::function<void(int kind, std::string_view message)>;
void set_report_observer(ReportObserver observer);

}  // namespace vesk
