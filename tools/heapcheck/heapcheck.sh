#!/usr/bin/env bash
# COM tests (./dev check gives those labelled heapcheck), run with Wine's heap
# checking: every heap call validates the heap and each block's unused tail
# is filled, so a write past a block's end is reported (as err:heap) at the
# next check of that block. The run fails on a failed test or on any heap
# error.
#   tools/heapcheck/heapcheck.sh COM_TESTS_EXE REPORT_FILE TEST...
# TEST is a GoogleTest name (Suite.Name). Each suite runs in a process of its
# own, as under ctest: tests that measure their process's memory find it as
# ctest leaves it, not grown by a gigabyte test before them. The trace is
# very verbose; only the heap errors are kept, in REPORT_FILE.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/tools/env.sh"
[[ $# -ge 3 ]] || { echo "usage: heapcheck.sh COM_TESTS_EXE REPORT_FILE TEST..." >&2; exit 2; }
exe=$1 report=$2
shift 2

mkdir -p "$(dirname "$report")"
: >"$report"
failed=0
for suite in $(printf '%s\n' "$@" | sed 's/\..*$//' | sort -u); do
  filter=$(printf '%s\n' "$@" | grep "^$suite\." | paste -sd:)
  # The heap channel writes to standard error; the test output goes on to
  # the caller. Only lines of heap errors reach the report.
  {
    # After a heap error Wine's process can hang instead of ending: each
    # suite has a time bound of its own.
    WINEDEBUG=+heap timeout -k 10 600 "$WINE" "$exe" --gtest_filter="$filter" 2>&1 >&3 3>&- |
      grep -a --line-buffered 'err:heap' >>"$report" 3>&-
    status=${PIPESTATUS[0]}
  } 3>&1
  if ((status == 124 || status == 137)); then
    echo "heap check: $suite did not end within 10 minutes" >&2
    failed=1
  elif ((status != 0)); then
    echo "heap check: $suite failed (exit $status)" >&2
    failed=1
  fi
done
errors=$(wc -l <"$report")
if ((errors > 0)); then
  echo "heap check: $errors heap error lines, the first ones:" >&2
  head -n 5 "$report" >&2
  exit 1
fi
((failed == 0)) || exit 1
echo "heap check: no heap errors"
