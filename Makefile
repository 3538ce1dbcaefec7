# Thin wrapper over the CMake presets (CMakePresets.json); the README lists
# the commands. `make build` only checks for the packages it needs; run,
# check and test install what is missing, and say what.

.PHONY: all build run check test serve fuzz fuzz-merge bench windows lint \
	format clean deb

all: build

build:
	@scripts/deps.sh build
	cmake --preset default
	cmake --build --preset default

# The program alone, then a quote. The first run after a fresh build makes
# the index; a shown quote ends with status 1 by design, which is not an
# error here.
run:
	@scripts/deps.sh --install build
	@cmake --preset default >/dev/null
	@cmake --build --preset default
	@cd build && { ./dictorn >/dev/null 2>&1 || true; }
	@cd build && { ./dictorn; status=$$?; [ $$status -le 1 ]; }

# The quick tier to run while editing: unit, end-to-end, lighttpd and
# browser tests, warnings as errors. `make test` runs everything.
check:
	@scripts/deps.sh --install check
	cmake --workflow --preset check

test:
	@scripts/test.sh

# The Debian package, build-deb/dictorn_<version>_<arch>.deb (CPack's DEB
# generator over the install rules; cmake/package.cmake). lintian checks it:
# `lintian build-deb/dictorn_*.deb` (docs/development.md lists its notes).
deb:
	@scripts/deps.sh --install deb
	cmake --workflow --preset deb

serve: build
	@scripts/serve.sh build

fuzz:
	@fuzz/run.sh

fuzz-merge:
	@fuzz/run.sh --merge

bench:
	@bench/run.sh

windows:
	@scripts/windows.sh

# The program compiled with clang under clang-tidy (.clang-tidy), and every
# C and C++ source checked against .clang-format; `make format` applies it.
SOURCES = $(shell git ls-files '*.cc' '*.h' '*.c')
lint:
	@scripts/deps.sh --install lint
	@cmake --preset lint >/dev/null
	cmake --build --preset lint
	clang-format-14 --dry-run --Werror $(SOURCES)

format:
	@scripts/deps.sh --install lint
	clang-format-14 -i $(SOURCES)

clean:
	rm -rf build build-*
