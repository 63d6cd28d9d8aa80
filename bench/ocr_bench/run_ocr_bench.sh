#!/usr/bin/env bash
# Text recognition benchmark: seconds per page of a 10-page PDF rendered at 144 pixels per inch and
# recognised with the Latin script model, by the application's pipeline (ocr_cli) and by the command
# line tools (pdftoppm + tesseract per page), on two cores; then the UI thread's longest stall while
# the pipeline runs (ocr_latency_probe).
#
# usage: bench/ocr_bench/run_ocr_bench.sh [BUILD_DIR]      (default: build/dev)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
cli="$build/bin/ocr_cli"
probe="$build/bin/ocr_latency_probe"
for tool in "$cli" "$probe"; do
  [[ -x $tool ]] || { echo "missing $tool: cmake --build $build --target ocr_cli ocr_latency_probe" >&2; exit 2; }
done
for tool in img2pdf pdftoppm tesseract taskset; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 2; }
done

ocr=../shared/testdata/ocr
work=$(mktemp -d /tmp/ocr_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
pages=()
for i in 0 1 2 3 4 5 6 7 8 9; do
  case $((i % 3)) in 0) pages+=("$ocr/phototest.tif") ;; 1) pages+=("$ocr/eurotext.tif") ;; 2) pages+=("$ocr/8087_054.3B.tif") ;; esac
done
img2pdf "${pages[@]}" -o "$work/ten.pdf" 2>/dev/null
cores="taskset -c 0,1"

now() { date +%s.%N; }
per_page() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b - a) / 10 }'; }

echo "== 10-page PDF, 144 ppi, Latin model, 2 cores"

run_pipeline() { # label, environment assignments...
  local label=$1; shift
  local start end
  start=$(now)
  env "$@" $cores "$cli" "$work/ten.pdf" >"$work/pipeline.txt" 2>"$work/pipeline.err"
  end=$(now)
  printf '%-52s %s s/page  (model load %s)\n' "$label" "$(per_page "$start" "$end")" \
    "$(grep -m1 'modelo carregado' "$work/pipeline.err" | sed 's/.*: //')"
}

run_tools() { # label, environment assignments...
  local label=$1; shift
  local start end
  start=$(now)
  for p in $(seq 1 10); do
    $cores pdftoppm -r 144 -png -f "$p" -l "$p" -singlefile "$work/ten.pdf" "$work/page"
    env "$@" $cores tesseract "$work/page.png" - -l Latin >"$work/tools_$p.txt" 2>/dev/null
    rm -f "$work/page.png"
  done
  end=$(now)
  printf '%-52s %s s/page\n' "$label" "$(per_page "$start" "$end")"
}

run_pipeline "ocr_cli (single-threaded Tesseract, the default)" -u OMP_THREAD_LIMIT
cp "$work/pipeline.err" "$work/default.err"
run_pipeline "ocr_cli with OMP_THREAD_LIMIT=2 (OpenMP teams)" OMP_THREAD_LIMIT=2
run_tools "pdftoppm + tesseract, OpenMP default" -u OMP_THREAD_LIMIT
run_tools "pdftoppm + tesseract, OMP_THREAD_LIMIT=1" OMP_THREAD_LIMIT=1
echo "-- per-page timings of the pipeline (default run):"
sed 's/^/   /' "$work/default.err"

echo "== UI thread latency while the pipeline runs (1 ms probe timer)"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} QT_LOGGING_RULES='qt.qpa.*=false' $cores "$probe" "$work/ten.pdf" 2>/dev/null
