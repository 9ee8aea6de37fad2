#!/usr/bin/env bash
# The viewer on a 100 MiB Shift-JIS CR LF document made of real Japanese
# text (the Japanese manual pages, repeated), and on the same text as UTF-8
# with LF line ends (what a Linux user has), each beside less and lv showing
# the last page of the same file.
#   bench/documents/run.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
bench="$build/bench/documents/kudel_bench_viewer"
[ -x "$bench" ] || { echo "documents: $bench is not built" >&2; exit 1; }
size_mib="${KUDEL_BENCH_DOC_MIB:-100}"

work="$(mktemp -d /tmp/kudel-bench-docs-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# The text: every Japanese manual page in Shift-JIS with CR LF line ends
# (without the NUL and Ctrl-Z bytes, one of which would end the file).
if [ -d /usr/share/man/ja ]; then
  find /usr/share/man/ja -name '*.gz' -type f -print0 | sort -z | xargs -0 zcat -f 2>/dev/null |
    iconv -c -f UTF-8 -t CP932//TRANSLIT 2>/dev/null | tr -d '\000\032' | perl -pe 's/\r?\n/\r\n/' > "$work/base.txt" || true
fi
if [ ! -s "$work/base.txt" ]; then
  echo "documents: the Japanese manual pages (manpages-ja) are missing" >&2
  exit 1
fi
doc="$work/BIG.TXT"
# The text repeated to the size, ending on a whole line, between a first and
# a last line to look for.
python3 - "$work/base.txt" "$doc" "$size_mib" <<'PY'
import sys
base = open(sys.argv[1], "rb").read()
target = int(sys.argv[3]) << 20
with open(sys.argv[2], "wb") as out:
    out.write(b"KUDEL-BENCH-BEGIN\r\n")
    written = 0
    while written + len(base) <= target:
        out.write(base)
        written += len(base)
    rest = base[: target - written]
    out.write(rest[: rest.rfind(b"\r\n") + 2])
    out.write(b"KUDEL-BENCH-END\r\n")
PY
# The same text in UTF-8 with LF line ends.
utf8="$work/BIGU8.TXT"
iconv -f CP932 -t UTF-8 "$doc" | tr -d '\r' > "$utf8"

view() {  # name, then the pty_view.py arguments
  local name="$1"
  shift
  echo
  echo "$name (pseudo-terminal 80 x 25):"
  python3 "$here/pty_view.py" "$@" | sed 's/^/  /'
}

bench_document() {  # the file, its name in the program's directory, its encoding for lv
  local file="$1" name="$2" lvcode="$3"
  local bytes
  bytes=$(stat -c %s "$file")
  echo
  echo "-- $name: $(awk "BEGIN{printf \"%.1f\", $bytes/1048576}") MiB"
  echo
  echo "kudel viewer (headless screen, in process):"
  "$bench" "$file" 20000 | sed 's/^/  /'
  echo "kudel viewer, the change marks of its conversion with NAGOYA.DIC:"
  "$bench" --marks "$build/data/NAGOYA.DIC" "$file" 2000 | sed 's/^/  /'
  if [ -x "$build/kudel" ]; then
    # F3, then the document (after "..\"), then TAB: the page of the end marker.
    mkdir -p "$work/run-$name"
    ln -s "$file" "$work/run-$name/$name"
    view "kudel (the program, first and last page from Return on the file)" \
      "wait:読みゃーせ" "send:1b4f52" "wait:$name" "send:1b5b43" "mark:return_on_file" "send:0d" \
      "wait:KUDEL-BENCH-BEGIN" "mark:first_page" "send:09" "wait:[EOF]" "mark:last_page" \
      -- env -C "$work/run-$name" TERM=xterm LANG=C.UTF-8 KUDEL_DATA_DIR="$build/data" "$build/kudel"
  fi
  if command -v less >/dev/null 2>&1; then
    view "less +G (open the file and show its last page)" \
      "wait:KUDEL-BENCH-END" "mark:last_page" -- env TERM=xterm LESSHISTFILE=- LANG=C.UTF-8 less +G "$file"
  fi
  if command -v lv >/dev/null 2>&1; then
    view "lv, then G (open the file and show its last page)" \
      "wait:KUDEL" "mark:first_page" "send:47" "wait:KUDEL-BENCH-END" "mark:last_page" \
      -- env TERM=xterm lv "-I$lvcode" -Ou8 "$file"
  fi
}

echo "document: $(tr -cd '\r' < "$doc" | wc -c) lines"
bench_document "$doc" BIG.TXT s
bench_document "$utf8" BIGU8.TXT u8

# The same texts as one line without a line end (a log or a minified file):
# the load must take time in proportion to the line's length.
for pair in "$doc:ONELINE.TXT" "$utf8:ONELINU8.TXT"; do
  source_file="${pair%%:*}"
  name="${pair##*:}"
  tr -d '\r\n' < "$source_file" > "$work/$name"
  echo
  echo "-- $name: one line of $(awk "BEGIN{printf \"%.1f\", $(stat -c %s "$work/$name")/1048576}") MiB"
  echo
  echo "kudel viewer (headless screen, in process):"
  "$bench" "$work/$name" 2000 | sed 's/^/  /'
done
