#!/usr/bin/env bash
# Cross-compiles the Windows program with mingw-w64 through the win32 and
# win64 presets: build-win32/dictorn32.exe (i686, the first target) and
# build-win64/dictorn32.exe (x86-64). Both are linked statically; each build
# fails unless its .exe imports nothing beyond the system's own DLLs
# (KERNEL32 and the C runtime, msvcrt or UCRT).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh --install windows

# check_imports EXE OBJDUMP MAGIC: the PE kind and the imported DLLs.
check_imports() {
  local exe=$1 objdump=$2 magic=$3 headers dlls dll bad=0
  headers=$("$objdump" -p "$exe")
  if ! grep -q "^Magic.*($magic)" <<<"$headers"; then
    echo "$exe: not a $magic image" >&2
    return 1
  fi
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
  for dll in $dlls; do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
      *)
        echo "$exe: imports $dll, which Windows does not provide" >&2
        bad=1
        ;;
    esac
  done
  [ "$bad" = 0 ] || return 1
  echo "$exe: $magic, imports" $dlls
}

# build PRESET TRIPLET MAGIC
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  check_imports "build-$1/dictorn32.exe" "$2-objdump" "$3"
}

build win32 i686-w64-mingw32 PE32
build win64 x86_64-w64-mingw32 PE32+
