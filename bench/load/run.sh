#!/usr/bin/env bash
# The dictionary's load on its own, in both encodings: kudel-convert with a
# 1,000,000-entry dictionary on empty input beside LC_ALL=C sort -r of the
# same file (the goal: at most 0.7 of sort's time), in Shift-JIS with CR LF
# and as UTF-8 with LF; and the generated NAGOYA.DIC, in Shift-JIS and in
# UTF-8, on empty input and on a 2 KB letter beside cat. Medians of
# alternated rounds.
#   bench/load/run.sh BUILD_DIR
# BENCH_RUNS (default 7) rounds for the large dictionary, BENCH_LETTER_RUNS
# (31) for the rest.
set -euo pipefail
build="$(cd "${1:?build directory}" && pwd)"
convert="$build/tools/kudel-convert/kudel-convert"
helper="$build/bench/convert/kudel_bench_convert"
work="$build/bench-data/load"
mkdir -p "$work"
export LC_ALL=C
runs="${BENCH_RUNS:-7}"
letter_runs="${BENCH_LETTER_RUNS:-31}"

dic1m="$build/bench-data/convert/random1m.dic"
mkdir -p "$(dirname "$dic1m")"
[ -s "$dic1m" ] || "$helper" random-dictionary 1000000 "$dic1m"
dic1m8="$work/random1m-utf8.dic"
# (The random keys hold pairs that CP932 has no character for: left out.)
[ -s "$dic1m8" ] || { iconv -c -f CP932 -t UTF-8 < "$dic1m" 2>/dev/null || true; } | tr -d '\r' > "$dic1m8"
nagoya="$build/data/NAGOYA.DIC"
nagoya8="$work/nagoya-utf8.dic"
[ -s "$nagoya8" ] || iconv -f CP932 -t UTF-8 < "$nagoya" | tr -d '\r' > "$nagoya8"
letter="$work/letter.txt"
[ -s "$letter" ] || cp "$build/data/demo/TEGAMI.TXT" "$letter"
letter8="$work/letter-utf8.txt"
[ -s "$letter8" ] || iconv -f CP932 -t UTF-8 < "$letter" | tr -d '\r' > "$letter8"
out="$work/out.tmp"

alt() { "$helper" alternate "$@"; }
field() { sed -n "${2}p" <<<"$1" | awk -v f="$3" '{ print $f }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }

m=$(alt "$runs" /dev/null "$out" sort -r "$dic1m" ::: /dev/null "$out" "$convert" -d "$dic1m" \
  ::: /dev/null "$out" sort -r "$dic1m8" ::: /dev/null "$out" "$convert" -d "$dic1m8")
n=$(alt "$letter_runs" /dev/null "$out" "$convert" -d "$nagoya" ::: /dev/null "$out" "$convert" -d "$nagoya8" \
  ::: "$letter" "$out" cat ::: "$letter" "$out" "$convert" -d "$nagoya" \
  ::: "$letter8" "$out" cat ::: "$letter8" "$out" "$convert" -d "$nagoya8")
rm -f "$out"

echo "$(grep -c . "$dic1m") and $(grep -c . "$nagoya") entries; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '\n%-52s %-40s %s\n' "task" "measured" "goal"
row() { printf '%-52s %-40s %s\n' "$1" "$2" "$3"; }
row "1,000,000 entries, Shift-JIS, empty input" "$(ratio "$(field "$m" 2 1)" "$(field "$m" 1 1)")x sort -r ($(field "$m" 2 1) s / $(field "$m" 1 1) s)" "<= 0.7x"
row "1,000,000 entries, UTF-8, empty input" "$(ratio "$(field "$m" 4 1)" "$(field "$m" 3 1)")x sort -r ($(field "$m" 4 1) s / $(field "$m" 3 1) s)" "<= 0.7x"
row "NAGOYA.DIC, empty input, Shift-JIS / UTF-8" "$(ms "$(field "$n" 1 1)") / $(ms "$(field "$n" 2 1)")" ""
row "NAGOYA.DIC, 2 KB letter, Shift-JIS" "$(ms "$(field "$n" 4 1)"), $(ratio "$(field "$n" 4 1)" "$(field "$n" 3 1)")x cat" ""
row "NAGOYA.DIC, 2 KB letter, UTF-8" "$(ms "$(field "$n" 6 1)"), $(ratio "$(field "$n" 6 1)" "$(field "$n" 5 1)")x cat" ""
echo "load detail (1,000,000 entries): $("$helper" load "$dic1m" | head -1)"
echo "load detail (NAGOYA.DIC): $("$helper" load "$nagoya" | head -1)"
