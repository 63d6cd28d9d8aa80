#!/usr/bin/env bash
# Installs what is missing, builds and starts VelmorinPDF, optionally with a PDF to open:
#   scripts/run.sh [file.pdf]
# Only the program is built (the host, data/app.so and the libraries they load): the tests and
# benchmarks are left to scripts/test.sh. With the default build settings (a demo- project that only
# the local emulators serve) the local Firebase Authentication and Functions emulators are started
# first, together, on ports 9099 and 5001 or on free ports when those are taken; the program is
# pointed at them and both are stopped when the program ends. The Functions emulator serves the
# local stand-in of aiAssist in functions/.
#
# Environment:
#   VELMORIN_BUILD_DIR            build tree (default build/dev, configured with the dev preset when new)
#   VELMORIN_AUTH_EMULATOR_PORT   a port of your choice for the Authentication emulator
#   VELMORIN_FUNCTIONS_EMULATOR_PORT  the same for the Functions emulator (see tools/firebase/emulators.sh)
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
  # Starts the emulators, runs the program with FIREBASE_AUTH_EMULATOR_HOST and FUNCTIONS_EMULATOR_HOST
  # naming their ports, stops them.
  exec tools/firebase/emulators.sh run --only auth,functions "$program" "${args[@]}"
fi
exec "$program" "${args[@]}"
