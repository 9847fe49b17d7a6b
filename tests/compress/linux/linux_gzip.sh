#!/bin/sh
# Linux's own gzip and the ZLib object agree:
#   linux_gzip.sh WINE-RUN CORVHOST KIT SOURCE-DIR WORK-DIR
# Linux gzip writes files (one with its file name stored, one at level 1,
# one of two members) that a script reads back; the example
# examples/gzip_log.vbs writes app.log.gz, which gzip -t accepts and zcat
# turns back into app.log.
set -eu
run=$1 host=$2 kit=$3 src=$4 dir=$5
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
rm -rf "$dir" && mkdir -p "$dir"
seq 1 30000 | sed 's/^/line of the Linux side, number /' >"$dir/linux.txt"
gzip -9 -k "$dir/linux.txt"
gzip -1 -c -n "$dir/linux.txt" >"$dir/fast.gz"
{ gzip -c "$dir/linux.txt"; echo "second member" | gzip -c; } >"$dir/two.gz"
"$run" "$host" --timeout 60 --kit "$(winpath "$kit")" \
  "$(winpath "$src/tests/compress/linux/read_linux_gzip.vbs")" "$(winpath "$dir")"
"$run" "$host" --timeout 60 "$(winpath "$src/examples/gzip_log.vbs")" "$(winpath "$dir")"
gzip -t "$dir/app.log.gz"
zcat "$dir/app.log.gz" | cmp - "$dir/app.log"
echo "Linux gzip read the script's app.log.gz; the script read Linux's files"
