#!/usr/bin/env bash
# The conversion benchmark: kudel-convert on a 64 MiB Shift-JIS document of
# Japanese prose (the Japanese manual pages) with NAGOYA.DIC, with a
# 50,000-entry dictionary (NAGOYA.DIC and random keys of kana and kanji),
# and with 50,000 keys cut out of the document itself (the hard case: keys
# match everywhere), beside cp, iconv and a perl one-liner doing the same
# longest-match replacement; the load of a 1,000,000-entry dictionary
# beside sort -r of the same file; and the program's own conversion run on
# the same document. Prints one table.
#   bench/convert/run.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?build directory}" && pwd)"
convert="$build/tools/kudel-convert/kudel-convert"
helper="$build/bench/convert/kudel_bench_convert"
dic="$build/data/NAGOYA.DIC"
work="$build/bench-data/convert"
mkdir -p "$work"
export LC_ALL=C
runs="${BENCH_RUNS:-3}"

# Best wall time of $runs runs, in seconds.
best() {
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
peak_mib() {  # peak resident memory of one run, in MiB (GNU time)
  if [ ! -x /usr/bin/time ]; then echo "n/a"; return; fi
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.0f", $1 / 1024 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# The corpus: the text of every Japanese manual page, without roff
# requests and escapes, in Shift-JIS with CR LF, repeated up to 64 MiB.
doc="$work/prose64.txt"
"$(dirname "$0")/../make-corpus.sh" "$doc"
small="$work/prose64k.txt"
head -c 65536 "$doc" > "$small"
dic50k="$work/random50k.dic"
[ -s "$dic50k" ] || "$helper" random-dictionary 50000 "$dic50k" "$dic"
diccorpus="$work/corpus50k.dic"
[ -s "$diccorpus" ] || "$helper" corpus-dictionary "$doc" 50000 "$diccorpus"
dic1m="$work/random1m.dic"
[ -s "$dic1m" ] || "$helper" random-dictionary 1000000 "$dic1m"

# The same longest-match replacement with one alternation regex (read in
# blocks of 64 KiB), from $2 into $3 (standard output without it).
perl_replace() {
  perl -e 'open my $d, "<:raw", $ARGV[0] or die; my %h; while (<$d>) { s/\r?\n$//; next if $_ eq ""; my ($k, $v) = split /;/, $_, 2; $h{$k} = $v // "" }
    my $re = join "|", map { quotemeta } sort { length $b <=> length $a } keys %h; $re = qr/($re)/;
    binmode STDIN; binmode STDOUT; local $/ = \65536;
    while (<STDIN>) { s/$re/$h{$1}/g; print }' "$1" < "$2" > "${3:-/dev/stdout}"
}

echo "corpus: $(stat -c %s "$doc") bytes, NAGOYA.DIC $(grep -c . "$dic") entries, best of $runs runs"
t_cp=$(best cp "$doc" "$work/copy.tmp"); rm -f "$work/copy.tmp"
# Like cp, every tool writes its result into a file.
out="$work/out.tmp"
t_iconv=$(best sh -c "iconv -f CP932 -t UTF-8 < '$doc' > '$out'")
t_nagoya=$(best sh -c "'$convert' -d '$dic' < '$doc' > '$out'")
t_50k=$(best sh -c "'$convert' -d '$dic50k' < '$doc' > '$out'")
t_corpus=$(best sh -c "'$convert' -d '$diccorpus' < '$doc' > '$out'")
m_nagoya=$(peak_mib "$convert" -d "$dic" "$doc")
runs_saved=$runs; runs=1
t_perl=$(best perl_replace "$dic" "$doc" "$out")
t_perl50k_small=$(best perl_replace "$dic50k" "$small")
t_50k_small=$(best sh -c "'$convert' -d '$dic50k' < '$small'")
t_perlcorpus_small=$(best perl_replace "$diccorpus" "$small")
runs=$runs_saved
rm -f "$out"
t_sort=$(best sort -r "$dic1m")
load_detail=$("$helper" load "$dic1m" | head -1)
# Best of the runs of the load alone and of the trie, as the helper times them.
t_load1m=""; t_trie1m=""; m_load1m=""; m_trie1m=""
for _ in $(seq "$runs"); do
  read -r _ tl ml _ tt mt < <("$helper" load "$dic1m" | tail -1)
  if [ -z "$t_load1m" ] || awk -v a="$tl" -v b="$t_load1m" 'BEGIN { exit !(a < b) }'; then t_load1m=$tl; fi
  if [ -z "$t_trie1m" ] || awk -v a="$tt" -v b="$t_trie1m" 'BEGIN { exit !(a < b) }'; then t_trie1m=$tt; fi
  m_load1m=$ml; m_trie1m=$mt
done
t_convert1m=$(best sh -c "'$convert' -d '$dic1m' < '$small'")
m_convert1m=$(peak_mib "$convert" -d "$dic1m" "$small")
dicsize_mib=$(awk -v s="$(stat -c %s "$dic1m")" 'BEGIN { printf "%.0f", s / 1048576 }')
# The program's run, best of the runs as the helper times it.
t_run=""; run_line=""
for _ in $(seq "$runs"); do
  run_line=$("$helper" run "$doc" "$dic" 2>&1 || true)
  t=$(echo "$run_line" | awk '/^run / { print $2 }')
  [ -n "$t" ] || break
  if [ -z "$t_run" ] || awk -v a="$t" -v b="$t_run" 'BEGIN { exit !(a < b) }'; then t_run=$t; fi
done

printf '\n%-58s %10s %10s\n' "task" "seconds" "ratio"
row() { printf '%-58s %10s %10s\n' "$1" "$2" "$3"; }
row "cp of the 64 MiB document" "$t_cp" "1.00"
row "iconv -f CP932 -t UTF-8" "$t_iconv" "$(ratio "$t_iconv" "$t_cp") cp"
row "kudel-convert, NAGOYA.DIC" "$t_nagoya" "$(ratio "$t_nagoya" "$t_cp") cp"
row "perl alternation regex, NAGOYA.DIC" "$t_perl" "$(ratio "$t_perl" "$t_nagoya") kc"
row "kudel-convert, 50,000 entries" "$t_50k" "$(ratio "$t_50k" "$t_nagoya") nagoya"
row "kudel-convert, 50,000 entries, first 64 KiB" "$t_50k_small" ""
row "perl alternation regex, 50,000 entries, first 64 KiB" "$t_perl50k_small" "$(ratio "$t_perl50k_small" "$t_50k_small") kc"
row "kudel-convert, 50,000 keys cut from the document" "$t_corpus" "$(ratio "$t_corpus" "$t_nagoya") nagoya"
row "perl alternation regex, the same, first 64 KiB" "$t_perlcorpus_small" ""
if [ -n "$t_run" ]; then
  row "conversion run in the program (headless), NAGOYA.DIC" "$t_run" "$(ratio "$t_run" "$t_nagoya") kc"
else
  row "conversion run in the program (headless)" "n/a" "$run_line"
fi
row "sort -r of the 1,000,000-entry dictionary (${dicsize_mib} MiB)" "$t_sort" "1.00"
row "load of the 1,000,000-entry dictionary (read, sort, index)" "$t_load1m" "$(ratio "$t_load1m" "$t_sort") sort"
row "the engine's trie over it" "$t_trie1m" ""
row "kudel-convert, 1,000,000 entries, 64 KiB (load and trie)" "$t_convert1m" ""
printf '\n%-58s %10s\n' "peak memory" "MiB"
printf '%-58s %10s\n' "kudel-convert, NAGOYA.DIC, 64 MiB" "$m_nagoya"
printf '%-58s %10s\n' "load of the 1,000,000-entry dictionary" "$m_load1m"
printf '%-58s %10s\n' "and the engine's trie" "$m_trie1m"
printf '%-58s %10s\n' "kudel-convert with it (trie included)" "$m_convert1m"
printf '%-58s %10s\n' "goal for the load: 3 x dictionary + 50 MB" "$((3 * dicsize_mib + 48))"
echo
echo "load detail: $load_detail"
