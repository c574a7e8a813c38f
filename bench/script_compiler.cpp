// Compiling a large generated script set (text, commands, blocks, choice blocks,
// expressions, macros), against reading and upper-casing the same sources in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/sjis.h"
#include "script/compiler/compiler.h"

namespace {

using namespace vesk;

constexpr int kScripts = 25;
constexpr int kGroupsPerScript = 150;  // about 27 lines each: 100,000 lines in all

// Writes the generated scripts to a temporary folder once and keeps their names (without
// extension), their paths, and the total bytes and lines for the counters; the destructor removes
// the folder again.
struct ScriptSet {
    std::filesystem::path folder;
    std::vector<std::string> names;
    std::vector<std::string> paths;
    int64_t bytes = 0;
    int64_t lines = 0;

    ScriptSet() {
        folder = std::filesystem::temp_directory_path() / "vesk-bench-compiler";
        std::filesystem::create_directories(folder);
        // Each file is written in binary mode, so the CRLF endings reach the compiler and the
        // reference exactly as generated.
        auto add = [&](const std::string& name, const std::string& text, int64_t line_count) {
            std::string path = (folder / (name + ".S")).string();
            std::ofstream(path, std::ios::binary) << text;
            names.push_back(name);
            paths.push_back(path);
            bytes += static_cast<int64_t>(text.size());
            lines += line_count;
        };
        std::string def = "; macros\r\n";
        // Defines 40 macros, #M0 to #M39, standing for V100 to V139; the script lines pick n % 40,
        // so every #M reference names one of them.
        for (int m = 0; m < 40; ++m) {
            def += "#M" + std::to_string(m) + "\tV" + std::to_string(m + 100) + "\r\n";
        }
        def += "#HERO\t$0\r\n";
        // The 42 lines are the heading, the 40 macros and #HERO.
        add("_DEF", def, 42);
        // "今日はいい天気ですね。"
        const std::string sentence =
            "\x8d\xa1\x93\xfa\x82\xcd\x82\xa2\x82\xa2\x93\x56\x8b\x43\x82\xc5\x82\xb7\x82\xcb\x81"
            "\x42";
        for (int s = 0; s < kScripts; ++s) {
            std::string text;
            int64_t count = 0;
            auto line = [&](const std::string& l) {
                text += l;
                text += "\r\n";
                ++count;
            };
            for (int g = 0; g < kGroupsPerScript; ++g) {
                // n is unique across all scripts, so every label is distinct; for example, script
                // 2, group 5 gives n = 305 and the label L305.
                int n = s * kGroupsPerScript + g;
                std::string k = std::to_string(n);
                line(":L" + k);
                line(sentence + k);
                // The modulos keep ids within fixed ranges: 20 backgrounds, V0 to V99 and F0 to
                // F299.
                line("@BG bg" + std::to_string(n % 20) + ",300");
                line("!V" + std::to_string(n % 100) + "=#M" + std::to_string(n % 40) + "+" + k +
                     "*2");
                // Each @GO jumps to the label of its own group.
                line("@IF V1>=" + k + " && F" + std::to_string(n % 300) + "=1 @GO L" + k);
                line("@IF V2=1");
                line("{");
                line("  >#HERO");
                line("  \t" + sentence + "\\");
                line("}");
                line("@ELSE");
                line("{");
                line("  \\");
                line("}");
                line("@LOOP V3<10");
                line("{");
                line("  !V3=V3+1 ;; count");
                line("}");
                line("@SELECT");
                line("{");
                line("<(V1=1)choice A" + k);
                line("  !V5=1");
                line("<choice B");
                line("  !V5=$2F");
                line("}");
                line("; comment " + k);
                line("");
            }
            add("S" + std::to_string(s), text, count);
        }
    }
    // The error_code overload is used, so a failure to remove the folder at program exit is
    // ignored rather than thrown.
    ~ScriptSet() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// As a function-local static, the set writes its files on the first call, which comes before
// BM_CompileScripts starts timing, and removes them at program exit.
const ScriptSet& script_set() {
    static ScriptSet set;
    return set;
}

// The reference: the same sources read and upper-cased.
double read_and_upper(const ScriptSet& set) {
    auto start = std::chrono::steady_clock::now();
    size_t sum = 0;
    std::string text;
    // paths also holds _DEF, so the reference reads all 26 files, reusing one string for each of
    // them.
    for (const std::string& path : set.paths) {
        read_whole_file(path, text);
        sum += to_upper_sjis(text).size();
    }
    // The summed upper-cased length is kept observable so that the reads and conversions cannot be
    // optimised away.
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CompileScripts(benchmark::State& state) {
    const ScriptSet& set = script_set();
    // Compiler state and the source table are reset first; each name is then added together with
    // its path, at matching positions in the two lists.
    reset_compiler();
    source_table = SourceTable{};
    for (size_t i = 0; i < set.names.size(); ++i) {
        source_table.names.add(set.names[i]);
        source_table.paths.add(set.paths[i]);
    }
    double compile_seconds = 0;
    double reference_seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Only S0 to S24 are compiled by name, while _DEF is registered in the source table only.
        for (int s = 0; s < kScripts; ++s) {
            int32_t result = compile_script_source("S" + std::to_string(s), {});
            if (result != 0) state.SkipWithError("compile refused");
            benchmark::DoNotOptimize(compiler_state.code_position);
        }
        compile_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The reference runs with timing paused, so the framework's own time covers compiling
        // alone, while the reference is measured by its own clock.
        state.PauseTiming();
        reference_seconds += read_and_upper(set);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * set.bytes);
    state.counters["lines"] = static_cast<double>(set.lines);
    // Throughput comes from the manual compile clock, and set.bytes includes _DEF; for example, 5
    // MB per pass over 10 passes in 2 s gives 25 MB/s.
    state.counters["MB_per_s"] = static_cast<double>(set.bytes) *
                                 static_cast<double>(state.iterations()) / compile_seconds / 1e6;
    // A value below 1 means compiling took less time than reading and upper-casing the same
    // sources.
    state.counters["time_vs_read_upper"] = compile_seconds / reference_seconds;
}
BENCHMARK(BM_CompileScripts)->Unit(benchmark::kMillisecond);

}  // namespace
