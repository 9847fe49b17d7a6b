#!/bin/sh
# Linux's own gzip and the ZLib object agree:
#   linux_gzip.sh CORVHOST KIT SOURCE-DIR WORK-DIR RUNNER...
# (RUNNER: the command that runs the build's programs under Wine;
# CORVANE_HOST_BOUND bounds each run of the host, in seconds)
# Linux gzip writes files (one with its file name stored, one at level 1,
# one of two members) that a script reads back; the example
# examples/gzip_log.vbs writes app.log.gz, which gzip -t accepts and zcat
# turns back into app.log. The script also reads Linux's files with
# UnCompressFile and gzips linux.txt with CompressFile into corvane.txt.gz,
# which gzip -t accepts and zcat turns back into linux.txt.
set -eu
host=$1 kit=$2 src=$3 dir=$4
shift 4
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
rm -rf "$dir" && mkdir -p "$dir"
seq 1 30000 | sed 's/^/line of the Linux side, number /' >"$dir/linux.txt"
gzip -9 -k "$dir/linux.txt"
gzip -1 -c -n "$dir/linux.txt" >"$dir/fast.gz"
{ gzip -c "$dir/linux.txt"; echo "second member" | gzip -c; } >"$dir/two.gz"
"$@" "$host" --timeout "${CORVANE_HOST_BOUND:-60}" --kit "$(winpath "$kit")" \
  "$(winpath "$src/tests/compress/linux/read_linux_gzip.vbs")" "$(winpath "$dir")"
"$@" "$host" --timeout "${CORVANE_HOST_BOUND:-60}" "$(winpath "$src/examples/gzip_log.vbs")" "$(winpath "$dir")"
gzip -t "$dir/app.log.gz" "$dir/corvane.txt.gz"
zcat "$dir/corvane.txt.gz" | cmp - "$dir/linux.txt"
zcat "$dir/app.log.gz" | cmp - "$dir/app.log"
echo "Linux gzip read the script's app.log.gz; the script read Linux's files"
