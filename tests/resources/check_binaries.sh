#!/bin/bash
# Checks both DLLs with the cross binutils: exported functions, imported
# DLLs and resources.   check_binaries.sh BUILD   (BUILD/x64, BUILD/x86)
set -u
export LC_ALL=C
failures=0
fail() { echo "FAIL ($dll): $*"; failures=$((failures + 1)); }

# The resource tree as lines TYPE/ID/LANGUAGE, from objdump -p.
resources() {
  "$objdump" -p "$dll" | awk '
    function hex(s,   n, i) { n = 0; for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return n }
    /Resource Directory section/ { on = 1; next }
    on && /Entry:/ {
      match($0, /^[0-9a-f]+ +/); depth = (RLENGTH - 4) / 2
      if ($0 ~ /name: \[/) { id = $0; sub(/.*\]: /, "", id); sub(/,.*/, "", id) }
      else { id = $0; sub(/.*ID: 0x/, "", id); sub(/,.*/, "", id); id = hex(id) }
      key[depth] = id
      if (depth == 3) print key[1] "/" key[2] "/" key[3]
    }
    on && /Resources start/ { on = 0 }'
}

for arch in x64 x86; do
  dll=$1/$arch/Corvane.dll
  if [[ $arch == x64 ]]; then objdump=x86_64-w64-mingw32-objdump; strings=x86_64-w64-mingw32-strings
  else objdump=i686-w64-mingw32-objdump; strings=i686-w64-mingw32-strings; fi
  [[ -f $dll ]] || { fail "missing"; continue; }
  dump=$("$objdump" -p "$dll")

  exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
  [[ $exports == "DllCanUnloadNow DllGetClassObject DllInstall DllRegisterServer DllUnregisterServer " ]] ||
    fail "exports are: $exports"

  # No USER32: the DLL makes no window, and a service that loads it should not
  # need a desktop.
  imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump" | tr 'a-z' 'A-Z' | sort -u | tr '\n' ' ')
  for name in $imports; do
    case $name in
      KERNEL32.DLL | ADVAPI32.DLL | OLEAUT32.DLL | OLE32.DLL | MSVCRT.DLL | BCRYPT.DLL) ;;
      *) fail "imports $name" ;;
    esac
  done
  [[ $imports == *KERNEL32.DLL* && $imports == *OLEAUT32.DLL* ]] || fail "imports are: $imports"

  expected="16/1/1033 6/7/1033 6/8/1033 REGISTRY/102/1033 REGISTRY/104/1033 REGISTRY/106/1033 REGISTRY/108/1033 REGISTRY/110/1033 REGISTRY/112/1033 REGISTRY/114/1033 REGISTRY/116/1033 REGISTRY/118/1033 REGISTRY/120/1033 TYPELIB/1/1033 "
  actual=$(resources | sort | tr '\n' ' ')
  [[ $actual == "$expected" ]] || fail "resources are: $actual"

  # String table (ids 100 to 117 lie in blocks 7 and 8) and version texts.
  texts=$("$strings" -el "$dll")
  for text in "Corvane" "Advapi Class" "ByteArray Class" "INIFile Class" "Kernel Class" "Process Class" \
              "Thread Class" "ZLib Class" "Utils Class" "LogFile Class" "Corvane library" "Corvane.DLL" \
              "2.3.0.0"; do
    grep -qxF "$text" <<<"$texts" || fail "no resource text \"$text\""
  done

  # The fixed version information: file and product version 2.3.0.0.
  offset=$(grep -obUaP '\xbd\x04\xef\xfe' "$dll" | head -n1 | cut -d: -f1)
  if [[ -z $offset ]]; then
    fail "no version information"
  else
    version=$(od -An -tu2 -j $((offset + 8)) -N 16 "$dll" | tr -s ' ')
    [[ $version == " 3 2 0 0 3 2 0 0" ]] || fail "fixed version words are:$version"
  fi
done
echo "$failures failure(s)"
((failures == 0))
