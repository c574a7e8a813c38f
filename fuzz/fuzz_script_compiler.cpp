// Any byte string as a script source (Shift-JIS text) compiled as the build tool compiles
// it: the source file found through the source table, the global macros of _DEF, the
// compile options of the configuration, and the compiled entry the driver writes. The
// compiler may refuse a source; what it accepts must load into a script slot, and the
// build's check of page lengths walks it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "script/compiler/compiler.h"
#include "script/compiler/driver.h"
#include "script/slots.h"
#include "tools/page_check.h"

namespace {

std::string source_path;

void set_up() {
    const std::string tmpl = vesk::fuzz::make_work_folder("vesk-fuzz-compiler");
    if (tmpl.empty()) std::abort();
    const std::string def = vesk::from_os_path(tmpl + "/_DEF.S");
    const std::string macros = "; macros\n#HERO\tAki\n#WAIT\t@SLEEP 100\n#SUBCALL\t@CALL SUB\n";
    if (!vesk::write_file_atomic(def, macros.data(), macros.size())) std::abort();
    source_path = vesk::from_os_path(tmpl + "/FUZZ.S");
    vesk::source_table.names.add("_DEF");
    vesk::source_table.paths.add(def);
    vesk::source_table.names.add("FUZZ");
    vesk::source_table.paths.add(source_path);
    vesk::reset_compiler();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vesk;
    if (size < 1) return 0;
    static const bool ready = (set_up(), true);
    (void)ready;
    // The selector byte holds the compile options the configuration would give.
    CompileOptions options;
    options.click_wait_mode = data[0] & 1;
    options.bracket_name_mode = (data[0] >> 1) & 3;
    if (!write_file_atomic(source_path, data + 1, size - 1)) std::abort();
    try {
        if (compile_script_source("FUZZ", options) != 0 || compiler_state.failed) return 0;
    } catch (const std::exception&) {
        return 0;  // the build tool reports it and leaves the script out
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto lines = static_cast<uint16_t>(split_lines(text).size());
    const std::vector<uint8_t> entry = build_compiled_entry(lines);
    static ScriptSlot slot;
    if (!load_compiled_entry(entry.data(), entry.size(), slot)) __builtin_trap();
    // The build's check of page lengths walks the same code (as the first script, so that
    // it follows the layouts); bits 3-7 give the window lines.
    const CompiledScriptFile script{"_START", entry};
    const std::string name = "_START";
    check_page_lengths({&script, 1}, {&name, 1},
                       WindowLines{1 + (data[0] >> 3 & 3), 1 + (data[0] >> 5), 4, 6, 32, 0});
    return 0;
}
