#!/usr/bin/env bash
# The dictionary tools' benchmark: kudel-dict lint with the conversion
# benchmark's 50,000-entry dictionary (NAGOYA.DIC and random keys of kana
# and kanji) on its 64 MiB corpus of Japanese prose, with the word
# boundaries of MeCab and without them, beside kudel-convert on the same
# corpus; and kudel-convert --explain of the corpus's first 64 KiB.
#   bench/dictionary/run.sh BUILD_DIR
#
# Measured on 15 cores (best of 3): kudel-convert 0.20 s; the lint with
# MeCab 6.0 s on 8 threads and 11.0 s on 2 (KUDEL_THREADS=2), 2.2 s with
# --no-words, 0.4 s without a corpus; the lint of NAGOYA.DIC on the corpus
# 2.6 s; --explain of 64 KiB with the 50,000 entries 0.08 s.
set -euo pipefail
build="$(cd "${1:?build directory}" && pwd)"
lint="$build/tools/kudel-dict/kudel-dict"
convert="$build/tools/kudel-convert/kudel-convert"
helper="$build/bench/convert/kudel_bench_convert"
dic="$build/data/NAGOYA.DIC"
work="$build/bench-data/convert"
doc="$work/prose64.txt"
dic50k="$work/random50k.dic"
export LC_ALL=C
runs="${BENCH_RUNS:-3}"

# The corpus and the dictionary of the conversion benchmark, made as it
# makes them (the text of every Japanese manual page, without roff requests
# and escapes, in Shift-JIS with CR LF, repeated up to 64 MiB).
mkdir -p "$work"
"$(dirname "$0")/../make-corpus.sh" "$doc"
[ -s "$dic50k" ] || "$helper" random-dictionary 50000 "$dic50k" "$dic"
small="$work/prose64k.txt"
[ -s "$small" ] || head -c 65536 "$doc" > "$small"

best() {
  local bestns=""
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null || [ $? -eq 1 ]  # 1: the lint found problems
    t1=$(date +%s%N)
    local ns=$((t1 - t0))
    if [ -z "$bestns" ] || [ "$ns" -lt "$bestns" ]; then bestns=$ns; fi
  done
  awk -v ns="$bestns" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

echo "corpus: $(stat -c %s "$doc") bytes, $(grep -c . "$dic50k") entries, best of $runs runs, $(nproc) cores"
t_convert=$(best "$convert" -d "$dic50k" "$doc")
t_lint=$(best "$lint" lint "$dic50k" "$doc")
t_lint2=$(KUDEL_THREADS=2 best "$lint" lint "$dic50k" "$doc")
t_nowords=$(best "$lint" lint --no-words "$dic50k" "$doc")
t_format=$(best "$lint" lint "$dic50k")
t_nagoya=$(best "$lint" lint "$dic" "$doc")
t_explain=$(best "$convert" -d "$dic50k" --explain "$small")
words=$("$lint" lint "$dic50k" "$small" | grep -o 'word boundaries [^;]*$' | head -1 || true)

printf '\n%-62s %10s\n' "task" "seconds"
printf '%-62s %10s\n' "kudel-convert, 50,000 entries, 64 MiB" "$t_convert"
printf '%-62s %10s\n' "kudel-dict lint, 50,000 entries, 64 MiB corpus (goal: < 60)" "$t_lint"
printf '%-62s %10s\n' "the same on 2 threads (KUDEL_THREADS=2)" "$t_lint2"
printf '%-62s %10s\n' "the same with --no-words" "$t_nowords"
printf '%-62s %10s\n' "kudel-dict lint, 50,000 entries, no corpus" "$t_format"
printf '%-62s %10s\n' "kudel-dict lint, NAGOYA.DIC, 64 MiB corpus" "$t_nagoya"
printf '%-62s %10s\n' "kudel-convert --explain, 50,000 entries, 64 KiB" "$t_explain"
echo "($words)"
