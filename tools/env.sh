# Shared environment for the dev script, its helper scripts and CMake: paths,
# the private Wine prefix, the fixed locale and the setup steps they share.
# Source it with ROOT set to the checkout.
BUILD=${CORVANE_BUILD:-$ROOT/build}
export WINEPREFIX=$BUILD/wineprefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# A fixed locale gives ANSI code page 1252, OEM 437 and en-US number texts.
export LC_ALL=C.UTF-8
export LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
WINE=/usr/lib/wine/wine64
# The 32-bit loader: x86 programs in the same prefix (its syswow64 side).
WINE32=/usr/lib/wine/wine
WINESERVER=/usr/lib/wine/wineserver64
# A 32-bit Wine process that finds no session starts this server, not the
# 32-bit one.
export WINESERVER

# A Linux path as Wine's programs see it (Z:\...).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# How this build folder runs x86 programs, as ./dev chose it (x86-route in
# the build folder): "native" where the host executes i386 programs,
# "emulated" where qemu-i386 (user-mode emulation, fetched into the build
# folder) runs the 32-bit loader, "none" where neither works.
X86_ROUTE=$(cat "$BUILD/x86-route" 2>/dev/null) || X86_ROUTE=native
QEMU_DIR=$BUILD/qemu
if [[ $X86_ROUTE == emulated ]]; then
  # Wine's own loader tree, where "wine" runs the 32-bit loader under the
  # emulator (see setup_loader_tree in ./dev): every Wine process starts
  # from there, so that any 32-bit process it starts is emulated too.
  WINE=$QEMU_DIR/wine/lib/wine/wine64
  WINE32=$QEMU_DIR/wine/lib/wine/wine
fi

# Fills the 32-bit side of a new WoW64 prefix where wineboot could not (it
# starts the 32-bit setup program, which fails where the host does not
# execute i386 programs): Wine's own Wow64Install step, run by the 32-bit
# loader (about 2 minutes emulated). LOG gets its output. Succeeds when
# syswow64\kernel32.dll is there.
#   fill_syswow64 LOG
fill_syswow64() {
  local system32=$WINEPREFIX/drive_c/windows/syswow64
  [[ -f $system32/kernel32.dll ]] && return 0
  WINEBOOTSTRAPMODE=1 "$WINE32" 'C:\windows\syswow64\rundll32.exe' \
    setupapi,InstallHinfSection Wow64Install 128 '\\?\Z:\usr\share\wine\wine.inf' \
    </dev/null >"$1" 2>&1
  "$WINESERVER" -w
  [[ -f $system32/kernel32.dll ]]
}

# A private apt setup under DIR for one Debian suite: its own source list
# (one LINE for the mirror the system's own lists use), lists and cache. The
# system's apt configuration is only read. Leaves the options in APT_OPTS.
#   private_apt DIR deb|deb-src SUITE
private_apt() {
  local dir=$1 mirror
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
  mirror=$(grep -hsoE '^(URIs:|deb) +[a-z]+://[^ ]+' /etc/apt/sources.list.d/*.sources \
             /etc/apt/sources.list | grep -v security | head -n1 | awk '{print $2}') || true
  echo "$2 [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
    "${mirror:-http://deb.debian.org/debian} $3 main" >"$dir/sources.list"
  APT_OPTS=(-o "Dir::Etc::SourceList=$dir/sources.list" -o Dir::Etc::SourceParts=-
            -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache" -o Debug::NoLocking=1
            -o APT::Sandbox::User=root)
  apt-get "${APT_OPTS[@]}" -qq update
}
