#!/usr/bin/env bash
# The engine's rows: kudel-convert on one thread and on the default threads
# with dictionaries of growing size and matches, the load of a 1,000,000-entry
# dictionary beside sort -r, and a 2 KB letter beside cat. Each row is the
# median of alternated runs; with a second build directory, its kudel-convert
# runs alternately with the first, so that the two compare on a shared
# machine ("before" and "after").
#   bench/convert/engine.sh BUILD_DIR [BEFORE_BUILD_DIR]
# Uses the corpus and the dictionaries of bench/convert/run.sh (made here
# when they are missing). ROUNDS (default 5) sets the runs of each row.
# OTHER_DIC (a Shift-JIS dictionary file) adds its rows beside NAGOYA.DIC's:
# one thread, default threads and the 2 KB letter, as ratios to them (a
# dictionary of another size, e.g. the one of 1,478 entries beside the
# large one).
set -euo pipefail
build="$(cd "${1:?build directory}" && pwd)"
before="${2:+$(cd "$2" && pwd)}"
after_bin="$build/tools/kudel-convert/kudel-convert"
before_bin="${before:+$before/tools/kudel-convert/kudel-convert}"
helper="$build/bench/convert/kudel_bench_convert"
dic="$build/data/NAGOYA.DIC"
work="$build/bench-data/convert"
rounds="${ROUNDS:-5}"
export LC_ALL=C
mkdir -p "$work"
doc="$work/prose64.txt"
"$(dirname "$0")/../make-corpus.sh" "$doc"
utf8="$work/prose64-utf8.txt"
[ -s "$utf8" ] || iconv -c -f CP932 -t UTF-8 < "$doc" 2>/dev/null | tr -d '\r' > "$utf8" || true
dic50k="$work/random50k.dic"
[ -s "$dic50k" ] || "$helper" random-dictionary 50000 "$dic50k" "$dic"
diccorpus="$work/corpus50k.dic"
[ -s "$diccorpus" ] || "$helper" corpus-dictionary "$doc" 50000 "$diccorpus"
dic1m="$work/random1m.dic"
[ -s "$dic1m" ] || "$helper" random-dictionary 1000000 "$dic1m"
letter="$work/letter2k.txt"
[ -s "$letter" ] || head -c 2048 "$doc" > "$letter"

# Milliseconds of one run of a command line (output to /dev/null).
ms() {
  local t0 t1
  t0=$(date +%s%N)
  sh -c "$1" >/dev/null 2>&1
  t1=$(date +%s%N)
  awk -v ns="$((t1 - t0))" 'BEGIN { printf "%.1f", ns / 1e6 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# row NAME COMMAND...: the median of each command, run in turns.
declare -A result
row() {
  local name="$1"
  shift
  local -a lists=()
  local i k
  for ((i = 0; i < $#; ++i)); do lists[i]=""; done
  for ((k = 0; k < rounds; ++k)); do
    i=0
    for cmd in "$@"; do
      lists[i]+="$(ms "$cmd")"$'\n'
      i=$((i + 1))
    done
  done
  i=0
  for cmd in "$@"; do
    result["$name.$i"]=$(printf '%s' "${lists[i]}" | median)
    i=$((i + 1))
  done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

run() {  # run BIN THREADS DICTIONARY INPUT
  echo "KUDEL_THREADS=$2 '$1' -d '$3' < '$4'"
}
perl_replace="perl -e 'open my \$d, \"<:raw\", \$ARGV[0] or die; my %h; while (<\$d>) { s/\\r?\\n\$//; next if \$_ eq \"\"; my (\$k, \$v) = split /;/, \$_, 2; \$h{\$k} = \$v // \"\" }
  my \$re = join \"|\", map { quotemeta } sort { length \$b <=> length \$a } keys %h; \$re = qr/(\$re)/;
  binmode STDIN; binmode STDOUT; local \$/ = \\65536; while (<STDIN>) { s/\$re/\$h{\$1}/g; print }' '$dic' < '$doc'"

bins=("$after_bin")
[ -n "$before_bin" ] && bins=("$after_bin" "$before_bin")
printf '%-52s %10s %10s %s\n' "row (median of $rounds, ms)" "after" "before" "ratio"
show() {  # show LABEL NAME [BEFORE-INDEX]
  local a="${result[$2.0]}" b="-"
  [ -n "$before_bin" ] && b="${result[$2.1]}"
  printf '%-52s %10s %10s %s\n' "$1" "$a" "$b" "${3:-}"
}
cmds() {  # the same run with each build
  local out=()
  for b in "${bins[@]}"; do out+=("$(run "$b" "$@")"); done
  printf '%s\n' "${out[@]}"
}
mapfile -t c < <(cmds 1 "$dic" "$doc"); row nagoya1 "${c[@]}"
mapfile -t c < <(cmds 1 "$dic50k" "$doc"); row random1 "${c[@]}"
mapfile -t c < <(cmds 1 "$diccorpus" "$doc"); row corpus1 "${c[@]}"
mapfile -t c < <(cmds "" "$dic" "$doc"); row nagoya "${c[@]}"
mapfile -t c < <(cmds "" "$dic50k" "$doc"); row random "${c[@]}"
mapfile -t c < <(cmds "" "$diccorpus" "$doc"); row corpus "${c[@]}"
mapfile -t c < <(cmds 1 "$dic" "$utf8"); row utf81 "${c[@]}"
mapfile -t c < <(cmds "" "$dic1m" /dev/null); row load "${c[@]}" "sort -r '$dic1m'"
mapfile -t c < <(cmds "" "$dic" "$letter"); row letter "${c[@]}" "cat '$letter'"
other="${OTHER_DIC:-}"
if [ -n "$other" ]; then
  mapfile -t c < <(cmds 1 "$other" "$doc"); row other1 "${c[@]}"
  mapfile -t c < <(cmds "" "$other" "$doc"); row other "${c[@]}"
  mapfile -t c < <(cmds "" "$other" "$letter"); row otherletter "${c[@]}"
fi
rounds_saved=$rounds; rounds=1
row perl "$perl_replace"
rounds=$rounds_saved
n=$((${#bins[@]}))

show "one thread, Shift-JIS, NAGOYA.DIC" nagoya1 "perl / one thread: $(ratio "${result[perl.0]}" "${result[nagoya1.0]}")"
show "one thread, 50,000 random keys" random1 "/ NAGOYA.DIC: $(ratio "${result[random1.0]}" "${result[nagoya1.0]}")"
show "one thread, 50,000 keys cut from the corpus" corpus1 "/ NAGOYA.DIC: $(ratio "${result[corpus1.0]}" "${result[nagoya1.0]}")"
show "default threads, NAGOYA.DIC" nagoya
show "default threads, 50,000 random keys" random "/ NAGOYA.DIC: $(ratio "${result[random.0]}" "${result[nagoya.0]}")"
show "default threads, 50,000 keys cut from the corpus" corpus "/ NAGOYA.DIC: $(ratio "${result[corpus.0]}" "${result[nagoya.0]}")"
show "one thread, UTF-8 LF, NAGOYA.DIC" utf81
show "1,000,000 entries, empty input" load "/ sort -r: $(ratio "${result[load.0]}" "${result[load.$n]}") (sort ${result[load.$n]})"
show "2 KB letter, Shift-JIS" letter "/ cat: $(ratio "${result[letter.0]}" "${result[letter.$n]}") (cat ${result[letter.$n]})"
printf '%-52s %10s\n' "perl alternation, NAGOYA.DIC (one run)" "${result[perl.0]}"
if [ -n "$other" ]; then
  show "one thread, $(basename "$other")" other1 "/ NAGOYA.DIC: $(ratio "${result[other1.0]}" "${result[nagoya1.0]}")"
  show "default threads, $(basename "$other")" other "/ NAGOYA.DIC: $(ratio "${result[other.0]}" "${result[nagoya.0]}")"
  show "2 KB letter, $(basename "$other")" otherletter "/ NAGOYA.DIC: $(ratio "${result[otherletter.0]}" "${result[letter.0]}")"
fi
