#!/usr/bin/env bash
# AI assistant benchmark: the time from pressing "Enviar" to the answer shown, against the local
# Authentication and Functions emulators serving the stand-in of aiAssist (functions/), beside the same
# POST made with curl; the median of 10 runs after the first (cold) one. The screen's overhead is the
# difference of the two medians. Then a 5 MB answer (ai_answer_bench, which starts its own emulators
# with the tests' aiAssist): the longest UI stall and the resident memory before, with and after it.
#
# usage: bench/ai_bench/run_ai_bench.sh [BUILD_DIR]      (default: build/dev)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
driver="$build/bin/ai_send_bench"
[[ -x $driver ]] || { echo "missing $driver: cmake --build $build --target ai_send_bench" >&2; exit 2; }
answers="$build/bin/ai_answer_bench"
[[ -x $answers ]] || { echo "missing $answers: cmake --build $build --target ai_answer_bench" >&2; exit 2; }
command -v curl >/dev/null || { echo "missing curl" >&2; exit 2; }

echo "== AI assistant against the local emulators: 11 runs each, the first left out"
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="velmorin.*=false" \
  tools/firebase/emulators.sh run --only auth,functions "$driver" 11

echo
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="velmorin.*=false" "$answers" "${AI_BENCH_ANSWER_BYTES:-5000000}"
