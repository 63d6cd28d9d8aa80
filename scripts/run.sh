#!/usr/bin/env bash
# Installs what is missing, builds and starts VelmorinPDF, optionally with a PDF to open:
#   scripts/run.sh [file.pdf]
# With the default build settings (a demo- project that only the local emulators serve) the local
# Firebase Authentication emulator is started first and stopped when the program ends.
set -euo pipefail
start_dir=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$(nproc)"

project=$(sed -n 's/^VELMORIN_FIREBASE_PROJECT_ID:STRING=//p' build/dev/CMakeCache.txt)
if [[ "$project" == demo-* ]] && [ -x tools/firebase/emulators.sh ]; then
  tools/firebase/emulators.sh start
  trap 'tools/firebase/emulators.sh stop' EXIT
  export FIREBASE_AUTH_EMULATOR_HOST=${FIREBASE_AUTH_EMULATOR_HOST:-127.0.0.1:9099}
fi

args=()
for a in "$@"; do
  # A relative path is taken from where the command was started.
  if [[ -e "$a" && "$a" != /* ]]; then a="$start_dir/$a"; fi
  args+=("$a")
done
set +e
"$root/build/dev/bundle/velmorinpdf" "${args[@]}"
code=$?
exit $code
