#!/usr/bin/env bash
# Builds, then runs ./dev test (with the given arguments) while busy
# processes keep every processor loaded, as on a shared CI machine, and
# prints the wall time of the tests and the load average.
#
#   tools/loadtest.sh [--per-cpu N] [PATTERN]
#
# N (or CORVANE_LOAD_PER_CPU; default 2) busy processes per processor are
# this script's own: each ends by itself after CORVANE_LOAD_SECONDS (default
# 3600) at the latest, and all are ended when the test run ends, however it
# ends. The x86 layer runs as ./dev chooses; CORVANE_X86_ROUTE=emulated runs
# it under the emulator also on a host that executes i386 programs:
#
#   CORVANE_X86_ROUTE=emulated tools/loadtest.sh --per-cpu 4
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
per_cpu=${CORVANE_LOAD_PER_CPU:-2}
if [[ ${1:-} == --per-cpu ]]; then
  [[ ${2:-} =~ ^[0-9]+$ ]] || { echo "usage: tools/loadtest.sh [--per-cpu N] [PATTERN]" >&2; exit 2; }
  per_cpu=$2
  shift 2
fi
limit=${CORVANE_LOAD_SECONDS:-3600}
count=$(($(nproc) * per_cpu))

busy=()
sampler=
highest="$root/build/loadtest.highest"
stop() {
  [[ -n $sampler ]] && kill "$sampler" 2>/dev/null
  ((${#busy[@]})) && kill "${busy[@]}" 2>/dev/null
  wait 2>/dev/null
}
trap stop EXIT
trap 'exit 130' INT TERM

# The build comes first, without the busy processes: the figure is the
# tests'.
"$root/dev" build || exit

for ((i = 0; i < count; i++)); do
  timeout "$limit" sh -c 'while :; do :; done' &
  busy+=($!)
done

# The highest one-minute load average seen, sampled every 10 seconds.
mkdir -p "$root/build"
echo 0 >"$highest"
(
  while sleep 10; do
    read -r now _ </proc/loadavg
    read -r top <"$highest"
    awk -v a="$now" -v b="$top" 'BEGIN { exit !(a > b) }' && echo "$now" >"$highest"
  done
) &
sampler=$!

echo "loadtest: $count busy processes ($per_cpu per processor); load average $(cut -d' ' -f1-3 /proc/loadavg)"
start=$(date +%s)
"$root/dev" test "$@"
status=$?
seconds=$(($(date +%s) - start))
read -r top <"$highest"
result=passed
((status)) && result=FAILED
route=$(cat "$root/build/x86-route" 2>/dev/null || echo unknown)
echo "loadtest: ./dev test ${*:-(all)} $result in $((seconds / 60)) min $((seconds % 60)) s with $count busy processes ($per_cpu per processor), x86 layer $route; load average at the end $(cut -d' ' -f1-3 /proc/loadavg), highest one-minute value seen $top"
exit $status
