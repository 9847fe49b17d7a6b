#!/usr/bin/env bash
# Installs the MSI package as a deployment tool would, silently, in a fresh
# Wine prefix of its own, over an older package, uses it from the 64-bit
# and the 32-bit script host and removes it again:
#   msi_roundtrip.sh ROOT MSI OLDMSI OLDVERSION WORKDIR KEEPALIVE
# OLDMSI is the same product built with the lower version OLDVERSION.
# Checks: the ProductCode of each package is the name-based GUID of the
# UpgradeCode and its version, and the File table carries both DLLs'
# version and language; msiexec /i OLDMSI /qn, then a package of the new
# version with another ProductCode (as a build of 2.2.0.0 by earlier tools
# has), then msiexec /i MSI /qn (major upgrades, the second one of the same
# version) all exit 0; afterwards Programs and Features lists Corvane once,
# under MSI's ProductCode, with the new version, the publisher and the
# install folder; another build of the same version (another package code)
# replaces it with REINSTALL=ALL REINSTALLMODE=vamus as INSTALL.txt says,
# still one entry; the files are in %ProgramFiles%\Corvane;
# the classes point at the x64 DLL in the 64-bit registry view and at the
# x86 DLL in the 32-bit view, with the type library registered; a script
# creates every class and calls members late-bound from both script hosts;
# installing OLDMSI over MSI is refused; msiexec /x MSI /qn exits 0 and
# leaves the registry (all of HKLM and HKCU) and Program Files as before.
#
# What Wine cannot show, and Windows does: elevation (Wine's msiexec runs
# with every right, so a package started without them is not refused here),
# the Restart Manager (Wine closes no program that holds a DLL and asks for
# no restart), repair of a damaged installation from Programs and Features,
# rollback after a failed action, Group Policy or Intune deployment
# themselves, the 1638 with which Windows ends a plain "msiexec /i" of
# another build of the installed version, and whether Windows Installer
# keeps or replaces a versioned Corvane.dll already in the folder (the File
# table's versions are checked, their effect is not).
set -uo pipefail
# Without 32-bit programs there is no MSI (tools/release/msi.sh): skipped
# knowingly, and said so (exit code 77 counts as skipped).
if [[ ${CORVANE_SKIP_X86:-} == 1 ]]; then
  echo "!! SKIPPED (CORVANE_SKIP_X86=1): no MSI is made without 32-bit programs"
  exit 77
fi
[[ $# -eq 6 ]] ||
  { echo "usage: msi_roundtrip.sh ROOT MSI OLDMSI OLDVERSION WORKDIR KEEPALIVE" >&2; exit 2; }
ROOT=$1 msi=$2 oldmsi=$3 oldversion=$4 work=$5 keepalive=$6
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
log() { echo "== $*"; }
. "$ROOT/tests/release/prefix.sh"

version=$(sed -n 's/^project(Corvane VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
mkdir -p "$drive_c/packages"
cp "$msi" "$drive_c/packages/Corvane.msi"
cp "$oldmsi" "$drive_c/packages/Corvane-old.msi"

# property MSI NAME: a value of the package's Property table.
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' -v k="$2" '$1 == k { print $2 }'; }
upgrade_code=$(property "$msi" UpgradeCode)
# name_guid VERSION: the name-based GUID (SHA-1) of the UpgradeCode and VERSION.
name_guid() {
  /usr/bin/python3 -c 'import sys, uuid; print("{%s}" % str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
    "$upgrade_code" "$1"
}
product_code=$(property "$msi" ProductCode)
[[ $product_code == "$(name_guid "$version")" ]] ||
  fail "the ProductCode $product_code is not derived from the UpgradeCode and $version"
[[ $(property "$oldmsi" ProductCode) == "$(name_guid "$oldversion")" ]] ||
  fail "the older package's ProductCode is not derived from its version"
[[ $(property "$oldmsi" UpgradeCode) == "$upgrade_code" ]] || fail "the packages' UpgradeCodes differ"
for id in Corvane_x64.dll Corvane_x86.dll; do
  row=$(msiinfo export "$msi" File | tr -d '\r' | awk -F '\t' -v k="$id" '$1 == k { print $5 " " $6 }')
  [[ $row == "$version 1033" ]] || fail "the File table gives $id version and language \"$row\""
done

# variant FROM TO PRODUCTCODE: a copy of the package FROM with another
# package code and, where given, another ProductCode: another build of the
# same version.
variant() {
  cp "$1" "$2"
  /usr/bin/python3 - "$2" "$3" <<'PY2'
import sys, uuid
import gi
gi.require_version("Libmsi", "1.0")
from gi.repository import Libmsi
db = Libmsi.Database.new(sys.argv[1], Libmsi.DbFlags.TRANSACT, None)
if sys.argv[2]:
    record = Libmsi.Record.new(1)
    record.set_string(1, sys.argv[2])
    Libmsi.Query.new(db, "UPDATE `Property` SET `Value` = ? WHERE `Property` = 'ProductCode'").execute(record)
info = Libmsi.SummaryInfo.new(db, 8)
info.set_string(Libmsi.Property.UUID, "{%s}" % str(uuid.uuid4()).upper())
info.persist()
db.commit()
PY2
}
other_code="{$(cat /proc/sys/kernel/random/uuid | tr a-z A-Z)}"
variant "$msi" "$drive_c/packages/Corvane-other-code.msi" "$other_code"
variant "$msi" "$drive_c/packages/Corvane-rebuilt.msi" ""
[[ $(property "$drive_c/packages/Corvane-other-code.msi" ProductCode) == "$other_code" ]] ||
  fail "the variant with another ProductCode was not made"
dest=$drive_c/Program\ Files/Corvane
dest_win='C:\Program Files\Corvane'

# msiexec NAME ARGS: runs msiexec with a verbose log, leaves its exit code in rc.
msiexec() {
  local name=$1; shift
  log "msiexec $*"
  "$WINE" msiexec "$@" /qn /l*v "C:\\packages\\$name.log" >"$work/$name.out" 2>&1
  rc=$?
  cp "$drive_c/packages/$name.log" "$work/" 2>/dev/null
}

# The Programs and Features entries named Corvane, as "version | publisher".
products() {
  entries "$1" |
    sed -n 's/.*"DisplayVersion"="\([^"]*\)".*"Publisher"="\([^"]*\)".*/\1 | \2/p; t; s/.*/unreadable entry/p'
}
entries() {
  grep -E '^\[HKEY_LOCAL_MACHINE\\Software\\(Wow6432Node\\)?Microsoft\\Windows\\CurrentVersion\\Uninstall\\[^]]*\] \|.*"DisplayName"="Corvane"' \
    "$work/$1.HKLM.txt"
}
# The ProductCode and the install folder of the only entry.
entry_code() { entries "$1" | sed -n 's/^\[[^]]*\\\({[^]]*}\)\].*/\1/p'; }
entry_folder() { entries "$1" | sed -n 's/.*"InstallLocation"="\([^"]*\)".*/\1/p' | sed 's/\\\\/\\/g'; }

snapshot before
for k in HKLM HKCU; do
  grep -qi 'Corvane' "$work/before.$k.txt" && fail "the fresh prefix already knows Corvane ($k)"
done

msiexec old /i 'C:\packages\Corvane-old.msi'
((rc == 0)) || fail "installing the older package exited $rc"
snapshot old
[[ $(products old) == "$oldversion | Corvane project" ]] ||
  fail "after the older package Programs and Features shows: $(products old)"

msiexec other_code /i 'C:\packages\Corvane-other-code.msi'
((rc == 0)) || fail "the package of the new version with another ProductCode exited $rc"
snapshot other_code
[[ $(products other_code) == "$version | Corvane project" && $(entry_code other_code) == "$other_code" ]] ||
  fail "after the package with another ProductCode Programs and Features shows: $(products other_code) $(entry_code other_code)"

msiexec install /i 'C:\packages\Corvane.msi'
((rc == 0)) || fail "the upgrade exited $rc"
snapshot installed
[[ $(products installed) == "$version | Corvane project" ]] ||
  fail "after the upgrade Programs and Features shows: $(products installed)"
[[ $(entry_code installed) == "$product_code" ]] ||
  fail "the package of the same version with another ProductCode was not replaced: $(entry_code installed)"
[[ $(entry_folder installed) == "$dest_win\\" ]] ||
  fail "Programs and Features records the install folder \"$(entry_folder installed)\", not $dest_win\\"
for f in x64/Corvane.dll x86/Corvane.dll LICENSE THIRD-PARTY-NOTICES.txt INSTALL.txt CHANGES.md; do
  [[ -f $dest/$f ]] || fail "$dest_win\\${f//\//\\} was not installed"
done
classes='HKEY_LOCAL_MACHINE\Software\Classes'
server() {  # registry view prefix (empty or \Wow6432Node)
  grep -F "[$classes$1\\CLSID\\{0F5E80E1-CA09-4503-886A-09120F9621F4}\\InprocServer32] | " \
    "$work/installed.HKLM.txt" | sed -n 's/^[^|]*| @="\([^"]*\)".*$/\1/p' | sed 's/\\\\/\\/g'
}
[[ $(server '') == "$dest_win\\x64\\Corvane.dll" ]] ||
  fail "ByteArray's InprocServer32 is \"$(server '')\", not the x64 DLL"
[[ $(server '\Wow6432Node') == "$dest_win\\x86\\Corvane.dll" ]] ||
  fail "ByteArray's 32-bit InprocServer32 is \"$(server '\Wow6432Node')\", not the x86 DLL"
for platform in win64 win32; do
  grep -qiF "[$classes\\TypeLib\\{DE74D3AF-80C0-42BA-BE12-13AD2C055C8E}\\1.2\\409\\$platform] | " \
    "$work/installed.HKLM.txt" || fail "the type library ($platform) is not registered"
done
untouched=$(changes before installed HKCU | grep -i corvane)
[[ -z $untouched ]] || fail "the package wrote Corvane keys for the user: $(head -3 <<<"$untouched")"

log "using Corvane"
use 64
if ((x86)); then use 32; fi

# Another build of the same version: the same product, replaced in place.
rm -f "$dest/x64/Corvane.dll"
msiexec rebuilt /i 'C:\packages\Corvane-rebuilt.msi' REINSTALL=ALL REINSTALLMODE=vamus
((rc == 0)) || fail "installing another build of the same version exited $rc"
snapshot rebuilt
[[ $(products rebuilt) == "$version | Corvane project" && $(entry_code rebuilt) == "$product_code" ]] ||
  fail "after another build of the same version Programs and Features shows: $(products rebuilt) $(entry_code rebuilt)"
[[ -f $dest/x64/Corvane.dll ]] || fail "another build of the same version did not put back the x64 DLL"

msiexec downgrade /i 'C:\packages\Corvane-old.msi'
((rc != 0)) || fail "the older package installed over the newer one"
snapshot refused
[[ $(products refused) == "$version | Corvane project" ]] ||
  fail "after the refused downgrade Programs and Features shows: $(products refused)"

msiexec remove /x 'C:\packages\Corvane.msi'
((rc == 0)) || fail "removing the package exited $rc"
[[ -e $dest ]] && fail "$dest_win is still there: $(cd "$dest" && find . | head)"
snapshot removed
for k in HKLM HKCU; do
  # Wine's installer leaves empty keys of its own bookkeeping (products,
  # features, components, upgrade codes), which Windows has from the start:
  # only such keys without values are passed over.
  left=$(changes before removed $k | grep -vxE \
    '\+ \[HKEY_LOCAL_MACHINE\\Software\\(Classes\\Installer|Microsoft\\Windows\\CurrentVersion\\Installer)(\\[^]|]*)?\]')
  [[ -z $left ]] || fail "after msiexec /x $k differs from before: $(head -5 <<<"$left")"
done
finish "msiexec /x"
