#!/bin/sh
# Runs a Windows program under Wine for the build: tools/tlbfix/run.sh LOG PROGRAM [ARGS...]
# The output goes to LOG (shown on failure): Wine's services inherit the
# output and would otherwise hold the build's pipe open.
log=$1
shift
"$(dirname "$0")/../wine-run" "$@" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
