# Shared environment for the dev script and for CMake: paths, the private
# Wine prefix and the fixed locale. Source it with ROOT set to the checkout.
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
