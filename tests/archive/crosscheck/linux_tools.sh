#!/usr/bin/env bash
# ZipArchive against the Linux zip tools, both ways:
#   linux_tools.sh WORKDIR HOST-COMMAND...
# 1. Archives made by Info-ZIP zip (from files, reading a pipe: ZIP64, and
#    writing to a pipe: data descriptors), Python's zipfile and 7-Zip (ZIP64,
#    UTF-8 and CP437 names, data descriptors, empty files, folders, comments,
#    an encrypted entry, an unsupported method), and archives behind an
#    executable stub (ZIP64 as written, and offsets adjusted by zip -A) are
#    listed and read by the DLL; every name, size, CRC-32 and SHA-256 of the
#    contents must equal Python's reading, and ExtractAll must give the tree
#    (and the times) that unzip gives.
# 2. Archives made by the DLL pass unzip -t, Python's testzip and 7z t, and
#    unpack to the tree they were made from.
# Both sides run in a zone with daylight saving time (Europe/Berlin): DOS
# times of summer and winter must convert as Info-ZIP and Python convert
# them, in ExtractAll's file times, in Modified and in what AddFolder writes.
# HOST-COMMAND starts the script host under Wine; CORVANE_HOST_BOUND bounds
# each of its runs (seconds). The files stay in WORKDIR.
# Time-out: 300 s (about a minute on a quiet machine)
set -u
work=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
winpath() { printf 'Z:%s' "${1//\//\\}"; }
export TZ=Europe/Berlin
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work/made" "$work/tree" || exit 1
cd "$work" || exit 1

# The tree the archives hold.
tree=$work/tree
mkdir -p "$tree/folder/deeper" "$tree/empty folder" "$tree/été"
printf 'hello zip\n' >"$tree/hello.txt"
: >"$tree/empty.txt"
head -c 300000 /dev/urandom >"$tree/folder/random.bin"
seq 1 200000 >"$tree/folder/deeper/numbers.txt"
printf 'unicode\n' >"$tree/été/€ 日本.txt"
head -c 6000000 /dev/urandom >"$tree/big.bin"
# One file from summer time, one from winter time (UTC noon).
mkdir -p "$tree/times"
printf 'summer\n' >"$tree/times/summer.txt" && touch -d '2024-07-15 12:00:00 UTC' "$tree/times/summer.txt"
printf 'winter\n' >"$tree/times/winter.txt" && touch -d '2024-01-15 12:00:00 UTC' "$tree/times/winter.txt"

made=$work/made
(cd "$tree" && zip -q -r -X "$made/infozip.zip" . && printf 'an archive comment\n' | zip -q -z "$made/infozip.zip")
# Reading a pipe, zip writes ZIP64 records (the size is not known ahead);
# writing to one, it writes data descriptors.
(cd "$tree" && printf 'from a pipe\n' | zip -q "$made/infozip_pipe.zip" -)
(cd "$tree" && zip -q -r - hello.txt folder | cat >"$made/infozip_to_pipe.zip")
# Self-extractors: an executable with a ZIP64 archive after it, its offsets
# as written (counted from the archive's start), and one with offsets that
# zip -A adjusted (counted from the file's start; zip cannot adjust ZIP64).
cat /bin/true "$made/infozip_pipe.zip" >"$made/sfx_zip64.zip"
cat /bin/true "$made/infozip_to_pipe.zip" >"$made/sfx_adjusted.zip" && zip -q -A "$made/sfx_adjusted.zip"
(cd "$tree" && 7z a -tzip -bd "$made/7zip.zip" . >/dev/null)
(cd "$tree" && zip -q -P secret "$made/encrypted.zip" hello.txt)
(cd "$tree" && 7z a -tzip -mm=BZip2 -bd "$made/bzip2.zip" hello.txt >/dev/null)
python3 - "$made" "$tree" <<'PY'
import os, sys, zipfile
made, tree = sys.argv[1], sys.argv[2]
# ZIP64 records on small entries, and a data descriptor per entry (a stream
# that cannot seek).
with zipfile.ZipFile(os.path.join(made, "python_zip64.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    for name in ("hello.txt", "folder/random.bin"):
        with open(os.path.join(tree, name), "rb") as f, z.open(name, "w", force_zip64=True) as out:
            out.write(f.read())
class Unseekable:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(os.path.join(made, "python_descriptors.zip"), "wb") as raw:
    with zipfile.ZipFile(Unseekable(raw), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("stream/one.txt", b"first " * 1000)
        z.writestr("stream/\u00e9t\u00e9.txt", "été".encode())
        z.writestr("stream/empty", b"")
# DOS times only (no extended timestamp), local time of summer and winter.
with zipfile.ZipFile(os.path.join(made, "python_times.zip"), "w") as z:
    z.writestr(zipfile.ZipInfo("summer.txt", (2024, 7, 15, 12, 0, 0)), b"summer")
    z.writestr(zipfile.ZipInfo("winter.txt", (2024, 1, 15, 12, 0, 0)), b"winter")
# A name in code page 437 (no UTF-8 flag): written ASCII, then its bytes
# replaced by the same number of CP437 bytes.
with zipfile.ZipFile(os.path.join(made, "cp437.zip"), "w") as z:
    z.writestr("caf_ na_ve.txt", b"cp437 name")
data = open(os.path.join(made, "cp437.zip"), "rb").read()
data = data.replace(b"caf_ na_ve.txt", b"caf\x82 na\x8bve.txt")
open(os.path.join(made, "cp437.zip"), "wb").write(data)
PY

archives=(infozip infozip_pipe 7zip encrypted bzip2 python_zip64 python_descriptors cp437
  infozip_to_pipe sfx_zip64 sfx_adjusted python_times)
paths=()
for a in "${archives[@]}"; do paths+=("$(winpath "$made/$a.zip")"); done
"$@" --timeout "${CORVANE_HOST_BOUND:-60}" "$(winpath "$here/linux_tools.js")" read "$(winpath "$work/dll.txt")" \
  "$(winpath "$work/dll-out")" "${paths[@]}" >"$work/read.out" 2>&1 ||
  { fail "the read script failed"; cat "$work/read.out"; }

python3 - "$made" "${archives[@]}" >"$work/python.txt" <<'PY'
import hashlib, os, sys, zipfile
made = sys.argv[1]
for n, name in enumerate(sys.argv[2:], 1):
    with zipfile.ZipFile(os.path.join(made, name + ".zip")) as z:
        for info in z.infolist():
            folder = info.is_dir()
            if folder:
                digest = "-"
            elif info.flag_bits & 1 or info.compress_type not in (0, 8):
                digest = "error"
            else:
                digest = hashlib.sha256(z.read(info)).hexdigest()
            name = info.filename
            # Names from Unix without the UTF-8 flag that are well-formed
            # UTF-8 are UTF-8 (as unzip takes them); Python reads CP437.
            if not info.flag_bits & 0x800 and info.create_system == 3:
                try:
                    name = name.encode("cp437").decode("utf-8")
                except UnicodeDecodeError:
                    pass
            print("\t".join([str(n), name, str(info.file_size), "1" if folder else "0",
                             "%08x" % info.CRC, digest]))
PY
# Error codes are compared by kind: the DLL gives the number.
sed -E 's/\terror:8003fffd$/\terror/' "$work/dll.txt" >"$work/dll-kinds.txt"
if diff -q "$work/python.txt" "$work/dll-kinds.txt" >/dev/null; then
  echo "ok: $(wc -l <"$work/python.txt") entries of ${#archives[@]} archives read as Python reads them"
else
  fail "the DLL's listing differs from Python's"; diff "$work/python.txt" "$work/dll-kinds.txt" | head -20
fi
grep -q $'\t''café naïve.txt'$'\t' "$work/dll.txt" || fail "the CP437 name was not read as CP437"
# (unzip writes CP437 names as raw bytes on Linux: the listing checks those.)
# The files' times too, where the archive holds times that both read: the
# extended timestamp (Info-ZIP) or the DOS time alone (python_times).
mtimes() { (cd "$1" && find . -type f -printf '%p %T@\n' | sed 's/\.[0-9]*$//' | sort); }
for n in 1 2 3 6 7 9 10 11 12; do
  a=${archives[$((n - 1))]}
  rm -rf "$work/unzip-$n" && mkdir "$work/unzip-$n"
  unzip -q "$made/$a.zip" -d "$work/unzip-$n" 2>/dev/null
  if diff -r "$work/unzip-$n" "$work/dll-out/$n" >/dev/null; then echo "ok: $a extracts as unzip does"
  else fail "$a: ExtractAll differs from unzip"; diff -r "$work/unzip-$n" "$work/dll-out/$n" | head -5; fi
  [[ $a == infozip || $a == infozip_to_pipe || $a == python_times ]] || continue
  if [[ "$(mtimes "$work/unzip-$n")" == "$(mtimes "$work/dll-out/$n")" ]]; then
    echo "ok: $a's file times are unzip's"
  else
    fail "$a: file times differ from unzip's"; diff <(mtimes "$work/unzip-$n") <(mtimes "$work/dll-out/$n") | head -6
  fi
done
# Modified of the DOS-only entries: the local time stored, summer and winter.
"$@" --timeout "${CORVANE_HOST_BOUND:-60}" "$(winpath "$here/linux_times.vbs")" "$(winpath "$made/python_times.zip")" \
  "$(winpath "$work/modified.txt")" >"$work/times.out" 2>&1 || { fail "the times script failed"; cat "$work/times.out"; }
printf 'summer.txt\t2024-07-15 12:00:00\nwinter.txt\t2024-01-15 12:00:00\n' >"$work/modified-expected.txt"
if diff <(tr -d '\r' <"$work/modified.txt") "$work/modified-expected.txt" >/dev/null; then
  echo "ok: Modified gives the DOS times of summer and winter as stored"
else fail "Modified differs from the DOS times stored"; cat "$work/modified.txt"; fi

# The DLL's own archives.
"$@" --timeout "${CORVANE_HOST_BOUND:-60}" "$(winpath "$here/linux_tools.js")" write "$(winpath "$tree")" \
  "$(winpath "$work/corvane.zip")" "$(winpath "$work/corvane_many.zip")" >"$work/write.out" 2>&1 ||
  { fail "the write script failed"; cat "$work/write.out"; }
for z in corvane.zip corvane_many.zip; do
  unzip -tq "$work/$z" >"$work/$z.unzip" 2>&1 && echo "ok: unzip -t $z" || { fail "unzip -t $z"; head -5 "$work/$z.unzip"; }
  7z t "$work/$z" >"$work/$z.7z" 2>&1 && echo "ok: 7z t $z" || { fail "7z t $z"; tail -5 "$work/$z.7z"; }
  python3 -c "import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)" "$work/$z" \
    && echo "ok: testzip $z" || fail "testzip $z"
done
rm -rf "$work/unpacked" && mkdir "$work/unpacked"
unzip -q "$work/corvane.zip" -d "$work/unpacked"
if diff -r "$tree" "$work/unpacked/tree" >/dev/null; then echo "ok: unzip gives back the tree"
else fail "unzip of the DLL's archive differs from the tree"; diff -r "$tree" "$work/unpacked/tree" | head; fi
python3 - "$work/corvane.zip" "$work/corvane_many.zip" <<'PY' || failures=$((failures + 1))
import sys, zipfile
ok = True
def check(cond, what):
    cond = bool(cond)
    global ok
    print(("ok: " if cond else "FAIL: ") + what)
    ok &= cond
with zipfile.ZipFile(sys.argv[1]) as z:
    infos = z.infolist()
    names = {i.filename: i for i in infos}
    note = names.get("notes/\u00e9t\u00e9 \u20ac \u65e5\u672c.txt")
    check(note is not None and note.flag_bits & 0x800, "a non-ASCII name is UTF-8 with the flag")
    check(z.read(note) == "caf\u00e9 \u20ac".encode(), "text is stored as UTF-8")
    check(all(i.flag_bits & 0x800 == 0 for i in infos if i.filename.isascii()), "ASCII names carry no flag")
    check(all(i.flag_bits & 0x8 == 0 for i in infos), "no data descriptors")
    check(all(b"UT" in i.extra for i in infos), "every entry has the extended timestamp")
    check("tree/empty folder/" in names, "the empty folder is an entry")
    check(names["tree/folder/random.bin"].compress_type == 0, "random data that does not shrink is stored")
    check(names["tree/folder/deeper/numbers.txt"].compress_type == 8, "text is deflated")
    # The DOS time written is the file's local time in this zone at that
    # date, as Python and Info-ZIP read it.
    import os, time
    tree = os.path.join(os.path.dirname(sys.argv[1]), "tree")
    for name in ("summer", "winter"):
        local = time.localtime(os.stat(os.path.join(tree, "times", name + ".txt")).st_mtime)
        stored = names["tree/times/%s.txt" % name].date_time
        check(stored == tuple(local[:5]) + (local[5] // 2 * 2,),
              "the %s file's DOS time is its local time then (%s)" % (name, stored))
data = open(sys.argv[1], "rb").read()
check(b"PK\x06\x06" not in data, "a small archive has no ZIP64 record")
with zipfile.ZipFile(sys.argv[2]) as z:
    check(len(z.infolist()) == 65541, "65,541 entries")
    check(z.read("f/65540") == b"65540", "the last entry reads")
data = open(sys.argv[2], "rb").read()
check(b"PK\x06\x06" in data[-200:], "more than 65,535 entries have ZIP64 end records")
sys.exit(0 if ok else 1)
PY
echo "$failures failure(s)"
((failures == 0))
