#!/usr/bin/env bash
# Installs the release archive as an administrator or a user would, in a
# fresh Wine prefix of its own, uses it from the 64-bit and the 32-bit script
# host and removes it again:
#   roundtrip.sh ROOT ARCHIVE WORKDIR machine|user|user_unicode KEEPALIVE TESTAID
# Checks: install.cmd and uninstall.cmd succeed and say what they did; the
# DLLs are copied to the installation folder; the registry (all of HKLM and
# HKCU, exported) gains the registration in the right place only - for /user
# nothing at all machine-wide - and after uninstall.cmd is exactly as before
# (for /user also without the empty keys and the Programs folder that
# install.cmd created); a script creates every class and calls members
# late-bound, members new in this version included; after removal the
# installation folder is gone.
#
# For all users, the prefix first gets Corvane 2.0's registration as a
# machine that had 2.0 has it (classes and ProgIDs of both bitnesses
# pointing at DLLs in another folder that are gone by now, type library 1.0
# registered from a file there, interface keys naming 1.0): install.cmd
# reports it and replaces it, and after uninstall.cmd nothing of it is left.
# Then uninstall.cmd runs while a program holds the x64 DLL open (sharing
# reading only, as Windows holds a loaded DLL): it must exit 1 and name the
# file that stays; run again after the program ended, it completes.
# For the user (not user_unicode), the prefix first has a registration of
# the user's own from such a folder (the DLL gone): install.cmd reports and
# replaces it, and afterwards only that registration is missing.
#
# Wine reads classes only from HKLM\Software\Classes (it does not merge the
# user's HKCU\Software\Classes into HKEY_CLASSES_ROOT as Windows does), so for
# /user the scripts run after the user's classes key has been copied
# machine-wide, which is the view Windows gives that user; the copy is removed
# before uninstall.cmd runs.
#
# The folders that machine and user use are named with the characters that
# cmd treats specially (& ^ ! ( ) and blanks), each name planting a command
# after an "&" ("md pwned"): the unpacked release, the earlier registration's
# folder (machine) and LOCALAPPDATA (user). The scripts must work from them,
# echo those paths whole, and run nothing else: no folder "pwned" may appear.
# The character % is not among them: Wine's cmd drops it from the script's
# own folder (%~dp0, %CD%) and from every expanded variable, where Windows
# keeps it.
#
# user_unicode is the round trip for the user from a download folder named in
# Cyrillic and Greek into a LOCALAPPDATA (set for the cmd process) named so
# too: the registered path must be exactly that folder's. Wine's cmd writes
# what it says in the OEM code page (it has no "chcp 65001"), so there the
# path is checked in the registry and on disk, not in install.cmd's output.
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
[[ $# -eq 6 ]] ||
  { echo "usage: roundtrip.sh ROOT ARCHIVE WORKDIR machine|user|user_unicode KEEPALIVE TESTAID" >&2; exit 2; }
ROOT=$1 archive=$2 work=$3 scope=$4 keepalive=$5 testaid=$6
unicode=0
[[ $scope == user_unicode ]] && unicode=1 scope=user
# Corvane 2.0's type library for each platform, built beside the tools.
old_tlb_x64=$(dirname "$testaid")/fixtures/Corvane-2.0.tlb
old_tlb_x86=$(dirname "$testaid")/../x86/fixtures/Corvane-2.0.tlb
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
log() { echo "== $*"; }
. "$ROOT/tests/release/prefix.sh"

# A download folder with blanks and cmd's special characters in its path.
planted='& md pwned'
unpacked="$drive_c/R&D (tools) ^1! $planted/Corvane release"
((unicode)) && unpacked="$drive_c/Загрузки Ωmega/Corvane"
mkdir -p "$unpacked"
unzip -q "$archive" -d "$unpacked" || fail "unzip"

# Runs a .cmd from the unpacked folder, as a user does from a prompt there
# (with LOCALAPPDATA set to $set_local where that is given: Wine sets it
# from the registry for every process, so cmd sets it; a name with special
# characters is set by a small batch file, where quotes keep them).
set_local=
run_cmd() {
  local out=$1; shift
  local line=("$@")
  if [[ -n $set_local && $set_local == *[\&^!\(\)]* ]]; then
    printf '@echo off\r\nset "LOCALAPPDATA=%s"\r\n%%*\r\n' "$set_local" >"$drive_c/with-local.cmd"
    line=('C:\with-local.cmd' "$@")
  elif [[ -n $set_local ]]; then
    line=("set LOCALAPPDATA=$set_local& $*")
  fi
  (cd "$unpacked" && "$WINE" cmd /c "${line[@]}" >"$work/$out" 2>&1)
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

if [[ $scope == user ]]; then
  switch=(/user)
  user=${USER:-$(id -un)}  # Wine's user is the Unix user
  local_win='C:\users\'"$user"'\AppData\Local' localdata=$drive_c/users/$user/AppData/Local
  if ((unicode)); then
    local_win='C:\users\'"$user"'\Дмитрий Ω\AppData\Local' localdata=$drive_c/users/$user/Дмитрий\ Ω/AppData/Local
  else
    local_win='C:\users\'"$user"'\R&D ^(x)! '"$planted"'\AppData\Local'
    localdata="$drive_c/users/$user/R&D ^(x)! $planted/AppData/Local"
  fi
  set_local=$local_win
  mkdir -p "$localdata"
  programs=$localdata/Programs
  dest_win=$local_win'\Programs\Corvane'
  dest=$programs/Corvane
  wrote=HKCU untouched=HKLM classes='HKEY_CURRENT_USER\Software\Classes'
else
  switch=()
  dest_win='C:\Program Files\Corvane'
  dest=$drive_c/Program\ Files/Corvane
  wrote=HKLM untouched=HKCU classes='HKEY_LOCAL_MACHINE\Software\Classes'
fi

snapshot before
programs_before=0
[[ $scope == user && -d $programs ]] && programs_before=1
for k in HKLM HKCU; do
  grep -qi 'Corvane' "$work/before.$k.txt" && fail "the fresh prefix already knows Corvane ($k)"
done
# For the user, an earlier registration of the user's own from such a folder
# whose DLL is gone: install.cmd reports it and replaces it, and after
# uninstall.cmd only that registration is missing.
baseline=before
stale_class='HKEY_CURRENT_USER\Software\Classes\CLSID\{0F5E80E1-CA09-4503-886A-09120F9621F4}'
if [[ $scope == user ]] && ((!unicode)); then
  stale='C:\Corvane 2.1 (R&D) ^! '"$planted"'\x64\Corvane.dll'
  "$WINE" reg add "$stale_class\InprocServer32" /ve /d "$stale" /f >/dev/null 2>&1 ||
    fail "reg add of the earlier registration"
  snapshot stale
  baseline=stale
fi

# Corvane 2.0 as a machine that had it keeps it: its classes, ProgIDs and
# interface keys are the ones this version writes, pointing at the old
# folder, and its type library (1.0) is registered from a file there. The
# registration is made by registering this version's DLL from the old folder
# and putting the 2.0 type library in place of this version's; then the old
# DLLs are deleted, as an administrator might have done.
old_win='C:\Corvane 2.0 (R&D) ^! '"$planted"
old="$drive_c/Corvane 2.0 (R&D) ^! $planted"
libid='{DE74D3AF-80C0-42BA-BE12-13AD2C055C8E}'
register_old_release() {
  local arch wine
  for arch in x64 $( ((x86)) && echo x86); do
    [[ $arch == x64 ]] && wine=$WINE || wine=$WINE32
    mkdir -p "$old/$arch"
    cp "$unpacked/$arch/Corvane.dll" "$old/$arch/Corvane.dll"
    # By full path: under the x86 emulator a bare name goes through start.exe.
    "$wine" "C:\\windows\\$( [[ $arch == x64 ]] && echo system32 || echo syswow64)\\regsvr32.exe" \
      /s "$old_win\\$arch\\Corvane.dll" || fail "registering the old $arch DLL"
  done
  "$WINE" reg delete "HKLM\\Software\\Classes\\TypeLib\\$libid\\1.2" /f >/dev/null 2>&1
  "$WINE" reg delete "HKLM\\Software\\Classes\\TypeLib\\$libid\\1.2" /f /reg:32 >/dev/null 2>&1
  for arch in x64 $( ((x86)) && echo x86); do
    local tlb=old_tlb_$arch
    cp "${!tlb}" "$old/$arch/Corvane.tlb" || fail "no 2.0 type library for $arch: ${!tlb}"
    "$WINE" "$testaid" regtlb "$old_win\\$arch\\Corvane.tlb" || fail "registering the 2.0 $arch library"
    rm -f "$old/$arch/Corvane.dll"
  done
}
if [[ $scope == machine ]]; then
  log "Corvane 2.0 registered in $old_win"
  register_old_release
  snapshot old
  # (The export doubles every backslash of a value.)
  grep -iF "[HKEY_LOCAL_MACHINE\\Software\\Classes\\TypeLib\\$libid\\1.0\\409\\win64] | " \
    "$work/old.HKLM.txt" | grep -qF "${old_win//\\/\\\\}\\\\x64\\\\Corvane.tlb\"" ||
    fail "the 2.0 type library is not registered"
  grep -qiF "[HKEY_LOCAL_MACHINE\\Software\\Classes\\TypeLib\\$libid\\1.2" "$work/old.HKLM.txt" &&
    fail "the 2.0 registration lists type library 1.2"
  grep -qiF "${old_win//\\/\\\\}\\\\x64\\\\Corvane.dll" "$work/old.HKLM.txt" ||
    fail "the 2.0 classes do not point at $old_win"
fi

# The usage: /? is a request (exit code 0), an unknown switch an error (2).
if [[ $scope == machine ]]; then
  for call in "/?:0" "/bogus:2"; do
    run_cmd usage.out install.cmd "${call%:*}" >/dev/null
    rc=$?
    ((rc == ${call##*:})) || fail "install.cmd ${call%:*} exited $rc, not ${call##*:}"
    grep -q "^Usage: install.cmd" "$work/usage.out" || fail "install.cmd ${call%:*} showed no usage"
  done
fi

step install
if [[ $baseline == stale ]]; then
  grep -qF "x64: found an earlier Corvane registered from \"$stale\"" "$work/install.out" &&
    grep -qF "x64: that file is gone; its registration is replaced" "$work/install.out" ||
    fail "install.cmd /user did not report the user's earlier registration"
fi
if [[ $scope == machine ]]; then
  grep -qF "x64: found an earlier Corvane registered from \"$old_win\x64\Corvane.dll\"" \
    "$work/install.out" || fail "install.cmd did not report the earlier x64 registration"
  if ((x86)); then
    grep -qF "x86: found an earlier Corvane registered from \"$old_win\x86\Corvane.dll\"" \
      "$work/install.out" || fail "install.cmd did not report the earlier x86 registration"
  fi
  grep -qF 'type library version "1.0"' "$work/install.out" ||
    fail "install.cmd did not report the type library 1.0"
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
((unicode)) || grep -qF "$dest_win" "$work/install.out" || fail "install.cmd did not say where: $dest_win"
for arch in x64 $( ((x86)) && echo x86); do
  cmp -s "$unpacked/$arch/Corvane.dll" "$dest/$arch/Corvane.dll" || fail "$arch DLL not copied to $dest"
done

snapshot installed
if [[ $scope == machine ]]; then
  left=$(grep -iF -e 'Corvane 2.0' -e "\\$libid\\1.0]" "$work/installed.HKLM.txt" "$work/installed.HKCU.txt")
  [[ -z $left ]] || fail "after install.cmd the registry still holds 2.0's registration: $(head -3 <<<"$left")"
fi
unexpected=$(changes before installed "$untouched")
if [[ $scope == user ]]; then
  # Wine's per-user type library registration is the machine-wide one: the
  # interface keys (from the 32-bit registration in both views, from the
  # 64-bit one in the 32-bit view: HKLM\Software\Classes\Wow6432Node
  # \Interface) escape the mapping to the user's key that the DLL sets up;
  # Windows writes them under the user's key. Passed over, and said so.
  ours=$(keys installed HKCU |
    sed -n 's/^\[HKEY_CURRENT_USER\\Software\\Classes\\Interface\\\({[^}\\]*}\)\]$/\1/p' | sort -u)
  # (Wine shows the 32-bit view under two names.)
  wow=$(grep -F -f <(sed 's/^/+ [HKEY_LOCAL_MACHINE\\Software\\Classes\\Wow6432Node\\Interface\\/; p;
    s/Classes\\Wow6432Node/Wow6432Node\\Classes/; p; s/Wow6432Node\\Classes/Classes/' <<<"$ours") <<<"$unexpected")
  if [[ -n $ours && -n $wow ]]; then
    echo "!! Wine: the interface keys of $(grep -c '' <<<"$ours") interfaces went to HKLM\\Software\\Classes\\Interface and its 32-bit view"
    unexpected=$(grep -vxF -f <(printf '%s\n' "$wow") <<<"$unexpected")
  fi
fi
[[ -z $unexpected ]] || fail "install.cmd ${switch[*]} changed $untouched: $(head -5 <<<"$unexpected")"
server=$(grep -F "[$classes\\CLSID\\{0F5E80E1-CA09-4503-886A-09120F9621F4}\\InprocServer32] | " \
  "$work/installed.$wrote.txt" | sed -n 's/^[^|]*| @="\([^"]*\)".*$/\1/p' | sed 's/\\\\/\\/g')
# Wine keeps one view of the user's classes for both bitnesses: the 32-bit
# registration, written last, names the x86 DLL for 64-bit programs too
# (Windows keeps a 32-bit view of HKCU\Software\Classes\CLSID). Then only
# the 32-bit script host can use a per-user install here; said so.
one_view=0
if [[ $scope == user && $server == "$dest_win\\x86\\Corvane.dll" ]]; then
  echo "!! Wine: one view of the user's classes; the x86 registration named the x86 DLL for both bitnesses, so the 64-bit script host is not tried"
  one_view=1
elif [[ $server != "$dest_win\\x64\\Corvane.dll" ]]; then
  fail "ByteArray's InprocServer32 is \"$server\", not the x64 DLL in $dest_win"
fi
grep -qiF "[$classes\\TypeLib\\{DE74D3AF-80C0-42BA-BE12-13AD2C055C8E}\\1.2\\409\\win64] | " \
  "$work/installed.$wrote.txt" || fail "the type library is not registered under $classes"

if ((x86)); then
  grep -qiF "[$classes\\TypeLib\\{DE74D3AF-80C0-42BA-BE12-13AD2C055C8E}\\1.2\\409\\win32] | " \
    "$work/installed.$wrote.txt" || fail "the x86 type library is not registered under $classes"
  if [[ $scope == machine ]]; then
    server=$(grep -F "[$classes\\Wow6432Node\\CLSID\\{0F5E80E1-CA09-4503-886A-09120F9621F4}\\InprocServer32] | " \
      "$work/installed.$wrote.txt" | sed -n 's/^[^|]*| @="\([^"]*\)".*$/\1/p' | sed 's/\\\\/\\/g')
    [[ $server == "$dest_win\\x86\\Corvane.dll" ]] ||
      fail "ByteArray's 32-bit InprocServer32 is \"$server\", not the x86 DLL in $dest_win"
  fi
fi

if [[ $scope == user ]]; then
  # The user's view of the classes, machine-wide, as Windows merges it: for
  # both bitnesses, or where Wine kept one view (see above) for the 32-bit
  # programs that use it.
  view=
  ((one_view)) && view='\\Wow6432Node'
  "$WINE" reg export 'HKCU\Software\Classes' 'C:\user-classes.reg' /y >/dev/null 2>&1
  iconv -f UTF-16LE -t UTF-8 "$drive_c/user-classes.reg" | tr -d '\r' |
    sed "s/^\[HKEY_CURRENT_USER\\\\Software\\\\Classes/[HKEY_LOCAL_MACHINE\\\\Software\\\\Classes$view/" |
    iconv -f UTF-8 -t UTF-16LE >"$drive_c/merged.reg"
  "$WINE" reg import 'C:\merged.reg' >/dev/null 2>&1 || fail "reg import of the user's classes"
fi

log "using Corvane"
((one_view)) || use 64
if ((x86)); then use 32; fi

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
if [[ $scope == machine ]]; then
  log "uninstall.cmd while a program holds the x64 DLL"
  "$WINE" "$testaid" hold "$dest_win\x64\Corvane.dll" 600 >"$work/hold.out" 2>&1 &
  holder=$!
  for _ in $(seq 600); do grep -q held "$work/hold.out" && break; sleep 0.1; done
  grep -q held "$work/hold.out" || fail "the DLL could not be held: $(cat "$work/hold.out")"
  run_cmd uninstall-held.out uninstall.cmd
  rc=$?
  ((rc == 1)) || fail "uninstall.cmd with the DLL in use exited $rc, not 1"
  grep -qF "x64: \"$dest_win\x64\Corvane.dll\" is in use by a running program and stays" \
    "$work/uninstall-held.out" || fail "uninstall.cmd did not name the DLL in use"
  grep -qF "these files are in use and stay: \"$dest_win\x64\Corvane.dll\"" \
    "$work/uninstall-held.out" || fail "uninstall.cmd did not sum up what stays"
  grep -q "did not put there" "$work/uninstall-held.out" &&
    fail "uninstall.cmd blamed files of others for the folder that stays"
  # The program ends; the wine server closes its handle.
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
fi
step uninstall
grep -q "x64: registration removed" "$work/uninstall.out" || fail "uninstall.cmd did not report x64"
# Without 32-bit programs the x86 DLL cannot be unregistered and stays.
((x86)) || { rm -f "$dest/x86/Corvane.dll"; rmdir "$dest/x86" 2>/dev/null; }
if [[ $scope == user ]]; then
  [[ $(cd "$dest" 2>/dev/null && find . -mindepth 1 ! -name created-by-install.txt) == "./notes.txt" ]] ||
    fail "uninstall.cmd did not leave exactly the user's own file in $dest"
  grep -q "stays: it holds files that Corvane did not put there" "$work/uninstall.out" ||
    fail "uninstall.cmd did not say why $dest_win stays"
  rm -f "$dest/notes.txt"
  # Run again without the user's file: now the folder goes, and so do the
  # Programs folder and the empty keys that install.cmd created.
  step uninstall
  ((programs_before == 0)) && [[ -e $programs ]] &&
    fail "uninstall.cmd left the empty Programs folder that install.cmd created"
fi
rmdir "$dest" 2>/dev/null
[[ -e $dest ]] && fail "the installation folder $dest is still there: $(cd "$dest" && find . | head)"

snapshot removed
for k in HKLM HKCU; do
  left=$(changes $baseline removed $k)
  [[ $baseline == stale ]] && left=$(grep -vF -- "- [$stale_class" <<<"$left")
  [[ -z $left ]] || fail "after uninstall.cmd $k differs from before install.cmd: $(head -5 <<<"$left")"
done
# Nothing but what the scripts mean to run ran: the command planted in the
# folders' names made no folder anywhere on the drive.
ran=$(find "$drive_c" -name pwned)
[[ -z $ran ]] || fail "a command planted in a folder's name ran: $ran"
finish "uninstall.cmd" "$scope"
