# Thin wrapper over CMake; the README lists the commands.
BUILD ?= build

.PHONY: all build run check test serve fuzz fuzz-merge bench windows clean

all: build

build:
	@scripts/deps.sh build
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD)

# The first run after a fresh build makes the index; a shown quote ends with
# status 1 by design, which is not an error here.
run: build
	@cd $(BUILD) && { ./dictorn >/dev/null 2>&1 || true; }
	@cd $(BUILD) && { ./dictorn; status=$$?; [ $$status -le 1 ]; }

# The quick tier to run while editing: unit, end-to-end, lighttpd and
# browser tests. `make test` runs everything.
check:
	@scripts/deps.sh check
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD)
	ctest --test-dir $(BUILD) --output-on-failure -j2 -L '^(unit|e2e|web)$$'

test:
	@scripts/test.sh

serve: build
	@scripts/serve.sh $(BUILD)

fuzz:
	@fuzz/run.sh

fuzz-merge:
	@fuzz/run.sh --merge

bench:
	@bench/run.sh

windows:
	@scripts/windows.sh

clean:
	rm -rf $(BUILD) build-*
