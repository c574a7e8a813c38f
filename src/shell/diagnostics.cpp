/*
 * Hands script errors and warnings to the installed observer and, when tracing is on, echoes them
 * through print_diagnostic; missing resources are only echoed. Each entry point is noexcept and
 * swallows whatever the observer or the string building throws.
 */
#include "shell/diagnostics.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/error_box.h"

namespace vesk {

namespace {

ReportObserver observer;

// The environment is read once, on the first report; only the exact value "1" turns tracing on,
// and later changes to the variable go unseen.
bool trace_enabled() {
    static const bool enabled = [] {
        const char* v = std::getenv("VESK_TRACE");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

}  // namespace

void report_script_error(int kind, std::string_view message) noexcept {
    try {
        if (observer) observer(kind, message);
        if (trace_enabled())
            print_diagnostic("vesk: report " + std::to_string(kind) + ": " + std::string(message));
    } catch (...) {
        // The sink never lets anything through.
    }
}

void report_compile_error(std::string_view message) noexcept {
    report_script_error(report_compile, message);
}

void report_compile_warning(std::string_view message) noexcept {
    report_script_error(report_warning, message);
}

void report_missing_resource(std::string_view message) noexcept {
    try {
        if (trace_enabled()) print_diagnostic("vesk: missing: " + std::string(message));
    } catch (...) {
        // As above.
    }
}

void set_report_observer(ReportObserver o) {
    observer = std::move(o);
}

}  // namespace vesk
