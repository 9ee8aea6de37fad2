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
if ! $sudo apt-get install -y --no-install-recommends "${missing[@]}"; then
  $sudo apt-get update -q || true
  if ! $sudo apt-get install -y --no-install-recommends "${missing[@]}"; then
    echo "kudel: apt-get could not install: ${missing[*]}" >&2
    exit 1
  fi
fi
