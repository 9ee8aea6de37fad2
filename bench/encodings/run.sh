#!/usr/bin/env bash
# The encoding rule over 64 MiB of UTF-8, Shift-JIS and EUC-JP text, and
# EUC-JP and UTF-16 turned into UTF-8 and back.
set -euo pipefail
"$1/bench/encodings/bench_encodings"
