# The texts that both packages carry, with Windows line ends. Sourced by
# pack.sh and msi.sh.
# crlf FROM TO: FROM with Windows line ends (TO may be FROM itself).
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2.crlf" && mv "$2.crlf" "$2"; }
# copy_texts ROOT NOTICES STAGE: LICENSE, INSTALL.txt and CHANGES.md of the
# checkout ROOT, and THIRD-PARTY-NOTICES.txt from the folder NOTICES (written
# by dist.sh from the DLLs' link maps, see notices.sh).
copy_texts() {
  local f
  for f in LICENSE INSTALL.txt CHANGES.md; do crlf "$1/$f" "$3/$f"; done
  [[ -f $2/THIRD-PARTY-NOTICES.txt ]] ||
    { echo "no THIRD-PARTY-NOTICES.txt in $2 (dist.sh writes it)" >&2; return 1; }
  crlf "$2/THIRD-PARTY-NOTICES.txt" "$3/THIRD-PARTY-NOTICES.txt"
}
