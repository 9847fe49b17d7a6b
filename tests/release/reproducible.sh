#!/usr/bin/env bash
# Builds the release a second time from a copy of the checkout in another
# folder and compares it with the first, byte for byte:
#   reproducible.sh ROOT BUILD VERSION FIRST WORKDIR
# FIRST holds the release made from ROOT and BUILD (Corvane-VERSION.zip and
# .msi, see dist.sh). The copy (the checkout's files, as git lists them,
# under a longer path with blanks) is configured with the x64 and x86
# presets and builds both DLLs and regdump; dist.sh then makes its release
# with the commit's time. The SHA-256 of both DLLs, the archive and the MSI
# must equal the first release's: no path, link time or build-time
# randomness may reach them. Minutes: two builds of both DLLs.
#
# The copy borrows from BUILD what is machine state, not output: the Wine
# prefix that runs regdump, the x86 route and its emulator, and the
# libdeflate that ./dev setup built.
set -uo pipefail
[[ $# -eq 5 ]] || { echo "usage: reproducible.sh ROOT BUILD VERSION FIRST WORKDIR" >&2; exit 2; }
root=$1 build=$(realpath "$2") version=$3 first=$4 work=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
if [[ ${CORVANE_SKIP_X86:-} == 1 ]]; then
  echo "!! SKIPPED (CORVANE_SKIP_X86=1): no MSI is made without 32-bit programs"
  exit 77
fi

rm -rf "$work"
copy="$work/another clone/Corvane"
mkdir -p "$copy/build"
git -C "$root" ls-files -z -co --exclude-standard |
  tar -C "$root" --null -T - -cf - | tar -C "$copy" -xf - || { echo "FAIL: copying the checkout"; exit 1; }
for state in wineprefix qemu x86-route libdeflate; do
  [[ -e $build/$state ]] && ln -s "$build/$state" "$copy/build/$state"
done
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}

echo "== building in $copy"
for preset in x64 x86; do
  (cd "$copy" && cmake --preset "$preset" >"$work/configure-$preset.log" 2>&1 &&
    cmake --build --preset "$preset" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-3}" --target Corvane regdump >"$work/build-$preset.log" 2>&1) ||
    { tail -20 "$work/build-$preset.log" "$work/configure-$preset.log" 2>/dev/null; echo "FAIL: the $preset build"; exit 1; }
done
bash "$copy/tools/release/dist.sh" "$version" "$copy" "$copy/build" "$work/second" >"$work/dist.log" 2>&1 ||
  { cat "$work/dist.log"; echo "FAIL: dist.sh in the copy"; exit 1; }

# digest FOLDER: the SHA-256 of both DLLs, the archive and the MSI there.
digest() {
  local zip=$1/Corvane-$version.zip arch
  for arch in x64 x86; do
    echo "$(unzip -p "$zip" "$arch/Corvane.dll" | sha256sum | cut -c1-64)  $arch/Corvane.dll"
  done
  (cd "$1" && sha256sum "Corvane-$version.zip" "Corvane-$version.msi")
}
digest "$first" >"$work/first.txt"
digest "$work/second" >"$work/second.txt"
sed 's/^/   /' "$work/first.txt"
if ! diff "$work/first.txt" "$work/second.txt" >"$work/diff.txt"; then
  fail "the release built in another folder differs (< first, > second):
$(cat "$work/diff.txt")"
fi

echo "$failures failure(s)"
((failures == 0)) || exit 1
rm -rf "$work"
