#!/usr/bin/env bash
# Info-ZIP unzip and zip built for Windows (x64): the zip bench rows'
# baseline under the same Wine as Corvane (./dev bench runs this first).
#   tools/bench/infozip.sh       builds them into build/infozip/x64/ once
# Debian's source packages, fetched through a private source list as
# libdeflate's, built with the mingw compiler by their own win32 makefiles
# for gcc (no assembler, zlib linked statically). A failed fetch or build
# leaves no programs there but not-available.txt with the reason, which the
# rows print instead of their figures; the next bench tries again.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/tools/env.sh"
JOBS=${CORVANE_JOBS:-$(nproc)}
log() { printf '== %s\n' "$*" >&2; }
INFOZIP=$BUILD/infozip

setup_infozip() {
  local out=$INFOZIP/x64
  [[ -f $out/unzip.exe && -f $out/zip.exe ]] && return
  log "fetching and building Info-ZIP unzip and zip for Windows (the zip rows' baseline)"
  rm -rf "${INFOZIP:?}/src" "$out" && mkdir -p "$INFOZIP/src" "$out"
  local why
  why=$(build_infozip "$out" 2>"$INFOZIP/build.log") && return
  rm -f "$out/unzip.exe" "$out/zip.exe"
  echo "${why:-its build failed (see build/infozip/build.log)}" >"$out/not-available.txt"
  log "Info-ZIP for Windows is not available: $(cat "$out/not-available.txt")"
}

# Unpacks one Info-ZIP source package into $INFOZIP/src/<package> with
# Debian's patches (apt-get source). Where the mirror serves the upstream
# tarball but not the package's Debian part, that tarball (its checksum
# checked by apt against the package's description) is unpacked alone, and
# what was built says so. Prints what was unpacked.
#   infozip_source PACKAGE UPSTREAM-FOLDER
infozip_source() {
  local package=$1 upstream=$2 dir=$INFOZIP/src/$1 unpacked
  mkdir -p "$dir"
  if (cd "$dir" && apt-get "${APT_OPTS[@]}" -qq source "$package" >&2); then
    unpacked=$(find "$dir" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n1)
    mv "$unpacked" "$dir/tree"
    echo "Debian's source package $(basename "$dir"/*.dsc .dsc), its patches applied"
    return
  fi
  local orig
  orig=$(find "$dir" -maxdepth 1 -name "${package}_*.orig.tar.gz" | head -n1)
  [[ -n $orig ]] && compgen -G "$dir/*.dsc" >/dev/null || return 1
  tar -xzf "$orig" -C "$dir" && mv "$dir/$upstream" "$dir/tree" || return 1
  echo "the upstream source of Debian's $(basename "$dir"/*.dsc .dsc) without its patches" \
    "(this mirror does not serve the package's Debian part)"
}

# Prints, when it fails, the reason.
build_infozip() {
  local out=$1 cc=x86_64-w64-mingw32-gcc unzip_from zip_from
  private_apt "$INFOZIP/apt" deb-src bookworm >&2 ||
    { echo "the source list could not be read"; return 1; }
  unzip_from=$(infozip_source unzip unzip60) || { echo "unzip's source could not be fetched"; return 1; }
  zip_from=$(infozip_source zip zip30) || { echo "zip's source could not be fetched"; return 1; }
  # The sources predate mingw-w64's headers: windows.h first, before their
  # own macros (CR, __G) can clash with the names in it.
  make -C "$INFOZIP/src/unzip/tree" -f win32/Makefile.gcc -j "$JOBS" CC=$cc AR=x86_64-w64-mingw32-ar \
    RC=x86_64-w64-mingw32-windres CC_CPU_OPT= NOASM=1 USEZLIB=1 LOCAL_UNZIP="-include windows.h" \
    LD_RELEASE_OPT="-s -static" unzip.exe >&2 ||
    { echo "unzip.exe did not build (build/infozip/build.log)"; return 1; }
  make -C "$INFOZIP/src/zip/tree" -f win32/makefile.gcc -j "$JOBS" CC=$cc \
    RC=x86_64-w64-mingw32-windres USEZLIB=1 LOCAL_ZIP="-include windows.h" \
    LDFLAGS='-o$@ -s -static' zip.exe >&2 ||
    { echo "zip.exe did not build (build/infozip/build.log)"; return 1; }
  cp "$INFOZIP/src/unzip/tree/unzip.exe" "$INFOZIP/src/zip/tree/zip.exe" "$out/"
  local zlib
  zlib=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
  echo "unzip.exe: $unzip_from; zip.exe: $zip_from; both by their win32 makefiles for gcc" \
    "with mingw-w64 GCC $($cc -dumpfullversion), zlib $zlib linked statically" >"$out/about.txt"
}

setup_infozip
