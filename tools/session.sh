#!/usr/bin/env bash
# The Wine session of a test run and the DLLs' registration in it, for the
# test fixtures (cmake/wine-tests.cmake) and for ./dev:
#   tools/session.sh start KEEPALIVE.EXE
#                  one session for a whole run: later Wine processes start in
#                  a fraction of the time and nothing waits on the output the
#                  session's services inherit
#   tools/session.sh stop
#                  ends the session (every Wine process of the prefix)
#   tools/session.sh register X64.DLL [X86.DLL]
#                  both DLLs side by side: the x64 one by the 64-bit regsvr32
#                  (64-bit registry view), the x86 one by the 32-bit regsvr32
#                  (32-bit view; left out where x86 programs cannot run)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/tools/env.sh"

case ${1:-} in
  start)
    setsid "$WINE" "$2" 14400 </dev/null >/dev/null 2>&1 &
    sleep 1
    # One short program run to its end: the services are up by then, their
    # output in a file (bounded: the run goes on either way).
    timeout 60 "$WINE" cmd /c exit 0 </dev/null >"$BUILD/session.log" 2>&1 || true ;;
  stop)
    "$WINESERVER" -k 2>/dev/null || true ;;
  register)
    log=$BUILD/register.log
    "$WINE" regsvr32 /s "$(winpath "$2")" </dev/null >"$log" 2>&1 ||
      { echo "regsvr32 (64-bit) failed ($?) for $2" >&2; exit 1; }
    [[ -n ${3:-} && $X86_ROUTE != none ]] || exit 0
    # By full path: under the emulator a bare name goes through start.exe,
    # which cannot start it.
    "$WINE32" 'C:\windows\syswow64\regsvr32.exe' /s "$(winpath "$3")" </dev/null >>"$log" 2>&1 ||
      { echo "regsvr32 (32-bit) failed ($?) for $3" >&2; exit 1; } ;;
  *)
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2 ;;
esac
