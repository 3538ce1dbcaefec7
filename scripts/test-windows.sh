#!/usr/bin/env bash
# The Windows programs, tested on Linux: installs Wine, builds both programs
# (scripts/windows.sh checks their DLL imports) and the Linux tests, makes
# the Wine prefix, then runs the end-to-end tests against each program under
# Wine: `ctest --preset win64` and `ctest --preset win32` (those tests
# include the index exchange with the Linux program, the rebuild's relay
# trace and, label wine, concurrent requests through lighttpd; the presets
# run a failed test once more, as Wine now and then loses a run). The
# 32-bit program is skipped, with the reason, where this machine cannot run
# 32-bit x86 code.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian keeps the Wine loaders off PATH. The prefix is the test presets'.
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=$PWD/build-wine/prefix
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

scripts/deps.sh --install wine
quietly scripts/windows.sh
quietly cmake --preset ci
quietly cmake --build --preset ci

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

kinds=(win64)
if reason=$(kernel_runs_32_bit); then
  kinds=(win32 win64)
else
  echo "SKIPPED: the 32-bit Windows program: $reason" >&2
fi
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
  cp "build-$kind/dictorn32.exe" "$scratch/start-$kind/"
  printf 'Well begun is half done.\n' >"$scratch/start-$kind/dictorn.txt"
  status=0
  started=$(cd "$scratch/start-$kind" &&
    "$(loader_of "$kind")" ./dictorn32.exe </dev/null 2>&1) || status=$?
  if [ "$status" != 0 ]; then
    echo "FAILED: Wine cannot start build-$kind/dictorn32.exe" \
      "(status $status): $started" >&2
    exit 1
  fi
done
echo "${kinds[*]}" >"$ready_mark"

failed=()
for kind in "${kinds[@]}"; do
  echo "== build-$kind/dictorn32.exe under Wine"
  ctest --preset "$kind" || failed+=("$kind")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "the Windows tests failed for ${failed[*]}" >&2
  exit 1
fi
echo "Windows checks passed (${kinds[*]})"
