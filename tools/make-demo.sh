#!/usr/bin/env bash
# Fills the demo directory that `make run` starts kudel in: the dictionary,
# the help document and the demo documents (with their subdirectories, to
# walk into), as built from data/ in Shift-JIS with CR LF. data/X.utf8 goes
# to the demo directory as X, data/demo/P.utf8 as P.
set -euo pipefail
build="$1"
demo="$2"
sources="$(cd "$(dirname "$0")/../data" && pwd)"
mkdir -p "$demo"
[ -d "$build/data" ] || exit 0
(cd "$sources" && find . -name '*.utf8' -type f) | while read -r src; do
  name="${src#./}"
  name="${name%.utf8}"
  built="$build/data/$name"
  [ -f "$built" ] || continue
  target="$demo/${name#demo/}"
  mkdir -p "$(dirname "$target")"
  cp -f "$built" "$target"
done
