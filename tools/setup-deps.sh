#!/usr/bin/env bash
# Installs what a build needs, through apt-get, when it is missing.
#   tools/setup-deps.sh run     compiler, CMake, iconv tables
#   tools/setup-deps.sh test    and GoogleTest, tmux, Python, clang (fuzzing), clang-format, man-db and groff
#                               (manual pages), MeCab with the IPA dictionary (word boundaries
#                               of kudel-dict lint)
#   tools/setup-deps.sh bench   and Google Benchmark, less, lv, manpages-ja, perl
set -euo pipefail
what="${1:-run}"

need_cmd() { command -v "$1" >/dev/null 2>&1; }
need_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
check_cmd() { need_cmd "$1" || missing+=("$2"); }
check_pkg() { need_pkg "$1" || missing+=("$1"); }

check_cmd cmake cmake
check_cmd g++ g++
check_cmd make make
check_cmd ninja ninja-build
check_cmd iconv libc-bin
if [ "$what" = test ] || [ "$what" = bench ]; then
  check_pkg libgtest-dev
  check_pkg libgmock-dev
  check_cmd tmux tmux
  check_cmd python3 python3
  check_cmd setpriv util-linux  # the journeys that touch files, once more as nobody
  check_cmd pgrep procps
  check_cmd clang++ clang
  check_cmd clang-format clang-format
  check_cmd man man-db
  check_cmd groff groff-base
  need_pkg libclang-rt-14-dev || need_cmd clang++ && true
  check_cmd mecab mecab
  check_pkg mecab-ipadic-utf8
  check_pkg libmecab-dev
fi
if [ "$what" = bench ]; then
  check_pkg libbenchmark-dev
  check_cmd less less
  check_cmd lv lv
  check_cmd perl perl
  check_pkg manpages-ja
  check_cmd hyperfine hyperfine
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "kudel: installing missing packages: ${missing[*]}"
if ! need_cmd apt-get; then
  echo "kudel: these packages are missing and this system has no apt-get: ${missing[*]}" >&2
  echo "kudel: install them with your package manager, then run make again." >&2
  exit 1
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if need_cmd sudo; then
    sudo="sudo"
  else
    echo "kudel: missing packages (${missing[*]}) need root to install; run as root or install them:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
apt_get="${KUDEL_APT_GET:-apt-get}"   # another command stands in for it in the tests
lock_wait="${KUDEL_APT_LOCK_WAIT:-900}"   # seconds to wait for another apt-get or dpkg
lock_poll="${KUDEL_APT_LOCK_POLL:-5}"

# apt-get, waiting (with a message) while another apt-get, dpkg or an
# automatic update holds the package lock, instead of failing at once.
apt_get_waiting() {
  local err deadline said=""
  err=$(mktemp)
  deadline=$(( $(date +%s) + lock_wait ))
  while :; do
    # Its errors into a file (read whole once it has ended), then shown.
    local status=0
    $sudo "$apt_get" -o DPkg::Lock::Timeout="$lock_poll" "$@" 2>"$err" || status=$?
    cat "$err" >&2
    if [ "$status" -eq 0 ]; then
      rm -f "$err"
      return 0
    fi
    if ! grep -qE "Could not get lock|Unable to acquire the dpkg frontend lock|is held by process" "$err" ||
       [ "$(date +%s)" -ge "$deadline" ]; then
      rm -f "$err"
      return 1
    fi
    if [ -z "$said" ]; then
      echo "kudel: another apt-get or dpkg holds the package lock; waiting for it (up to ${lock_wait} s)..." >&2
      said=yes
    fi
    sleep "$lock_poll"
  done
}

if ! apt_get_waiting install -y --no-install-recommends "${missing[@]}"; then
  apt_get_waiting update -q || true
  if ! apt_get_waiting install -y --no-install-recommends "${missing[@]}"; then
    echo "kudel: apt-get could not install: ${missing[*]}" >&2
    exit 1
  fi
fi
