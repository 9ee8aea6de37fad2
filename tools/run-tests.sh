#!/usr/bin/env bash
# Builds and runs every test: the unit and screen tests and the end-to-end
# tests in tmux on a debug build (run as root, the journeys that touch files
# run once more as the user nobody), the unit and screen tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each
# fuzz target on its corpus. Ends with one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
failed=()
start=$(date +%s)

step() { echo; echo "== $*"; }

step "format (.clang-format)"
if ! KUDEL_FORMAT_STRICT="${KUDEL_FORMAT_STRICT:-1}" tools/check-format.sh; then failed+=("format"); fi

step "debug build"
if cmake -S . -B build/debug "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug >/dev/null && cmake --build build/debug -j "$jobs"; then
  step "tests (unit, screen, end to end; the journeys that touch files once more as nobody)"
  KUDEL_BIN="$PWD/build/debug/kudel" KUDEL_DATA="$PWD/build/debug/data" bash tests/e2e/as_nobody.sh --check
  if ! (cd build/debug && ctest --output-on-failure -j "$jobs"); then failed+=("debug tests"); fi
else
  failed+=("debug build")
fi

step "sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer)"
if cmake -S . -B build/asan "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DKUDEL_SANITIZE=ON -DKUDEL_BUILD_BENCH=OFF >/dev/null && cmake --build build/asan -j "$jobs"; then
  step "unit and screen tests under the sanitizers"
  if ! (cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j "$jobs" -LE e2e); then
    failed+=("sanitizer tests")
  fi
else
  failed+=("sanitizer build")
fi

if [ -x tests/fuzz/run.sh ]; then
  step "fuzz targets, a few seconds each"
  if cmake --preset fuzz >/dev/null && cmake --build build/fuzz -j "$jobs"; then
    if ! tests/fuzz/run.sh build/fuzz "${FUZZ_SMOKE_SECONDS:-5}"; then failed+=("fuzz"); fi
  else
    failed+=("fuzz build")
  fi
fi

elapsed=$(( $(date +%s) - start ))
echo
if [ ${#failed[@]} -eq 0 ]; then
  echo "== make test: all passed (${elapsed} s)"
  exit 0
fi
echo "== make test: FAILED: ${failed[*]} (${elapsed} s)"
exit 1
