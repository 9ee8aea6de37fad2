#!/usr/bin/env bash
# The DOS file layer: a directory of 10,000 files listed and each file opened
# by its DOS name, and a text document of about 200 MB read line by line and
# written again.
set -euo pipefail
"$1/bench/dosfs/bench_dosfs"
