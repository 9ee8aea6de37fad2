#!/usr/bin/env bash
# bench/make-corpus.sh FILE: the corpus of the conversion benchmarks, made
# once: the text of every Japanese manual page, without roff requests and
# escapes, in Shift-JIS with CR LF, repeated up to 64 MiB. Nothing is done
# when FILE is there already.
set -euo pipefail
doc="$1"
[ -s "$doc" ] && exit 0
mkdir -p "$(dirname "$doc")"
echo "building the 64 MiB corpus from the Japanese manual pages..." >&2
pages=$(find /usr/share/man/ja -name '*.gz' 2>/dev/null | sort)
if [ -z "$pages" ]; then
  echo "no Japanese manual pages: install manpages-ja (make deps-bench)" >&2
  exit 1
fi
one="$doc.one"
# shellcheck disable=SC2086
zcat $pages | sed -e '/^[.'"'"']/d' -e 's/\\f[BIRP]//g' -e 's/\\(..//g' -e 's/\\-/-/g' -e 's/\\//g' \
  | iconv -c -f UTF-8 -t CP932 | sed -e 's/$/\r/' > "$one"
: > "$doc"
while [ "$(stat -c %s "$doc")" -lt $((64 << 20)) ]; do cat "$one" >> "$doc"; done
truncate -s $((64 << 20)) "$doc"
rm -f "$one"
