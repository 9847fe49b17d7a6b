#!/usr/bin/env bash
# Makes the release: the archive, the MSI package and their checksums.
#   dist.sh VERSION ROOT BUILD OUTDIR [--sign FILE.pfx]
# Writes OUTDIR/Corvane-VERSION.zip, OUTDIR/Corvane-VERSION.msi and
# OUTDIR/SHA256SUMS (sha256sum's format: "HASH  NAME", checked with
# "sha256sum -c SHA256SUMS" or, on Windows, compared with
# "certutil -hashfile NAME SHA256"). Both DLLs are stripped once and the
# same files go into both packages, with THIRD-PARTY-NOTICES.txt written from
# the DLLs' link maps (BUILD/x64/Corvane.map, BUILD/x86/Corvane.map; see
# notices.sh). The same commit gives the same bytes in any folder: every
# time in the packages is the commit's (SOURCE_DATE_EPOCH when set).
# With --sign, both DLLs are signed before they are packed and the MSI after
# it is built, with the certificate and key in FILE.pfx (osslsigncode,
# SHA-256 digest); the password of the file, if it has one, is read from
# the environment variable CORVANE_SIGN_PASSWORD (never from the command
# line, where other users' process lists would show it). No time stamp is
# added: that needs a time-stamping server. Without --sign nothing is
# signed.
set -euo pipefail
usage() { echo "usage: dist.sh VERSION ROOT BUILD OUTDIR [--sign FILE.pfx]" >&2; exit 2; }
[[ $# -eq 4 || ($# -eq 6 && $5 == --sign) ]] || usage
version=$1 root=$2 build=$3 out=$(realpath -m "$4") pfx=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
[[ -z $pfx || -f $pfx ]] || { echo "dist.sh: no certificate file $pfx" >&2; exit 1; }

mkdir -p "$out"
work=$(mktemp -d "$out/.dist.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/stage
mkdir -p "$stage/x64" "$stage/x86"

stamp=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 946684800)}
export SOURCE_DATE_EPOCH=$stamp
x86_64-w64-mingw32-strip --strip-all -o "$stage/x64/Corvane.dll" "$build/x64/Corvane.dll"
i686-w64-mingw32-strip --strip-all -o "$stage/x86/Corvane.dll" "$build/x86/Corvane.dll"
# The notices of exactly the libraries the two DLLs were linked with.
bash "$here/notices.sh" write "$stage/THIRD-PARTY-NOTICES.txt" "$build/x64/Corvane.map" "$build/x86/Corvane.map"

# sign FILE: signs FILE in place.
sign() {
  local args=(-pkcs12 "$pfx" -h sha256 -n "Corvane")
  if [[ -n ${CORVANE_SIGN_PASSWORD:-} ]]; then
    printf '%s' "$CORVANE_SIGN_PASSWORD" >"$work/pass"
    chmod 600 "$work/pass"
    args+=(-readpass "$work/pass")
  fi
  osslsigncode sign "${args[@]}" -in "$1" -out "$1.signed" >"$work/sign.log" 2>&1 ||
    { cat "$work/sign.log" >&2; rm -f "$work/pass"; echo "dist.sh: could not sign $1" >&2; exit 1; }
  rm -f "$work/pass"
  mv "$1.signed" "$1"
  echo "signed ${1#"$stage"/}" >&2
}

if [[ -n $pfx ]]; then
  sign "$stage/x64/Corvane.dll"
  sign "$stage/x86/Corvane.dll"
fi
zip=$out/Corvane-$version.zip msi=$out/Corvane-$version.msi
bash "$here/pack.sh" "$version" "$root" "$stage" "$zip" --as-is >/dev/null
rm -f "$msi"
bash "$here/msi.sh" "$version" "$root" "$stage" "$build" "$msi" >/dev/null
packages=("$zip")
[[ -f $msi ]] && packages+=("$msi")  # (none without 32-bit programs, see msi.sh)
rm -f "$out/SHA256SUMS"
if [[ -f $msi && -n $pfx ]]; then sign "$msi"; fi
(cd "$out" && sha256sum "${packages[@]##*/}" >SHA256SUMS)
printf '%s\n' "${packages[@]}" "$out/SHA256SUMS"
