#!/usr/bin/env bash
# The notices of the libraries that Corvane.dll takes code from, read from
# the linker's map of each DLL (-Wl,-Map, see cmake/dll.cmake):
#   notices.sh list MAP...        the libraries, one file name a line
#   notices.sh check MAP...       fails, naming them, when a library has no
#                                 line in notices/libraries.txt (run after
#                                 each link: a new library fails the build)
#   notices.sh write OUT MAP...   writes THIRD-PARTY-NOTICES.txt: the notice
#                                 of every library once, in the order of
#                                 libraries.txt, saying which DLLs use it
# A library is an archive that gave the link at least one member, or an
# object file of the toolchain (start-up code) loaded beside the project's.
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
index=$here/notices/libraries.txt

# libraries MAP: the file names of the libraries in one map.
libraries() {
  [[ -s $1 ]] || { echo "notices.sh: no link map $1" >&2; return 1; }
  awk '
    /^Archive member included/ { members = 1; next }
    /^(Discarded input sections|Memory Configuration|Allocating common symbols)/ { members = 0 }
    # "archive(member)", alone or, when short, followed by what needed it
    members && /^[^ \t].*\)/ { sub(/\(.*/, ""); print; next }
    /^LOAD / { path = substr($0, 6); if (path !~ /CMakeFiles\// && path ~ /\.o$/) print path }
  ' "$1" | sed 's|.*/||' | sort -u
}

# notice LIBRARY: its line's notice ("-" for none), or nothing if unknown.
notice() { awk -v lib="$1" '$1 == lib { print $2; exit }' "$index"; }

cmd=${1:-}
shift || true
case $cmd in
  list)
    for map in "$@"; do libraries "$map"; done | sort -u ;;
  check)
    unknown=$(for map in "$@"; do libraries "$map"; done | sort -u |
      while read -r lib; do [[ -n $(notice "$lib") ]] || echo "$lib"; done)
    [[ -z $unknown ]] && exit 0
    echo "notices.sh: the DLL links libraries that tools/release/notices/libraries.txt does not list:" >&2
    sed 's/^/  /' <<<"$unknown" >&2
    echo "add each with its notice (or - for a Windows import library) and the notice's text" >&2
    exit 1 ;;
  write)
    out=$1; shift
    "$0" check "$@"
    declare -A used=()
    for map in "$@"; do
      arch=$(grep -qm1 'pei-i386\|i386pe' "$map" && echo 32-bit || echo 64-bit)
      while read -r lib; do
        n=$(notice "$lib")
        [[ $n == - ]] && continue
        [[ " ${used[$n]:-} " == *" $arch "* ]] || used[$n]="${used[$n]:+${used[$n]} }$arch"
      done < <(libraries "$map")
    done
    {
      echo "Third-party notices"
      echo
      echo "Corvane.dll contains code from the following libraries, linked statically."
      echo "Their licences ask for these notices in binary distributions."
      # Each notice once, in the index's order.
      awk '!/^#/ && NF == 2 && $2 != "-" && !seen[$2]++ { print $2 }' "$index" |
        while read -r n; do
          [[ -n ${used[$n]:-} ]] || continue
          [[ -f $here/notices/$n ]] || { echo "notices.sh: no notices/$n" >&2; exit 1; }
          echo
          echo "==============================================================================="
          echo "In the ${used[$n]// / and the } DLL"
          echo "==============================================================================="
          echo
          cat "$here/notices/$n"
        done
    } >"$out.tmp"
    mv "$out.tmp" "$out" ;;
  *)
    echo "usage: notices.sh list|check MAP... | write OUT MAP..." >&2
    exit 2 ;;
esac
