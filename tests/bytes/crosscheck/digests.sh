#!/usr/bin/env bash
# ByteArray's digests, HMAC and Base64 against the Linux tools, on a fresh
# file of random bytes each run:
#   digests.sh WORKDIR HOST-COMMAND...
# digests.vbs (under Wine) prints the DLL's results; md5sum, sha*sum, gzip's
# CRC-32, openssl's HMAC, base64 and a plain Adler-32 give them natively.
# HOST-COMMAND starts the script host under Wine (tools/wine-run [--x86]
# corvhost.exe); CORVANE_HOST_BOUND bounds its run (seconds). The files stay
# in WORKDIR for a look after a failure.
set -u
work=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
winpath() { printf 'Z:%s' "${1//\//\\}"; }

rm -rf "$work" && mkdir -p "$work" || exit 1
data=$work/data.bin
head -c 1000003 /dev/urandom >"$data"
keyhex=$(head -c 131 /dev/urandom | od -An -v -tx1 | tr -d ' \n')
base64 "$data" >"$work/native.b64"  # wrapped into lines of 76

"$@" --timeout "${CORVANE_HOST_BOUND:-60}" "$(winpath "$here/digests.vbs")" \
  "$(winpath "$data")" "$keyhex" "$(winpath "$work/native.b64")" >"$work/dll.txt" 2>"$work/dll.err"
status=$?
[[ $status -eq 0 ]] || { echo "FAIL: the script ended with $status"; cat "$work/dll.err"; exit 1; }

lower() { tr 'A-F' 'a-f'; }
first() { awk '{print $1}'; }
last() { awk '{print $NF}'; }
adler32() {
  perl -e 'local $/; my $d = <STDIN>; my ($a, $b) = (1, 0);
           for my $c (unpack "C*", $d) { $a = ($a + $c) % 65521; $b = ($b + $a) % 65521 }
           printf "%08x\n", ($b << 16) | $a' <"$1"
}
hmac() { openssl dgst "-$1" -mac HMAC -macopt "hexkey:$keyhex" "$data" | last; }

failures=0
check() {  # name, native value
  local dll
  dll=$(awk -v n="$1" '$1 == n {print $2}' "$work/dll.txt" | tr -d '\r' | lower)
  if [[ -z $2 || $dll != "$2" ]]; then
    echo "FAIL: $1: the DLL gave '$dll', Linux '$2'"
    failures=$((failures + 1))
  else
    echo "ok: $1 $2"
  fi
}
check MD5 "$(md5sum "$data" | first)"
check SHA-1 "$(sha1sum "$data" | first)"
check SHA-256 "$(sha256sum "$data" | first)"
check SHA-384 "$(sha384sum "$data" | first)"
check SHA-512 "$(sha512sum "$data" | first)"
# gzip ends with the CRC-32 of the data, least significant byte first.
check CRC-32 "$(gzip -c "$data" | tail -c 8 | od -An -tx4 -N4 | tr -d ' ')"
check Adler-32 "$(adler32 "$data")"
check HMAC-SHA256 "$(hmac sha256)"
check HMAC-SHA512 "$(hmac sha512)"

if cmp -s <(base64 -w0 "$data") "$data.b64"; then echo "ok: Base64 written"; else
  echo "FAIL: Base64String differs from base64 -w0"; failures=$((failures + 1)); fi
if cmp -s "$data" "$work/native.b64.bin"; then echo "ok: Base64 read"; else
  echo "FAIL: Base64String put of base64's wrapped text gave other bytes"; failures=$((failures + 1)); fi
echo "$failures failure(s)"
((failures == 0))
