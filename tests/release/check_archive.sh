#!/usr/bin/env bash
# Checks a release archive:   check_archive.sh ARCHIVE VERSION ROOT BUILD
# - its name carries VERSION and both DLLs say VERSION in their resources;
# - it holds exactly the files listed in files.txt;
# - nothing in it comes from the machine that built it: no path of the
#   checkout (ROOT) or the build folder (BUILD), no Wine prefix, no debugging
#   information in the DLLs;
# - the scripts and texts have Windows line ends;
# - THIRD-PARTY-NOTICES.txt holds the notice of every library that the link
#   maps of both DLLs (BUILD/Corvane.map, BUILD/../x86/Corvane.map) name,
#   each exactly once, and no other;
# - SHA256SUMS beside it lists exactly the archive and the MSI package, and
#   both match.
set -uo pipefail
export LC_ALL=C
archive=$1 version=$2 root=$3 build=$4
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[[ ${archive##*/} == "Corvane-$version.zip" ]] || fail "archive name ${archive##*/}"
listing=$(unzip -Z1 "$archive") || { echo "FAIL: cannot list $archive"; exit 1; }
diff <(sort <<<"$listing") <(sort "$here/files.txt") >/dev/null ||
  fail "files differ from files.txt (< archive, > expected):
$(diff <(sort <<<"$listing") <(sort "$here/files.txt"))"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$archive" -d "$unpacked" || fail "unzip"
for needle in "$root" "$build" "wineprefix" "${HOME:-/root}/"; do
  hits=$(grep -rlaF -- "$needle" "$unpacked" | sed "s|^$unpacked/||")
  [[ -z $hits ]] || fail "\"$needle\" appears in: $hits"
done
# The same paths as the Windows side of the build saw them (Z:\...).
winroot="Z:${root//\//\\}"
hits=$(grep -rlaiF -- "$winroot" "$unpacked" | sed "s|^$unpacked/||")
[[ -z $hits ]] || fail "\"$winroot\" appears in: $hits"

for arch in x64 x86; do
  dll=$unpacked/$arch/Corvane.dll
  [[ -f $dll ]] || continue
  if [[ $arch == x64 ]]; then prefix=x86_64-w64-mingw32; else prefix=i686-w64-mingw32; fi
  "$prefix-objdump" -h "$dll" | grep -q '\.debug_' && fail "$arch DLL carries debugging information"
  "$prefix-strings" -el "$dll" | grep -qxF "$version" || fail "$arch DLL does not say version $version"
done

while read -r f; do
  case $f in
    *.cmd | *.md | *.vbs | *.js | *.txt | LICENSE)
      [[ -f $unpacked/$f ]] || continue
      grep -q $'[^\r]$\|^$' "$unpacked/$f" && fail "$f has lines without Windows line ends"
      ;;
  esac
done <<<"$listing"

# The notices: each library's notice once, and only those of linked ones.
notices=$root/tools/release/notices
maps=("$build/Corvane.map" "$build/../x86/Corvane.map")
linked=$(bash "$root/tools/release/notices.sh" list "${maps[@]}") || fail "the link maps could not be read"
bash "$root/tools/release/notices.sh" check "${maps[@]}" || fail "a linked library has no notice"
used=$(while read -r lib; do
  awk -v lib="$lib" '$1 == lib && $2 != "-" { print $2 }' "$notices/libraries.txt"
done <<<"$linked" | sort -u)
[[ -n $used ]] || fail "no linked library with a notice found in the maps"
text=$(tr -d '\r' <"$unpacked/THIRD-PARTY-NOTICES.txt")
for file in "$notices"/*.txt; do
  name=${file##*/}
  [[ $name == libraries.txt ]] && continue
  # Each notice is known by its first line; its whole text must be there too.
  count=$(grep -cxF -- "$(head -n1 "$file")" <<<"$text")
  expected=0
  grep -qxF "$name" <<<"$used" && expected=1
  ((count == expected)) || fail "THIRD-PARTY-NOTICES.txt holds the notice $name $count times, not $expected"
  if ((expected)) && [[ $text != *"$(cat "$file")"* ]]; then
    fail "THIRD-PARTY-NOTICES.txt does not hold the whole notice $name"
  fi
done

folder=${archive%/*}
if [[ -f $folder/SHA256SUMS ]]; then
  expected="Corvane-$version.msi Corvane-$version.zip "
  # Without 32-bit programs no MSI is made (tools/release/msi.sh).
  [[ ${CORVANE_SKIP_X86:-} == 1 ]] && expected="Corvane-$version.zip "
  [[ $(awk '{print $2}' "$folder/SHA256SUMS" | sort | tr '\n' ' ') == "$expected" ]] ||
    fail "SHA256SUMS lists: $(awk '{print $2}' "$folder/SHA256SUMS" | tr '\n' ' ')"
  (cd "$folder" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match"
else
  fail "no SHA256SUMS beside the archive"
fi

echo "$failures failure(s)"
((failures == 0))
