#!/usr/bin/env bash
# Makes the release archive from the built DLLs and the checkout's documents:
#   pack.sh VERSION ROOT DLLDIR ARCHIVE [--as-is]
# VERSION is the project's version, ROOT the checkout, DLLDIR holds
# x64/Corvane.dll and x86/Corvane.dll. The archive holds, at its top level:
#   x64\Corvane.dll, x86\Corvane.dll   stripped of debugging information
#                                      (--as-is: taken as they are, already
#                                      stripped and perhaps signed)
#   install.cmd, uninstall.cmd
#   INSTALL.txt, LICENSE, CHANGES.md
#   THIRD-PARTY-NOTICES.txt            from DLLDIR (dist.sh writes it there
#                                      from the DLLs' link maps)
#   README.md, docs\reference\*.md, examples\*.vbs|*.js
# Text files get Windows line ends. Every entry has the time of the last
# commit (or SOURCE_DATE_EPOCH), so the same sources and DLLs give the same
# archive, byte for byte.
set -euo pipefail
export LC_ALL=C TZ=UTC
[[ $# -eq 4 || ($# -eq 5 && $5 == --as-is) ]] ||
  { echo "usage: pack.sh VERSION ROOT DLLDIR ARCHIVE [--as-is]" >&2; exit 2; }
version=$1 root=$2 dlls=$3 archive=$(realpath -m "$4") as_is=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/texts.sh"

grep -q "^## $version\b" "$root/CHANGES.md" ||
  { echo "pack.sh: CHANGES.md has no section \"## $version\"" >&2; exit 1; }

mkdir -p "${archive%/*}"
stage=$(mktemp -d "${archive%/*}/.pack.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/x64" "$stage/x86" "$stage/docs/reference" "$stage/examples"

# The time of every entry, and of the stripped DLLs' headers.
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 946684800)}
export SOURCE_DATE_EPOCH=$stamp
if [[ -n $as_is ]]; then
  cp "$dlls/x64/Corvane.dll" "$stage/x64/Corvane.dll"
  cp "$dlls/x86/Corvane.dll" "$stage/x86/Corvane.dll"
else
  x86_64-w64-mingw32-strip --strip-all -o "$stage/x64/Corvane.dll" "$dlls/x64/Corvane.dll"
  i686-w64-mingw32-strip --strip-all -o "$stage/x86/Corvane.dll" "$dlls/x86/Corvane.dll"
fi

copy_texts "$root" "$dlls" "$stage"
crlf "$here/install.cmd" "$stage/install.cmd"
crlf "$here/uninstall.cmd" "$stage/uninstall.cmd"
crlf "$root/README.md" "$stage/README.md"
for f in "$root"/docs/reference/*.md; do crlf "$f" "$stage/docs/reference/${f##*/}"; done
for f in "$root"/examples/*.vbs "$root"/examples/*.js; do
  [[ -f $f ]] && crlf "$f" "$stage/examples/${f##*/}"
done

find "$stage" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
find "$stage" -exec touch -h -d "@$stamp" {} +

rm -f "$archive"
# -X: no owner or extended-time fields; -D: no directory entries.
(cd "$stage" && find . -type f | sed 's|^\./||' | sort | zip -q -X -D "$archive.tmp" -@)
mv "$archive.tmp" "$archive"
echo "$archive"
