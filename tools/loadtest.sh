#!/usr/bin/env bash
# Builds, then runs ./dev test (with the given arguments) while busy
# processes keep every processor loaded, as on a shared CI machine, and
# prints the wall time of the tests and the load average.
#
#   tools/loadtest.sh [PATTERN]
#
# CORVANE_LOAD_PER_CPU busy processes per processor (default 2) are this
# script's own: each ends by itself after CORVANE_LOAD_SECONDS (default 3600)
# at the latest, and all are ended when the test run ends, however it ends.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
per_cpu=${CORVANE_LOAD_PER_CPU:-2}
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
echo "loadtest: ./dev test ${*:-(all)} $result in $((seconds / 60)) min $((seconds % 60)) s with $count busy processes ($per_cpu per processor); load average at the end $(cut -d' ' -f1-3 /proc/loadavg), highest one-minute value seen $top"
exit $status
