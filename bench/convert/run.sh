#!/usr/bin/env bash
# The conversion benchmark. First the table of the conversion's goals, each
# row measured as the median of alternated runs (the commands of a row run
# in turn, round after round, so that the machine's load falls on all of
# them alike) and given as a ratio to the tool beside it:
#   - kudel-convert with NAGOYA.DIC on a 64 MiB Shift-JIS CR LF document of
#     Japanese prose (the Japanese manual pages, bench/make-corpus.sh), on
#     the default threads and on one, beside cp of the document and a perl
#     alternation regex doing the same longest-match replacement;
#   - the same text as UTF-8 with LF (what users have), auto-detected;
#   - the CPU time of the default run against that of one thread;
#   - 50,000 keys cut out of the document itself (they match everywhere);
#   - a 1,000,000-entry dictionary on empty input, beside LC_ALL=C sort -r;
#   - a 2 KB letter in both encodings, beside cat.
# Then further figures: a 50,000-entry random dictionary, the generated
# bundled NAGOYA.DIC (data/NAGOYA.DIC.utf8) on the corpus and the letter, the
# program's own conversion run (headless) in both encodings, the default
# run into /dev/null against the same into a file (what the write costs),
# peak memory, the load.
#   bench/convert/run.sh BUILD_DIR
# BENCH_RUNS (default 5) rounds for the large rows, BENCH_SLOW_RUNS (3) for
# the perl rows, BENCH_LETTER_RUNS (31) for the letter.
set -euo pipefail
build="$(cd "${1:?build directory}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
convert="$build/tools/kudel-convert/kudel-convert"
helper="$build/bench/convert/kudel_bench_convert"
# The table's rows use the 1,478-entry dictionary of before the generated one
# (bench/data), so that they compare with earlier figures and the perl
# alternation stays within minutes; BENCH_DIC names another Shift-JIS
# dictionary (bench/dictionary-size compares the generated NAGOYA.DIC).
dic="${BENCH_DIC:-}"
work="$build/bench-data/convert"
mkdir -p "$work"
if [ -z "$dic" ]; then
  dic="$work/nagoya-1478.dic"
  [ -s "$dic" ] || iconv -f UTF-8 -t CP932 < "$here/../data/NAGOYA-1478.DIC.utf8" | sed 's/$/\r/' > "$dic"
fi
export LC_ALL=C
runs="${BENCH_RUNS:-5}"
slow="${BENCH_SLOW_RUNS:-3}"
letter_runs="${BENCH_LETTER_RUNS:-31}"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
field() { sed -n "${2}p" <<<"$1" | awk -v f="$3" '{ print $f }'; }  # TEXT LINE FIELD

# The documents and dictionaries, made once.
doc="$work/prose64.txt"
"$here/../make-corpus.sh" "$doc"
doc8="$work/prose-utf8.txt"
[ -s "$doc8" ] || { iconv -c -f CP932 -t UTF-8 < "$doc" 2>/dev/null || true; } | tr -d '\r' > "$doc8"
doc8_64="$work/prose-utf8-64m.txt"
[ -s "$doc8_64" ] || { head -c $((64 << 20)) "$doc8" | sed '$d' > "$doc8_64"; }
letter="$work/letter.txt"
[ -s "$letter" ] || { head -c 2048 "$doc" | sed '$d' > "$letter"; }
letter8="$work/letter-utf8.txt"
[ -s "$letter8" ] || iconv -f CP932 -t UTF-8 < "$letter" | tr -d '\r' > "$letter8"
small="$work/prose64k.txt"
[ -s "$small" ] || head -c 65536 "$doc" > "$small"
dic8="$work/nagoya-utf8.dic"
[ -s "$dic8" ] || iconv -f CP932 -t UTF-8 < "$dic" > "$dic8"
dic50k="$work/random50k.dic"
[ -s "$dic50k" ] || "$helper" random-dictionary 50000 "$dic50k" "$dic"
diccorpus="$work/corpus50k.dic"
[ -s "$diccorpus" ] || "$helper" corpus-dictionary "$doc" 50000 "$diccorpus"
dic1m="$work/random1m.dic"
[ -s "$dic1m" ] || "$helper" random-dictionary 1000000 "$dic1m"
out="$work/out.tmp"
copy="$work/copy.tmp"
perl="perl $here/replace.pl"

cores=$(nproc)
echo "corpus: $(stat -c %s "$doc") bytes Shift-JIS CR LF, $(stat -c %s "$doc8") bytes UTF-8 LF;" \
  "NAGOYA.DIC $(grep -c . "$dic") entries; $cores cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "medians of $runs alternated rounds ($slow for perl, $letter_runs for the letter)"

alt() { "$helper" alternate "$@"; }
kc=("$convert" -d "$dic")
# Shift-JIS: cp, default threads, one thread, 50,000 corpus keys both ways.
s=$(alt "$runs" /dev/null /dev/null cp "$doc" "$copy" \
  ::: "$doc" "$out" "${kc[@]}" \
  ::: KUDEL_THREADS=1 "$doc" "$out" "${kc[@]}" \
  ::: "$doc" "$out" "$convert" -d "$diccorpus" \
  ::: KUDEL_THREADS=1 "$doc" "$out" "$convert" -d "$diccorpus")
# UTF-8: cp and the conversion, and the Shift-JIS conversion in the same
# rounds (the ratio of the two runs is taken from these).
u=$(alt "$runs" /dev/null /dev/null cp "$doc8" "$copy" ::: "$doc8" "$out" "${kc[@]}" ::: "$doc" "$out" "${kc[@]}")
# perl beside kudel-convert, in both encodings.
p=$(alt "$slow" "$doc" "$out" $perl "$dic" ::: "$doc" "$out" "${kc[@]}" \
  ::: KUDEL_THREADS=1 "$doc" "$out" "${kc[@]}" \
  ::: "$doc8" "$out" $perl "$dic8" ::: "$doc8" "$out" "${kc[@]}")
# The 1,000,000-entry dictionary.
m=$(alt "$runs" /dev/null "$out" sort -r "$dic1m" ::: /dev/null "$out" "$convert" -d "$dic1m")
# The letter.
l=$(alt "$letter_runs" "$letter" "$out" cat ::: "$letter" "$out" "${kc[@]}" \
  ::: "$letter8" "$out" cat ::: "$letter8" "$out" "${kc[@]}")
rm -f "$out" "$copy"

t_cp=$(field "$s" 1 1); t_kc=$(field "$s" 2 1); c_kc=$(field "$s" 2 2)
t_kc1=$(field "$s" 3 1); c_kc1=$(field "$s" 3 2)
t_cor=$(field "$s" 4 1); t_cor1=$(field "$s" 5 1)
t_cp8=$(field "$u" 1 1); t_kc8=$(field "$u" 2 1); t_kcu=$(field "$u" 3 1)
t_perl=$(field "$p" 1 1); t_pkc=$(field "$p" 2 1); t_pkc1=$(field "$p" 3 1)
t_perl8=$(field "$p" 4 1); t_pkc8=$(field "$p" 5 1)
t_sort=$(field "$m" 1 1); t_1m=$(field "$m" 2 1)
t_cat=$(field "$l" 1 1); t_let=$(field "$l" 2 1); t_cat8=$(field "$l" 3 1); t_let8=$(field "$l" 4 1)
ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }

printf '\n%-44s %-44s %s\n' "task" "measured" "goal"
row() { printf '%-44s %-44s %s\n' "$1" "$2" "$3"; }
row "Shift-JIS, default threads" "$(ratio "$t_kc" "$t_cp")x cp (${t_kc} s); perl $(ratio "$t_perl" "$t_pkc")x slower" "<= 1.5x cp; >= 20x perl"
row "UTF-8 LF, auto-detected" "$(ratio "$t_kc8" "$t_cp8")x cp (${t_kc8} s); perl $(ratio "$t_perl8" "$t_pkc8")x; $(ratio "$t_kc8" "$t_kcu")x Shift-JIS" "<= 2x cp; >= 15x perl; <= 1.3x Shift-JIS"
row "one thread, Shift-JIS" "$(ratio "$t_kc1" "$t_cp")x cp (${t_kc1} s); perl $(ratio "$t_perl" "$t_pkc1")x slower" ">= 10x perl"
row "CPU default run / CPU one thread" "${c_kc} s / ${c_kc1} s = $(ratio "$c_kc" "$c_kc1")" "<= 1.2"
row "50,000 corpus keys / NAGOYA.DIC" "$(ratio "$t_cor" "$t_kc")x (one thread $(ratio "$t_cor1" "$t_kc1")x)" "<= 1.3x"
row "1,000,000 entries, empty input" "$(ratio "$t_1m" "$t_sort")x sort -r (${t_1m} s / ${t_sort} s)" "<= 0.7x"
row "2 KB letter, Shift-JIS / UTF-8" "$(ms "$t_let") / $(ms "$t_let8"); cat $(ms "$t_cat"): $(ratio "$t_let" "$t_cat")x / $(ratio "$t_let8" "$t_cat8")x" "<= 2x cat"
echo "(cp ${t_cp} s Shift-JIS, ${t_cp8} s UTF-8; perl ${t_perl} s, ${t_perl8} s UTF-8)"

# Further figures.
r=$(alt "$runs" "$doc" "$out" "${kc[@]}" ::: "$doc" "$out" "$convert" -d "$dic50k")
t_r=$(field "$r" 2 1); t_rn=$(field "$r" 1 1)
# What the output's write costs: the default run into /dev/null beside the
# same run into a file (the file truncated by the harness first, as cp's
# copy is), in both encodings.
w=$(alt "$runs" "$doc" "$out" "${kc[@]}" ::: "$doc" /dev/null "${kc[@]}" \
  ::: "$doc8" "$out" "${kc[@]}" ::: "$doc8" /dev/null "${kc[@]}")
t_wf=$(field "$w" 1 1); t_wn=$(field "$w" 2 1); t_wf8=$(field "$w" 3 1); t_wn8=$(field "$w" 4 1)
# The generated bundled dictionary, in Shift-JIS.
dicgen="$work/nagoya-generated.dic"
[ -s "$dicgen" ] || "$build/tools/kudel_mkdata" "$here/../../data/NAGOYA.DIC.utf8" "$dicgen"
g=$(alt "$runs" "$doc" "$out" "${kc[@]}" ::: "$doc" "$out" "$convert" -d "$dicgen")
t_gn=$(field "$g" 1 1); t_g=$(field "$g" 2 1)
gl=$(alt "$letter_runs" "$letter" "$out" cat ::: "$letter" "$out" "$convert" -d "$dicgen" \
  ::: "$letter8" "$out" cat ::: "$letter8" "$out" "$convert" -d "$dicgen")
t_gcat=$(field "$gl" 1 1); t_glet=$(field "$gl" 2 1); t_gcat8=$(field "$gl" 3 1); t_glet8=$(field "$gl" 4 1)
peak_mib() {  # peak resident memory of one run, in MiB (GNU time)
  if [ ! -x /usr/bin/time ]; then echo "n/a"; return; fi
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.0f", $1 / 1024 }'
}
m_nagoya=$(peak_mib "${kc[@]}" "$doc")
m_nagoya8=$(peak_mib "${kc[@]}" "$doc8")
load_detail=$("$helper" load "$dic1m" | head -1)
# The program's own run (headless) against kudel-convert, alternated.
prog() {  # DOC: median of the program's runs and of kudel-convert's
  local a=() b=()
  for _ in $(seq "$runs"); do
    local t0 t1 line
    line=$("$helper" run "$1" "$dic" 2>&1 || true)
    a+=("$(awk '/^run / { print $2 }' <<<"$line")")
    t0=$(date +%s%N); "${kc[@]}" "$1" > "$out"; t1=$(date +%s%N)
    b+=("$(awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.4f", ns / 1e9 }')")
  done
  rm -f "$out"
  med() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  echo "$(med "${a[@]}") $(med "${b[@]}")"
}
read -r t_run t_runkc < <(prog "$doc")
read -r t_run8 t_runkc8 < <(prog "$doc8_64")
printf '\n%-62s %s\n' "further" "measured"
row2() { printf '%-62s %s\n' "$1" "$2"; }
row2 "kudel-convert, 50,000 random entries / NAGOYA.DIC" "$(ratio "$t_r" "$t_rn")x (${t_r} s)"
row2 "generated NAGOYA.DIC ($(grep -c . "$here/../../data/NAGOYA.DIC.utf8") entries) / NAGOYA.DIC, 64 MiB Shift-JIS" "$(ratio "$t_g" "$t_gn")x (${t_g} s)"
row2 "2 KB letter with the generated NAGOYA.DIC, Shift-JIS / UTF-8" "$(ms "$t_glet") / $(ms "$t_glet8"): $(ratio "$t_glet" "$t_gcat")x / $(ratio "$t_glet8" "$t_gcat8")x cat"
row2 "the program's F4 run (headless), 64 MiB Shift-JIS / kudel-convert" "$(ratio "$t_run" "$t_runkc")x (${t_run} s / ${t_runkc} s)"
row2 "the program's F4 run (headless), 64 MiB UTF-8 / kudel-convert" "$(ratio "$t_run8" "$t_runkc8")x (${t_run8} s / ${t_runkc8} s; goal <= 1.5x)"
row2 "default threads into /dev/null / into a file, Shift-JIS" "$(ratio "$t_wn" "$t_wf")x (${t_wn} s / ${t_wf} s)"
row2 "default threads into /dev/null / into a file, UTF-8" "$(ratio "$t_wn8" "$t_wf8")x (${t_wn8} s / ${t_wf8} s)"
row2 "peak memory, kudel-convert, NAGOYA.DIC, Shift-JIS / UTF-8" "${m_nagoya} MiB / ${m_nagoya8} MiB"
echo "load detail: $load_detail"
