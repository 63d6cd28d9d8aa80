#!/usr/bin/env bash
# Installs what is missing, builds and starts VelmorinPDF, optionally with a PDF to open:
#   scripts/run.sh [file.pdf]
# Only the program is built (the host, data/app.so and the libraries they load): the tests and
# benchmarks are left to scripts/test.sh. With the default build settings (a demo- project that only
# the local emulators serve) the local Firebase Authentication and Functions emulators are started
# first, together, on ports 9099 and 5001 or on free ports when those are taken; the program is
# pointed at them and both are stopped when the program ends. The Functions emulator serves the
# local stand-in of aiAssist in functions/. The accounts made in the Authentication emulator are kept
# from one run to the next in a private folder of the user's own (see VELMORIN_EMULATOR_DATA). The
# program starts in the folder the command was started from, as any program started there would.
#
# Environment:
#   VELMORIN_BUILD_DIR            build tree (default build/dev, configured with the dev preset when new)
#   VELMORIN_AUTH_EMULATOR_PORT   a port of your choice for the Authentication emulator
#   VELMORIN_FUNCTIONS_EMULATOR_PORT  the same for the Functions emulator (see tools/firebase/emulators.sh)
#   VELMORIN_EMULATOR_DATA        the folder that keeps the emulators' accounts (default
#                                 ${XDG_DATA_HOME:-~/.local/share}/velmorinpdf/emulators, made with mode
#                                 0700); empty: nothing is kept. While one run keeps it, a second run at
#                                 the same time starts with the same accounts, and what it changes is
#                                 not kept.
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

root=$(cd "$(dirname "$0")/.." && pwd)
build=${build:-$root/build/dev}

# The build steps run in the repository's folder (the presets are found there); the program in the
# folder the command was started from.
(
  cd "$root"
  bash scripts/install-deps.sh
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake --preset dev -B "$build" >/dev/null
  fi
  cmake --build "$build" --target velmorin_program -j"$(nproc)"
)

program=$build/bundle/velmorinpdf
project=$(sed -n 's/^VELMORIN_FIREBASE_PROJECT_ID:STRING=//p' "$build/CMakeCache.txt")
if [[ "$project" == demo-* ]] && [ -x "$root/tools/firebase/emulators.sh" ]; then
  # The accounts are kept in the user's data folder (a relative XDG_DATA_HOME is ignored, as the XDG
  # rules ask), private to the user.
  if [ -z "${VELMORIN_EMULATOR_DATA+set}" ]; then
    data_home=${XDG_DATA_HOME:-}
    [[ "$data_home" == /* ]] || data_home=$HOME/.local/share
    VELMORIN_EMULATOR_DATA=$data_home/velmorinpdf/emulators
    (umask 077 && mkdir -p "$VELMORIN_EMULATOR_DATA")
  else
    VELMORIN_EMULATOR_DATA=$(resolve "$VELMORIN_EMULATOR_DATA")
  fi
  if [ -n "$VELMORIN_EMULATOR_DATA" ]; then export VELMORIN_EMULATOR_DATA; else unset VELMORIN_EMULATOR_DATA; fi
  # Starts the emulators, runs the program with FIREBASE_AUTH_EMULATOR_HOST and FUNCTIONS_EMULATOR_HOST
  # naming their ports, stops them.
  exec "$root/tools/firebase/emulators.sh" run --only auth,functions "$program" "${args[@]}"
fi
exec "$program" "${args[@]}"
