#!/bin/sh
# Compares the type library embedded in a DLL with its saved description:
#   check_typelib_text.sh TLBFIX DLL SAVED OUT
# tlbfix (under Wine) writes the description of DLL's TYPELIB resource to
# OUT, which must equal SAVED. After a deliberate change of the library,
# review the difference and copy OUT over SAVED.
set -e
tools=$(dirname "$0")/../../tools
"$tools/tlbfix/run.sh" "$4.log" "$1" dump "$2" "$4"
diff -u "$3" "$4"
