#!/usr/bin/env bash
# Collects the corpora on which tools/nagoya-lexicon.py ranks the words of the
# lexicon, as UTF-8 text files in DIR:
#   manpages.txt    the Japanese manual pages (/usr/share/man/ja), roff dropped
#   catalogues.txt  the msgstr texts of the Japanese .mo catalogues (msgunfmt)
#   docs.txt        Japanese texts under /usr/share/doc
#   team.txt        the team's sentences: tests/corpus, data/demo, the help
#                   document, tools/nagoya-everyday.txt (everyday verbs and
#                   adjectives in short sentences), and the review corpus (REVIEW_DIR, default
#                   /work/corpus/review, where it is)
# usage: tools/nagoya-corpus.sh DIR
set -euo pipefail
dir="$1"
here="$(cd "$(dirname "$0")/.." && pwd)"
review="${REVIEW_DIR:-/work/corpus/review}"
mkdir -p "$dir"

find /usr/share/man/ja -type f -name '*.gz' 2>/dev/null | sort | while read -r f; do
  zcat "$f" | iconv -f UTF-8 -t UTF-8 -c | grep -v '^\.' | sed -e 's/\\f[BIRP]//g' -e 's/\\(..//g' -e 's/\\-/-/g'
done >"$dir/manpages.txt" || true

find /usr/share/locale/ja -name '*.mo' 2>/dev/null | sort | while read -r f; do
  msgunfmt "$f" 2>/dev/null | sed -n 's/^msgstr\(\[[0-9]*\]\)\? "\(.*\)"$/\2/p'
done >"$dir/catalogues.txt" || true

find /usr/share/doc -type f \( -iname '*.ja*' -o -iname '*ja.txt' -o -iname '*-ja*' -o -iname '*_ja*' \) 2>/dev/null |
  sort | while read -r f; do
  case "$f" in
    *.gz) zcat "$f" ;;
    *) cat "$f" ;;
  esac | iconv -f UTF-8 -t UTF-8 -c
done >"$dir/docs.txt" || true

{
  sed -n 's/^< //p' "$here"/tests/corpus/*.txt
  cat "$here"/data/demo/*.utf8 "$here"/data/demo/*/*.utf8 "$here"/data/KUDELJR.DOC.utf8
  cat "$here"/tools/nagoya-everyday.txt
  if [ -d "$review" ]; then cat "$review"/*.txt; fi
} >"$dir/team.txt"
wc -c "$dir"/*.txt
