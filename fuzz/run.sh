#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang-14 with libFuzzer, address
# and undefined behaviour sanitizers, in build-fuzz/) and runs them in two
# passes:
#
#   1. a regression run, `ctest --preset fuzz`: every input of the seed
#      corpus fuzz/corpus/<target>/ and of the kept corpus
#      build-fuzz/corpus/<target>/ is run once, for all targets, before any
#      exploration, so an input that once broke a property fails within
#      seconds;
#   2. the exploration: each target runs for a bounded time.
#
#   fuzz/run.sh [seconds per target, default 20] [target ...]
#   fuzz/run.sh 0 [target ...]          the regression run alone
#   fuzz/run.sh --merge [target ...]
#
# Inputs the exploration finds are kept in build-fuzz/corpus/<target>/, so
# later runs start where earlier ones stopped; an input that breaks a
# property or crashes lands in build-fuzz/artifacts/. --merge adds to
# fuzz/corpus/<target>/ those kept inputs that reach code the seed corpus
# does not (libFuzzer's merge mode), for committing. Exits non-zero when any
# target fails.
set -euo pipefail
cd "$(dirname "$0")/.."

merge=0
if [ "${1:-}" = --merge ]; then
  merge=1
  shift
  seconds=0
else
  seconds=${1:-20}
  shift || true
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(query configuration markup text_reader index api import)
fi
build=build-fuzz
root=$PWD

scripts/deps.sh --install fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# The targets write their quote files into a scratch directory for every
# input; memory-backed storage keeps that from dominating the run.
scratch_parent=/dev/shm
[ -d "$scratch_parent" ] && [ -w "$scratch_parent" ] || scratch_parent=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$scratch_parent/dictorn-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# A report from the sanitizers ends a target with this status, never 0 or 1
# (the options the fuzz test preset sets for the regression run).
export ASAN_OPTIONS=${ASAN_OPTIONS:-exitcode=99:quarantine_size_mb=16:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-exitcode=99:print_stacktrace=1:halt_on_error=1}

mkdir -p "$build/logs"
build_abs=$(cd "$build" && pwd)

# run_target TARGET LOG OPTION... DIRECTORY...: runs one target in its
# scratch directory with the options the build gives it (its longest input,
# dictionary and limits, in build-fuzz/fuzz_<target>.options); its status.
run_target() {
  local target=$1 log=$2 options
  shift 2
  mapfile -t options <"$build_abs/fuzz_$target.options"
  mkdir -p "$scratch/$target"
  TMPDIR="$scratch/$target" "$build_abs/fuzz/fuzz_$target" "${options[@]}" "$@" \
    >"$log" 2>&1
}

# report_failure TARGET STATUS LOG: what broke, from the target's log.
report_failure() {
  echo "fuzz_$1 FAILED with status $2; log: $3"
  { grep -E -A12 'property broken|ERROR:|runtime error' "$3" || tail -20 "$3"; } |
    head -60
  ls "$build"/artifacts/"$1"-* 2>/dev/null || true
}

# Absolute paths: the targets work in a scratch directory of their own.
seeds_of() { echo "$root/fuzz/corpus/$1"; }
kept_of() { echo "$build_abs/corpus/$1"; }

if [ "$merge" -eq 1 ]; then
  for target in "${targets[@]}"; do
    mkdir -p "$(kept_of "$target")"
    before=$(find "$(seeds_of "$target")" -type f | wc -l)
    status=0
    run_target "$target" "$build/logs/$target-merge.log" -merge=1 \
      "$(seeds_of "$target")" "$(kept_of "$target")" || status=$?
    if [ "$status" -ne 0 ]; then
      report_failure "$target" "$status" "$build/logs/$target-merge.log"
      exit 1
    fi
    after=$(find "$(seeds_of "$target")" -type f | wc -l)
    echo "fuzz/corpus/$target: $before inputs, $((after - before)) added"
  done
  exit 0
fi

echo "== regression run: every corpus input once"
regression=()
for target in "${targets[@]}"; do
  regression+=("fuzz_${target}_corpus")
done
ctest --preset fuzz -R "^($(IFS='|'; echo "${regression[*]}"))\$"
# libFuzzer reads a time limit of 0 as none: 0 seconds is the replay alone.
if [ "$seconds" -eq 0 ]; then
  exit 0
fi

failed=0
summary=$(printf '%-14s %8s %12s %10s %8s %8s\n' target seconds executions "exec/s" seeds corpus)
for target in "${targets[@]}"; do
  seeds=$(seeds_of "$target")
  work=$(kept_of "$target")
  log=$build/logs/$target.log
  echo "== fuzz_$target for ${seconds}s"
  status=0
  run_target "$target" "$log" -max_total_time="$seconds" -print_final_stats=1 \
    "$work" "$seeds" || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  executions=${executions:-0}
  seed_count=$(find "$seeds" -type f | wc -l)
  corpus_count=$(find "$work" -type f | wc -l)
  summary+=$(printf '\n%-14s %8s %12s %10s %8s %8s' "$target" "$seconds" \
    "$executions" "$((executions / (seconds > 0 ? seconds : 1)))" \
    "$seed_count" "$corpus_count")
  if [ "$status" -ne 0 ]; then
    failed=1
    report_failure "$target" "$status" "$log"
  fi
done
echo "$summary"
exit "$failed"
