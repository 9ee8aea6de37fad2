#!/usr/bin/env bash
# Runs every benchmark script (bench/*/run.sh) against the given build.
set -euo pipefail
build="$(cd "${1:-build/bench}" && pwd)"
cd "$(dirname "$0")"
status=0
for script in */run.sh; do
  [ -x "$script" ] || continue
  echo
  echo "== ${script%/run.sh}"
  "./$script" "$build" || status=1
done
exit $status
