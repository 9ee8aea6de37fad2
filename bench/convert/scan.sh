#!/usr/bin/env bash
# The one-thread scan alone (kudel_bench_scan: the document in memory, the
# thread's CPU time), pinned to one core, on the corpus of run.sh, with the
# 1,478-entry dictionary and the others of run.sh. With a second build
# directory its kudel_bench_scan runs in turn with the first, round after
# round, and each row gives the ratio of the two runs of each round (after /
# before), whose median says more on a shared machine than either time.
#   bench/convert/scan.sh BUILD_DIR [BEFORE_BUILD_DIR]
# PAIRS (default 9) rounds; CORE (default the last one) the core; MODE
# "view" times the prefilter's views alone; KUDEL_SIMD=baseline the viewer
# of every x86-64 processor.
set -euo pipefail
build="$(cd "${1:?build directory}" && pwd)"
before="${2:+$(cd "$2" && pwd)}"
here="$(cd "$(dirname "$0")" && pwd)"
pairs="${PAIRS:-9}"
core="${CORE:-$(($(nproc) - 1))}"
mode="${MODE:-}"
after_bin="$build/bench/convert/kudel_bench_scan"
before_bin="${before:+$before/bench/convert/kudel_bench_scan}"
work="$build/bench-data/convert"
mkdir -p "$work"
doc="$work/prose64.txt"
"$here/../make-corpus.sh" "$doc"
dic="$work/nagoya-1478.dic"
[ -s "$dic" ] || iconv -f UTF-8 -t CP932 < "$here/../data/NAGOYA-1478.DIC.utf8" | sed 's/$/\r/' > "$dic"
helper="$build/bench/convert/kudel_bench_convert"
diccorpus="$work/corpus50k.dic"
[ -s "$diccorpus" ] || "$helper" corpus-dictionary "$doc" 50000 "$diccorpus"
dic50k="$work/random50k.dic"
[ -s "$dic50k" ] || "$helper" random-dictionary 50000 "$dic50k" "$dic"
# The rows with many matches on a quarter of the corpus, so that a round stays short.
quarter="$work/prose16.txt"
[ -s "$quarter" ] || head -c $((16 << 20)) "$doc" > "$quarter"

echo "one thread on core $core, load average $(cut -d' ' -f1-3 /proc/loadavg); $pairs rounds, least of 3 runs in each"
row() {  # NAME DOCUMENT DICTIONARY
  local name="$1" document="$2" dictionary="$3"
  for ((k = 0; k < pairs; ++k)); do
    echo "after $(taskset -c "$core" "$after_bin" "$document" "$dictionary" 3 $mode)"
    [ -n "$before_bin" ] && echo "before $(taskset -c "$core" "$before_bin" "$document" "$dictionary" 3 $mode)"
  done | awk -v name="$name" '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    $1 == "after" { after[++na] = $3; hash_after = $NF }
    $1 == "before" { before[++nb] = $3; ratio[nb] = after[nb] / $3; hash_before = $NF }
    END {
      line = sprintf("%-34s %8.2f ms", name, median(after, na))
      if (nb) {
        line = line sprintf(" before %8.2f ms, after / before %.3f", median(before, nb), median(ratio, nb))
        if (hash_after != hash_before) line = line " (THE OUTPUTS DIFFER)"
      }
      print line
    }'
}
row "64 MiB Shift-JIS, NAGOYA-1478" "$doc" "$dic"
row "16 MiB, 50,000 corpus keys" "$quarter" "$diccorpus"
row "16 MiB, 50,000 random keys" "$quarter" "$dic50k"
