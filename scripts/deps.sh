#!/usr/bin/env bash
# Checks that the Debian packages a stage needs are installed. Without
# --install it only reports what is missing, with the command that installs
# it, and fails (make build: it changes nothing on the machine). With
# --install (make run, check, test and the stages they run) it installs what
# is missing and says which packages and for what stage: as root directly,
# otherwise through sudo; without sudo it stops with the apt-get line to run
# as root, and without apt-get with the list of packages.
#
#   scripts/deps.sh [--install] [stage]
#
#   build    the program (the default)
#   check    make check: unit, end-to-end, lighttpd and browser tests
#   test     the whole test suite
#   serve    make serve
#   deb      make deb: the Debian package
#   bench    bench/run.sh: the program and the measuring tools
#   fuzz     fuzz/run.sh: clang-14 with libFuzzer and its sanitizers
#   lint     make lint: clang-14, clang-tidy and clang-format
#   windows  scripts/windows.sh: the mingw-w64 cross compilers
#   wine     scripts/test-windows.sh: the 64-bit and 32-bit Wine loaders
set -euo pipefail

# Set by whoever installed the packages some other way (no Debian here).
[ -n "${DICTORN_NO_DEPS:-}" ] && exit 0

install=0
if [ "${1:-}" = --install ]; then
  install=1
  shift
fi
stage=${1:-build}
need=()
# Installed without the packages they recommend: fortunes-min's data files
# alone (the import test reads them), not a program that shows them.
bare=()
# want PACKAGE...: each that dpkg does not have installed.
want() {
  local package
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || need+=("$package")
  done
}
# want_command COMMAND PACKAGE: the package, unless the command is already
# there (from it or from another package).
want_command() {
  command -v "$1" >/dev/null 2>&1 || want "$2"
}

case $stage in
  build | serve) want cmake ninja-build g++ ;;
  check | test | bench | deb) want cmake ninja-build g++ musl-tools ;;
esac
# The program ships on musl where musl-tools is installed; without it the
# build makes the same program statically on glibc (README.md), so the build
# only mentions it. The tests and the bench compare both builds.
if [ "$stage" = build ] && ! dpkg -s musl-tools >/dev/null 2>&1; then
  echo "deps.sh: musl-tools is not installed: the program is built" \
    "statically on glibc (apt-get install musl-tools builds it on musl)" >&2
fi
case $stage in
  build | deb) ;;
  check | test)
    want libgtest-dev lighttpd curl chromium nodejs
    dpkg -s fortunes-min >/dev/null 2>&1 || bare+=(fortunes-min)
    # NodeSource's nodejs carries npm and conflicts with Debian's npm package.
    want_command npm npm
    if [ "$stage" = test ]; then
      # Apache and nginx with fcgiwrap, Varnish for the cache tests;
      # systemd-analyze checks the shipped units.
      want apache2 nginx fcgiwrap spawn-fcgi varnish
      want_command systemd-analyze systemd
      # The package test checks the package it builds.
      want lintian
    fi
    ;;
  serve) want lighttpd ;;
  bench)
    PATH=$PATH:/usr/sbin  # lighttpd
    want_command valgrind valgrind
    want_command lighttpd lighttpd
    want_command wrk wrk
    want_command gnuplot gnuplot-nox
    want_command /usr/bin/time time
    want_command strace strace
    want_command gcc gcc
    # The import's figure reads fortunes-min's collections.
    dpkg -s fortunes-min >/dev/null 2>&1 || bare+=(fortunes-min)
    ;;
  fuzz) want cmake ninja-build clang-14 libfuzzer-14-dev libclang-rt-14-dev ;;
  lint) want cmake ninja-build clang-14 clang-tidy-14 clang-format-14 ;;
  windows) want cmake ninja-build g++-mingw-w64-i686 g++-mingw-w64-x86-64 ;;
  wine)
    # Both Wine loaders: the 32-bit one, for the 32-bit program, comes from
    # the i386 architecture, which apt learns of before its update below.
    # gcc builds the test's clock library for both word sizes; lighttpd and
    # Node.js run the concurrent requests through a web server.
    want wine64 lighttpd nodejs
    want_command gcc gcc
    if [ "$(dpkg --print-architecture)" = amd64 ]; then
      want wine32:i386
    fi
    ;;
  *)
    echo "usage: scripts/deps.sh [--install] [build|check|test|serve|deb|bench|fuzz|lint|windows|wine]" >&2
    exit 2
    ;;
esac

[ ${#need[@]} -eq 0 ] && [ ${#bare[@]} -eq 0 ] && exit 0

echo "deps.sh: the $stage stage needs ${need[*]}${bare:+ ${bare[*]}}"
if [ "$install" = 0 ]; then
  echo "deps.sh: not installed; scripts/deps.sh --install $stage installs" \
    "them (make run, check and test do it themselves)" >&2
  exit 1
fi
if ! command -v apt-get >/dev/null 2>&1; then
  echo "deps.sh: no apt-get here; install these Debian packages or your" \
    "system's equivalents, then run again with DICTORN_NO_DEPS=1" >&2
  exit 1
fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "deps.sh: not root and no sudo; as root, run" >&2
    echo "  apt-get update && apt-get install -y ${need[*]}" >&2
    [ ${#bare[@]} -eq 0 ] ||
      echo "  apt-get install -y --no-install-recommends ${bare[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "deps.sh: installing ${need[*]}${bare:+ ${bare[*]}}${as_root:+ with sudo}"
if [[ " ${need[*]} " == *":i386 "* ]] &&
  ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "deps.sh: adding the i386 architecture to dpkg"
  "${as_root[@]}" dpkg --add-architecture i386
fi
# A web server's package starts it on port 80 as it installs; the tests start
# their own. While a web server is installed, keep every service stopped
# (invoke-rc.d asks policy-rc.d) unless the machine has a policy of its own.
policy=/usr/sbin/policy-rc.d
if [[ " ${need[*]} " =~ \ (apache2|nginx|lighttpd|fcgiwrap|spawn-fcgi)\  ]] &&
  [ ${#as_root[@]} -eq 0 ] && [ ! -e "$policy" ]; then
  echo "deps.sh: $policy keeps the new web servers stopped until the" \
    "install ends"
  printf '#!/bin/sh\nexit 101\n' >"$policy"
  chmod 755 "$policy"
  trap 'rm -f "$policy"' EXIT
fi
"${as_root[@]}" apt-get update -qq
if [ ${#need[@]} -gt 0 ]; then
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq "${need[@]}" >/dev/null
fi
if [ ${#bare[@]} -gt 0 ]; then
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${bare[@]}" >/dev/null
fi
