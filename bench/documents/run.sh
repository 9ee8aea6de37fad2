#!/usr/bin/env bash
# The viewer on a 100 MiB Shift-JIS document made of real Japanese text (the
# Japanese manual pages, repeated), beside less and lv showing the last page
# of the same file.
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
bytes=$(stat -c %s "$doc")
lines=$(tr -cd '\r' < "$doc" | wc -c)
echo "document: $(awk "BEGIN{printf \"%.1f\", $bytes/1048576}") MiB, $lines lines of Shift-JIS"

echo
echo "kudel viewer (headless screen, in process):"
"$bench" "$doc" 20000 | sed 's/^/  /'

view() {  # name, then the pty_view.py arguments
  local name="$1"
  shift
  echo
  echo "$name (pseudo-terminal 80 x 25):"
  python3 "$here/pty_view.py" "$@" | sed 's/^/  /'
}

if [ -x "$build/kudel" ]; then
  # F3, then the document (after "..\"), then TAB: the page of the end marker.
  mkdir -p "$work/run"
  ln -s "$doc" "$work/run/BIG.TXT"
  view "kudel (the program, first and last page from Return on the file)" \
    "wait:読みゃーせ" "send:1b4f52" "wait:BIG.TXT" "send:1b5b43" "mark:return_on_file" "send:0d" \
    "wait:KUDEL-BENCH-BEGIN" "mark:first_page" "send:09" "wait:[EOF]" "mark:last_page" \
    -- env -C "$work/run" TERM=xterm LANG=C.UTF-8 KUDEL_DATA_DIR="$build/data" "$build/kudel"
fi
if command -v less >/dev/null 2>&1; then
  view "less +G (open the file and show its last page)" \
    "wait:KUDEL-BENCH-END" "mark:last_page" -- env TERM=xterm LESSHISTFILE=- less +G "$doc"
fi
if command -v lv >/dev/null 2>&1; then
  view "lv, then G (open the file and show its last page)" \
    "wait:KUDEL" "mark:first_page" "send:47" "wait:KUDEL-BENCH-END" "mark:last_page" \
    -- env TERM=xterm lv -Is -Ou8 "$doc"
fi
