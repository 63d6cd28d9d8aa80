#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test; then builds the unit
# tests alone under AddressSanitizer + UndefinedBehaviorSanitizer and runs them there, and the
# Windows syntax check of host/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash scripts/install-deps.sh

echo "== build (warnings as errors)"
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$jobs"

echo "== tests"
# The QtTest programs take two of CTest's slots each, the end-to-end and script tests (which mostly
# wait for a window or an emulator) one: with two slots a core and two more, the cores stay busy
# with the former while the latter wait beside them.
ctest --preset ci -j"$((2 * jobs + 2))" --timeout 900

echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
# Only what the unit tests need: the sanitizer run is theirs.
cmake --build --preset asan -j"$jobs" --target velmorin_unit_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j"$((2 * jobs))" --timeout 900

if [ -x host/check-windows-build.sh ]; then
  echo "== host/ against the real <windows.h> (MinGW-w64, syntax only)"
  host/check-windows-build.sh
fi
echo "== all checks passed"
