#!/usr/bin/env bash
# The game's pace and its cost in a real terminal.
#   bench/game/run.sh BUILD_DIR [SECONDS]
set -euo pipefail
build="$(cd "${1:-build/release}" && pwd)"
seconds="${2:-${KUDEL_BENCH_SECONDS:-60}}"
here="$(cd "$(dirname "$0")" && pwd)"
echo "-- time per row (headless, sleeping on)"
"$build/bench/game/kudel_bench_game_pace"
echo
echo "-- a game left alone in tmux for $seconds s"
if command -v tmux >/dev/null && command -v python3 >/dev/null; then
  if [ -d "$build/data" ]; then export KUDEL_DATA="$build/data"; fi
  python3 "$here/idle_game.py" "$build/kudel" "$seconds"
else
  echo "(tmux and python3 are needed)"
fi
