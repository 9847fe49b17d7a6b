# What the release tests share: the 32-bit half's switch, a fresh Wine
# prefix with one session, registry snapshots and the script that uses
# Corvane. Sourced by roundtrip.sh and msi_roundtrip.sh, which set ROOT,
# work (their scratch folder) and keepalive first and define fail and log.
. "$ROOT/tools/env.sh"
export WINEPREFIX=$work/prefix

# The 32-bit half follows ./dev: it runs unless CORVANE_SKIP_X86=1 skips it
# knowingly; a machine that cannot execute 32-bit programs fails the test.
x86=1
if [[ ${CORVANE_SKIP_X86:-} == 1 ]]; then
  x86=0
  echo "!! THE 32-BIT HALF DID NOT RUN (CORVANE_SKIP_X86=1): only the x64 DLL was installed and used"
elif [[ $X86_ROUTE == none ]]; then
  echo "FAIL: this machine runs no 32-bit programs (./dev found no x86 route); CORVANE_SKIP_X86=1 runs without the 32-bit half knowingly"
  exit 1
fi

rm -rf "$work"
mkdir -p "$work"
log "fresh prefix in $WINEPREFIX"
"$WINE" wineboot -i >"$work/wineboot.log" 2>&1
"$WINESERVER" -w
# Where wineboot could not fill the 32-bit side (see tools/env.sh).
if ((x86)) && ! fill_syswow64 "$work/wow64install.log"; then
  echo "FAIL: the fresh prefix has no 32-bit side (see $work/wow64install.log)"
  exit 1
fi
# One session for the rest (see ./dev): later processes start quickly.
setsid "$WINE" "$keepalive" 900 </dev/null >/dev/null 2>&1 &
trap '"$WINESERVER" -k 2>/dev/null' EXIT
sleep 1

drive_c=$WINEPREFIX/drive_c
cp "$ROOT/tests/release/use.vbs" "$drive_c/use.vbs"
# Before Corvane is installed a script cannot create its objects. This first
# run of each script host also lets Wine register the host's own type
# library, which it does once per prefix and bitness.
"$WINE" cscript //nologo 'C:\use.vbs' >"$work/none.out" 2>&1
if ((x86)); then
  "$WINE" 'C:\windows\syswow64\cscript.exe' //nologo 'C:\use.vbs' >>"$work/none.out" 2>&1
fi
grep -q 'Corvane works' "$work/none.out" && fail "a script finds Corvane before it is installed"

# The registry as text, one export per root: one line per key, the key and
# its values joined by " | ", sorted. Left out: Wine's record of display
# drivers (System\CurrentControlSet\Control\Video), which changes with every
# desktop it starts, its services' counter
# (System\CurrentControlSet\Control\ServiceCurrent), and the type library of Wine's own script host
# ({60254CA0-...}), which each host registers when it first runs (at times
# later than its first run above).
snapshot() {
  local name=$1 root
  for root in HKLM HKCU; do
    "$WINE" reg export "$root" "C:\\$name.$root.reg" /y >/dev/null 2>&1 || fail "reg export $root"
    iconv -f UTF-16LE -t UTF-8 "$drive_c/$name.$root.reg" | tr -d '\r' | sed '1s/^\xef\xbb\xbf//' |
      awk 'BEGIN { RS = "" } /^\[/ { gsub(/\n/, " | "); print }' |
      grep -v '^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\' |
      grep -v '^\[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\ServiceCurrent\]' |
      grep -viF '{60254CA0-953B-11CF-8C96-00AA00B8708C}' | sort \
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

# Runs the script with the 64-bit or the 32-bit cscript and checks its line.
# Wine's cscript exits 0 even after an error, so the printed line is the
# verdict.
use() {
  local bits=$1 host=system32
  [[ $bits == 32 ]] && host=syswow64
  "$WINE" "C:\\windows\\$host\\cscript.exe" //nologo 'C:\use.vbs' >"$work/use$bits.out" 2>&1
  if [[ $(tr -d '\r' <"$work/use$bits.out") == \
        "Corvane works: 9 classes, 5 bytes, A9, Y2Fmw6k=, gzip 5 bytes" ]]; then
    echo "   $bits-bit script host: $(tr -d '\r' <"$work/use$bits.out")"
  else
    fail "the $bits-bit script host could not use Corvane: $(tr -d '\r' <"$work/use$bits.out" | head -c 300)"
  fi
}


# finish WHAT [NAME]: after the removal by WHAT a script no longer finds
# Corvane; then the verdict: a passing test removes its prefix, a failing
# one keeps it for a look.
finish() {
  "$WINE" cscript //nologo 'C:\use.vbs' >"$work/gone.out" 2>&1
  grep -q 'Corvane works' "$work/gone.out" && fail "a script still finds Corvane after $1"
  if ((failures == 0)); then
    log "passed${2:+ ($2)}"
    "$WINESERVER" -k 2>/dev/null
    rm -rf "$WINEPREFIX"
    exit 0
  fi
  log "$failures failure(s); the prefix stays in $WINEPREFIX"
  exit 1
}
