#!/usr/bin/env bash
# Signs a release with a throwaway certificate and checks the signatures:
#   sign.sh ROOT BUILD VERSION WORKDIR UNSIGNED_ZIP
# Makes a self-signed code-signing certificate and its key with openssl, in
# a PKCS#12 file with a password, runs dist.sh --sign with the password in
# CORVANE_SIGN_PASSWORD, and checks with osslsigncode verify (against that
# certificate) that both DLLs in the archive and the MSI carry a valid
# signature; the signed archive's SHA256SUMS line matches it; the password
# appears in no file that dist.sh leaves. UNSIGNED_ZIP, made without
# --sign, must carry no signature.
set -uo pipefail
# Without 32-bit programs there is no MSI (tools/release/msi.sh): skipped
# knowingly, and said so (exit code 77 counts as skipped).
if [[ ${CORVANE_SKIP_X86:-} == 1 ]]; then
  echo "!! SKIPPED (CORVANE_SKIP_X86=1): no MSI is made without 32-bit programs"
  exit 77
fi
[[ $# -eq 5 ]] || { echo "usage: sign.sh ROOT BUILD VERSION WORKDIR UNSIGNED_ZIP" >&2; exit 2; }
root=$1 build=$2 version=$3 work=$4 unsigned=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work/cert" "$work/out" "$work/signed" "$work/unsigned"
password="throwaway-$$-$RANDOM"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Corvane test signer" \
  -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work/cert/key.pem" -out "$work/cert/cert.pem" >/dev/null 2>&1 ||
  { echo "FAIL: openssl could not make the certificate"; exit 1; }
openssl pkcs12 -export -inkey "$work/cert/key.pem" -in "$work/cert/cert.pem" \
  -out "$work/cert/signer.pfx" -passout "pass:$password" >/dev/null 2>&1 ||
  { echo "FAIL: openssl could not make the PKCS#12 file"; exit 1; }

CORVANE_SIGN_PASSWORD=$password bash "$root/tools/release/dist.sh" "$version" "$root" "$build" \
  "$work/out" --sign "$work/cert/signer.pfx" >"$work/dist.log" 2>&1 ||
  { cat "$work/dist.log"; echo "FAIL: dist.sh --sign failed"; exit 1; }

zip=$work/out/Corvane-$version.zip msi=$work/out/Corvane-$version.msi
unzip -q "$zip" -d "$work/signed" || fail "unzip of the signed archive"
verify() {  # FILE: 0 when FILE carries a valid signature by the test certificate
  osslsigncode verify -CAfile "$work/cert/cert.pem" -in "$1" >"$work/verify.log" 2>&1
}
for f in "$work/signed/x64/Corvane.dll" "$work/signed/x86/Corvane.dll" "$msi"; do
  verify "$f" || fail "${f#"$work"/} does not verify: $(grep -i -m3 'fail\|error' "$work/verify.log")"
done
(cd "$work/out" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match the signed packages"
grep -rlaF -- "$password" "$work/out" "$work/signed" && fail "the password was written to a file"

unzip -q "$unsigned" -d "$work/unsigned" || fail "unzip of the unsigned archive"
for arch in x64 x86; do
  verify "$work/unsigned/$arch/Corvane.dll" && fail "the unsigned archive's $arch DLL carries a signature"
done

echo "$failures failure(s)"
((failures == 0))
