#!/usr/bin/env bash
# Annotation editor benchmark: the time of one pointer move while a stamp is dragged and while the
# pen and the highlighter draw, with 300 labels and 50 stamps on a 1280 × 720 window (offscreen).
# A move is within a frame at 60 Hz when it takes under 16 ms.
#
# usage: bench/editor_bench/run_editor_bench.sh [BUILD_DIR] [LABELS STAMPS MOVES]   (default: build/dev 300 50 200)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
shift || true
driver="$build/bin/editor_move_bench"
[[ -x $driver ]] || { echo "missing $driver: cmake --build $build --target editor_move_bench" >&2; exit 2; }
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="velmorin.*=false" "$driver" "$@"
