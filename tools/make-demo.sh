#!/usr/bin/env bash
# Fills the demo directory that `make run` starts kudel in: the dictionary,
# the help document and the demo documents, in Shift-JIS with CR LF.
set -euo pipefail
build="$1"
demo="$2"
mkdir -p "$demo"
if [ -d "$build/data" ]; then
  for f in "$build"/data/*; do
    [ -f "$f" ] && cp -f "$f" "$demo/"
  done
  if [ -d "$build/data/demo" ]; then
    cp -f "$build"/data/demo/* "$demo/" 2>/dev/null || true
  fi
fi
