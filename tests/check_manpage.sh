#!/bin/sh
# A manual page renders without warnings and names every option that the
# program's --help names.
#   check_manpage.sh PAGE PROGRAM
set -u
page="$1"
program="$2"
if ! command -v man >/dev/null 2>&1; then
  echo "man is not installed (tools/setup-deps.sh test installs man-db)" >&2
  exit 1
fi
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "$page: man reports:" >&2
  echo "$warnings" >&2
  exit 1
fi
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | sed 's/.\x08//g')
status=0
for option in $("$program" --help | grep -o -- '\(^\| \)\(--\?[a-zA-Z][a-zA-Z0-9-]*\|/S=\)' | tr -d ' ' | sort -u); do
  case "$text" in
    *"$option"*) ;;
    *) echo "$page: the option $option of --help is missing" >&2; status=1 ;;
  esac
done
exit $status
