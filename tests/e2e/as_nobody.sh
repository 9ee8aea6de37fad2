#!/usr/bin/env bash
# Runs one module of end-to-end tests once more as the user nobody, as a
# user without privileges runs the program: with a HOME, a temporary
# directory and a tmux socket directory of its own.
#   as_nobody.sh MODULE    run tests/e2e/MODULE.py as nobody (status 77: skipped)
#   as_nobody.sh --check   say whether the tests can run as nobody here
# Environment: KUDEL_BIN, KUDEL_DATA, as for every end-to-end test.
set -u
cd "$(dirname "$0")"
mode="${1:?usage: as_nobody.sh MODULE | --check}"

skip() {
  echo "SKIPPED: the journeys that touch files do not run as nobody: $*"
  exit 77
}

[ "$(id -u)" -eq 0 ] || skip "the tests already run as $(id -un), without privileges"
id nobody >/dev/null 2>&1 || skip "this system has no user nobody"
uid=$(id -u nobody)
gid=$(id -g nobody)
if command -v setpriv >/dev/null 2>&1 && setpriv --reuid="$uid" --regid="$gid" --clear-groups true 2>/dev/null; then
  as_nobody=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
elif command -v runuser >/dev/null 2>&1 && runuser -u nobody -- true 2>/dev/null; then
  as_nobody=(runuser -u nobody --)
else
  skip "neither setpriv nor runuser can switch to nobody here"
fi

# What nobody must reach: the program, the data and these tests (every
# directory above them must be open to others).
for path in "$KUDEL_BIN" "$KUDEL_DATA/NAGOYA.DIC" "$PWD/kudel_e2e.py"; do
  "${as_nobody[@]}" test -r "$path" || skip "nobody cannot read $path (a directory above it is closed to others)"
done
"${as_nobody[@]}" test -x "$KUDEL_BIN" || skip "nobody cannot run $KUDEL_BIN"
# The system's programs: those under a home directory (pyenv shims) are
# usually closed to others.
path=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin
for program in python3 tmux pgrep; do
  "${as_nobody[@]}" env PATH="$path" sh -c "command -v $program" >/dev/null 2>&1 ||
    skip "nobody finds no $program in $path"
done
if [ "$mode" = --check ]; then
  echo "the journeys that touch files run once more as nobody (${as_nobody[0]})"
  exit 0
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/kudel-nobody-XXXXXX") || skip "no temporary directory"
chmod 755 "$home"  # the parents of a temporary directory must be open to nobody
mkdir "$home/home"
chown "$uid:$gid" "$home/home"
trap 'rm -rf "$home"' EXIT
"${as_nobody[@]}" test -w "$home/home" || skip "nobody cannot write in $home"
env -i PATH="$path" LANG=C.UTF-8 HOME="$home/home" TMPDIR="$home/home" TMUX_TMPDIR="$home/home" \
  KUDEL_BIN="$KUDEL_BIN" KUDEL_DATA="$KUDEL_DATA" PYTHONDONTWRITEBYTECODE=1 \
  "${as_nobody[@]}" python3 -m unittest -v "$mode"
