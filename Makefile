# The two commands of the README, and the benchmarks.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build test test-sanitize test-tsan format-check demo demo-wady demo-assets play bench fuzz fuzz-run fuzz-seeds clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests built with the address and undefined-behaviour sanitizers, in their own folder.
SANITIZE_BUILD ?= build-sanitize
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DVESK_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests that start threads (glyph-atlas workers and cache writer, font set-up, the reset
# and the exit, the tools' packing workers, the game maker, the sound mixer and its audio
# device, the tools stopped by a signal while their threads run) built with the thread
# sanitizer, in their own folder: a ctest regex over their suites and the test programs that
# hold them.
TSAN_BUILD ?= build-tsan
TSAN_TESTS = ^(GlyphAtlas|AtlasFixture|FontSetup|Workers|TaskGroup|EngineState|StartUp|MakeGame|SoundMixerTest|SoundChannelTest|StoppedTools)\.
TSAN_PROGRAMS = vesk test_platform test_scene test_shell test_tools
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DVESK_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_PROGRAMS)
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

# Fails when a source file is not formatted as .clang-format says.
format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# The demo game's folder, build/demo-game, from the sources in demo/ (not started).
demo: build
	$(BUILD)/vesk-mkgame demo $(BUILD)/demo-game

# The same game with streamed WADY music (demo/wady) in place of the Ogg music.
demo-wady: build
	$(BUILD)/vesk-mkgame --without music demo $(BUILD)/demo-game-wady

# Draws, synthesises and encodes the demo's pictures, sounds and movie again into demo/.
demo-assets: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target vesk-demo-assets
	$(BUILD)/vesk-demo-assets demo

play: demo
	@bash scripts/play $(BUILD)

bench: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# libFuzzer targets (clang), apart from the normal build. `make fuzz SECONDS=N` also runs
# them, as `make fuzz-run` does: each target N seconds (60 unless given) on a scratch copy
# of its corpus, FUZZ_PARALLEL at a time, then a table of executions and failures.
FUZZ_BUILD ?= build-fuzz
FUZZ_PARALLEL ?= $(shell echo $$(( $(JOBS) / 2 )))
fuzz: deps
	@command -v clang++ >/dev/null || { s=; [ "$$(id -u)" -ne 0 ] && s=sudo; \
	  $$s apt-get update -q && $$s apt-get install -y -q --no-install-recommends clang; }
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DVESK_FUZZ=ON -DVESK_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	$(if $(SECONDS),@bash scripts/fuzz-run $(FUZZ_BUILD) $(SECONDS) $(FUZZ_PARALLEL))

fuzz-run:
	@bash scripts/fuzz-run $(FUZZ_BUILD) $(or $(SECONDS),60) $(FUZZ_PARALLEL)

# Writes the fuzz targets' seed corpora into fuzz/corpus/ again with our own writers.
fuzz-seeds: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target fuzz_seed_writers
	@for w in $(BUILD)/seeds_*; do [ -x "$$w" ] && "$$w" fuzz/corpus || exit 1; done

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD)
