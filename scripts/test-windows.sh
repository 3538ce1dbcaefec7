#!/usr/bin/env bash
# The Windows programs, tested on Linux: builds both (which checks their DLL
# imports), then, for the 32-bit and the 64-bit program in turn, checks under
# Wine that the Linux and Windows programs build byte-identical indexes and
# each uses the other's, and runs the end-to-end suite against it. The
# 32-bit program is skipped, with the reason, where this machine cannot run
# 32-bit x86 code.
#
# DICTORN_LINUX_BUILD names the Linux build with the test binary (default
# "build", the one scripts/test.sh has just built).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Debian keeps the Wine loaders off PATH.
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=$root/build-wine/prefix
export WINEDEBUG=-all

scratch=$(mktemp -d)
wine_started=
finish() {
  if [ -n "$wine_started" ]; then
    "$wineserver" -k 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap finish EXIT

# quietly COMMAND...: set-up steps print only when they fail.
quietly() {
  if ! "$@" >"$scratch/log" 2>&1; then
    cat "$scratch/log" >&2
    echo "FAILED: $*" >&2
    return 1
  fi
}

quietly scripts/deps.sh wine
# Builds both programs and fails unless each imports only system DLLs.
quietly scripts/windows.sh

linux_build=${DICTORN_LINUX_BUILD:-build}
if [ ! -f "$linux_build/CMakeCache.txt" ]; then
  quietly cmake -S . -B "$linux_build" -G Ninja
fi
quietly cmake --build "$linux_build" -j2
linux_program=$root/$linux_build/dictorn

# --- Which programs this machine runs ----------------------------------------
# A static 32-bit ELF that exits with 42: whether the kernel runs 32-bit x86
# code at all (a kernel without IA-32 emulation refuses it). Prints the
# reason when it does not.
kernel_runs_32_bit() {
  local probe=$scratch/probe32 status=0
  if ! command -v as >/dev/null || ! command -v ld >/dev/null; then
    echo "no assembler and linker (binutils) to make a 32-bit probe"
    return 1
  fi
  printf '.globl _start\n_start:\n movl $1, %%eax\n movl $42, %%ebx\n int $0x80\n' \
    >"$probe.s"
  if ! as --32 -o "$probe.o" "$probe.s" 2>"$probe.log" ||
    ! ld -m elf_i386 -o "$probe" "$probe.o" 2>>"$probe.log"; then
    echo "the 32-bit probe could not be built: $(tr '\n' ' ' <"$probe.log")"
    return 1
  fi
  "$probe" 2>"$probe.log" || status=$?
  if [ "$status" != 42 ]; then
    echo "this kernel does not run 32-bit x86 code (a static 32-bit program" \
      "ended with status $status: $(tr '\n' ' ' <"$probe.log"))"
    return 1
  fi
}

# Each kind: its build folder and the Wine loader that runs it directly.
kinds=(win64)
if reason=$(kernel_runs_32_bit); then
  kinds=(win32 win64)
else
  echo "SKIPPED: the 32-bit Windows program: $reason" >&2
fi
folder_of() { if [ "$1" = win32 ]; then echo build-win32; else echo build-win64; fi; }
loader_of() {
  if [ "$1" = win32 ]; then echo /usr/lib/wine/wine; else echo /usr/lib/wine/wine64; fi
}

# The first start of a prefix takes several seconds: make it once. A prefix
# made before the 32-bit Wine was installed cannot start 32-bit programs
# ("could not load kernel32.dll"), so the mark names the kinds that started
# in it, and a prefix without the right mark is made anew.
ready_mark=$WINEPREFIX/.dictorn-ready
if [ "$(cat "$ready_mark" 2>/dev/null)" != "${kinds[*]}" ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  # No Mono or Gecko: the program needs neither, and no one is there to ask.
  WINEDLLOVERRIDES="mscoree,mshtml=" quietly /usr/lib/wine/wine64 wineboot -i
  quietly "$wineserver" -w
fi

# One server for every run, rather than one started and stopped per run
# (one already running for this prefix serves as well).
wine_started=1
"$wineserver" -p </dev/null >/dev/null 2>&1 || true
# The first program of a session starts Wine's services, which keep the
# standard streams they are given: give them none of the tests' own.
/usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1

# Each kind must start in this prefix: one quote file, one rebuild.
rm -f "$ready_mark"
for kind in "${kinds[@]}"; do
  mkdir "$scratch/start-$kind"
  cp "$(folder_of "$kind")/dictorn32.exe" "$scratch/start-$kind/"
  printf 'Well begun is half done.\n' >"$scratch/start-$kind/dictorn.txt"
  status=0
  started=$(cd "$scratch/start-$kind" &&
    "$(loader_of "$kind")" ./dictorn32.exe </dev/null 2>&1) || status=$?
  if [ "$status" != 0 ]; then
    echo "FAILED: Wine cannot start $(folder_of "$kind")/dictorn32.exe" \
      "(status $status): $started" >&2
    exit 1
  fi
done
echo "${kinds[*]}" >"$ready_mark"

# A library preloaded into the Wine processes that sets their calendar clock
# to DICTORN_TEST_CLOCK seconds, for the quote of the day past 2038. (Debian
# 12's libfaketime reaches the 64-bit Wine but not the 32-bit one, whose C
# library calls are the 64-bit-time ones, __clock_gettime64.) One build per
# word size; the dynamic loader picks the right one through $LIB.
make_clock_library() {  # make_clock_library MULTIARCH -mBITS FUNCTION
  local folder=$scratch/clock/lib/$1
  mkdir -p "$folder"
  gcc "$2" -O2 -shared -fPIC -nostdlib -o "$folder/clock.so" -x c - <<EOF
struct clock_time { long long seconds; long long rest; };
typedef int (*clock_call)(int, struct clock_time*);
extern void* dlsym(void*, const char*);
extern char* getenv(const char*);
extern long long strtoll(const char*, char**, int);
/* CLOCK_REALTIME (0) and CLOCK_REALTIME_COARSE (5) show the set seconds. */
int $3(int clock, struct clock_time* now) {
  static clock_call real;
  if (!real) real = (clock_call)dlsym((void*)-1, "$3");
  int result = real(clock, now);
  const char* set = getenv("DICTORN_TEST_CLOCK");
  if (result == 0 && set && (clock == 0 || clock == 5))
    now->seconds = strtoll(set, 0, 10);
  return result;
}
EOF
}
clock_preload=
if make_clock_library x86_64-linux-gnu -m64 clock_gettime >"$scratch/log" 2>&1 &&
  make_clock_library i386-linux-gnu -m32 __clock_gettime64 >>"$scratch/log" 2>&1
then
  # $LIB is for the dynamic loader to expand, not the shell.
  clock_preload="$scratch/clock/\$LIB/clock.so"
else
  echo "SKIPPED: the quote of the day past 2038: the clock library did not" \
    "build: $(tr '\n' ' ' <"$scratch/log")" >&2
fi

# --- One index for both platforms --------------------------------------------
failures=0
passes=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then
    passes=$((passes + 1))
  else
    echo "FAILED: $1" >&2
    failures=$((failures + 1))
  fi
}

# Bytes as " xx" each, on one line.
hex() {
  od -An -tx1 -v | tr -d '\n'
}

# run_in DIR PROGRAM ARGS...: output in $output, status in $status; PROGRAM
# is linux or windows (the kind in $kind).
run_in() {
  local dir=$1 program=$2
  shift 2
  status=0
  if [ "$program" = windows ]; then
    output=$(cd "$dir" && env -i WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all \
      "$(loader_of "$kind")" ./dictorn32.exe "$@" | hex) || status=$?
  else
    output=$(cd "$dir" && env -i ./dictorn "$@" | hex) || status=$?
  fi
}

# The Linux output in hexadecimal with every line feed made CR LF, as the
# Windows program's text-mode standard output writes it.
crlf() {
  printf '%s' "${1// 0a/ 0d 0a}"
}

# Quote files that exercise the text rules: CR LF and lone CRs, an empty
# line, a 0x1A that ends reading early, a last line without a line feed.
printf 'Look before you leap.\r\nA lone\rCR stays ` Someone\n\n%s\r\n%s\x1a%s\n' \
  '`  set as it stands ^ kept' 'Last one read.' 'Past the end mark.' \
  >"$scratch/marked.txt"
printf 'One.\nTwo ` Old proverb\r\nThree^split\r\r\nNo final line feed' \
  >"$scratch/plain.txt"

index_checks() {
  local case side quote count linux_output linux_status
  for case in marked plain; do
    local at=$scratch/$kind-$case
    for side in linux windows linux-uses windows-uses; do
      mkdir -p "$at-$side"
      cp "$scratch/$case.txt" "$at-$side/dictorn.txt"
    done
    cp "$linux_program" "$at-linux/"
    cp "$linux_program" "$at-linux-uses/"
    cp "$windows_program" "$at-windows/"
    cp "$windows_program" "$at-windows-uses/"

    run_in "$at-linux" linux
    check "$case: the Linux program builds the index" test "$status" = 0
    run_in "$at-windows" windows
    check "$kind $case: the Windows program builds the index" test "$status" = 0
    check "$kind $case: both programs build the same index bytes" \
      cmp "$at-linux/dictorn.ndx" "$at-windows/dictorn.ndx"

    # Each program is given the other's index.
    cp "$at-windows/dictorn.ndx" "$at-linux-uses/"
    cp "$at-linux/dictorn.ndx" "$at-windows-uses/"
    count=$(od -An -td4 -N4 "$at-linux/dictorn.ndx" | tr -d ' ')
    check "$case: the index counts quotes" test "$count" -gt 1
    for ((quote = 0; quote < count; quote++)); do
      run_in "$at-linux-uses" linux "$quote"
      linux_output=$output linux_status=$status
      run_in "$at-windows-uses" windows "$quote"
      check "$kind $case $quote: the Linux program shows a quote from the Windows index" \
        test "$linux_status" = 1
      check "$kind $case $quote: the Windows program shows a quote from the Linux index" \
        test "$status" = 1
      check "$kind $case $quote: both show the same quote" \
        test "$output" = "$(crlf "$linux_output")"
    done
    # Neither rebuilt what it was given.
    check "$kind $case: the Linux program kept the Windows index" \
      cmp "$at-linux-uses/dictorn.ndx" "$at-windows/dictorn.ndx"
    check "$kind $case: the Windows program kept the Linux index" \
      cmp "$at-windows-uses/dictorn.ndx" "$at-linux/dictorn.ndx"
  done
}

# --- How a rebuild treats its files -----------------------------------------
# Wine's relay trace of the calls one rebuild makes into KERNEL32: the
# console control handler is in place before the temporary index exists; the
# temporary index, named by 16 hex digits, is created with CREATE_NEW (never
# over what stands at the name); and it is flushed to storage before it is
# renamed over the index. Usage: relay_order TRACE; prints what is wrong.
relay_order() {
  local trace=$1 create_at create handle disposition flush_at rename_at handler_at
  create=$(grep -n -m1 -E 'Call KERNEL32\.CreateFile[AW]\(.*dictorn\.ndx\.[0-9a-f]{16}\.tmp"' "$trace") || {
    echo "no CreateFile of a temporary index named by 16 hex digits"; return 1; }
  create_at=${create%%:*}
  disposition=$(sed -E 's/.*\.tmp",[0-9a-f]+,[0-9a-f]+,[0-9a-f]+,([0-9a-f]+),.*/\1/' <<<"$create")
  if [ "$((16#${disposition: -8}))" != 1 ]; then
    echo "the temporary index is not created with CREATE_NEW (disposition $disposition)"; return 1
  fi
  handle=$(tail -n +"$create_at" "$trace" | grep -m1 -E 'Ret  KERNEL32\.CreateFile[AW]\(' |
    sed -E 's/.*retval=([0-9a-f]+).*/\1/')
  handle=$((16#${handle: -8}))
  flush_at=$(tail -n +"$create_at" "$trace" | grep -n -m1 -E "Call KERNEL32\.FlushFileBuffers\(0*$(printf '%x' "$handle")\)" | cut -d: -f1)
  rename_at=$(tail -n +"$create_at" "$trace" | grep -n -m1 -E 'Call KERNEL32\.(MoveFileExW|SetFileInformationByHandle)\(' | cut -d: -f1)
  handler_at=$(head -n "$create_at" "$trace" | grep -n -E 'Call KERNEL32\.SetConsoleCtrlHandler\(' | tail -1 | cut -d: -f1)
  if [ -z "$flush_at" ] || [ -z "$rename_at" ] || [ "$flush_at" -ge "$rename_at" ]; then
    echo "the temporary index is not flushed before the rename (flush at ${flush_at:-none}, rename at ${rename_at:-none})"; return 1
  fi
  if [ -z "$handler_at" ]; then
    echo "no console control handler before the temporary index is created"; return 1
  fi
}

safe_file_checks() {
  local at=$scratch/$kind-relay
  mkdir -p "$at"
  cp "$windows_program" "$at/"
  printf 'One.\nTwo.\n' >"$at/dictorn.txt"
  (cd "$at" && env -i WINEPREFIX="$WINEPREFIX" WINEDEBUG=+relay \
    "$(loader_of "$kind")" ./dictorn32.exe </dev/null >/dev/null \
    2>"$at/relay.log") || true
  check "$kind: a traced rebuild builds the index" test -s "$at/dictorn.ndx"
  local wrong
  if wrong=$(relay_order "$at/relay.log"); then
    passes=$((passes + 1))
  else
    echo "FAILED: $kind: $wrong" >&2
    failures=$((failures + 1))
  fi
  rm -f "$at/relay.log"
}

# --- The end-to-end suite against the Windows program -----------------------
# Every suite defined under tests/e2e; the unit tests test the Linux code.
suites=$(sed -n 's/^TEST\(_F\|_P\)\{0,1\}(\([A-Za-z0-9_]*\),.*/\2/p' \
  tests/e2e/*_test.cc | sort -u)
filter=$(for suite in $suites; do printf '%s.*:' "$suite"; done)
if [ -z "$filter" ]; then
  echo "FAILED: no end-to-end suites under tests/e2e" >&2
  exit 1
fi

# Runs the end-to-end suites (or the filter given) against the Windows
# program of this kind.
run_suites() {  # run_suites GTEST-FILTER
  # The Wine loader for this kind reaches wine-run.sh through the test's
  # environment; the lighttpd tests hand it on to their CGI runs too.
  DICTORN_TEST_BINARY=$windows_program \
    DICTORN_TEST_LAUNCHER=$root/scripts/wine-run.sh \
    DICTORN_WINE_LOADER=$(loader_of "$kind") \
    DICTORN_TEST_PASS_ENV="WINEPREFIX WINEDEBUG DICTORN_WINE_LOADER" \
    DICTORN_TEST_CRLF=1 \
    DICTORN_TEST_WINE_PATHS=1 \
    DICTORN_TEST_CLOCK_PRELOAD=$clock_preload \
    "$linux_build/tests/dictorn_tests" --gtest_filter="$1" --gtest_brief=1
}

# Wine now and then loses a run's output while it starts many programs in a
# row (status 1, nothing written; never reproduced in 30 runs of the test
# alone). A test that fails is run once more on its own, and both results
# are reported: a fault of the program fails again.
end_to_end() {
  local log=$scratch/$kind-e2e.log failed
  if run_suites "${filter%:}" 2>&1 | tee "$log"; then
    return 0
  fi
  failed=$(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_]*\.[A-Za-z0-9_]*\) .*/\1/p' \
    "$log" | sort -u | tr '\n' ':')
  if [ -z "$failed" ]; then
    return 1
  fi
  echo "RETRYING once, alone: ${failed%:}" >&2
  run_suites "${failed%:}"
}

for kind in "${kinds[@]}"; do
  windows_program=$root/$(folder_of "$kind")/dictorn32.exe
  echo "== $(folder_of "$kind")/dictorn32.exe"
  before=$passes
  index_checks
  safe_file_checks
  echo "index and file checks: $((passes - before)) passed, $failures failed so far"
  end_to_end || failures=$((failures + 1))
done

if [ "$failures" -gt 0 ]; then
  echo "$failures Windows check(s) failed" >&2
  exit 1
fi
echo "Windows checks passed (${kinds[*]})"
