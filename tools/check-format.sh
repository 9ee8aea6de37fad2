#!/usr/bin/env bash
# Checks the C++ sources (src/, tools/, tests/, bench/) against .clang-format:
# lists the files that clang-format would change. It only reports (exit 0)
# unless KUDEL_FORMAT_STRICT=1, which makes a file to change a failure.
#   tools/check-format.sh            report
#   KUDEL_FORMAT_STRICT=1 tools/check-format.sh
#   tools/check-format.sh --fix      format those files in place
set -uo pipefail
cd "$(dirname "$0")/.."
strict="${KUDEL_FORMAT_STRICT:-0}"
if ! command -v clang-format >/dev/null 2>&1; then
  echo "check-format: clang-format is not installed (tools/setup-deps.sh test installs it)"
  [ "$strict" = 1 ] && exit 1
  exit 0
fi
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' \
                                     'bench/*.cpp' 'bench/*.h' 2>/dev/null)
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(find src tools tests bench -name '*.cpp' -o -name '*.h' | sort)
fi
if [ "${1:-}" = --fix ]; then
  # A table with a comment in it can take clang-format a second pass to settle.
  for pass in 1 2 3; do
    clang-format -i "${files[@]}"
    settled=1
    for f in "${files[@]}"; do
      clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || { settled=0; break; }
    done
    [ "$settled" = 1 ] && break
  done
  exit 0
fi
changed=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then changed+=("$f"); fi
done
if [ ${#changed[@]} -eq 0 ]; then
  echo "check-format: ${#files[@]} files, all as .clang-format has them"
  exit 0
fi
echo "check-format: ${#changed[@]} of ${#files[@]} files differ from .clang-format (tools/check-format.sh --fix formats them):"
printf '  %s\n' "${changed[@]}"
if [ "$strict" = 1 ]; then exit 1; fi
echo "check-format: reported only; KUDEL_FORMAT_STRICT=1 makes this a failure"
exit 0
