#!/usr/bin/env bash
# The dictionary's size against the conversion's speed: kudel-convert on the
# 64 MiB corpus (bench/make-corpus.sh), in Shift-JIS and in UTF-8, and the
# program's conversion run (F4, dictionary load included) on a 2 KB letter
# (the demo letter TEGAMI.TXT), each with the 1,478-entry NAGOYA.DIC of
# before the generator (bench/data/NAGOYA-1478.DIC.utf8) and with the
# generated one (data/NAGOYA.DIC.utf8). Prints one table.
#   bench/dictionary-size/run.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?build directory}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
convert="$build/tools/kudel-convert/kudel-convert"
helper="$build/bench/convert/kudel_bench_convert"
mkdata="$build/tools/kudel_mkdata"
work="$build/bench-data/dictionary-size"
mkdir -p "$work"
export LC_ALL=C
runs="${BENCH_RUNS:-3}"
letter_runs="${BENCH_LETTER_RUNS:-20}"

best() {  # best wall time of $runs runs of a command, in seconds
  local bestns=""
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    local ns=$((t1 - t0))
    if [ -z "$bestns" ] || [ "$ns" -lt "$bestns" ]; then bestns=$ns; fi
  done
  awk -v ns="$bestns" 'BEGIN { printf "%.3f", ns / 1e9 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
# The program's run on the letter as the helper times it: best of the runs, in ms.
letter_ms() {
  local b=""
  for _ in $(seq "$letter_runs"); do
    local t
    t=$("$helper" run "$letter" "$1" | awk '/^run / { print $2 * 1000 }')
    if [ -z "$b" ] || awk -v a="$t" -v b="$b" 'BEGIN { exit !(a < b) }'; then b=$t; fi
  done
  printf '%.1f' "$b"
}

old="$work/NAGOYA-1478.DIC"
new="$work/NAGOYA-generated.DIC"
"$mkdata" "$here/../data/NAGOYA-1478.DIC.utf8" "$old"
"$mkdata" "$here/../../data/NAGOYA.DIC.utf8" "$new"
doc="$build/bench-data/convert/prose64.txt"
"$here/../make-corpus.sh" "$doc"
utf8="$work/prose64-utf8.txt"
[ -s "$utf8" ] || iconv -c -f CP932 -t UTF-8 < "$doc" > "$utf8" || true
letter="$work/TEGAMI.TXT"
"$mkdata" "$here/../../data/demo/TEGAMI.TXT.utf8" "$letter"

out="$work/out.tmp"
t_old=$(best sh -c "'$convert' -d '$old' < '$doc' > '$out'")
t_new=$(best sh -c "'$convert' -d '$new' < '$doc' > '$out'")
t_old8=$(best sh -c "'$convert' -d '$old' --utf8 < '$utf8' > '$out'")
t_new8=$(best sh -c "'$convert' -d '$new' --utf8 < '$utf8' > '$out'")
rm -f "$out"
l_old=$(letter_ms "$old")
l_new=$(letter_ms "$new")
# The load alone (read, sort, index) as the helper times it, in ms.
load_ms() { "$helper" load "$1" | tail -1 | awk '{ printf "%.1f", $2 * 1000 }'; }
d_old=$(load_ms "$old")
d_new=$(load_ms "$new")

echo "dictionaries: $(grep -c . "$here/../data/NAGOYA-1478.DIC.utf8") and $(grep -c . "$here/../../data/NAGOYA.DIC.utf8") entries;" \
  "corpus $(stat -c %s "$doc") bytes; letter $(stat -c %s "$letter") bytes (Shift-JIS)"
printf '\n%-56s %10s %10s %8s\n' "task" "1,478" "generated" "ratio"
row() { printf '%-56s %10s %10s %8s\n' "$1" "$2" "$3" "$(ratio "$3" "$2")"; }
row "kudel-convert, 64 MiB Shift-JIS (s)" "$t_old" "$t_new"
row "kudel-convert, 64 MiB UTF-8 (s)" "$t_old8" "$t_new8"
row "F4 on the 2 KB letter, dictionary load included (ms)" "$l_old" "$l_new"
row "the dictionary's load alone: read, sort, index (ms)" "$d_old" "$d_new"
