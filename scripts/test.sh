#!/usr/bin/env bash
# Builds and runs every test, as CI does: the ci preset's whole suite (unit,
# end-to-end, the web servers, the browser, the install), the same suite
# under the sanitizers (asan preset), every fuzz target for at least 60
# seconds (FUZZ_SECONDS may raise it), and the Windows programs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh --install test
cmake --workflow --preset ci

echo "== the sanitizers"
cmake --workflow --preset asan

echo "== fuzzing"
seconds=${FUZZ_SECONDS:-60}
fuzz/run.sh "$((seconds < 60 ? 60 : seconds))"

echo "== the Windows programs"
scripts/test-windows.sh
