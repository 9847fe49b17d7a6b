#!/usr/bin/env bash
# Installs the release archive as an administrator or a user would, in a
# fresh Wine prefix of its own, uses it from the 64-bit and the 32-bit script
# host and removes it again:
#   roundtrip.sh ROOT ARCHIVE WORKDIR machine|user KEEPALIVE
# Checks: install.cmd and uninstall.cmd succeed and say what they did; the
# DLLs are copied to the installation folder; the registry (all of HKLM and
# HKCU, exported) gains the registration in the right place only - for /user
# nothing at all machine-wide - and after uninstall.cmd is as before install,
# but for empty CLSID, Interface and TypeLib keys under the user's classes
# key, which removal keeps as the machine-wide removal keeps CLSID; a script
# creates every class and calls members late-bound; after removal the
# installation folder is gone.
#
# Wine reads classes only from HKLM\Software\Classes (it does not merge the
# user's HKCU\Software\Classes into HKEY_CLASSES_ROOT as Windows does), so for
# /user the scripts run after the user's classes key has been copied
# machine-wide, which is the view Windows gives that user; the copy is removed
# before uninstall.cmd runs.
#
# What Wine cannot show, and Windows does: the stop without administrator
# rights (Wine's "net session" always succeeds: there is no elevation); a
# 32-bit Windows, which gets only the x86 DLL; scripts that find per-user
# classes by themselves (see above); per-user registration of the type
# library's 32-bit interface view under the user's key (Wine writes it
# machine-wide, see below).
#
# The 32-bit half (32-bit regsvr32 and script host) can be skipped with
# CORVANE_SKIP_X86=1 on a machine that cannot execute 32-bit programs; the
# test then says so and expects install.cmd to fail for x86 or leave it out.
set -uo pipefail
[[ $# -eq 5 ]] || { echo "usage: roundtrip.sh ROOT ARCHIVE WORKDIR machine|user KEEPALIVE" >&2; exit 2; }
ROOT=$1 archive=$2 work=$3 scope=$4 keepalive=$5
. "$ROOT/tools/env.sh"
export WINEPREFIX=$work/prefix
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
log() { echo "== $*"; }

# The 32-bit half follows ./dev: it runs unless CORVANE_SKIP_X86=1 skips it
# knowingly; a machine that cannot execute 32-bit programs fails the test.
x86=1
if [[ ${CORVANE_SKIP_X86:-} == 1 ]]; then
  x86=0
  echo "!! THE 32-BIT HALF DID NOT RUN (CORVANE_SKIP_X86=1): only the x64 DLL was installed and used"
elif [[ $X86_ROUTE == none ]]; then
  echo "FAIL: this machine runs no 32-bit programs (./dev chose no x86 route); CORVANE_SKIP_X86=1 runs without the 32-bit half knowingly"
  exit 1
fi

rm -rf "$work"
mkdir -p "$work"
log "fresh prefix in $WINEPREFIX"
"$WINE" wineboot -i >"$work/wineboot.log" 2>&1
"$WINESERVER" -w
# Where the host does not execute i386 programs, wineboot leaves the 32-bit
# side empty: it is filled under the emulator (see tools/env.sh).
if ((x86)) && ! fill_syswow64 "$work/wow64install.log"; then
  echo "FAIL: the fresh prefix has no 32-bit side (see $work/wow64install.log)"
  exit 1
fi
# One session for the rest (see ./dev): later processes start quickly.
setsid "$WINE" "$keepalive" 900 </dev/null >/dev/null 2>&1 &
trap '"$WINESERVER" -k 2>/dev/null' EXIT
sleep 1

drive_c=$WINEPREFIX/drive_c
# A download folder with blanks in its path, as on many machines.
unpacked="$drive_c/My Downloads/Corvane release"
mkdir -p "$unpacked"
unzip -q "$archive" -d "$unpacked" || fail "unzip"
cp "$ROOT/tests/release/use.vbs" "$drive_c/use.vbs"

# The registry as text, one export per root: one line per key, the key and
# its values joined by " | ", sorted. Wine's record of display drivers
# (System\CurrentControlSet\Control\Video) changes with every desktop it
# starts and is left out, as is its services' counter
# (System\CurrentControlSet\Control\ServiceCurrent), which changes with the
# services started.
snapshot() {
  local name=$1 root
  for root in HKLM HKCU; do
    "$WINE" reg export "$root" "C:\\$name.$root.reg" /y >/dev/null 2>&1 || fail "reg export $root"
    iconv -f UTF-16LE -t UTF-8 "$drive_c/$name.$root.reg" | tr -d '\r' | sed '1s/^\xef\xbb\xbf//' |
      awk 'BEGIN { RS = "" } /^\[/ { gsub(/\n/, " | "); print }' |
      grep -v '^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\' |
      grep -v '^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\ServiceCurrent\]' | sort \
      >"$work/$name.$root.txt"
    rm -f "$drive_c/$name.$root.reg"
  done
}
# Keys (with their values) that differ between two snapshots of a root:
# "+" new or changed, "-" gone or changed.
changes() {
  comm -3 "$work/$1.$3.txt" "$work/$2.$3.txt" | sed 's/^\t/+ /; t; s/^/- /'
}
# The key names of a snapshot.
keys() { sed 's/\] | .*$/]/' "$work/$1.$2.txt"; }

# Runs a .cmd from the unpacked folder, as a user does from a prompt there.
run_cmd() {
  local out=$1; shift
  (cd "$unpacked" && "$WINE" cmd /c "$@" >"$work/$out" 2>&1)
  local rc=$?
  sed 's/\r$//; s/^/   | /' "$work/$out"
  return $rc
}

# Runs install.cmd or uninstall.cmd with the scope's switch (set below);
# leaves its exit code in rc, which must be 0 where both halves run.
step() {
  log "$1.cmd ${switch[*]}"
  run_cmd "$1.out" "$1.cmd" "${switch[@]}"
  rc=$?
  if ((x86)); then ((rc == 0)) || fail "$1.cmd exit code $rc"; fi
}

# Runs the script with the 64-bit or the 32-bit cscript and checks its line.
# Wine's cscript exits 0 even after an error, so the printed line is the
# verdict.
use() {
  local bits=$1 host=system32
  [[ $bits == 32 ]] && host=syswow64
  "$WINE" "C:\\windows\\$host\\cscript.exe" //nologo 'C:\use.vbs' >"$work/use$bits.out" 2>&1
  if [[ $(tr -d '\r' <"$work/use$bits.out") == "Corvane works: 8 classes, 5 bytes, A9" ]]; then
    echo "   $bits-bit script host: $(tr -d '\r' <"$work/use$bits.out")"
  else
    fail "the $bits-bit script host could not use Corvane: $(tr -d '\r' <"$work/use$bits.out" | head -c 300)"
  fi
}

if [[ $scope == user ]]; then
  switch=(/user)
  user=${USER:-$(id -un)}  # Wine's user is the Unix user
  dest_win='C:\users\'"$user"'\AppData\Local\Programs\Corvane'
  dest=$drive_c/users/$user/AppData/Local/Programs/Corvane
  wrote=HKCU untouched=HKLM classes='HKEY_CURRENT_USER\Software\Classes'
else
  switch=()
  dest_win='C:\Program Files\Corvane'
  dest=$drive_c/Program\ Files/Corvane
  wrote=HKLM untouched=HKCU classes='HKEY_LOCAL_MACHINE\Software\Classes'
fi

# Before install.cmd a script cannot create the objects. This first run of
# the script host also lets Wine register the host's own type library, which
# it does once per prefix.
"$WINE" cscript //nologo 'C:\use.vbs' >"$work/none.out" 2>&1
grep -q 'Corvane works' "$work/none.out" && fail "a script finds Corvane before install.cmd"
# The 32-bit script host registers its type library (in the 32-bit view) on
# its own first run.
if ((x86)); then
  "$WINE" 'C:\windows\syswow64\cscript.exe' //nologo 'C:\use.vbs' >"$work/none32.out" 2>&1
  grep -q 'Corvane works' "$work/none32.out" && fail "a 32-bit script finds Corvane before install.cmd"
fi
snapshot before
for k in HKLM HKCU; do
  grep -qi 'Corvane' "$work/before.$k.txt" && fail "the fresh prefix already knows Corvane ($k)"
done

step install
# Wine keeps no 32-bit view of the user's classes key (Windows does, under
# Wow6432Node), so for /user the x86 DLL's registration lands on the x64
# one's and replaces it. Passed over, and said so: the x64 DLL is registered
# for the user again and the 32-bit script host is not tried for /user.
shared_user_view=0
if ((x86)) && [[ $scope == user ]]; then
  "$WINE" reg query 'HKCU\Software\Classes\CLSID\{0F5E80E1-CA09-4503-886A-09120F9621F4}\InprocServer32' /ve \
    >"$work/user-server.out" 2>&1
  if grep -qF "$dest_win\x86\Corvane.dll" "$work/user-server.out"; then
    shared_user_view=1
    echo "!! Wine: the user's classes have no 32-bit view; the x86 DLL replaced the x64 one there, so x64 is registered for the user again and the 32-bit host is not tried for /user"
    "$WINE" 'C:\windows\system32\regsvr32.exe' /s /n /i:user "$dest_win\x64\Corvane.dll" ||
      fail "regsvr32 /n /i:user of the x64 DLL"
  fi
fi
if ((x86)); then
  grep -q "x86: registered" "$work/install.out" || fail "install.cmd did not report x86"
else
  # Wine's 64-bit prefix then has no 32-bit system folder, so install.cmd
  # takes it for a 64-bit Windows without 32-bit support and installs only
  # x64; should the folder be there, only the x86 registration may fail.
  ((rc == 0 || rc == 1)) || fail "install.cmd exit code $rc"
  grep "FAILED" "$work/install.out" | grep -qv "x86: FAILED" && fail "install.cmd failed for x64"
fi
grep -q "x64: registered" "$work/install.out" || fail "install.cmd did not report x64"
grep -qF "$dest_win" "$work/install.out" || fail "install.cmd did not say where: $dest_win"
for arch in x64 $( ((x86)) && echo x86); do
  cmp -s "$unpacked/$arch/Corvane.dll" "$dest/$arch/Corvane.dll" || fail "$arch DLL not copied to $dest"
done

snapshot installed
unexpected=$(changes before installed "$untouched")
if [[ $scope == user ]]; then
  # Wine's per-user type library registration is the machine-wide one, and
  # the 32-bit view of the interface keys (HKLM\Software\Classes\Wow6432Node
  # \Interface) escapes the mapping to the user's key that the DLL sets up;
  # Windows writes them under the user's key. Passed over, and said so.
  ours=$(keys installed HKCU |
    sed -n 's/^\[HKEY_CURRENT_USER\\Software\\Classes\\Interface\\\({[^}\\]*}\)\]$/\1/p' | sort -u)
  # (Wine shows that view under two names.)
  wow=$(grep -F -f <(sed 's/^/+ [HKEY_LOCAL_MACHINE\\Software\\Classes\\Wow6432Node\\Interface\\/; p;
    s/Classes\\Wow6432Node/Wow6432Node\\Classes/' <<<"$ours") <<<"$unexpected")
  if [[ -n $ours && -n $wow ]]; then
    echo "!! Wine: the 32-bit view of $(grep -c '' <<<"$ours") interface keys went to HKLM\\Software\\Classes\\Wow6432Node\\Interface"
    unexpected=$(grep -vxF -f <(printf '%s\n' "$wow") <<<"$unexpected")
  fi
  # The x86 DLL's per-user type library (see shared_user_view) writes them
  # machine-wide as well.
  if ((shared_user_view)); then
    wow=$(grep -F -f <(sed 's/^/+ [HKEY_LOCAL_MACHINE\\Software\\Classes\\Interface\\/' <<<"$ours") \
      <<<"$unexpected")
    if [[ -n $ours && -n $wow ]]; then
      echo "!! Wine: the x86 DLL's per-user interface keys went to HKLM\\Software\\Classes\\Interface"
      unexpected=$(grep -vxF -f <(printf '%s\n' "$wow") <<<"$unexpected")
    fi
  fi
fi
[[ -z $unexpected ]] || fail "install.cmd ${switch[*]} changed $untouched: $(head -5 <<<"$unexpected")"
server=$(grep -F "[$classes\\CLSID\\{0F5E80E1-CA09-4503-886A-09120F9621F4}\\InprocServer32] | " \
  "$work/installed.$wrote.txt" | sed -n 's/^[^|]*| @="\([^"]*\)".*$/\1/p' | sed 's/\\\\/\\/g')
[[ $server == "$dest_win\\x64\\Corvane.dll" ]] ||
  fail "ByteArray's InprocServer32 is \"$server\", not the x64 DLL in $dest_win"
grep -qiF "[$classes\\TypeLib\\{DE74D3AF-80C0-42BA-BE12-13AD2C055C8E}\\1.1\\409\\win64] | " \
  "$work/installed.$wrote.txt" || fail "the type library is not registered under $classes"

if ((x86)); then
  grep -qiF "[$classes\\TypeLib\\{DE74D3AF-80C0-42BA-BE12-13AD2C055C8E}\\1.1\\409\\win32] | " \
    "$work/installed.$wrote.txt" || fail "the x86 type library is not registered under $classes"
  if [[ $scope == machine ]]; then
    server=$(grep -F "[$classes\\Wow6432Node\\CLSID\\{0F5E80E1-CA09-4503-886A-09120F9621F4}\\InprocServer32] | " \
      "$work/installed.$wrote.txt" | sed -n 's/^[^|]*| @="\([^"]*\)".*$/\1/p' | sed 's/\\\\/\\/g')
    [[ $server == "$dest_win\\x86\\Corvane.dll" ]] ||
      fail "ByteArray's 32-bit InprocServer32 is \"$server\", not the x86 DLL in $dest_win"
  fi
fi

if [[ $scope == user ]]; then
  # The user's view of the classes, machine-wide, as Windows merges it.
  "$WINE" reg export 'HKCU\Software\Classes' 'C:\user-classes.reg' /y >/dev/null 2>&1
  iconv -f UTF-16LE -t UTF-8 "$drive_c/user-classes.reg" | tr -d '\r' |
    sed 's/^\[HKEY_CURRENT_USER\\Software\\Classes/[HKEY_LOCAL_MACHINE\\Software\\Classes/' |
    iconv -f UTF-8 -t UTF-16LE >"$drive_c/merged.reg"
  "$WINE" reg import 'C:\merged.reg' >/dev/null 2>&1 || fail "reg import of the user's classes"
fi

log "using Corvane"
use 64
if ((x86 && !shared_user_view)); then use 32; fi

if [[ $scope == user ]]; then
  # Take the machine-wide copy away again: every key it added, from the top.
  snapshot merged
  keys installed HKLM | sort >"$work/before.keys"
  keys merged HKLM | sort | comm -13 "$work/before.keys" - |
    awk -v known="$work/before.keys" '
      BEGIN { while ((getline k < known) > 0) have[k] = 1 }
      { parent = $0; sub(/\\[^\\]*\]$/, "]", parent); if (parent in have) print "[-" substr($0, 2) }' \
      >"$work/unmerge.txt"
  { printf '\xef\xbb\xbfWindows Registry Editor Version 5.00\n\n'; cat "$work/unmerge.txt"; } |
    iconv -f UTF-8 -t UTF-16LE >"$drive_c/unmerge.reg"
  "$WINE" reg import 'C:\unmerge.reg' >/dev/null 2>&1 || fail "reg import of the removal"
fi

# For /user, a file of the user's own in the installation folder: removal
# keeps it, and with it the folder.
[[ $scope == user ]] && echo "mine" >"$dest/notes.txt"
step uninstall
grep -q "x64: registration removed" "$work/uninstall.out" || fail "uninstall.cmd did not report x64"
# Without 32-bit programs the x86 DLL cannot be unregistered and stays.
((x86)) || { rm -f "$dest/x86/Corvane.dll"; rmdir "$dest/x86" 2>/dev/null; }
if [[ $scope == user ]]; then
  [[ $(cd "$dest" 2>/dev/null && find . -mindepth 1) == "./notes.txt" ]] ||
    fail "uninstall.cmd did not leave exactly the user's own file in $dest"
  grep -q "stays" "$work/uninstall.out" || fail "uninstall.cmd did not say why $dest_win stays"
  rm -f "$dest/notes.txt"
fi
rmdir "$dest" 2>/dev/null
[[ -e $dest ]] && fail "the installation folder $dest is still there: $(cd "$dest" && find . | head)"

snapshot removed
for k in HKLM HKCU; do
  # Empty keys that hold classes may stay under the user's classes key, as
  # removal keeps CLSID machine-wide.
  left=$(changes before removed $k |
    grep -vx '+ \[HKEY_CURRENT_USER\\Software\\Classes\(\\CLSID\|\\Interface\|\\Typelib\|\\TypeLib\)\?\]')
  [[ -z $left ]] || fail "after uninstall.cmd $k differs from before install.cmd: $(head -5 <<<"$left")"
done
"$WINE" cscript //nologo 'C:\use.vbs' >"$work/gone.out" 2>&1
grep -q 'Corvane works' "$work/gone.out" && fail "a script still finds Corvane after uninstall.cmd"

if ((failures == 0)); then
  log "passed ($scope)"
  "$WINESERVER" -k 2>/dev/null
  rm -rf "$WINEPREFIX"
  exit 0
fi
log "$failures failure(s); the prefix stays in $WINEPREFIX"
exit 1
