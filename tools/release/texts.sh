# The texts that both packages carry, with Windows line ends. Sourced by
# pack.sh and msi.sh.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
# copy_texts ROOT STAGE: LICENSE, THIRD-PARTY-NOTICES.txt and INSTALL.txt.
copy_texts() {
  local f
  for f in LICENSE THIRD-PARTY-NOTICES.txt INSTALL.txt; do crlf "$1/$f" "$2/$f"; done
}
