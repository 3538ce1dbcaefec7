#!/bin/bash
# Starts a Windows program under Wine, as the end-to-end tests start the
# Linux program: the launcher the win32 and win64 test presets name. The
# loader is DICTORN_WINE_LOADER (the 32-bit one for the 32-bit program), by
# default the 64-bit one.
#
# A Windows program's PATH comes from Wine's registry and WINEPATH, not from
# the Unix PATH, so the PATH a test gives the program becomes WINEPATH: each
# element in the form the program sees it (Z:\tmp\... for an absolute path,
# backslashes for a relative one), separated by ";". Empty elements are left
# out: the Windows search looks in the current directory anyway.
# Runs with exactly the test's environment, so it uses no command but Wine.
if [ "${PATH+set}" = set ]; then
  wine_path=
  rest=$PATH:
  while [ -n "$rest" ]; do
    element=${rest%%:*}
    rest=${rest#*:}
    [ -n "$element" ] || continue
    case "$element" in
      /*) element=Z:$element ;;
    esac
    wine_path=${wine_path:+$wine_path;}${element//\//\\}
  done
  export WINEPATH=$wine_path
fi
loader=${DICTORN_WINE_LOADER:-/usr/lib/wine/wine64}
# The program's environment is the test's, without this script's own.
unset DICTORN_WINE_LOADER
exec "$loader" "$@"
