#!/usr/bin/env bash
# Makes the MSI package from a staged release folder:
#   msi.sh VERSION ROOT STAGE BUILD MSI
# STAGE holds x64/Corvane.dll and x86/Corvane.dll as they are shipped
# (stripped, signed where signing was asked for); BUILD is the build folder
# with the x64 and x86 builds and the Wine prefix (tools/env.sh). The
# registry entries come from the DLLs themselves: each bitness's regdump
# loads its DLL under Wine and writes what DllRegisterServer writes
# (registry-<arch>.wxi), so a class or interface added to the DLL comes into
# the package without an edit here. LICENSE, THIRD-PARTY-NOTICES.txt and
# INSTALL.txt go in with Windows line ends. Corvane.wxs says what the
# package holds and does.
set -euo pipefail
[[ $# -eq 5 ]] || { echo "usage: msi.sh VERSION ROOT STAGE BUILD MSI" >&2; exit 2; }
version=$1 ROOT=$2 stage=$3 build=$4 msi=$(realpath -m "$5")
here=$(cd "$(dirname "$0")" && pwd)
CORVANE_BUILD=$build . "$ROOT/tools/env.sh"
. "$here/texts.sh"

# The x86 DLL's entries need a 32-bit program; a machine that runs none
# (CORVANE_SKIP_X86=1, see ./dev) makes no package rather than half a one.
if [[ ${CORVANE_SKIP_X86:-} == 1 ]]; then
  echo "!! THE MSI WAS NOT MADE (CORVANE_SKIP_X86=1): the x86 DLL's registry entries need 32-bit programs" >&2
  exit 0
fi

gen=$(mktemp -d "${TMPDIR:-/tmp}/corvane-msi.XXXXXX")
trap 'rm -rf "$gen"' EXIT
winpath() { printf 'Z:%s' "${1//\//\\}"; }

for arch in x64 x86; do
  wine=$WINE id=Corvane_x64.dll dir=X64DIR
  [[ $arch == x86 ]] && wine=$WINE32 id=Corvane_x86.dll dir=X86DIR
  [[ -f $stage/$arch/Corvane.dll ]] || { echo "msi.sh: no $stage/$arch/Corvane.dll" >&2; exit 1; }
  "$wine" "$build/$arch/regdump.exe" "$(winpath "$stage/$arch/Corvane.dll")" "$id" "$dir" \
    "$(winpath "$gen/registry-$arch.wxi")" ||
    { echo "msi.sh: the registry entries of the $arch DLL could not be written" >&2; exit 1; }
done
copy_texts "$ROOT" "$stage"

mkdir -p "${msi%/*}"
# wixl takes the package's files and includes by relative names.
ln -s "$(realpath "$stage")" "$gen/stage"
cp "$here/Corvane.wxs" "$gen/"
(cd "$gen" && wixl -a x64 -D "Version=$version" -o "$msi.tmp" Corvane.wxs)
mv "$msi.tmp" "$msi"
echo "$msi"
