#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given number of seconds on a
# copy of its seed corpus, and prints the executions and what was found.
set -uo pipefail
build="$1"
seconds="${2:-60}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/kudel-fuzz-XXXXXX)"
trap 'rm -rf "$work"' EXIT
status=0
# Inputs long enough for the faults of a target: lines and keys past 255
# bytes, documents of many screen lines; the length ramp made faster so that
# long inputs come within minutes.
options_of() {
  case "$1" in
    convert) echo "-max_len=2048 -len_control=20" ;;
    viewer) echo "-max_len=16384 -len_control=0" ;;
    dosnames) echo "-max_len=2048 -len_control=20" ;;
    *) echo "-max_len=1024" ;;
  esac
}
printf '%-14s %12s %8s\n' target executions result
for bin in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name="$(basename "$bin")"
  name="${name#fuzz_}"
  corpus="$work/$name"
  mkdir -p "$corpus"
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$corpus/"
  log="$work/$name.log"
  # shellcheck disable=SC2046
  if "$bin" $(options_of "$name") -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/$name-" "$corpus" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  printf '%-14s %12s %8s\n' "$name" "${execs:-?}" "$result"
  if [ "$result" = FAILED ]; then
    tail -n 40 "$log"
    for a in "$work/$name"-*; do
      [ -f "$a" ] || continue
      mkdir -p "$build/fuzz-artifacts"
      cp "$a" "$build/fuzz-artifacts/"
      echo "input kept in $build/fuzz-artifacts/$(basename "$a")"
    done
  fi
done
exit $status
