#!/usr/bin/env bash
# Makes the MSI package from a staged release folder:
#   msi.sh VERSION ROOT STAGE BUILD MSI
# STAGE holds x64/Corvane.dll and x86/Corvane.dll as they are shipped
# (stripped, signed where signing was asked for) and THIRD-PARTY-NOTICES.txt
# (dist.sh writes it); BUILD is the build folder with the x64 and x86 builds
# and the Wine prefix (tools/env.sh). The registry entries come from the
# DLLs themselves: each bitness's regdump loads its DLL under Wine and
# writes what DllRegisterServer writes (registry-<arch>.wxi), so a class or
# interface added to the DLL comes into the package without an edit here.
# LICENSE, THIRD-PARTY-NOTICES.txt, INSTALL.txt and CHANGES.md go in with
# Windows line ends. Corvane.wxs says what the package holds and does.
#
# Every build of one version is one product: the ProductCode is a
# name-based GUID (version 5) of the UpgradeCode and VERSION. wixl leaves
# the DLLs' versions out of the File table and makes a new package code and
# new times at each run: msistamp.py then fills the versions from the DLLs'
# version resources, lets the package replace an installed one of the same
# version with another ProductCode, and sets the package code from a digest
# of everything the package holds and the times to the commit's
# (SOURCE_DATE_EPOCH when set): the same commit gives the same bytes.
set -euo pipefail
export LC_ALL=C TZ=UTC
[[ $# -eq 5 ]] || { echo "usage: msi.sh VERSION ROOT STAGE BUILD MSI" >&2; exit 2; }
version=$1 ROOT=$2 stage=$3 build=$4 msi=$(realpath -m "$5")
here=$(cd "$(dirname "$0")" && pwd)
CORVANE_BUILD=$build . "$ROOT/tools/env.sh"
. "$here/texts.sh"
upgrade_code=CA83FE68-0BAA-47DC-9AD5-D35DF5EFD9BC
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || echo 946684800)}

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
copy_texts "$ROOT" "$stage" "$stage"
# The cabinet keeps each file's time.
find "$stage" -type f -exec touch -h -d "@$stamp" {} +

product_code=$(/usr/bin/python3 -c \
  'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
  "$upgrade_code" "$version")
mkdir -p "${msi%/*}"
# wixl takes the package's files and includes by relative names.
ln -s "$(realpath "$stage")" "$gen/stage"
cp "$here/Corvane.wxs" "$gen/"
(cd "$gen" && wixl -a x64 -D "Version=$version" -D "ProductCode=$product_code" \
  -D "UpgradeCode=$upgrade_code" -o "$msi.tmp" Corvane.wxs 2>"$gen/wixl.log") ||
  { cat "$gen/wixl.log" >&2; exit 1; }
# What the package holds, as the seed of its package code.
seed=$(cd "$gen" && { echo "$version $product_code"; sha256sum Corvane.wxs registry-*.wxi;
  find -L stage/ -type f -print0 | sort -z | xargs -0 sha256sum; } | sha256sum | cut -c1-64)
/usr/bin/python3 "$here/msistamp.py" "$msi.tmp" "$seed" "$stamp" "$version" \
  "Corvane_x64.dll=$stage/x64/Corvane.dll" "Corvane_x86.dll=$stage/x86/Corvane.dll"
mv "$msi.tmp" "$msi"
echo "$msi"
