#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test; then the unit tests
# once more under AddressSanitizer + UndefinedBehaviorSanitizer, and the Windows syntax check of host/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash scripts/install-deps.sh

echo "== build (warnings as errors)"
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$jobs"

echo "== tests"
ctest --preset ci -j"$jobs" --timeout 900

echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j"$jobs" --timeout 900

if [ -x host/check-windows-build.sh ]; then
  echo "== host/ against the real <windows.h> (MinGW-w64, syntax only)"
  host/check-windows-build.sh
fi
echo "== all checks passed"
