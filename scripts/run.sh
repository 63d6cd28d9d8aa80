#!/usr/bin/env bash
# Installs what is missing, builds and starts VelmorinPDF, optionally with a PDF to open:
#   scripts/run.sh [file.pdf]
# Only the program is built (the host, data/app.so and the libraries they load): the tests and
# benchmarks are left to scripts/test.sh. With the default build settings (a demo- project that only
# the local emulators serve) the local Firebase Authentication emulator is started first, on port
# 9099 or on a free port when that one is taken, the program is pointed at it and it is stopped when
# the program ends.
#
# Environment:
#   VELMORIN_BUILD_DIR            build tree (default build/dev, configured with the dev preset when new)
#   VELMORIN_AUTH_EMULATOR_PORT   a port of your choice for the emulator (see tools/firebase/emulators.sh)
set -euo pipefail

# Paths are taken from the folder the command was started from, before anything changes folder.
start_dir=$PWD
resolve() {
  case "$1" in
    "" | /* | -*) printf '%s' "$1" ;;
    *) printf '%s' "$start_dir/$1" ;;
  esac
}
args=()
for a in "$@"; do args+=("$(resolve "$a")"); done
build=$(resolve "${VELMORIN_BUILD_DIR:-}")

cd "$(dirname "$0")/.."
root=$PWD
build=${build:-$root/build/dev}

bash scripts/install-deps.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset dev -B "$build" >/dev/null
fi
cmake --build "$build" --target velmorin_program -j"$(nproc)"

program=$build/bundle/velmorinpdf
project=$(sed -n 's/^VELMORIN_FIREBASE_PROJECT_ID:STRING=//p' "$build/CMakeCache.txt")
if [[ "$project" == demo-* ]] && [ -x tools/firebase/emulators.sh ]; then
  # Starts the emulator, runs the program with FIREBASE_AUTH_EMULATOR_HOST naming its port, stops it.
  exec tools/firebase/emulators.sh run --only auth "$program" "${args[@]}"
fi
exec "$program" "${args[@]}"
